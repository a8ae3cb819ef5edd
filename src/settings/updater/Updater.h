#pragma once

#include "platform/Expected.h"
#include "settings/updater/InstallLocation.h"
#include "settings/updater/UpdateFeed.h"
#include "settings/updater/UpdaterError.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QTimer;

namespace tolvane {

class JobService;
class Preferences;

// What started an update cycle: the user's check (with the updater's own window), a scheduled check, or a
// silent check for update information (its outcome only reaches the delegate).
enum class UpdateCheckKind { updates, updatesInBackground, updateInformation };

// Told about every cycle, on the GUI thread.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    virtual void didFindValidUpdate(const UpdateItem& item) = 0;
    virtual void didNotFindUpdate() = 0;
    virtual void didFinishUpdateCycle(UpdateCheckKind kind, const std::optional<UpdaterError>& error) = 0;
    virtual void didAbort(const UpdaterError& error) = 0;
};

// The updater's own window for a user's check (the application provides it; none shows nothing).
class UpdaterUserDriver {
public:
    virtual ~UpdaterUserDriver() = default;
    // Offers the update; `reply(true)` installs it, `reply(false)` leaves it for later.
    virtual void showUpdateFound(const UpdateItem& item, std::function<void(bool install)> reply) = 0;
    virtual void showUpToDate() = 0;
    virtual void showProgress(qint64 received, qint64 total) = 0;
    virtual void showError(const UpdaterError& error) = 0;
    virtual void dismiss() = 0;
};

struct UpdaterConfig {
    std::function<QUrl()> feedURL; // read at every check
    std::function<QString()> publicKey; // base64 of the Ed25519 key, read at every check
    bool admitLoopbackHttp = false; // http to 127.0.0.1 (tests and tolvane-dev only)
    QList<QSslCertificate> extraCaCertificates;
    QString currentBuild;
    QString installFolder;
    InstallRoots roots;
    Launcher launch; // starts the new version (after this process has ended)
    WritableCheck writable = isWritableFolder;
    std::function<void()> quit; // ends this process after an installed update started
    QString downloadFolder;
    int idleTimeoutMs = 60000;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

    // The application's: "tolvane.updates.feedURL" and "tolvane.updates.publicKey" with their built-in defaults.
    static UpdaterConfig standard(Preferences& preferences);
};

// The built-in defaults: the feed of the build (TOLVANE_UPDATE_FEED_URL, may be empty) and the 34-character
// placeholder that stands for the key until a real one is set.
QString builtInUpdateFeedURL();
inline const QString updatePublicKeyPlaceholder = QStringLiteral("REPLACE_WITH_ED25519_PUBLIC_KEY___");
// Whether `key` is a usable Ed25519 key: not empty, not the placeholder, 32 bytes.
bool isUsablePublicKey(const QString& key);

// A small software updater: a signed JSON feed over https, releases checked (length, SHA-256, Ed25519)
// before anything is unpacked, unpacked into a sibling staging folder and swapped in. Its settings
// ("tolvane.updater.*") persist in Preferences.
class Updater : public QObject {
    Q_OBJECT
public:
    // A downloaded release is checked and unpacked as a job of `jobs`.
    Updater(Preferences& preferences, JobService& jobs, UpdaterConfig config, UpdaterDelegate* delegate,
            QObject* parent = nullptr);
    ~Updater() override;

    void setUserDriver(UpdaterUserDriver* driver) { m_userDriver = driver; }
    const UpdaterConfig& config() const { return m_config; }

    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);
    bool automaticallyDownloadsUpdates() const;
    void setAutomaticallyDownloadsUpdates(bool on);
    std::optional<QDateTime> lastUpdateCheckDate() const;
    bool canCheckForUpdates() const { return !m_busy; }
    bool isConfigured() const;

    // Arms the automatic checks: 24 h after the last check, then daily, while automatic checks are on.
    void start();
    void checkForUpdates();
    void checkForUpdateInformation();
    // With automatic downloads, an update downloaded and verified earlier replaces the install now.
    void installPendingUpdateAtQuit();
    QString pendingStagingFolder() const { return m_pendingStaging; }

    // The steps of a cycle, for tests and tolvane-dev.
    QCoro::Task<Expected<std::optional<UpdateItem>, UpdaterError>> findUpdate();
    QCoro::Task<Expected<QString, UpdaterError>> downloadAndStage(UpdateItem item);
    Expected<Ok, UpdaterError> install(const QString& stagingFolder);

signals:
    void progress(qint64 received, qint64 total);

private:
    QCoro::Task<> runCycle(UpdateCheckKind kind);
    QCoro::Task<> installInteractively(UpdateItem item);
    void finishCycle(UpdateCheckKind kind, const std::optional<UpdaterError>& error);
    void schedule();
    std::optional<QUrl> admissible(const QUrl& url) const;

    Preferences& m_preferences;
    JobService& m_jobs;
    UpdaterConfig m_config;
    UpdaterDelegate* m_delegate;
    UpdaterUserDriver* m_userDriver = nullptr;
    QNetworkAccessManager* m_network;
    QTimer* m_timer;
    bool m_busy = false;
    QString m_pendingStaging;
};

} // namespace tolvane
