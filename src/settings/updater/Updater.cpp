/*
 * Runs update cycles: fetches the feed and its signature, verifies them, picks a newer release,
 * downloads and stages it, then swaps it in at once or at quit. A timer or a caller starts a
 * cycle, and a busy flag lets one run at a time until it is reported finished. The work is
 * coroutines on the updater's thread, with verification and unpacking handed to a job. The updater
 * can be destroyed during any wait, so each coroutine tests a QPointer to itself before it touches
 * members again.
 */
#include "settings/updater/Updater.h"

#include "platform/BuildInfo.h"
#include "platform/Files.h"
#include "platform/JobService.h"
#include "platform/Log.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "settings/updater/Ed25519.h"
#include "settings/updater/ReleaseArchive.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace tolvane {

#ifndef TOLVANE_UPDATE_FEED_URL
#define TOLVANE_UPDATE_FEED_URL ""
#endif

QString builtInUpdateFeedURL() { return QStringLiteral(TOLVANE_UPDATE_FEED_URL); }

bool isUsablePublicKey(const QString& key)
{
    const QString trimmed = key.trimmed();
    return !trimmed.isEmpty() && trimmed != updatePublicKeyPlaceholder && ed25519::publicKeyFromText(trimmed);
}

UpdaterConfig UpdaterConfig::standard(Preferences& preferences)
{
    UpdaterConfig config;
    // The lambdas keep a reference to `preferences`, which must therefore outlive the config and
    // its copies. A stored value wins over the built-in one.
    config.feedURL = [&preferences] {
        return QUrl(preferences.stringValue(prefkeys::updatesFeedURL).value_or(builtInUpdateFeedURL()));
    };
    config.publicKey = [&preferences] {
        return preferences.stringValue(prefkeys::updatesPublicKey).value_or(updatePublicKeyPlaceholder);
    };
    config.currentBuild = build::buildNumber();
    config.installFolder = currentInstallFolder();
    config.roots = InstallRoots::standard();
    // The new version waits until this process has gone, so the single-instance check lets it start.
    config.launch = [](const QString& program) {
        // `kill -0` sends no signal and only tests whether the process exists, so the shell polls
        // every 0.2 s until it has ended, then becomes the new program through `exec`. The process
        // id and the path arrive as $1 and $2, not as script text, so spaces or quotes in the path
        // are not parsed by the shell. The result only tells whether the shell started, not the
        // program.
        return QProcess::startDetached(u"/bin/sh"_s,
                                       {u"-c"_s, u"while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; exec \"$2\""_s,
                                        u"sh"_s, QString::number(QCoreApplication::applicationPid()), program});
    };
    config.quit = [] { QCoreApplication::quit(); };
    config.downloadFolder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/updates"_s;
    return config;
}

namespace {

// The flags hold the reason why fetch() itself aborted a transfer, since the reply would report
// both cases as a plain cancellation. A body counts only if ok() is true; after a failure it may
// hold the part received so far.
struct Fetched {
    int status = 0;
    QByteArray body;
    bool timedOut = false;
    bool tooLarge = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    bool ok() const { return status == 200 && !timedOut && !tooLarge && error == QNetworkReply::NoError; }
};

// One GET with an idle time-out and a size cap; the body goes to `sink` when given, else into memory.
QCoro::Task<Fetched> fetch(QNetworkAccessManager& network, const QUrl& url, const QList<QSslCertificate>& extraCa,
                           qint64 maxBytes, int idleTimeoutMs, QFile* sink,
                           std::function<void(qint64, qint64)> onProgress = {})
{
    QNetworkRequest request(url);
    // A redirect from https to http is refused; one that keeps or raises the protection is
    // followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (!extraCa.isEmpty()) {
        // Starting from the default configuration keeps the usual authorities; the extra ones are
        // added to them.
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(extraCa);
        request.setSslConfiguration(ssl);
    }
    QPointer<QNetworkReply> reply = network.get(request);
    // Shared with the lambdas below, which live as long as their connections to the reply and so
    // must not refer to the coroutine's locals.
    auto result = std::make_shared<Fetched>();
    auto received = std::make_shared<qint64>(0);
    // A child of the reply, so it goes with it. Each chunk restarts it: the limit is on silence,
    // not on the whole transfer, and a slow but steady download may take longer than
    // `idleTimeoutMs`.
    auto* idle = new QTimer(reply);
    idle->setSingleShot(true);
    idle->setInterval(idleTimeoutMs);
    QObject::connect(idle, &QTimer::timeout, reply, [reply, result] {
        result->timedOut = true;
        reply->abort();
    });
    idle->start();
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [=] {
        idle->start();
        const QByteArray chunk = reply->readAll();
        *received += chunk.size();
        // Tested before the chunk is stored, so neither sink nor memory holds more than
        // `maxBytes`. With a cap of 4096 and 4000 bytes received, a chunk of 200 makes 4200 and is
        // dropped; exactly 4096 is accepted.
        if (*received > maxBytes) {
            result->tooLarge = true;
            reply->abort();
            return;
        }
        if (sink) {
            // A short write, as on a full disk, ends the transfer. The error is set before abort()
            // so that the cancellation which follows does not replace it.
            if (sink->write(chunk) != chunk.size()) {
                result->error = QNetworkReply::UnknownContentError;
                reply->abort();
            }
        } else {
            result->body += chunk;
        }
        if (onProgress)
            onProgress(*received, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    // A reply that has already finished will not emit the signal again, so waiting for it then
    // would not end.
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    // The reply may have been destroyed during the wait, for instance with its network manager.
    if (!reply) {
        result->error = QNetworkReply::OperationCanceledError;
        co_return *result;
    }
    reply->deleteLater();
    result->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Another status already fails ok(), so the reply's error matters here for a 200 whose body
    // broke off.
    if (result->error == QNetworkReply::NoError && reply->error() != QNetworkReply::NoError && result->status == 200)
        result->error = reply->error();
    // Status 0 means that no HTTP answer came; an error is filled in so that the result always
    // carries one.
    if (result->status == 0 && result->error == QNetworkReply::NoError)
        result->error = reply->error() == QNetworkReply::NoError ? QNetworkReply::UnknownNetworkError : reply->error();
    co_return *result;
}

} // namespace

// The network manager and the timer are children of the updater. The delegate is only pointed to,
// so it must stay valid while the updater may call it. No check is armed before start() or a
// change of the setting.
Updater::Updater(Preferences& preferences, JobService& jobs, UpdaterConfig config, UpdaterDelegate* delegate,
                 QObject* parent)
    : QObject(parent), m_preferences(preferences), m_jobs(jobs), m_config(std::move(config)), m_delegate(delegate),
      m_network(new QNetworkAccessManager(this)), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // A tick during a running cycle skips its check instead of queuing it; the single-shot
        // timer is armed again either way.
        if (automaticallyChecksForUpdates() && canCheckForUpdates())
            runCycle(UpdateCheckKind::updatesInBackground);
        schedule();
    });
}

Updater::~Updater() = default;

bool Updater::automaticallyChecksForUpdates() const
{
    return m_preferences.boolValue(prefkeys::updaterAutomaticChecks).value_or(false);
}

void Updater::setAutomaticallyChecksForUpdates(bool on)
{
    m_preferences.setBool(prefkeys::updaterAutomaticChecks, on);
    // Comes after the write because schedule() reads the setting back; switching it off stops the
    // timer.
    schedule();
}

bool Updater::automaticallyDownloadsUpdates() const
{
    return m_preferences.boolValue(prefkeys::updaterAutomaticDownloads).value_or(false);
}

// runCycle() reads this setting after an update was found, so a change still affects a check that
// is under way.
void Updater::setAutomaticallyDownloadsUpdates(bool on)
{
    m_preferences.setBool(prefkeys::updaterAutomaticDownloads, on);
}

std::optional<QDateTime> Updater::lastUpdateCheckDate() const
{
    return m_preferences.dateValue(prefkeys::updaterLastCheck);
}

bool Updater::isConfigured() const { return m_config.publicKey && isUsablePublicKey(m_config.publicKey()); }

void Updater::start() { schedule(); }

void Updater::schedule()
{
    m_timer->stop();
    if (!automaticallyChecksForUpdates())
        return;
    constexpr qint64 day = 24 * 3600 * 1000;
    constexpr qint64 soonest = 30 * 1000;
    const std::optional<QDateTime> last = lastUpdateCheckDate();
    // With no earlier check a full day is assumed to have passed, so the wait is the minimum of 30
    // s. After 20 hours it is 4 hours; after 30 hours the result of -6 hours is raised to 30 s. A
    // last check in the future, after the clock was set back, is held to one day.
    const qint64 sinceLast = last ? last->msecsTo(m_config.now()) : day;
    m_timer->start(int(std::clamp(day - sinceLast, soonest, day)));
}

// A request during a running cycle is dropped, not queued.
void Updater::checkForUpdates()
{
    if (canCheckForUpdates())
        runCycle(UpdateCheckKind::updates);
}

void Updater::checkForUpdateInformation()
{
    if (canCheckForUpdates())
        runCycle(UpdateCheckKind::updateInformation);
}

std::optional<QUrl> Updater::admissible(const QUrl& url) const
{
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    if (url.scheme() == u"https"_s)
        return url;
    if (m_config.admitLoopbackHttp && url.scheme() == u"http"_s && QHostAddress(url.host()).isLoopback())
        return url;
    return std::nullopt;
}

// An error means that the check failed; success with an empty optional means that a verified feed
// offers nothing newer. Callers must test both levels.
QCoro::Task<Expected<std::optional<UpdateItem>, UpdaterError>> Updater::findUpdate()
{
    // Nothing is asked of the network without a key to check the answer with.
    const std::optional<QByteArray> key = isConfigured() ? ed25519::publicKeyFromText(m_config.publicKey())
                                                         : std::nullopt;
    if (!key)
        co_return Unexpected(UpdaterError::of(UpdaterError::noPublicKey));
    const std::optional<QUrl> feedURL = admissible(m_config.feedURL ? m_config.feedURL() : QUrl());
    if (!feedURL)
        co_return Unexpected(UpdaterError::of(UpdaterError::invalidFeedURL));
    QPointer<Updater> self(this);
    const Fetched feed = co_await fetch(*m_network, *feedURL, m_config.extraCaCertificates, largestFeedBytes,
                                        m_config.idleTimeoutMs, nullptr);
    // Nothing of the updater may be used past this point if it has gone, not even its config.
    if (!self)
        co_return Unexpected(UpdaterError::of(UpdaterError::feedLoadFailed));
    if (!feed.ok())
        co_return Unexpected(UpdaterError::of(UpdaterError::feedLoadFailed, u"status %1"_s.arg(feed.status)));
    // Only the path is extended, so a query stays in place: "/feed.json?a=1" gives
    // "/feed.json.sig?a=1".
    QUrl signatureURL = *feedURL;
    signatureURL.setPath(feedURL->path() + u".sig"_s);
    const Fetched signature = co_await fetch(*m_network, signatureURL, m_config.extraCaCertificates, 4096,
                                             m_config.idleTimeoutMs, nullptr);
    if (!self)
        co_return Unexpected(UpdaterError::of(UpdaterError::feedLoadFailed));
    if (!signature.ok())
        co_return Unexpected(UpdaterError::of(UpdaterError::signatureError, u"no feed signature"_s));
    const std::optional<QByteArray> raw = ed25519::signatureFromBytes(signature.body);
    // The signature covers the exact bytes received, so it is verified on the raw body and before
    // the JSON parser sees any of it.
    if (!raw || !ed25519::verify(*key, feed.body, *raw))
        co_return Unexpected(UpdaterError::of(UpdaterError::signatureError, u"feed signature"_s));
    const auto items = parseUpdateFeed(feed.body, *feedURL);
    if (!items)
        co_return Unexpected(items.error());
    // Reached only with a verified and parsed feed, so a failed check leaves the old date and does
    // not postpone the next one by a day.
    m_preferences.setDate(prefkeys::updaterLastCheck, m_config.now());
    co_return bestUpdate(*items, m_config.currentBuild);
}

// Takes the item by value because the coroutine needs its own copy across the waits. Whatever can
// be refused without the network is tested first. On success the staging folder belongs to the
// caller, which must install or remove it.
QCoro::Task<Expected<QString, UpdaterError>> Updater::downloadAndStage(UpdateItem item)
{
    if (!isInApplicationsFolder(m_config.installFolder, m_config.roots))
        co_return Unexpected(UpdaterError::of(UpdaterError::wrongLocation, m_config.installFolder));
    const std::optional<QByteArray> key = isConfigured() ? ed25519::publicKeyFromText(m_config.publicKey())
                                                         : std::nullopt;
    if (!key)
        co_return Unexpected(UpdaterError::of(UpdaterError::noPublicKey));
    const std::optional<QUrl> url = admissible(item.url);
    if (!url)
        co_return Unexpected(UpdaterError::of(UpdaterError::downloadFailed, u"release address refused"_s));
    if (!QDir().mkpath(m_config.downloadFolder))
        co_return Unexpected(UpdaterError::of(UpdaterError::downloadFailed, u"no download folder"_s));
    // The version becomes part of a path. The feed's pattern admits only groups of digits joined
    // by dots, so no slash gets in from there.
    const QString archive = m_config.downloadFolder + u"/Tolvane-"_s + item.version + u".tar.xz"_s;
    auto file = std::make_shared<QFile>(archive);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        co_return Unexpected(UpdaterError::of(UpdaterError::downloadFailed, file->errorString()));
    QPointer<Updater> self(this);
    auto onProgress = [self](qint64 received, qint64 total) {
        if (!self)
            return;
        emit self->progress(received, total);
        if (self->m_userDriver)
            self->m_userDriver->showProgress(received, total);
    };
    // The announced length is the cap, so an overlong body stops early; a shorter one is left to
    // verifyRelease().
    const Fetched fetched = co_await fetch(*m_network, *url, m_config.extraCaCertificates, item.length,
                                           m_config.idleTimeoutMs, file.get(), onProgress);
    // Closing writes out what is still buffered, which must happen before the job opens the
    // archive by its name.
    file->close();
    // Captures the path alone, so it also works once the updater has gone.
    auto discard = [archive] { QFile::remove(archive); };
    if (!self) {
        discard();
        co_return Unexpected(UpdaterError::of(UpdaterError::downloadFailed));
    }
    // Tested ahead of ok(), which is false here too, to report a validation failure instead of a
    // failed download.
    if (fetched.tooLarge) {
        discard();
        co_return Unexpected(UpdaterError::of(UpdaterError::validationFailed, u"longer than announced"_s));
    }
    if (!fetched.ok()) {
        discard();
        co_return Unexpected(UpdaterError::of(UpdaterError::downloadFailed, u"status %1"_s.arg(fetched.status)));
    }
    const QString staging = stagingFolderFor(m_config.installFolder, item.version);
    // The job runs on another thread, so it gets copies of all it needs and does not touch the
    // updater.
    const QByteArray publicKey = *key;
    // Checked, then unpacked, off the GUI thread: nothing is unpacked unless every check passed.
    auto work = [archive, item, publicKey, staging](const CancelToken&) -> Expected<Ok, UpdaterError> {
        if (auto verified = verifyRelease(archive, item, publicKey); !verified)
            return verified;
        return unpackRelease(archive, staging);
    };
    auto job = m_jobs.run(this, work);
    const std::optional<Expected<Ok, UpdaterError>> staged = co_await job;
    // The archive is no longer needed whether unpacking succeeded or not.
    discard();
    if (!staged) // the updater has gone, or the application quits
        co_return Unexpected(UpdaterError::of(UpdaterError::downloadFailed));
    if (!*staged)
        co_return Unexpected(staged->error());
    co_return staging;
}

Expected<Ok, UpdaterError> Updater::install(const QString& stagingFolder)
{
    // Repeats the test of downloadAndStage() because this step can also be called by itself.
    if (!isInApplicationsFolder(m_config.installFolder, m_config.roots))
        return Unexpected(UpdaterError::of(UpdaterError::wrongLocation, m_config.installFolder));
    return installStagedRelease(stagingFolder, m_config.installFolder, m_config.launch, m_config.writable);
}

void Updater::installPendingUpdateAtQuit()
{
    if (m_pendingStaging.isEmpty())
        return;
    // Emptied before the attempt, so a second call does nothing and a failed install is not tried
    // again.
    const QString staging = std::exchange(m_pendingStaging, {});
    // At quit the new version is only put in place; it starts the next time the user opens Tolvane.
    const auto installed = installStagedRelease(
        staging, m_config.installFolder, [](const QString&) { return true; }, m_config.writable);
    if (!installed)
        log::warning(u"[Tolvane] Updater: could not install the downloaded update (%1)"_s.arg(installed.error().code));
}

void Updater::finishCycle(UpdateCheckKind kind, const std::optional<UpdaterError>& error)
{
    // Cleared before the delegate is told, so that it can start another check from its callback.
    m_busy = false;
    if (m_delegate)
        m_delegate->didFinishUpdateCycle(kind, error);
}

// Sets the busy flag before its first wait, so no second cycle slips in between a caller's test
// and the start. Every path that outlives the waits must end in finishCycle(), or later checks
// stay blocked.
QCoro::Task<> Updater::runCycle(UpdateCheckKind kind)
{
    m_busy = true;
    QPointer<Updater> self(this);
    const auto found = co_await findUpdate();
    if (!self)
        co_return;
    const bool interactive = kind == UpdateCheckKind::updates;
    if (!found) {
        if (interactive && m_userDriver)
            m_userDriver->showError(found.error());
        finishCycle(kind, found.error());
        co_return;
    }
    if (!found->has_value()) {
        if (m_delegate)
            m_delegate->didNotFindUpdate();
        if (interactive && m_userDriver)
            m_userDriver->showUpToDate();
        // Having nothing newer reaches the delegate as the code noUpdateFound, although the check
        // itself succeeded.
        finishCycle(kind, UpdaterError::of(UpdaterError::noUpdateFound));
        co_return;
    }
    const UpdateItem item = **found;
    if (m_delegate)
        m_delegate->didFindValidUpdate(item);
    // The silent path: the release is staged and its folder remembered for
    // installPendingUpdateAtQuit(), with no window shown.
    if (kind == UpdateCheckKind::updatesInBackground && automaticallyDownloadsUpdates()) {
        const auto staged = co_await downloadAndStage(item);
        if (!self)
            co_return;
        if (staged) {
            m_pendingStaging = *staged;
            finishCycle(kind, std::nullopt);
        } else {
            finishCycle(kind, staged.error());
        }
        co_return;
    }
    if (kind == UpdateCheckKind::updateInformation || !m_userDriver) {
        finishCycle(kind, std::nullopt);
        co_return;
    }
    // The coroutine ends here, but the cycle stays busy until the driver calls the reply. The
    // reply may come much later, so it holds its own copy of the item and a guarded pointer.
    QPointer<Updater> guard(this);
    m_userDriver->showUpdateFound(item, [guard, item, kind](bool install) {
        if (!guard)
            return;
        if (!install) {
            guard->finishCycle(kind, UpdaterError::of(UpdaterError::installCancelled));
            return;
        }
        guard->installInteractively(item);
    });
}

QCoro::Task<> Updater::installInteractively(UpdateItem item)
{
    QPointer<Updater> self(this);
    const auto staged = co_await downloadAndStage(item);
    if (!self)
        co_return;
    if (!staged) {
        if (m_userDriver)
            m_userDriver->showError(staged.error());
        finishCycle(UpdateCheckKind::updates, staged.error());
        co_return;
    }
    const auto installed = install(*staged);
    if (!installed) {
        // A failed install leaves the staging folder to this caller, which removes it.
        QDir(*staged).removeRecursively();
        if (m_userDriver)
            m_userDriver->showError(installed.error());
        finishCycle(UpdateCheckKind::updates, installed.error());
        co_return;
    }
    if (m_userDriver)
        m_userDriver->dismiss();
    finishCycle(UpdateCheckKind::updates, std::nullopt);
    // Must come last: the launcher of the standard config waits for this process to end before it
    // starts the new version.
    if (m_config.quit)
        m_config.quit();
}

} // namespace tolvane
