// The engine update against a loopback https index serving a wheel of Debian's yt_dlp, checked by the real
// driver; the reset, including after an interrupted update and through a symbolic link.
#include "ActivityLogSupport.h"
#include "DriverTestSupport.h"
#include "TestSupport.h"

#include "download/engine/DownloadFolders.h"
#include "download/engine/DownloaderEngineManager.h"
#include "platform/JobService.h"
#include "platform/WaitForResult.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslCertificate>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::test;
using namespace Qt::StringLiterals;
using UK = EngineUpdateError::Kind;

namespace {

// The approved version that every scenario uses. It fills the index paths and the metadata, it is
// handed to the wheel maker, and the last expectation on the approved configuration spells out the
// same number. The FAILED texts below also contain it as a literal, so a change here has to be
// made there too.
const QString version = u"2026.7.4"_s;

// Gives the digest as lower-case hex. A file that can't be opened yields an empty string, which in
// a configuration means the same as a digest that was never filled in, so the update would be
// refused and not let through.
QString sha256Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString overrideFolder() { return QDir(*downloads::downloaderRootFolder()).filePath(u"EngineOverride"_s); }
QString sitePackages() { return overrideFolder() + u"/site-packages"_s; }

// Hidden and system entries are listed as well, so a dot folder or a dangling link left by the
// swap shows up in a comparison. The list is sorted by name, and a folder that does not exist
// gives an empty list.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Tests compare this list before and after an update instead of expecting it to be empty, so
// folders already lying in the temporary directory don't matter.
QStringList workFolders() { return QDir(QDir::tempPath()).entryList({u"TolvaneEngineUpdate-*"_s}, QDir::Dirs); }

// Keeps the failure messages in log order. The prefix is matched on what messages() returns,
// because a raw log line has more text in front, ending in "] ".
QStringList failureLines(const QStringList& lines)
{
    QStringList failures;
    for (const QString& message : messages(lines)) {
        if (message.startsWith(u"update: FAILED — "_s))
            failures << message;
    }
    return failures;
}

// A https index on loopback (a certificate made with openssl), wheels made from Debian's yt_dlp.
class EngineUpdate : public ::testing::Test {
protected:
    // Runs once for the suite and builds the files in the order they depend on each other:
    // certificate, wheels, server, routes. Each early return leaves s_port at 0, and SetUp turns
    // that into a skip or a failure.
    static void SetUpTestSuite()
    {
        if (!haveRealEngine() || !haveProgram(u"openssl"_s) || !QFile::exists(u"/usr/bin/unzip"_s))
            return;
        s_folder = new QString(makeTempFolder(u"index"_s));
        const QDir folder(*s_folder);
        // The client connects to an IP address, so the certificate has to carry that address as a
        // subjectAltName; a common name alone would not match. With -nodes the key is stored
        // without a passphrase, so the server can load it unattended.
        if (runCommand(u"openssl"_s,
                       {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-days"_s, u"2"_s, u"-subj"_s,
                        u"/CN=127.0.0.1"_s, u"-addext"_s, u"subjectAltName=IP:127.0.0.1"_s, u"-keyout"_s,
                        folder.filePath(u"key.pem"_s), u"-out"_s, folder.filePath(u"cert.pem"_s)})
            != 0)
            return;
        const QString maker = sourcePath(u"tests/download/engine/make_test_wheel.py"_s);
        // Two wheels are built for the same version. The second lacks version.py, so its digest
        // can be correct while its content is still unusable.
        if (runCommand(u"/usr/bin/python3"_s, {maker, folder.filePath(u"good.whl"_s), version}, nullptr, 120000) != 0
            || runCommand(u"/usr/bin/python3"_s,
                          {maker, folder.filePath(u"incomplete.whl"_s), version, u"--omit"_s, u"version.py"_s}, nullptr,
                          120000)
                != 0)
            return;
        QFile::copy(folder.filePath(u"good.whl"_s), folder.filePath(u"tampered.whl"_s));
        QFile tampered(folder.filePath(u"tampered.whl"_s));
        if (tampered.open(QIODevice::ReadWrite)) {
            // Flips the lowest bit of the middle byte, for example 0x41 to 0x40. The exclusive-or
            // guarantees a different value and the length stays the same, so the size gives
            // nothing away. getChar moves the position forward by one, which is why the second
            // seek is needed before writing.
            tampered.seek(tampered.size() / 2);
            char byte = 0;
            tampered.getChar(&byte);
            tampered.seek(tampered.size() / 2);
            tampered.putChar(static_cast<char>(byte ^ 0x01));
        }
        writeFile(folder.filePath(u"notzip.whl"_s), QByteArray(4096, 'x'));
        // The real routes contain the port, which is known only once the server is running. The
        // server therefore starts on an empty table, and writeRoutes() replaces the file
        // afterwards.
        writeFile(folder.filePath(u"routes.json"_s), "{}");

        s_server = new ManagedProcess;
        if (!s_server->start(u"/usr/bin/python3"_s,
                             {sourcePath(u"tests/support/http_server.py"_s), u"--routes"_s,
                              folder.filePath(u"routes.json"_s), u"--cert"_s, folder.filePath(u"cert.pem"_s),
                              u"--key"_s, folder.filePath(u"key.pem"_s)}))
            return;
        // The server announces its port on a line such as "PORT 43121"; dropping the first five
        // characters leaves "43121". Text that is not a number converts to 0, which SetUp rejects.
        const QString line = s_server->waitForLine([](const QString& l) { return l.startsWith(u"PORT "_s); }, 30000);
        s_port = line.mid(5).trimmed().toInt();
        writeRoutes();
    }
    static void TearDownTestSuite()
    {
        // Deleting a null pointer does nothing, so this also holds when the set-up returned before
        // creating the server.
        delete s_server;
        s_server = nullptr;
    }

    // Missing tools skip the test, using the same condition as the suite set-up. If the tools are
    // present but the port is still 0, the index itself failed to start, and that counts as a
    // failure. Each test then begins with the default runtime and no installed override.
    void SetUp() override
    {
        if (!haveRealEngine() || !haveProgram(u"openssl"_s) || !QFile::exists(u"/usr/bin/unzip"_s))
            GTEST_SKIP() << "needs /usr/bin/python3 with yt_dlp, ffmpeg, openssl and unzip";
        ASSERT_GT(s_port, 0) << "the https index did not start";
        DownloaderService::setRuntimeRootOverride(std::nullopt);
        removeEngineOverride();
    }
    // GoogleTest calls this even after a skip or a failed assertion, so a test that stops halfway
    // does not pass its runtime or its override on to the next one.
    void TearDown() override
    {
        DownloaderService::setRuntimeRootOverride(std::nullopt);
        // Has to come before the helper below, so that the helper never meets the link.
        // QFile::remove does not delete a real directory, so an ordinary override folder is left
        // for that helper.
        QFile::remove(overrideFolder()); // a symbolic link left by a test
        removeEngineOverride();
    }

    // Reads s_port at the time of the call, so it gives a usable address only after the server has
    // announced its port.
    static QString base() { return u"https://127.0.0.1:%1"_s.arg(s_port); }
    static QString file(const QString& name) { return QDir(*s_folder).filePath(name); }

    static QJsonObject metadata(const QString& infoVersion, const QJsonArray& urls)
    {
        return {{u"info"_s, QJsonObject{{u"version"_s, infoVersion}}}, {u"urls"_s, urls}};
    }
    static QJsonObject entry(const QString& type, const QString& url)
    {
        return {{u"packagetype"_s, type}, {u"url"_s, url}};
    }
    // The route table is JSON itself, so the document to be served is embedded as a string, not as
    // a nested object.
    static QJsonObject jsonRoute(const QJsonObject& body)
    {
        return {{u"body"_s, QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact))},
                {u"content_type"_s, u"application/json"_s}};
    }

    // Every scenario is an index of its own: <base>/<scenario>/pypi/yt-dlp/<version>/json.
    static void writeRoutes()
    {
        QJsonObject routes;
        auto index = [&](const QString& scenario, const QJsonObject& route) {
            routes.insert(u"/%1/pypi/yt-dlp/%2/json"_s.arg(scenario, version), route);
        };
        // Both lambdas keep the address scheme in one place: index() adds a metadata document
        // under a scenario name, wheelAt() gives the https address of a file that the scenarios
        // share.
        auto wheelAt = [&](const QString& name) { return base() + u"/files/"_s + name; };
        for (const QString& name : {u"good.whl"_s, u"incomplete.whl"_s, u"tampered.whl"_s, u"notzip.whl"_s})
            routes.insert(u"/files/"_s + name, QJsonObject{{u"body_file"_s, file(name)}});
        routes.insert(u"/files/forbidden.whl"_s, QJsonObject{{u"status"_s, 403}, {u"body"_s, u"no"_s}});
        // The redirect points at a wheel whose bytes would pass the digest check, so the change
        // from https to http is the only reason to refuse it.
        routes.insert(u"/files/to-http.whl"_s,
                      QJsonObject{{u"status"_s, 302},
                                  {u"headers"_s,
                                   QJsonObject{{u"Location"_s, u"http://127.0.0.1:%1/files/good.whl"_s.arg(s_port)}}}});

        // Lists a source archive ahead of the wheel. No route is added for source.tar.gz, so an
        // updater that simply took the first entry could not succeed.
        auto wheel = [&](const QString& name) {
            return jsonRoute(metadata(
                version, {entry(u"sdist"_s, wheelAt(u"source.tar.gz"_s)), entry(u"bdist_wheel"_s, wheelAt(name))}));
        };
        index(u"good"_s, wheel(u"good.whl"_s));
        index(u"incomplete"_s, wheel(u"incomplete.whl"_s));
        index(u"tampered"_s, wheel(u"tampered.whl"_s));
        index(u"notzip"_s, wheel(u"notzip.whl"_s));
        index(u"forbidden"_s, wheel(u"forbidden.whl"_s));
        index(u"to-http"_s, wheel(u"to-http.whl"_s));
        index(u"missing"_s, QJsonObject{{u"status"_s, 404}, {u"body"_s, u"not found"_s}});
        index(u"slow"_s, QJsonObject{{u"delay"_s, 5}, {u"body"_s, u"{}"_s}});
        // Good metadata but for its size: only the 5 MiB cap refuses it.
        QJsonObject padded = metadata(version, {entry(u"bdist_wheel"_s, wheelAt(u"good.whl"_s))});
        // The padding alone is 5,242,880 characters, exactly the cap, so the JSON around it pushes
        // the body over the limit.
        padded.insert(u"padding"_s, QString(5 * 1024 * 1024, u'x'));
        index(u"huge"_s, jsonRoute(padded));
        index(u"garbage"_s, QJsonObject{{u"body"_s, u"<html>"_s}});
        // The same date written with leading zeros. The update is expected to refuse it, so the
        // versions have to match as text, not as dates.
        index(u"other-version"_s,
              jsonRoute(metadata(u"2026.07.04"_s, {entry(u"bdist_wheel"_s, wheelAt(u"good.whl"_s))})));
        // The address leads to the good wheel, but the entry is typed as a source archive, so the
        // package type is what rules it out.
        index(u"no-wheel"_s, jsonRoute(metadata(version, {entry(u"sdist"_s, wheelAt(u"good.whl"_s))})));
        index(u"http-wheel"_s,
              jsonRoute(
                  metadata(version, {entry(u"bdist_wheel"_s, u"http://127.0.0.1:%1/files/good.whl"_s.arg(s_port))})));
        writeFile(file(u"routes.json"_s), QJsonDocument(routes).toJson());
    }

    // The scenario picks the index, and the wheel names the file whose digest counts as approved.
    // The two are separate on purpose: "tampered" keeps the digest of good.whl and so fails the
    // digest check, while "incomplete" and "notzip" pass their own file to get beyond it and fail
    // at unpacking.
    static EngineUpdateConfig config(const QString& scenario, const QString& wheel = u"good.whl"_s)
    {
        EngineUpdateConfig config;
        config.indexURL = QUrl(base() + u"/"_s + scenario);
        config.version = version;
        config.wheelSHA256 = sha256Of(file(wheel));
        // The test certificate is self-signed, so it has to be supplied as an extra authority;
        // without it the TLS handshake fails, as the "certificate not trusted" row shows.
        config.extraCaCertificates = QSslCertificate::fromPath(file(u"cert.pem"_s));
        return config;
    }

    struct Update {
        Expected<QString, EngineUpdateError> result;
        QStringList lines;
    };
    // Takes a snapshot of the activity log, blocks until the update has finished, and returns the
    // result with only the lines added since. Earlier updates in the same process therefore don't
    // affect the counts in a test.
    Update update(const EngineUpdateConfig& config)
    {
        const QStringList before = DownloaderEngineManager::activityLog();
        auto result = waitForResult(DownloaderEngineManager::updateToApprovedEngine(jobs, config));
        return {std::move(result), linesSince(before)};
    }

    // Each test gets its own job service, while the static members below are shared by the whole
    // suite.
    JobService jobs;
    static QString* s_folder;
    static ManagedProcess* s_server;
    static int s_port;
};
QString* EngineUpdate::s_folder = nullptr;
ManagedProcess* EngineUpdate::s_server = nullptr;
int EngineUpdate::s_port = 0;

} // namespace

TEST_F(EngineUpdate, InstallsTheWheelTheDriverThenLoadsAndResetReturnsToDebians)
{
    const QStringList foldersBefore = workFolders();
    // The metadata lists a source archive first: the wheel listed after it is the one fetched.
    auto first = update(config(u"good"_s));
    ASSERT_TRUE(first.result) << first.lines.join(u'\n').toStdString();
    EXPECT_EQ(*first.result, u"2023.03.04"_s); // the version the driver reports, not the approved one
    EXPECT_TRUE(failureLines(first.lines).isEmpty());
    EXPECT_TRUE(first.lines.filter(u"update: sha256 verified against Tolvane-approved allowlist"_s).size() == 1);
    EXPECT_EQ(first.lines.filter(u"update: SUCCESS — now running managed 2023.03.04 from "_s).size(), 1);
    EXPECT_EQ(entriesOf(sitePackages()), QStringList{u"yt_dlp"_s}); // no backup on a first install
    EXPECT_TRUE(QFile::exists(sitePackages() + u"/yt_dlp/version.py"_s));
    EXPECT_EQ(workFolders(), foldersBefore);

    const auto managed = QCoro::waitFor(DownloaderEngineManager::currentEngineInfo());
    ASSERT_TRUE(managed);
    EXPECT_TRUE(managed->isManaged);

    // A second update swaps the copy and deletes the backup of the first.
    auto second = update(config(u"good"_s));
    // The listing again holds only yt_dlp, which shows that neither a staged nor a backup copy
    // outlives a successful swap.
    ASSERT_TRUE(second.result) << second.lines.join(u'\n').toStdString();
    EXPECT_EQ(entriesOf(sitePackages()), QStringList{u"yt_dlp"_s});

    ASSERT_TRUE(waitForResult(DownloaderEngineManager::removeEngineOverride(jobs)));
    EXPECT_FALSE(QFileInfo::exists(overrideFolder()));
    const auto debians = QCoro::waitFor(DownloaderEngineManager::currentEngineInfo());
    ASSERT_TRUE(debians);
    EXPECT_FALSE(debians->isManaged);
    EXPECT_TRUE(debians->packagePath.startsWith(u"/usr/lib/python3"_s));
}

// Failures before anything is installed: one "FAILED" line naming the step, the work folder removed, the
// override folder not even created.
TEST_F(EngineUpdate, FailuresBeforeInstallingLeaveNothingBehind)
{
    struct Row {
        const char* name;
        EngineUpdateConfig config;
        UK kind;
        QString failure; // the start of the one FAILED line
    };
    // Eight of the rows share this text: the log gives one message for every metadata problem,
    // whether the request failed or the answer was unusable.
    const QString lookupFailed = u"update: FAILED — could not reach PyPI or parse metadata for approved version "_s
        + version;
    EngineUpdateConfig slow = config(u"slow"_s);
    // The route answers with a delay, and the limit is cut from the default 15,000 ms to 500 ms so
    // that the row ends quickly.
    slow.metadataTimeoutMs = 500;
    EngineUpdateConfig plainIndex = config(u"good"_s);
    plainIndex.indexURL = QUrl(u"http://127.0.0.1:%1/good"_s.arg(s_port));
    EngineUpdateConfig untrusted = config(u"good"_s);
    untrusted.extraCaCertificates.clear();
    EngineUpdateConfig bigWheel = config(u"good"_s);
    // Works only while good.whl is larger than 1 MiB. A smaller wheel would pass the limit and the
    // row would no longer fail.
    bigWheel.maxWheelBytes = 1024 * 1024;
    EngineUpdateConfig unknownDigest = config(u"good"_s);
    unknownDigest.wheelSHA256.clear(); // what the application ships until a maintainer fills it in
    // The rows follow the stages of an update: metadata, version, download, digest, unpacking. The
    // "no version.py" row expects unzip exit 0, so unpacking worked and the check of the contents
    // refused the package; the "not a zip" row fails in unzip itself.
    const std::vector<Row> rows{
        {"metadata 404", config(u"missing"_s), UK::network, lookupFailed},
        {"metadata time-out", slow, UK::network, lookupFailed},
        {"metadata over 5 MiB", config(u"huge"_s), UK::network, lookupFailed},
        {"metadata not JSON", config(u"garbage"_s), UK::network, lookupFailed},
        {"no wheel listed", config(u"no-wheel"_s), UK::network, lookupFailed},
        {"wheel address over http", config(u"http-wheel"_s), UK::network, lookupFailed},
        {"index over http", plainIndex, UK::network, lookupFailed},
        {"certificate not trusted", untrusted, UK::network, lookupFailed},
        {"another version", config(u"other-version"_s), UK::verificationFailed,
         u"update: FAILED — PyPI metadata for the approved-version endpoint didn't confirm version 2026.7.4"_s},
        {"wheel 403", config(u"forbidden"_s), UK::network, u"update: FAILED — download HTTP status 403"_s},
        {"wheel redirected to http", config(u"to-http"_s), UK::network, u"update: FAILED — download"_s},
        {"wheel over the size limit", bigWheel, UK::network, u"update: FAILED — download error: "_s},
        {"one byte changed", config(u"tampered"_s), UK::verificationFailed,
         u"update: FAILED — sha256 does not match the Tolvane-approved digest for 2026.7.4; rejecting downloaded "
         "artefact without extracting it"_s},
        {"digest not filled in", unknownDigest, UK::verificationFailed,
         u"update: FAILED — sha256 does not match the Tolvane-approved digest"_s},
        {"no version.py", config(u"incomplete"_s, u"incomplete.whl"_s), UK::invalidPackage,
         u"update: FAILED — unzip exit 0, stderr: "_s},
        {"not a zip", config(u"notzip"_s, u"notzip.whl"_s), UK::invalidPackage, u"update: FAILED — unzip exit 9"_s},
    };
    // All rows run in one test. An ASSERT that fails ends the whole loop, so later rows are not
    // tried, while an EXPECT lets them continue; the trace adds the row name to either message.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QStringList foldersBefore = workFolders();
        const auto outcome = update(row.config);
        ASSERT_FALSE(outcome.result);
        EXPECT_EQ(outcome.result.error().kind, row.kind) << outcome.result.error().description().toStdString();
        const QStringList failures = failureLines(outcome.lines);
        ASSERT_EQ(failures.size(), 1) << outcome.lines.join(u'\n').toStdString();
        EXPECT_TRUE(failures.first().startsWith(row.failure)) << failures.first().toStdString();
        // Holds for every row only because no earlier row creates the folder. A row that got as
        // far as installing would make the following ones fail here too.
        EXPECT_FALSE(QFileInfo::exists(overrideFolder()));
        EXPECT_EQ(workFolders(), foldersBefore);
    }
    // The rows above run with altered limits, so the values of the approved configuration are
    // pinned separately, together with the public address built from them.
    EXPECT_EQ(EngineUpdateConfig::approved().maxMetadataBytes, 5 * 1024 * 1024);
    EXPECT_EQ(EngineUpdateConfig::approved().maxWheelBytes, 64 * 1024 * 1024);
    EXPECT_EQ(EngineUpdateConfig::approved().metadataTimeoutMs, 15000);
    EXPECT_EQ(EngineUpdateConfig::approved().metadataURL().toString(), u"https://pypi.org/pypi/yt-dlp/2026.7.4/json"_s);
}

TEST_F(EngineUpdate, ADriverThatStillLoadsDebiansEngineFailsVerificationAndKeepsTheCopy)
{
    // The replacement driver has to be in place before the update starts, since the update asks it
    // which engine is loaded once the files are installed.
    DownloaderService::setRuntimeRootOverride(makeRuntimeWithDriver(u"bundled_driver.py"_s));
    const auto outcome = update(config(u"good"_s));
    ASSERT_FALSE(outcome.result);
    EXPECT_EQ(outcome.result.error().kind, UK::verificationFailed);
    EXPECT_EQ(failureLines(outcome.lines),
              QStringList{u"update: FAILED — driver still reports bundled (Python installation); refusing to claim "
                          "success"_s});
    // A failed verification does not roll back: the error is reported, but the new copy stays in
    // site-packages.
    EXPECT_TRUE(QFile::exists(sitePackages() + u"/yt_dlp/version.py"_s));
}

TEST_F(EngineUpdate, WithoutARuntimeTheUpdateInstallsButCannotVerify)
{
    // An empty folder stands in as the runtime, so there is no driver to ask. The version before
    // the update is logged as unknown without stopping it, and the failure comes only at the
    // verification after installing.
    DownloaderService::setRuntimeRootOverride(makeTempFolder(u"no-runtime"_s));
    const auto outcome = update(config(u"good"_s));
    ASSERT_FALSE(outcome.result);
    EXPECT_EQ(outcome.result.error().kind, UK::verificationFailed);
    EXPECT_EQ(outcome.lines.filter(u"] update: version before = unknown"_s).size(), 1);
    EXPECT_EQ(failureLines(outcome.lines),
              QStringList{u"update: FAILED — driver produced no result during verification"_s});
    EXPECT_TRUE(QFile::exists(sitePackages() + u"/yt_dlp/version.py"_s));
}

// A symbolic link at EngineOverride is neither written through by the swap nor emptied by the reset.
TEST_F(EngineUpdate, ASymbolicLinkAtTheOverrideFolderIsNeverFollowed)
{
    const QString elsewhere = makeTempFolder(u"elsewhere"_s);
    // The link target has the same layout as a real override, so a swap or a reset that followed
    // the link would find a yt_dlp folder to replace or delete.
    QDir().mkpath(elsewhere + u"/site-packages/yt_dlp"_s);
    ASSERT_TRUE(writeFile(elsewhere + u"/site-packages/yt_dlp/keep.txt"_s, "mine"));
    ASSERT_TRUE(QFile::link(elsewhere, overrideFolder()));

    const auto outcome = update(config(u"good"_s));
    ASSERT_FALSE(outcome.result);
    EXPECT_EQ(outcome.result.error().kind, UK::filesystem);
    const QStringList failures = failureLines(outcome.lines);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().startsWith(u"update: FAILED — install error: "_s));
    // Checks the parent folder as well as the package: a staged or backup copy written through the
    // link would appear beside yt_dlp.
    EXPECT_EQ(entriesOf(elsewhere + u"/site-packages"_s), QStringList{u"yt_dlp"_s});
    EXPECT_EQ(entriesOf(elsewhere + u"/site-packages/yt_dlp"_s), QStringList{u"keep.txt"_s});

    ASSERT_TRUE(waitForResult(DownloaderEngineManager::removeEngineOverride(jobs)));
    // isSymLink looks at the link itself, whereas exists() would follow it to the target. The
    // reset has to remove the link and leave keep.txt behind it untouched.
    EXPECT_FALSE(QFileInfo(overrideFolder()).isSymLink());
    EXPECT_TRUE(QFile::exists(elsewhere + u"/site-packages/yt_dlp/keep.txt"_s));
}

// Uses no fixture, because a reset needs neither the index nor Python, so it also runs where the
// update tests are skipped.
TEST(EngineReset, RemovesTheInstalledStagedAndBackupCopiesOfAnInterruptedUpdate)
{
    const QString packages = *downloads::engineOverrideSitePackagesFolder();
    // Lays out what an update stopped in mid-swap can leave: the installed package plus staged and
    // backup folders with unique suffixes. The reset can't know those suffixes, so the test
    // expects the whole override folder to be gone.
    for (const QString& name : {u"yt_dlp"_s, u"yt_dlp.staged-0B0E4D6A-1E0C-4D55-9F0E-2C1B6C4B8E21"_s,
                                u"yt_dlp.backup-5D3C2F61-7B8A-4E9D-A1B2-C3D4E5F60718"_s}) {
        QDir().mkpath(packages + u"/"_s + name);
        writeFile(packages + u"/"_s + name + u"/version.py"_s, "__version__ = '1'\n");
    }
    JobService jobs;
    const QStringList before = DownloaderEngineManager::activityLog();
    EXPECT_TRUE(waitForResult(DownloaderEngineManager::removeEngineOverride(jobs)));
    EXPECT_FALSE(QFileInfo::exists(QDir(*downloads::downloaderRootFolder()).filePath(u"EngineOverride"_s)));
    const QStringList lines = linesSince(before);
    // Exactly two lines are expected, one before and one after the removal, so an additional log
    // message in the reset would fail here. endsWith skips the varying start of each line.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(u"] reset: removing engine override"_s));
    EXPECT_TRUE(lines[1].endsWith(u"] reset: override removed, will fall back to bundled engine"_s));

    // Nothing to remove is success too.
    EXPECT_TRUE(waitForResult(DownloaderEngineManager::removeEngineOverride(jobs)));
}
