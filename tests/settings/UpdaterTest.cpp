/*
 * Takes the update path end to end: parsing a feed and comparing versions, then finding, staging
 * and swapping in a release, and finally the manager that turns outcomes into messages and
 * reminders. The exchange tests build an UpdateWorld and call make() first, because config() reads
 * the key and the server address that make() produces. Finding, staging and installing run in that
 * order, each fed by the result of the step before. Launching, quitting, folder writability and
 * the clock go in as callbacks, so a test can force a failed start or fix the date.
 */
#include "SettingsTestSupport.h"

#include "platform/Autostart.h"
#include "platform/JobService.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "settings/updater/Ed25519.h"
#include "settings/updater/InstallLocation.h"
#include "settings/updater/ReleaseArchive.h"
#include "settings/updater/SoftwareUpdateManager.h"
#include "settings/updater/UpdateFeed.h"
#include "settings/updater/Updater.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tolvane;
using namespace tolvane::test;

namespace {

// A file that cannot be opened reads as empty, so a missing file shows up as a failed comparison
// in the caller.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE returns only from this helper, which is why it must return void; the calling test
// records the failure and runs on. Parent folders are created first because QFile does not create
// them.
void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // Empty permissions leave the file with its defaults. Callers pass the owner's execute bit for
    // programs, since a newly written file does not have it.
    if (permissions)
        file.setPermissions(permissions);
}

// Every file under `root`, relative.
QStringList treeOf(const QString& root)
{
    QStringList names;
    // Hidden and System bring in dot files and broken symbolic links, so leftovers of those kinds
    // count too. Folders are listed as well as files, and linked folders are not entered.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    // Cuts the root and the slash after it, so `root` must not end in a slash: with root "/a/b",
    // "/a/b/c/d" becomes "c/d".
    while (it.hasNext())
        names.append(it.next().mid(root.size() + 1));
    // Directory order is not defined, so two listings can be compared only once sorted.
    names.sort();
    return names;
}

// The fixture maker's output, served over loopback, and an install folder under a user root.
struct UpdateWorld {
    JobService jobs;
    // Members are initialised in declaration order, and the folders below are built from `base`,
    // `roots` from it too and `install` from `roots`, so this order must stay.
    QString base = makeTempFolder(u"update-world"_s);
    QString fixtures = base + u"/served"_s;
    QString roots = base + u"/home/.local/opt"_s;
    QString install = roots + u"/Tolvane"_s;
    std::unique_ptr<RecordingHttpServer> server;
    Preferences preferences{base + u"/prefs.json"_s};
    QStringList launched;
    // The answer the launch callback gives. It is read at the time of the launch, so a test can
    // change it after the Updater has been built.
    bool launchSucceeds = true;
    int quits = 0;

    // Runs the Python script to write the fixtures, serves them, and lays down an old install
    // marked as build 1. Returns false when the script fails, in which case there is no server
    // yet. The defaults, build 7 shown as 1.7.0, are the values the tests expect to find.
    bool make(const QString& version = u"7"_s)
    {
        QByteArray out;
        if (runCommand(u"/usr/bin/python3"_s,
                       {QStringLiteral(TOLVANE_SOURCE_DIR "/tests/settings/update_fixtures.py"), fixtures,
                        u"--version"_s, version, u"--display"_s, u"1.7.0"_s},
                       &out)
            != 0)
            return false;
        // Each fixture is served under its bare file name, so feed-good.json answers at
        // /feed-good.json, the address config() forms for the case "good".
        QJsonObject routes;
        for (const QString& name : QDir(fixtures).entryList(QDir::Files))
            routes[u"/"_s + name] = fileRoute(fixtures + u'/' + name);
        server = std::make_unique<RecordingHttpServer>(routes);
        // A minimal old tree. Its VERSION holds 1 where the staged release holds 7, which is how
        // the tests tell which tree is in place after an install.
        writeFile(install + u"/bin/tolvane"_s, "#!/bin/sh\necho old\n",
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(install + u"/share/VERSION"_s, "1\n");
        return server->isRunning();
    }

    // Trimmed so that a line end in the text file does not become part of the key.
    QString publicKey() const { return QString::fromLatin1(readFile(fixtures + u"/public.txt"_s)).trimmed(); }

    // Builds a configuration for one feed case, with the fixture key unless another is given. The
    // launch and quit callbacks hold a pointer to this world, so it must outlive every updater
    // made from the result.
    UpdaterConfig config(const QString& feedCase, std::optional<QString> key = std::nullopt)
    {
        UpdaterConfig c;
        // Before make() there is no server and the feed address stays empty. The reminder test
        // relies on this, as it builds configurations without fetching anything.
        const QUrl feed(server ? server->url(u"/feed-%1.json"_s.arg(feedCase)) : QString());
        // value_or evaluates publicKey() even when a key is passed. Without fixtures that merely
        // reads an absent file as empty, and the passed key is still used.
        const QString k = key.value_or(publicKey());
        // The address is captured by value because the callback outlives this call.
        c.feedURL = [feed] { return feed; };
        c.publicKey = [k] { return k; };
        // The fixture server speaks plain HTTP on loopback, which is refused as an invalid feed
        // address when this is false.
        c.admitLoopbackHttp = true;
        // Lower than the fixture's build 7, so the served release counts as newer.
        c.currentBuild = u"1"_s;
        c.installFolder = install;
        // The install folder is a direct child of the second root, which makes it an accepted
        // location.
        c.roots = {base + u"/opt"_s, roots};
        c.launch = [this](const QString& program) {
            launched.append(program);
            return launchSucceeds;
        };
        c.quit = [this] { ++quits; };
        c.downloadFolder = base + u"/downloads"_s;
        c.idleTimeoutMs = 5000;
        return c;
    }
};

struct RecordingDelegate : UpdaterDelegate {
    std::optional<UpdateItem> found;
    bool notFound = false;
    std::optional<std::optional<UpdaterError>> finished;
    void didFindValidUpdate(const UpdateItem& item) override { found = item; }
    void didNotFindUpdate() override { notFound = true; }
    void didFinishUpdateCycle(UpdateCheckKind, const std::optional<UpdaterError>& error) override { finished = error; }
    void didAbort(const UpdaterError&) override {}
};

} // namespace

TEST(UpdateFeed, VersionsCompareNumerically)
{
    // Compared as text, "10" would sort before "9" and "1.10" before "1.9"; each dotted part has
    // to be compared as a number.
    EXPECT_EQ(compareVersions(u"10"_s, u"9"_s), 1);
    EXPECT_EQ(compareVersions(u"1.10"_s, u"1.9"_s), 1);
    // A missing part counts as zero, so 2 equals 2.0.
    EXPECT_EQ(compareVersions(u"2"_s, u"2.0"_s), 0);
    // A version that is not a number ranks below a real one.
    EXPECT_EQ(compareVersions(u"x"_s, u"1"_s), -1);
    UpdateItem a;
    a.version = u"3"_s;
    UpdateItem b;
    b.version = u"12"_s;
    UpdateItem c;
    c.version = u"1"_s;
    // The highest version wins wherever it stands in the list: of 3, 12 and 1, it is 12 for
    // someone on build 1. An item equal to the current build is no update, as the next check
    // shows.
    EXPECT_EQ(bestUpdate({a, b, c}, u"1"_s)->version, u"12"_s);
    EXPECT_FALSE(bestUpdate({c}, u"1"_s));
}

TEST(UpdateFeed, MalformedItemsAreDropped)
{
    // Only the first item is well formed. The others each spoil one field: a negative length, a
    // digest that is too short, a plain HTTP address on another host, and a version with a space
    // and letters.
    const QByteArray good = R"({"items":[
        {"version":"5","url":"r.tar.xz","length":10,"sha256":"%1","ed25519":"%2"},
        {"version":"6","url":"r.tar.xz","length":-1,"sha256":"%1","ed25519":"%2"},
        {"version":"7","url":"r.tar.xz","length":10,"sha256":"abc","ed25519":"%2"},
        {"version":"8","url":"http://elsewhere/r.tar.xz","length":10,"sha256":"%1","ed25519":"%2"},
        {"version":"9 beta","url":"r.tar.xz","length":10,"sha256":"%1","ed25519":"%2"}]})";
    // The digest is 64 hexadecimal digits and the signature is 64 bytes in Base64, the sizes of
    // SHA-256 and Ed25519. Their content is arbitrary, so parsing checks form and does not verify
    // the signature.
    const QString text = QString::fromLatin1(good).arg(QString(64, u'a'),
                                                       QString::fromLatin1(QByteArray(64, 's').toBase64()));
    const auto items = parseUpdateFeed(text.toLatin1(), QUrl(u"https://updates.example/feed.json"_s));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1);
    // The relative address in the item is resolved against the address of the feed.
    EXPECT_EQ(items->first().url, QUrl(u"https://updates.example/r.tar.xz"_s));
    // With no display version in the item, the build version takes its place.
    EXPECT_EQ(items->first().displayVersion, u"5"_s);
    // A feed whose top level is an array fails as a whole, unlike a bad item, which only drops
    // itself.
    const auto broken = parseUpdateFeed("[1,2]", QUrl(u"https://updates.example/feed.json"_s));
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().code, UpdaterError::feedParseFailed);
}

TEST(UpdaterKey, PlaceholderAndMalformedKeysAreNotConfigured)
{
    EXPECT_EQ(updatePublicKeyPlaceholder.size(), 34);
    EXPECT_FALSE(isUsablePublicKey(updatePublicKeyPlaceholder));
    EXPECT_FALSE(isUsablePublicKey(QString()));
    EXPECT_FALSE(isUsablePublicKey(u"c2hvcnQ="_s));
    // 32 bytes is the length of an Ed25519 public key. These are just repeated letters, so the
    // check covers form and says nothing about whether signatures would verify with the key.
    EXPECT_TRUE(isUsablePublicKey(QString::fromLatin1(QByteArray(32, 'k').toBase64())));
}

TEST(Updater, EachCaseFromARealExchange)
{
    UpdateWorld world;
    ASSERT_TRUE(world.make());
    // Maps each feed case to the error code it must end in, with 0 for a release that stages
    // successfully.
    const QJsonObject cases = QJsonDocument::fromJson(readFile(world.fixtures + u"/cases.json"_s)).object();
    // Pins the number of cases, so a fixture that disappears fails here and does not quietly
    // shorten the loop.
    ASSERT_EQ(cases.size(), 7);
    // Taken after make(), so it already includes the old install; each failed case must leave
    // exactly this tree.
    const QStringList before = treeOf(world.base + u"/home"_s);
    for (auto it = cases.begin(); it != cases.end(); ++it) {
        const QString name = it.key();
        const qint64 expected = it.value().toInteger();
        Updater updater(world.preferences, world.jobs, world.config(name), nullptr);
        const auto found = waitForResult(updater.findUpdate());
        // The case "badsig" is rejected while finding, so there is no item to download. A case
        // with the same code under another name would go on and have to fail in staging.
        if (expected == UpdaterError::signatureError && name == u"badsig"_s) {
            ASSERT_FALSE(found) << name.toStdString();
            EXPECT_EQ(found.error().code, expected);
            continue;
        }
        ASSERT_TRUE(found) << name.toStdString() << " " << found.error().detail.toStdString();
        ASSERT_TRUE(found->has_value());
        EXPECT_EQ((*found)->displayVersion, u"1.7.0"_s);
        const auto staged = waitForResult(updater.downloadAndStage(**found));
        if (expected == 0) {
            ASSERT_TRUE(staged) << staged.error().detail.toStdString();
            EXPECT_EQ(readFile(*staged + u"/share/VERSION"_s), "7\n");
            // The staged tree lies under home, so it must go before the next failing case is
            // compared with `before`.
            QDir(*staged).removeRecursively();
        } else {
            ASSERT_FALSE(staged) << name.toStdString();
            EXPECT_EQ(staged.error().code, expected) << name.toStdString() << staged.error().detail.toStdString();
            // Nothing was left behind, inside or outside the staging folder.
            EXPECT_EQ(treeOf(world.base + u"/home"_s), before) << name.toStdString();
            EXPECT_FALSE(QFileInfo::exists(world.base + u"/home/.local/escaped"_s));
            // This path lies outside the compared tree, so it has to be checked by name.
            EXPECT_FALSE(QFileInfo::exists(u"/tmp/tolvane-update-escaped"_s));
        }
        EXPECT_TRUE(QDir(world.base + u"/downloads"_s).isEmpty()) << "the download is removed";
    }
}

TEST(Updater, UnconfiguredSendsNoRequestAndClosedPortIsFeedLoad)
{
    UpdateWorld world;
    ASSERT_TRUE(world.make());
    // The feed address is a working one and only the key is unusable, so the error must come from
    // the key check, ahead of any network traffic.
    Updater unconfigured(world.preferences, world.jobs, world.config(u"good"_s, updatePublicKeyPlaceholder), nullptr);
    auto found = waitForResult(unconfigured.findUpdate());
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().code, UpdaterError::noPublicKey);
    EXPECT_TRUE(QDir(world.server->bodiesDir()).isEmpty()) << "no request was sent";

    // Port 0 lets the system choose a free port. Closing the probe once the number is known leaves
    // an address where a connection should be refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    UpdaterConfig config = world.config(u"good"_s);
    const QUrl closed(u"http://127.0.0.1:%1/feed.json"_s.arg(probe.serverPort()));
    probe.close();
    config.feedURL = [closed] { return closed; };
    Updater updater(world.preferences, world.jobs, config, nullptr);
    found = waitForResult(updater.findUpdate());
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().code, UpdaterError::feedLoadFailed);

    // Same address with only the flag changed. The error becomes invalidFeedURL where it was
    // feedLoadFailed, so the address is turned down before a connection is tried.
    config.admitLoopbackHttp = false;
    Updater strict(world.preferences, world.jobs, config, nullptr);
    found = waitForResult(strict.findUpdate());
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().code, UpdaterError::invalidFeedURL);
}

TEST(Updater, InstallSwapsAndSwapsBackWhenTheStartFails)
{
    UpdateWorld world;
    ASSERT_TRUE(world.make());
    Updater updater(world.preferences, world.jobs, world.config(u"good"_s), nullptr);
    auto item = waitForResult(updater.findUpdate());
    ASSERT_TRUE(item && item->has_value());

    world.launchSucceeds = false;
    auto staged = waitForResult(updater.downloadAndStage(**item));
    ASSERT_TRUE(staged);
    // The trees are swapped before the new program is started, so a failed start has to swap them
    // back. The staged folder is removed as well.
    auto installed = updater.install(*staged);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().code, UpdaterError::installFailed);
    EXPECT_EQ(readFile(world.install + u"/share/VERSION"_s), "1\n") << "the old tree is back";
    EXPECT_FALSE(QFileInfo::exists(*staged));

    world.launchSucceeds = true;
    // The failed install used up the staged folder, so the release is staged again; the item found
    // earlier is still good for that.
    staged = waitForResult(updater.downloadAndStage(**item));
    ASSERT_TRUE(staged);
    installed = updater.install(*staged);
    ASSERT_TRUE(installed);
    EXPECT_EQ(readFile(world.install + u"/share/VERSION"_s), "7\n");
    EXPECT_FALSE(QFileInfo::exists(*staged)) << "the old tree is gone once the new one started";
    EXPECT_EQ(world.launched.last(), world.install + u"/bin/tolvane"_s);
}

TEST(Updater, UnwritableParentNeedsAdministrator)
{
    UpdateWorld world;
    ASSERT_TRUE(world.make());
    UpdaterConfig config = world.config(u"good"_s);
    // As the user who cannot write the install folder's parent (root may write anywhere, so ask the same way).
    const QString parent = world.roots;
    // Only the parent is reported as unwritable. Swapping folders changes entries in the parent,
    // so write access to the install folder itself is not enough.
    config.writable = [parent](const QString& folder) { return folder != parent; };
    Updater updater(world.preferences, world.jobs, config, nullptr);
    auto item = waitForResult(updater.findUpdate());
    ASSERT_TRUE(item && item->has_value());
    auto staged = waitForResult(updater.downloadAndStage(**item));
    ASSERT_TRUE(staged);
    const auto installed = updater.install(*staged);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().code, UpdaterError::needsAdministrator);
    EXPECT_EQ(readFile(world.install + u"/share/VERSION"_s), "1\n");
    // The refusal comes before the swap and the launch, so the old tree stays and nothing is
    // started.
    EXPECT_TRUE(world.launched.isEmpty());
    EXPECT_FALSE(isWritableFolder(world.base + u"/no-such-folder"_s));
}

TEST(Updater, WrongLocationIsRefusedBeforeDownload)
{
    UpdateWorld world;
    ASSERT_TRUE(world.make());
    UpdaterConfig config = world.config(u"good"_s);
    // Outside both roots. Finding an update still works from here; it is downloadAndStage that
    // refuses.
    config.installFolder = world.base + u"/Downloads/Tolvane"_s;
    Updater updater(world.preferences, world.jobs, config, nullptr);
    auto item = waitForResult(updater.findUpdate());
    ASSERT_TRUE(item && item->has_value());
    const auto staged = waitForResult(updater.downloadAndStage(**item));
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error().code, UpdaterError::wrongLocation);
}

TEST(InstallLocation, PrefixesAndMoves)
{
    const InstallRoots roots{u"/opt"_s, u"/home/u/.local/opt"_s};
    EXPECT_TRUE(isInApplicationsFolder(u"/opt/Tolvane"_s, roots));
    EXPECT_TRUE(isInApplicationsFolder(u"/home/u/.local/opt/Tolvane"_s, roots));
    // Shares the text "/opt" with the root but not the folder, so a plain prefix comparison would
    // wrongly accept it.
    EXPECT_FALSE(isInApplicationsFolder(u"/optional/Tolvane"_s, roots));
    EXPECT_FALSE(isInApplicationsFolder(u"/usr"_s, roots));
    // A root is not inside itself; only folders below it count.
    EXPECT_FALSE(isInApplicationsFolder(u"/opt"_s, roots));
    EXPECT_FALSE(isInApplicationsFolder(QString(), roots));
    EXPECT_EQ(installFolderOf(u"/opt/Tolvane/bin/tolvane"_s), u"/opt/Tolvane"_s);
    // The program must sit in a bin folder to have an install folder. One run from a build tree
    // gives an empty result.
    EXPECT_EQ(installFolderOf(u"/work/build/src/app/tolvane"_s), QString());

    const QString base = makeTempFolder(u"move"_s);
    const QString source = base + u"/Downloads/Tolvane"_s;
    writeFile(source + u"/bin/tolvane"_s, "#!/bin/sh\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(source + u"/share/data"_s, "data");
    // The link target is relative, so in a faithful copy it points at the copy's own data file.
    // symLinkTarget() gives the absolute path, which is how the check further down tells the copy
    // from the source.
    ASSERT_TRUE(QFile::link(u"data"_s, source + u"/share/link"_s));
    const InstallRoots userRoots{base + u"/opt"_s, base + u"/local-opt"_s};
    QStringList launched;
    bool startWorks = false;
    // Captures by reference, so changing `startWorks` later affects the next move.
    auto launch = [&](const QString& program) {
        launched.append(program);
        return startWorks;
    };
    const QString menuEntry = autostart::desktopEntry::menuEntryPath();
    EXPECT_FALSE(moveToApplicationsFolder(source, userRoots, launch)) << "the start failed";
    EXPECT_TRUE(treeOf(userRoots.user).isEmpty()) << "no copy is left behind";
    EXPECT_FALSE(QFileInfo::exists(menuEntry)) << "nor a menu entry for it";
    startWorks = true;
    EXPECT_TRUE(moveToApplicationsFolder(source, userRoots, launch));
    // The source tree still exists after the move: the program is copied, and the same source
    // serves for the next attempt.
    EXPECT_EQ(treeOf(userRoots.user + u"/Tolvane"_s), treeOf(source));
    EXPECT_EQ(QFileInfo(userRoots.user + u"/Tolvane/share/link"_s).symLinkTarget(),
              userRoots.user + u"/Tolvane/share/data"_s);
    EXPECT_TRUE(QFileInfo(userRoots.user + u"/Tolvane/bin/tolvane"_s).isExecutable());
    EXPECT_EQ(launched.last(), userRoots.user + u"/Tolvane/bin/tolvane"_s);
    QFile entry(menuEntry);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly)) << "the moved copy is in the applications menu";
    const QString entryText = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(entryText.contains(u"\nExec=\""_s + userRoots.user + u"/Tolvane/bin/tolvane\"\n"_s))
        << entryText.toStdString();
    EXPECT_TRUE(entryText.contains(u"\nIcon=tolvane\n"_s)) << entryText.toStdString();
    EXPECT_FALSE(moveToApplicationsFolder(source, userRoots, launch)) << "an item of that name is there";
    // The refused second move added nothing: no second folder beside the first and no hidden
    // leftovers.
    EXPECT_EQ(QDir(userRoots.user).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);
}

TEST(UpdateManager, ClassificationTable)
{
    using K = UpdateFailureKind;
    const QString ours = UpdaterError::ourDomain;
    struct Case {
        QString domain;
        qint64 code;
        K kind;
    };
    // The first row has a known code in a foreign domain, so the domain decides before the code.
    // The second needs more than 32 bits and must not be cut down to a smaller code. Neighbouring
    // codes differ in kind, 1002 and 1004 being feedUnreadable but 1003 wrongLocation, so a simple
    // range would misfile them.
    for (const Case& c : {Case{u"Other"_s, 2001, K::other},
                          Case{ours, qint64(1) << 40, K::other},
                          Case{ours, 1, K::misconfigured},
                          Case{ours, 7, K::misconfigured},
                          Case{ours, 0, K::other},
                          Case{ours, -5, K::other},
                          Case{ours, 999, K::other},
                          Case{ours, 1000, K::feedUnreadable},
                          Case{ours, 1002, K::feedUnreadable},
                          Case{ours, 1004, K::feedUnreadable},
                          Case{ours, 1001, K::ignorable},
                          Case{ours, 1003, K::wrongLocation},
                          Case{ours, 1005, K::wrongLocation},
                          Case{ours, 1006, K::other},
                          Case{ours, 2000, K::other},
                          Case{ours, 2001, K::serverUnreachable},
                          Case{ours, 3001, K::notVerified},
                          Case{ours, 3002, K::notVerified},
                          Case{ours, 4007, K::ignorable},
                          Case{ours, 4008, K::ignorable},
                          Case{ours, 3003, K::other}})
        EXPECT_EQ(classifyUpdateError(c.domain, c.code), c.kind) << c.domain.toStdString() << " " << c.code;
    // Ignorable failures produce no error to show.
    EXPECT_FALSE(friendlyUpdateError(K::ignorable));
    // Two errors of the same kind still compare unequal, so a repeated failure can be told apart
    // from the one before it.
    const auto first = friendlyUpdateError(K::serverUnreachable);
    const auto second = friendlyUpdateError(K::serverUnreachable);
    EXPECT_NE(first, second) << "every error is a new value";
    EXPECT_TRUE(friendlyUpdateError(K::wrongLocation)->showsRevealApplicationsFolderAction);
}

TEST(UpdateManager, ReminderBoundaries)
{
    UpdateWorld world;
    QDateTime now = QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);
    SoftwareUpdateManager::Options options;
    options.updater = world.config(u"good"_s, updatePublicKeyPlaceholder);
    // Captures `now` by reference, so the manager works from this fixed time and the boundaries
    // below are exact to the second.
    options.now = [&now] { return now; };
    options.startUpdater = false;
    {
        SoftwareUpdateManager unconfigured(world.preferences, world.jobs, options);
        unconfigured.refreshAutomaticUpdatesReminder();
        EXPECT_FALSE(unconfigured.shouldShowAutomaticUpdatesReminder()) << "no key: nothing to turn on";
    }
    // Any 32 bytes will do as a key here, since no signature is checked in this test.
    options.updater = world.config(u"good"_s, QString::fromLatin1(QByteArray(32, 'k').toBase64()));
    SoftwareUpdateManager manager(world.preferences, world.jobs, options);
    manager.refreshAutomaticUpdatesReminder();
    EXPECT_TRUE(manager.shouldShowAutomaticUpdatesReminder()) << "never answered";
    // 604800 seconds is seven days. Less 3600, the reminder was last shown 6 days and 23 hours
    // ago, an hour too soon.
    world.preferences.setDate(prefkeys::updatesReminderLastShown, now.addSecs(-(604800 - 3600)));
    manager.refreshAutomaticUpdatesReminder();
    EXPECT_FALSE(manager.shouldShowAutomaticUpdatesReminder());
    // Exactly seven days ago is already due, so the limit is inclusive.
    world.preferences.setDate(prefkeys::updatesReminderLastShown, now.addSecs(-604800));
    manager.refreshAutomaticUpdatesReminder();
    EXPECT_TRUE(manager.shouldShowAutomaticUpdatesReminder());
    world.preferences.setDate(prefkeys::updatesReminderLastShown, now.addSecs(3600));
    manager.refreshAutomaticUpdatesReminder();
    EXPECT_FALSE(manager.shouldShowAutomaticUpdatesReminder()) << "a date in the future";

    // Declining leaves automatic updates off and stores the current time, which starts a new
    // seven-day wait.
    manager.dismissAutomaticUpdatesReminder(false);
    EXPECT_FALSE(manager.automaticUpdates());
    EXPECT_EQ(world.preferences.dateValue(prefkeys::updatesReminderLastShown), now);
    // Accepting turns on both automatic checking and automatic downloading.
    manager.dismissAutomaticUpdatesReminder(true);
    EXPECT_TRUE(manager.controller().automaticallyChecksForUpdates());
    EXPECT_TRUE(manager.controller().automaticallyDownloadsUpdates());
    // Clears the date, which on its own made the reminder appear at the start. With the date ruled
    // out, only the automatic checks can be hiding it.
    world.preferences.remove(prefkeys::updatesReminderLastShown);
    manager.refreshAutomaticUpdatesReminder();
    EXPECT_FALSE(manager.shouldShowAutomaticUpdatesReminder()) << "automatic checks are on";

    SoftwareUpdateManager::Options elsewhere = options;
    elsewhere.updater.installFolder = world.base + u"/Downloads/Tolvane"_s;
    // Both managers share the same preferences. Checks go off first, so they cannot be what hides
    // the reminder for the install outside the roots.
    manager.setAutomaticUpdates(false);
    SoftwareUpdateManager outside(world.preferences, world.jobs, elsewhere);
    outside.refreshAutomaticUpdatesReminder();
    EXPECT_FALSE(outside.shouldShowAutomaticUpdatesReminder());
    EXPECT_TRUE(outside.needsToMoveToApplications());
}

TEST(UpdateManager, BackgroundChecksPublishTheirOutcome)
{
    UpdateWorld world;
    ASSERT_TRUE(world.make());
    // Gives each feed case its own manager, so an error or status from one check cannot carry over
    // into the next.
    auto managerFor = [&](const QString& feed) {
        SoftwareUpdateManager::Options options;
        options.updater = world.config(feed);
        options.startUpdater = false;
        return std::make_unique<SoftwareUpdateManager>(world.preferences, world.jobs, options);
    };
    auto found = managerFor(u"good"_s);
    found->checkForUpdatesInBackground();
    // The check is already marked as running when the call returns, so waiting for isChecking() to
    // become false cannot end before it has begun.
    EXPECT_TRUE(found->isChecking());
    EXPECT_EQ(found->statusMessage(), u"Checking for updates…"_s);
    ASSERT_TRUE(waitFor([&] { return !found->isChecking(); }, 10000));
    EXPECT_EQ(found->availableVersion(), u"1.7.0"_s);
    EXPECT_EQ(found->statusMessage(), u"Update available: 1.7.0"_s);
    EXPECT_TRUE(found->availableReleaseNotes()->contains(u"improvements"_s));
    EXPECT_TRUE(found->lastChecked());
    EXPECT_FALSE(found->friendlyError());

    auto broken = managerFor(u"badsig"_s);
    broken->checkForUpdatesInBackground();
    ASSERT_TRUE(waitFor([&] { return !broken->isChecking(); }, 10000));
    ASSERT_TRUE(broken->friendlyError());
    EXPECT_EQ(broken->friendlyError()->title, u"Update could not be verified"_s);
    // A failed check reports through friendlyError() alone and leaves no status message beside it.
    EXPECT_TRUE(broken->statusMessage().isEmpty());

    SoftwareUpdateManager::Options newer;
    newer.updater = world.config(u"good"_s);
    // The same build as the one served, so nothing is newer. That outcome is a status message and
    // not an error.
    newer.updater.currentBuild = u"7"_s;
    newer.startUpdater = false;
    SoftwareUpdateManager upToDate(world.preferences, world.jobs, newer);
    upToDate.checkForUpdatesInBackground();
    ASSERT_TRUE(waitFor([&] { return !upToDate.isChecking(); }, 10000));
    EXPECT_EQ(upToDate.statusMessage(), u"Tolvane is up to date."_s);
    EXPECT_FALSE(upToDate.friendlyError());
}
