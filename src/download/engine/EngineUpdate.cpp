// The engine update: the approved release's metadata and wheel over https, its digest, unzip, and a staged swap
// into the engine override folder, confirmed by the driver.
#include "download/engine/EngineUpdate.h"

#include "download/engine/DownloadFolders.h"
#include "download/engine/DownloaderEngineManager.h"
#include "platform/Files.h"
#include "platform/JobService.h"
#include "platform/ProcessSession.h"

#include <QCoro/QCoroSignal>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace {

namespace fs = std::filesystem;

// The helpers in this file report through the engine manager's log; failures get one fixed prefix,
// so they can be found in it.
void log(const QString& message) { DownloaderEngineManager::appendLog(message); }
void logFailure(const QString& message) { log(u"update: FAILED — "_s + message); }

// Goes through Qt's file name encoding so that std::filesystem and QFile address the same bytes on
// disk.
fs::path toPath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

// Makes the staged and backup names unique, so a folder left by an earlier update can't block a
// new one.
QString freshUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

bool isHttps(const QUrl& url)
{
    return url.isValid() && url.scheme().compare("https"_L1, Qt::CaseInsensitive) == 0 && !url.host().isEmpty();
}

// Runs `work` (which answers an Expected with a QString error) as a job of `jobs` and resumes on the calling
// thread with its result; the error says so when the application quits meanwhile.
template <typename Work, typename T = std::invoke_result_t<Work&>>
QCoro::Task<T> offThread(JobService& jobs, Work work)
{
    // The work is moved into the job, so what it needs should be captured by value: it runs away
    // from the calling coroutine's thread. The cancel token is ignored, so work that has begun
    // runs to its end.
    auto job = [work = std::move(work)](const CancelToken&) { return work(); };
    auto task = jobs.run(&jobs, std::move(job));
    std::optional<T> result = co_await task;
    // An empty optional means the job gave no result. It becomes an ordinary error, so callers
    // have one failure path to handle.
    if (!result)
        co_return Unexpected(u"the application quits"_s);
    co_return std::move(*result);
}

void removeTree(const QString& path)
{
    // Cleanup is best effort: the error code overload keeps a failed removal from throwing, and
    // the outcome of the update doesn't depend on it. A symbolic link in the tree is removed
    // itself, not what it points to.
    std::error_code ignored;
    fs::remove_all(toPath(path), ignored);
}

// What one GET gave: the HTTP status (-1 without an HTTP answer), the transport error, and whether it was
// stopped for size or time.
struct Fetched {
    int status = -1;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    bool tooLarge = false;
    bool timedOut = false;
    QByteArray body; // kept in memory only when no sink was given
    // The address that answered after any redirects; callers check it again for https.
    QUrl finalURL;

    // Status -1, meaning no HTTP answer, falls outside the range, as do redirects and errors such
    // as 304 or 404.
    bool hasGoodStatus() const { return status >= 200 && status <= 299; }
};

QNetworkRequest requestFor(const QUrl& url, const EngineUpdateConfig& config)
{
    QNetworkRequest request(url);
    // An https request may follow redirects only to https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // Extra certificates are added to the system defaults and don't replace them, so public
    // servers still verify.
    if (!config.extraCaCertificates.isEmpty())
        ssl.addCaCertificates(config.extraCaCertificates);
    request.setSslConfiguration(ssl);
    return request;
}

// One GET of at most `maxBytes`, written to `sink` when given, else kept in `body`. `totalTimeoutMs` bounds the
// whole exchange; `idleTimeoutMs` a silence.
QCoro::Task<Fetched> get(QNetworkAccessManager& network, QNetworkRequest request, qint64 maxBytes, QFile* sink,
                         int totalTimeoutMs, int idleTimeoutMs)
{
    // Zero switches off either limit. The metadata request uses the total limit alone, and the
    // wheel uses the idle limit alone, so a large wheel may take long as long as bytes keep
    // arriving.
    if (idleTimeoutMs > 0)
        request.setTransferTimeout(idleTimeoutMs);
    // The QPointer turns null if the reply is destroyed, which `take` checks before reading.
    QPointer<QNetworkReply> reply = network.get(request);
    auto fetched = std::make_shared<Fetched>();
    qint64 received = 0;
    bool writeFailed = false;
    // Shared by readyRead and the final read below. It captures the coroutine's locals by
    // reference, which works because they live in the coroutine frame until the reply is
    // disconnected at the end.
    auto take = [&, fetched] {
        if (!reply || fetched->tooLarge)
            return;
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        // Counts the bytes that really arrive, since a server may send no length or a wrong one.
        // With a limit of 100, chunks of 60 and 40 pass, and one more byte aborts the request
        // before that chunk is stored.
        if (received > maxBytes) {
            fetched->tooLarge = true;
            reply->abort();
            return;
        }
        if (sink) {
            // A short write, for example on a full disk, stops the transfer at once; the flag lets
            // the code below report the disk error instead of the cancellation that abort()
            // causes.
            if (sink->write(chunk) != chunk.size()) {
                writeFailed = true;
                reply->abort();
            }
        } else {
            fetched->body += chunk;
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    // An announced length over the limit stops the request before the body is read. An answer
    // without the header goes on and is caught by the running count in `take`.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&, fetched] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes) {
            fetched->tooLarge = true;
            reply->abort();
        }
    });
    QTimer deadline;
    if (totalTimeoutMs > 0) {
        deadline.setSingleShot(true);
        // abort() makes the reply finish, which resumes the wait below; the flag is set first so
        // that the resumed code can tell a timeout from another cancellation.
        QObject::connect(&deadline, &QTimer::timeout, reply, [&, fetched] {
            fetched->timedOut = true;
            reply->abort();
        });
        deadline.start(totalTimeoutMs);
    }
    // A reply that has already finished won't emit the signal again, so waiting for it then would
    // hang.
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    // Stopped before the result is read, so a late timeout can't mark a completed answer as timed
    // out.
    deadline.stop();
    // Picks up bytes still buffered when the reply finished. They pass the same size check and go
    // to the same place as the earlier chunks.
    take();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    fetched->status = status.isValid() ? status.toInt() : -1;
    fetched->error = reply->error();
    fetched->errorText = reply->errorString();
    fetched->finalURL = reply->url();
    // These overrides run after the reply's own error is copied, because an abort would otherwise
    // show up as a plain cancellation. Size comes after the write failure and so replaces its
    // text; a timeout is reported only when the size limit was not hit.
    if (writeFailed) {
        fetched->error = QNetworkReply::UnknownContentError;
        fetched->errorText = u"could not write the download: "_s + (sink ? sink->errorString() : QString());
    }
    if (fetched->tooLarge) {
        fetched->error = QNetworkReply::UnknownContentError;
        fetched->errorText = u"the answer is larger than %1 bytes"_s.arg(maxBytes);
    } else if (fetched->timedOut) {
        fetched->error = QNetworkReply::TimeoutError;
        fetched->errorText = u"no answer within %1 ms"_s.arg(totalTimeoutMs);
    }
    // The handlers hold references into this coroutine's frame, so they are cut off before it
    // ends. Deletion is deferred because this code may be running inside one of the reply's own
    // signals.
    reply->disconnect();
    reply->deleteLater();
    co_return std::move(*fetched);
}

// The two failures lead to different errors for the user: metadataUnavailable becomes a network
// error, versionMismatch a failed verification.
enum class Lookup { success, metadataUnavailable, versionMismatch };
struct LookupResult {
    Lookup kind = Lookup::metadataUnavailable;
    QUrl wheel;
};

// Fetches the metadata for the configured version, confirms that it names that version, and picks
// the first wheel listed. A default LookupResult means metadataUnavailable, so each plain early
// return reports that.
QCoro::Task<LookupResult> lookupApprovedWheel(QNetworkAccessManager& network, const EngineUpdateConfig& config)
{
    const QUrl url = config.metadataURL();
    if (!isHttps(url))
        co_return LookupResult{};
    const Fetched fetched = co_await get(network, requestFor(url, config), config.maxMetadataBytes, nullptr,
                                         config.metadataTimeoutMs, 0);
    // The final address is checked as well as the first, since redirects may have changed it.
    if (fetched.tooLarge || fetched.timedOut || !fetched.hasGoodStatus() || !isHttps(fetched.finalURL))
        co_return LookupResult{};
    if (fetched.error != QNetworkReply::NoError)
        co_return LookupResult{};

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(fetched.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        co_return LookupResult{};
    const QJsonObject top = document.object();
    const QJsonValue info = top.value("info"_L1);
    // A readable answer without an info object counts as a mismatch: the server replied but didn't
    // confirm the version.
    if (!info.isObject())
        co_return LookupResult{Lookup::versionMismatch, {}};
    const QJsonValue version = info.toObject().value("version"_L1);
    // Compared as exact text, so "1.2" doesn't match "1.2.0".
    if (!version.isString() || version.toString() != config.version)
        co_return LookupResult{Lookup::versionMismatch, {}};

    const QJsonValue urls = top.value("urls"_L1);
    if (!urls.isArray())
        co_return LookupResult{};
    const QJsonArray entries = urls.toArray();
    // The whole list is checked before any entry is used, so one malformed entry rejects the
    // answer even when a good wheel stands before it.
    for (const QJsonValue& entry : entries) {
        if (!entry.isObject())
            co_return LookupResult{};
    }
    for (const QJsonValue& entry : entries) {
        const QJsonObject object = entry.toObject();
        const QJsonValue type = object.value("packagetype"_L1);
        // Other package types, such as source archives, are skipped. The first wheel decides the
        // outcome: if its address is unusable, later entries are not tried.
        if (!type.isString() || type.toString() != "bdist_wheel"_L1)
            continue;
        const QJsonValue address = object.value("url"_L1);
        const QUrl wheel(address.toString(), QUrl::StrictMode);
        // The wheel is fetched over https like the metadata; any other address is refused.
        if (!address.isString() || !isHttps(wheel))
            co_return LookupResult{};
        co_return LookupResult{Lookup::success, wheel};
    }
    // Reached when the list is empty or holds no wheel.
    co_return LookupResult{};
}

QString errnoText(int value) { return QString::fromLocal8Bit(std::strerror(value)); }

QString moveFailure(const QString& from, const QString& to, const files::MoveResult& result)
{
    QString reason;
    switch (result.error) {
    case files::MoveError::destinationExists:
        reason = u"something is already there"_s;
        break;
    case files::MoveError::sourceMissing:
        reason = u"the source is missing"_s;
        break;
    // Other failures are described by the saved errno value, when the move recorded one.
    default:
        reason = result.errnoValue ? errnoText(result.errnoValue) : u"unknown error"_s;
        break;
    }
    return u"could not move %1 to %2: %3"_s.arg(from, to, reason);
}

// Something other than a real folder sits at `path` (a symbolic link, a file); a missing path is fine.
bool isNonFolder(const QString& path)
{
    struct stat info {};
    // lstat looks at the entry itself; stat would follow a symbolic link and report the folder
    // behind it.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return !S_ISDIR(info.st_mode);
}

// <root>/EngineOverride/site-packages, created when missing, refusing a symbolic link (or file) on the way so
// the swap never writes outside the downloader's folder.
Expected<QString, QString> overridePackagesFolder()
{
    const auto root = downloads::downloaderRootFolder();
    if (!root)
        return Unexpected(root.error());
    const QString overrideFolder = QDir(*root).filePath(u"EngineOverride"_s);
    // Both levels need their own check, because lstat on site-packages still follows a link in its
    // parent. The check comes before the call below, which creates what is missing.
    for (const QString& path : {overrideFolder, QDir(overrideFolder).filePath(u"site-packages"_s)}) {
        if (isNonFolder(path))
            return Unexpected(u"%1 is not a folder (a symbolic link or a file is there)"_s.arg(path));
    }
    return downloads::engineOverrideSitePackagesFolder();
}

// The staged swap: copy beside the installed engine, move the old copy aside, move the new one in, and put the old
// one back when that last move fails. `yt_dlp` is only ever replaced by a complete copy, in one rename.
Expected<Ok, QString> installEngineCopy(const QString& source, const QString& packages)
{
    // The staged and backup copies sit in the same folder as the target, so the moves are renames
    // within one folder, not slow copies that could stop halfway.
    const QString target = QDir(packages).filePath(u"yt_dlp"_s);
    const QString staged = QDir(packages).filePath(u"yt_dlp.staged-"_s + freshUuid());
    const QString backup = QDir(packages).filePath(u"yt_dlp.backup-"_s + freshUuid());

    std::error_code error;
    // The slow part of the install happens here, under the staged name, while the installed engine
    // stays in place. Symbolic links are copied as links, and their targets are not pulled in.
    fs::copy(toPath(source), toPath(staged), fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error)
        return Unexpected(
            u"could not copy %1 to %2: %3"_s.arg(source, staged, QString::fromStdString(error.message())));

    // symlink_status doesn't follow links, so even a dangling link named yt_dlp counts as present
    // and is moved aside; left there, it would block the no-replace move below.
    const bool hadTarget = fs::symlink_status(toPath(target), error).type() != fs::file_type::not_found;
    if (hadTarget) {
        if (const auto moved = files::moveNoReplace(target, backup); !moved)
            return Unexpected(moveFailure(target, backup, moved));
    }
    // The name is free by now, so a failure is unexpected. The old engine is moved back first,
    // then the staged copy is deleted and the error of this move is returned.
    if (const auto moved = files::moveNoReplace(staged, target); !moved) {
        if (hadTarget)
            files::moveNoReplace(backup, target);
        removeTree(staged);
        return Unexpected(moveFailure(staged, target, moved));
    }
    // The backup goes last, once the new copy is in place, because until then it is what a failed
    // install falls back on.
    if (hadTarget)
        removeTree(backup);
    return Ok{};
}

// Everything from step 3 on: the work folder is removed on every way out by the caller.
QCoro::Task<Expected<QString, EngineUpdateError>> updateInWorkFolder(JobService& jobs, const EngineUpdateConfig& config,
                                                                     const QString& work)
{
    using Kind = EngineUpdateError::Kind;
    // Serves both requests and lives in the coroutine frame, so it outlasts each awaited reply.
    QNetworkAccessManager network;

    const LookupResult lookup = co_await lookupApprovedWheel(network, config);
    if (lookup.kind == Lookup::metadataUnavailable) {
        logFailure(u"could not reach PyPI or parse metadata for approved version "_s + config.version);
        co_return Unexpected(EngineUpdateError::of(Kind::network));
    }
    if (lookup.kind == Lookup::versionMismatch) {
        logFailure(u"PyPI metadata for the approved-version endpoint didn't confirm version "_s + config.version);
        co_return Unexpected(EngineUpdateError::of(Kind::verificationFailed));
    }
    log(u"update: fetching Tolvane-approved yt-dlp %1 (%2)"_s.arg(config.version, lookup.wheel.fileName()));

    const QString downloadPath = QDir(work).filePath(u"yt-dlp.whl.download"_s);
    const QString wheelPath = QDir(work).filePath(u"yt-dlp.whl"_s);
    QFile download(downloadPath);
    // NewOnly makes the open fail if the file already exists, so nothing present is overwritten or
    // appended to.
    if (!download.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        logFailure(u"download error: "_s + download.errorString());
        co_return Unexpected(EngineUpdateError::of(Kind::network));
    }
    const Fetched fetched = co_await get(network, requestFor(lookup.wheel, config), config.maxWheelBytes, &download, 0,
                                         config.downloadIdleTimeoutMs);
    // Closing flushes buffered bytes, so the later hash reads the file as written to disk.
    download.close();
    const bool answered = fetched.status != -1 && !fetched.tooLarge;
    // Qt also sets an error for statuses such as 404, so the error is considered only with a good
    // status. A 404 falls through to the next check and is logged by its number, while a
    // connection lost during a 200 answer is handled here.
    if (!answered || (fetched.hasGoodStatus() && fetched.error != QNetworkReply::NoError)
        || !isHttps(fetched.finalURL)) {
        logFailure(u"download error: "_s
                   + (isHttps(fetched.finalURL) || fetched.finalURL.isEmpty() ? fetched.errorText
                                                                              : u"redirected away from https"_s));
        co_return Unexpected(EngineUpdateError::of(Kind::network));
    }
    if (!fetched.hasGoodStatus()) {
        logFailure(u"download HTTP status "_s + QString::number(fetched.status));
        QFile::remove(downloadPath);
        co_return Unexpected(EngineUpdateError::of(Kind::network));
    }
    // The file gets its final name only after a complete transfer, so yt-dlp.whl doesn't stand for
    // a partial download.
    if (const auto moved = files::moveNoReplace(downloadPath, wheelPath); !moved) {
        logFailure(u"download error: "_s + moveFailure(downloadPath, wheelPath, moved));
        co_return Unexpected(EngineUpdateError::of(Kind::network));
    }
    log(u"update: wheel downloaded (%1)"_s.arg(fetched.status));

    // Runs on a job thread, so it captures the path by value and opens its own file. The wheel is
    // read into memory whole, which maxWheelBytes keeps bounded.
    auto hashWheel = [wheelPath]() -> Expected<QString, QString> {
        QFile wheel(wheelPath);
        if (!wheel.open(QIODevice::ReadOnly))
            return Unexpected(wheel.errorString());
        const QByteArray bytes = wheel.readAll();
        if (wheel.error() != QFileDevice::NoError)
            return Unexpected(wheel.errorString());
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    };
    const auto digest = co_await offThread(jobs, hashWheel);
    if (!digest) {
        logFailure(u"could not hash downloaded artefact: "_s + digest.error());
        QFile::remove(wheelPath);
        co_return Unexpected(EngineUpdateError::of(Kind::verificationFailed));
    }
    // toHex() gives lowercase digits and the comparison is exact, so the configured digest must be
    // lowercase too. This check has to stay ahead of unzip, so that a wheel with another digest is
    // deleted unopened.
    if (*digest != config.wheelSHA256) {
        logFailure(u"sha256 does not match the Tolvane-approved digest for %1; rejecting downloaded artefact "
                   "without extracting it"_s.arg(config.version));
        QFile::remove(wheelPath);
        co_return Unexpected(EngineUpdateError::of(Kind::verificationFailed));
    }
    log(u"update: sha256 verified against Tolvane-approved allowlist"_s);

    const QString extracted = QDir(work).filePath(u"extracted"_s);
    QStringList unzipArguments;
    // Only entries under yt_dlp/ are extracted, leaving out the wheel's own metadata folder. The
    // -o option overwrites without asking, as a prompt would have nobody to answer it.
    unzipArguments << u"-o"_s << u"-q"_s << wheelPath << u"yt_dlp/*"_s << u"-d"_s << extracted;
    const SystemProcessResult unzip = co_await runSystemProcess(u"/usr/bin/unzip"_s, unzipArguments);
    // A zero exit code isn't enough on its own: version.py must also be there, as a sign that the
    // package has the expected layout.
    if (!unzip.succeeded() || !QFileInfo(QDir(extracted).filePath(u"yt_dlp/version.py"_s)).isFile()) {
        logFailure(u"unzip exit %1, stderr: %2"_s.arg(unzip.exitCode).arg(unzip.standardError.left(200)));
        co_return Unexpected(EngineUpdateError::of(Kind::invalidPackage));
    }
    log(u"update: wheel extracted, yt_dlp/version.py present"_s);

    // First step of this function that touches the override folder. A failed download, digest or
    // extraction returns earlier and leaves the installed engine as it was.
    const auto packages = overridePackagesFolder();
    Expected<Ok, QString> installed = Ok{};
    if (packages) {
        const QString source = QDir(extracted).filePath(u"yt_dlp"_s);
        const QString folder = *packages;
        auto install = [source, folder] { return installEngineCopy(source, folder); };
        // Copying the package tree can take a while, so it runs as a job and the calling thread
        // stays free.
        installed = co_await offThread(jobs, install);
    } else {
        installed = Unexpected(packages.error());
    }
    if (!installed) {
        logFailure(u"install error: "_s + installed.error());
        co_return Unexpected(EngineUpdateError::filesystem(installed.error()));
    }
    log(u"update: installed into "_s + *packages);

    // Asks the driver itself which engine it loads now, after the swap, instead of inferring
    // success from the copied files.
    const auto info = co_await DownloaderEngineManager::currentEngineInfo();
    if (!info) {
        logFailure(u"driver produced no result during verification"_s);
        co_return Unexpected(EngineUpdateError::of(Kind::verificationFailed));
    }
    // The driver may start properly and still use the bundled engine; that counts as a failed
    // verification, not as an update.
    if (!info->isManaged) {
        logFailure(u"driver still reports bundled (%1); refusing to claim success"_s.arg(info->sourceDetail));
        co_return Unexpected(EngineUpdateError::of(Kind::verificationFailed));
    }
    log(u"update: SUCCESS — now running managed %1 from %2"_s.arg(info->version, info->packagePath));
    // The version returned is the one the driver reported, not the one from the configuration.
    co_return info->version;
}

} // namespace

QString EngineUpdateError::userMessage() const
{
    switch (kind) {
    case Kind::filesystem:
        return u"Could not update downloader. Check available disk space and try again."_s;
    case Kind::network:
        return u"Could not update downloader. Check your internet connection and try again."_s;
    case Kind::invalidPackage:
        return u"Could not update downloader. The downloaded update looked incomplete."_s;
    case Kind::verificationFailed:
        // Breaks out to the return after the switch, which also gives the function a result on the
        // path where no case returns.
        break;
    }
    return u"Could not update downloader. The update didn't pass verification."_s;
}

QString EngineUpdateError::description() const
{
    // Meant for diagnostics rather than the user. Only the filesystem kind includes its detail: a
    // detail of "disk full" gives filesystem("disk full").
    switch (kind) {
    case Kind::filesystem:
        return u"filesystem(\"%1\")"_s.arg(detail);
    case Kind::network:
        return u"network"_s;
    case Kind::invalidPackage:
        return u"invalidPackage"_s;
    case Kind::verificationFailed:
        break;
    }
    return u"verificationFailed"_s;
}

EngineUpdateConfig EngineUpdateConfig::approved()
{
    // Limits, timeouts and extra certificates keep the defaults of the configuration; the index
    // address, version and digest are set together because they describe one release.
    EngineUpdateConfig config;
    config.indexURL = QUrl(QString::fromLatin1(approvedEngine::indexURL));
    config.version = QString::fromLatin1(approvedEngine::version);
    config.wheelSHA256 = QString::fromLatin1(approvedEngine::wheelSHA256);
    return config;
}

QUrl EngineUpdateConfig::metadataURL() const
{
    QUrl url = indexURL;
    QString path = url.path();
    // Trailing slashes are dropped so that the joined path has no double slash: a base path of
    // "/mirror/" with version 1.2.3 gives "/mirror/pypi/yt-dlp/1.2.3/json", and "/" gives
    // "/pypi/yt-dlp/1.2.3/json".
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + u"/pypi/yt-dlp/"_s + version + u"/json"_s);
    return url;
}

QCoro::Task<Expected<QString, EngineUpdateError>> DownloaderEngineManager::updateToApprovedEngine(JobService& jobs)
{
    // Uses the approved release; the overload below takes any configuration and does the work.
    return updateToApprovedEngine(jobs, EngineUpdateConfig::approved());
}

QCoro::Task<Expected<QString, EngineUpdateError>> DownloaderEngineManager::updateToApprovedEngine(
    JobService& jobs, EngineUpdateConfig config)
{
    log(u"update: starting"_s);
    // Needed just for the log. A driver that gives no answer doesn't stop the update, so a damaged
    // engine can still be replaced.
    const auto before = co_await currentEngineInfo();
    log(u"update: version before = "_s + (before ? before->version : u"unknown"_s));

    const QString work = files::makePrivateTempFolder(u"EngineUpdate"_s);
    if (work.isEmpty()) {
        const QString reason = u"could not create a private folder in %1: %2"_s.arg(QDir::tempPath(), errnoText(errno));
        logFailure(u"could not create work dir: "_s + reason);
        co_return Unexpected(EngineUpdateError::filesystem(reason));
    }
    // Success and failure both come back here as a value, so the cleanup below runs for either one
    // before the result is returned.
    auto result = co_await updateInWorkFolder(jobs, config, work);
    // Captures the path by value because the removal runs as a job.
    auto remove = [work](const CancelToken&) { removeTree(work); };
    auto removing = jobs.run(&jobs, remove);
    // Waits for the removal, so the work folder has been dealt with by the time the caller sees
    // the result. Its outcome is ignored and doesn't change that result.
    co_await removing;
    co_return result;
}

} // namespace tolvane
