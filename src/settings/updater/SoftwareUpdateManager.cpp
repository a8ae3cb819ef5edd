/*
 * Keeps the update state that pages show and passes their requests on to the updater. A request
 * sets the checking state, emits changed() and then calls the updater; the delegate callbacks
 * later write the outcome into the same members and emit changed() again. Checks start only when
 * the install lies under one of the configured roots, otherwise the state asks for a move. Errors
 * of background checks go through a classification and a message table before they are shown.
 * Nothing here locks, so the members belong to the GUI thread.
 */
#include "settings/updater/SoftwareUpdateManager.h"

#include "platform/BuildInfo.h"
#include "platform/JobService.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"

using namespace Qt::StringLiterals;

namespace tolvane {

// Maps an error to the kind of message it deserves. Numbers have a meaning only within the
// updater's own domain, so any other domain gives other straight away.
UpdateFailureKind classifyUpdateError(const QString& domain, qint64 code)
{
    using K = UpdateFailureKind;
    if (domain != UpdaterError::ourDomain)
        return K::other;
    if (code < std::numeric_limits<qint32>::min() || code > std::numeric_limits<qint32>::max())
        return K::other;
    // This narrow range has to come before the test for everything below 1000: 7 is misconfigured,
    // while 0, 8 and negative codes are other.
    if (code >= 1 && code <= 7)
        return K::misconfigured;
    if (code < 1000)
        return K::other;
    if (code == 1000 || code == 1002 || code == 1004)
        return K::feedUnreadable;
    if (code == 1003 || code == 1005)
        return K::wrongLocation;
    if (code == 1001)
        return K::ignorable;
    // Catches what the tests above left over up to 2000, so 1006 ends here. A new code in that
    // range needs its own test above this line.
    if (code <= 2000)
        return K::other;
    if (code == 2001)
        return K::serverUnreachable;
    if (code == 3001 || code == 3002)
        return K::notVerified;
    if (code == 4007 || code == 4008)
        return K::ignorable;
    return K::other;
}

// An empty result means that nothing should be shown. The fresh id makes two reports of the same
// failure compare as different, so a repeated error is seen as a change.
std::optional<FriendlyUpdateError> friendlyUpdateError(UpdateFailureKind kind)
{
    const QString couldNotCheck = u"Could not check for updates"_s;
    switch (kind) {
    case UpdateFailureKind::ignorable:
        return std::nullopt;
    // The only kind that sets the flag for the folder action, since moving the install is what
    // helps here.
    case UpdateFailureKind::wrongLocation:
        return FriendlyUpdateError{QUuid::createUuid(), couldNotCheck,
                                   u"Tolvane can't check for updates from its current location. Move Tolvane to the "
                                   "install folder, relaunch it from there, and try again."_s,
                                   true};
    case UpdateFailureKind::serverUnreachable:
        return FriendlyUpdateError{QUuid::createUuid(), couldNotCheck,
                                   u"Tolvane couldn't reach the update server. Check your internet connection and try "
                                   "again later."_s,
                                   false};
    case UpdateFailureKind::feedUnreadable:
        return FriendlyUpdateError{QUuid::createUuid(), couldNotCheck,
                                   u"Tolvane couldn't read the update feed right now. Please try again later."_s,
                                   false};
    case UpdateFailureKind::notVerified:
        return FriendlyUpdateError{QUuid::createUuid(), u"Update could not be verified"_s,
                                   u"Tolvane found an update but couldn't verify it was genuine, so it was rejected "
                                   "for your safety."_s,
                                   false};
    case UpdateFailureKind::misconfigured:
        return FriendlyUpdateError{QUuid::createUuid(), couldNotCheck,
                                   u"Tolvane's update system isn't configured correctly. Please contact support."_s,
                                   false};
    // Leaves the switch instead of returning, so the general message below also covers a value
    // outside the listed kinds.
    case UpdateFailureKind::other:
        break;
    }
    return FriendlyUpdateError{QUuid::createUuid(), couldNotCheck,
                               u"Tolvane could not check for updates right now. Please try again later."_s, false};
}

SoftwareUpdateManager::SoftwareUpdateManager(Preferences& preferences, JobService& jobs, Options options,
                                             QObject* parent)
    : QObject(parent), m_preferences(preferences), m_jobs(jobs), m_options(std::move(options))
{
    // Needs just the options, so it can run before the updater exists. The updater is then stored
    // before start() is called, because the callbacks read m_updater.
    m_needsToMove = !isInstalledInApplicationsFolder();
    m_updater = new Updater(preferences, jobs, m_options.updater, this, this);
    if (m_options.startUpdater)
        m_updater->start();
    // Read even when the updater was not started, so pages can show the date of an earlier check.
    m_lastChecked = m_updater->lastUpdateCheckDate();
}

SoftwareUpdateManager::~SoftwareUpdateManager() = default;

// Emits on every call, even for an equal value, unlike the reminder's setter below.
void SoftwareUpdateManager::setFriendlyError(std::optional<FriendlyUpdateError> error)
{
    m_friendlyError = std::move(error);
    emit changed();
}

void SoftwareUpdateManager::setShouldShowAutomaticUpdatesReminder(bool show)
{
    if (show == m_showReminder)
        return;
    m_showReminder = show;
    emit changed();
}

// Reads the check setting alone; the setters in this class write the download setting along with
// it.
bool SoftwareUpdateManager::automaticUpdates() const { return m_updater->automaticallyChecksForUpdates(); }

void SoftwareUpdateManager::setAutomaticUpdates(bool on)
{
    m_updater->setAutomaticallyChecksForUpdates(on);
    m_updater->setAutomaticallyDownloadsUpdates(on);
    emit changed();
}

// Decides anew whether the reminder is due. It stays hidden when checks are already on or when
// this install could not update itself anyway.
void SoftwareUpdateManager::refreshAutomaticUpdatesReminder()
{
    // Without a release key there is nothing to turn on.
    if (!isUpdaterConfigured() || m_updater->automaticallyChecksForUpdates() || !isInstalledInApplicationsFolder()) {
        setShouldShowAutomaticUpdatesReminder(false);
        return;
    }
    // No stored date means the reminder was never answered, so it is shown at once.
    const std::optional<QDateTime> answered = m_preferences.dateValue(prefkeys::updatesReminderLastShown);
    if (!answered) {
        setShouldShowAutomaticUpdatesReminder(true);
        return;
    }
    // 604800 seconds are seven days: an answer six days old keeps the reminder hidden, and one
    // exactly seven days old brings it back. A clock set back before the answer gives a negative
    // span, which also hides it.
    setShouldShowAutomaticUpdatesReminder(answered->msecsTo(m_options.now()) >= qint64(604800) * 1000);
}

void SoftwareUpdateManager::dismissAutomaticUpdatesReminder(bool turnOn)
{
    if (turnOn) {
        m_updater->setAutomaticallyChecksForUpdates(true);
        m_updater->setAutomaticallyDownloadsUpdates(true);
    }
    // The date is stored for either answer, so a refusal also starts a new seven-day wait.
    m_preferences.setDate(prefkeys::updatesReminderLastShown, m_options.now());
    // Set directly instead of through the setter, so changed() is emitted once, even if the
    // reminder was already hidden.
    m_showReminder = false;
    emit changed();
}

// Starts the quiet kind of check, whose errors are shown on the page. The last error is dropped
// first, even if no check can start. When the install is in place but the updater cannot check
// now, that is the only change.
void SoftwareUpdateManager::checkForUpdatesInBackground()
{
    m_friendlyError.reset();
    const bool installed = isInstalledInApplicationsFolder();
    const bool canCheck = m_updater->canCheckForUpdates();
    if (!installed) {
        m_needsToMove = true;
    } else if (canCheck) {
        m_needsToMove = false;
        m_isChecking = true;
        m_statusMessage = u"Checking for updates…"_s;
        m_availableVersion.reset();
        m_availableReleaseNotes.reset();
        // The new state is complete and announced before the updater is called, so an answer that
        // came back immediately would not be overwritten.
        emit changed();
        m_updater->checkForUpdateInformation();
        return;
    }
    emit changed();
}

// The check a user asks for. It does not ask canCheckForUpdates(), and it leaves the found version
// and the last error as they are. The checking state set here lasts until a delegate callback ends
// it.
void SoftwareUpdateManager::checkForUpdates()
{
    if (isInstalledInApplicationsFolder()) {
        m_isChecking = true;
        m_statusMessage = u"Checking for updates…"_s;
        emit changed();
        m_updater->checkForUpdates();
        return;
    }
    m_needsToMove = true;
    emit changed();
}

bool SoftwareUpdateManager::isInstalledInApplicationsFolder() const
{
    return isInApplicationsFolder(m_options.updater.installFolder, m_options.updater.roots);
}

QString SoftwareUpdateManager::applicationsFolder() const { return m_options.updater.roots.user; }

QCoro::Task<bool> SoftwareUpdateManager::moveToApplicationsFolder()
{
    if (isInstalledInApplicationsFolder())
        co_return true;
    // The job runs off the GUI thread and may outlive this object, so it captures copies of the
    // options and not the manager.
    const QString folder = m_options.updater.installFolder;
    const InstallRoots roots = m_options.updater.roots;
    const Launcher launch = m_options.updater.launch;
    auto work = [folder, roots, launch](const CancelToken&) {
        // The qualified name is needed: inside the class, the member of the same name hides the
        // free function.
        return tolvane::moveToApplicationsFolder(folder, roots, launch);
    };
    // Nothing comes back when the manager has gone or the application quits.
    auto job = m_jobs.run(this, work);
    const std::optional<bool> moved = co_await job;
    // An empty result can mean that this object is gone, so no member may be touched before this
    // return.
    if (!moved)
        co_return false;
    // Quits only after the copy was made and started; on failure this instance keeps running. An
    // install that was already in place returned earlier and does not quit.
    if (*moved && m_options.updater.quit)
        m_options.updater.quit();
    co_return *moved;
}

QString SoftwareUpdateManager::currentAppVersion()
{
    const QString version = build::shortVersion();
    return version.isEmpty() ? u"unknown"_s : version;
}

bool SoftwareUpdateManager::isUpdaterConfigured() const { return m_updater->isConfigured(); }

// Replaces the check state as a whole but leaves the error and the reminder alone; those have
// their own setters.
void SoftwareUpdateManager::setStateForPreview(const State& state)
{
    m_lastChecked = state.lastChecked;
    m_statusMessage = state.statusMessage;
    m_isChecking = state.isChecking;
    m_availableVersion = state.availableVersion;
    m_availableReleaseNotes = state.availableReleaseNotes;
    m_needsToMove = state.needsToMoveToApplications;
    emit changed();
}

void SoftwareUpdateManager::didFindValidUpdate(const UpdateItem& item)
{
    m_lastChecked = m_updater->lastUpdateCheckDate();
    m_isChecking = false;
    m_availableVersion = item.displayVersion;
    // Empty notes become no value, so pages need to test for one case only.
    m_availableReleaseNotes = item.notes.isEmpty() ? std::nullopt : std::optional<QString>(item.notes);
    m_statusMessage = u"Update available: "_s + item.displayVersion;
    emit changed();
}

// Clears the version and notes of an earlier find, which would otherwise contradict the new status
// line.
void SoftwareUpdateManager::didNotFindUpdate()
{
    m_lastChecked = m_updater->lastUpdateCheckDate();
    m_isChecking = false;
    m_availableVersion.reset();
    m_availableReleaseNotes.reset();
    m_statusMessage = u"Tolvane is up to date."_s;
    emit changed();
}

void SoftwareUpdateManager::didFinishUpdateCycle(UpdateCheckKind kind, const std::optional<UpdaterError>& error)
{
    m_lastChecked = m_updater->lastUpdateCheckDate();
    // Every finished cycle ends the running check, whatever started it.
    m_isChecking = false;
    if (kind == UpdateCheckKind::updateInformation && error) {
        // An ignorable error gives no message and leaves the status line standing. Code 2001
        // becomes serverUnreachable, so the status line is cleared and the error takes its place.
        if (std::optional<FriendlyUpdateError> friendly = friendlyUpdateError(
                classifyUpdateError(error->domain, error->code))) {
            m_statusMessage.clear();
            m_friendlyError = friendly;
        }
    } else if (kind != UpdateCheckKind::updateInformation && m_statusMessage == u"Checking for updates…"_s) {
        // A user's check that ended without an answer leaves no "Checking" line behind.
        m_statusMessage.clear();
    }
    emit changed();
}

// Publishes nothing, because errors reach the pages through didFinishUpdateCycle.
void SoftwareUpdateManager::didAbort(const UpdaterError& error) { Q_UNUSED(error); }

} // namespace tolvane
