/*
 * Carries out the desktop switches, keep awake, screen cleaning, emptying the Trash and ejecting
 * disks. Most operations are coroutines that wait for the desktop backend, the portal, logind or
 * UDisks, then check through a QPointer that the service still exists before touching a member.
 * Results reach listeners through publish(), which signals only real changes. refresh() probes the
 * backend, and the switches later write with the support it found. Where calls can overlap, a
 * counter lets only the newest keep awake request or disk listing take effect.
 */
#include "system/MacControlService.h"

#include "platform/JobService.h"
#include "platform/Log.h"
#include "platform/linux/DesktopPortal.h"
#include "system/ScreenCleanPresenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QStorageInfo>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tolvane {
namespace {

// Short enough for the row's note, plain enough for anyone.
const QString keepAwakeFailure = u"Failed to enable keep awake: the system did not allow it."_s;

// nftw() hands its callback no user data, so the failure is noted here. Each thread has its own
// flag, because trees are also removed on worker threads.
thread_local bool t_removalFailed = false;

int removeEntry(const char* path, const struct stat*, int type, FTW*)
{
    // With FTW_DEPTH a directory arrives as FTW_DP, after its contents. All else goes to unlink(),
    // which removes a link and not its target. A directory that could not be read also lands
    // there, fails, and so sets the flag.
    const int rc = type == FTW_DP ? ::rmdir(path) : ::unlink(path);
    if (rc != 0)
        t_removalFailed = true;
    return 0; // go on with the rest
}

QString canonicalOrSelf(const QString& path)
{
    // canonicalFilePath() is empty for a path that does not exist; the cleaned path then stands
    // in, so comparisons still have something to work on.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

QString ejectDetail(const udisks::Error& error) { return error.name + u" code 0: "_s + error.message; }

QString ejectFailure(const udisks::Error& error)
{
    if (error.isBusy())
        return u"Tolvane cannot eject this disk because it is currently in use."_s;
    return error.message.isEmpty() ? error.name : error.message;
}

// Ejects a disk through the filesystem of the listing it came from, else (a disk from an older listing)
// finds it again by its mount point.
QCoro::Task<Expected<Ok, udisks::Error>> ejectFilesystem(std::optional<udisks::MountedFilesystem> listed, QUrl url)
{
    if (listed)
        co_return co_await udisks::unmountAndEject(*listed);
    const auto filesystems = co_await udisks::mountedFilesystems();
    if (!filesystems)
        co_return Unexpected(filesystems.error());
    // The URL is built from the mount point just as refreshEjectableDisks() builds it for the
    // disk, so the same mount point compares equal.
    for (const udisks::MountedFilesystem& filesystem : filesystems.value())
        if (QUrl::fromLocalFile(filesystem.mountPoint) == url)
            co_return co_await udisks::unmountAndEject(filesystem);
    udisks::Error gone{u"org.freedesktop.UDisks2.Error.NotMounted"_s, u"The disk is no longer mounted."_s};
    co_return Unexpected(gone);
}
} // namespace

bool removeTreeWithoutFollowingLinks(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // lstat() looks at the path itself, not at what a link points to. A path that is already gone
    // counts as removed; any other error is a failure.
    if (::lstat(native.constData(), &info) != 0)
        return errno == ENOENT;
    // A link to a directory is no directory to lstat(), so it is unlinked here and its target is
    // never walked.
    if (!S_ISDIR(info.st_mode))
        return ::unlink(native.constData()) == 0;
    t_removalFailed = false;
    // FTW_PHYS keeps the walk from following links, and FTW_DEPTH empties each directory before
    // its rmdir(). At most 32 directories are held open at a time; deeper trees still work, only
    // slower.
    if (::nftw(native.constData(), removeEntry, 32, FTW_DEPTH | FTW_PHYS) != 0)
        return false;
    // The walk goes on after a failed entry, so its return value alone does not prove success: the
    // flag must be clear and the top folder really gone.
    return !t_removalFailed && ::lstat(native.constData(), &info) != 0;
}

Expected<Ok, QString> emptyTrashFolder(const QString& trashFolder, const std::function<bool(const QString&)>& remove)
{
    const auto removeOne = remove ? remove : removeTreeWithoutFollowingLinks;
    const QString filesFolder = trashFolder + u"/files"_s;
    const QString infoFolder = trashFolder + u"/info"_s;
    if (!QFileInfo(filesFolder).isDir())
        return Ok{}; // nothing was ever put in the Trash
    // entryList() returns an empty list for an unreadable folder too, which would pass for an
    // empty Trash. Opening the folder first brings out the system's error.
    if (DIR* probe = ::opendir(QFile::encodeName(filesFolder).constData()))
        ::closedir(probe);
    else
        return Unexpected(QString::fromLocal8Bit(::strerror(errno)));

    // Hidden adds the dot files, and System the sockets, FIFOs and broken links that the listing
    // would otherwise leave out.
    const QStringList names =
        QDir(filesFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QStringList failed;
    for (const QString& name : names) {
        if (!removeOne(filesFolder + u'/' + name)) {
            failed.append(name);
            continue;
        }
        // The description goes only after its item. An item that could not be deleted keeps it,
        // and with it the record of where the item came from.
        QFile::remove(infoFolder + u'/' + name + u".trashinfo"_s);
    }
    // Descriptions left without their item, and the size cache, go too.
    for (const QString& info : QDir(infoFolder).entryList({u"*.trashinfo"_s}, QDir::Files | QDir::Hidden, QDir::Name)) {
        // Cutting the 10 characters of the suffix turns "a.txt.trashinfo" into "a.txt", the item's
        // name in the files folder.
        const QString item = info.chopped(QStringLiteral(".trashinfo").size());
        // exists() follows links and is false for a broken one, so isSymLink() is asked too: a
        // broken link still in the Trash keeps its description.
        if (!QFileInfo::exists(filesFolder + u'/' + item) && !QFileInfo(filesFolder + u'/' + item).isSymLink())
            QFile::remove(infoFolder + u'/' + info);
    }
    QFile::remove(trashFolder + u"/directorysizes"_s);

    if (failed.isEmpty())
        return Ok{};
    // At most three names are given, so the message stays short when many items fail.
    return Unexpected(u"Could not delete: "_s + failed.mid(0, 3).join(u", "_s));
}

MacControlService::MacControlService(ScreenCleanPresenter& screenClean, JobService& jobs, Options options,
                                     QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_screenClean(screenClean), m_jobs(jobs)
{
    if (m_options.currentDesktop.isEmpty())
        m_options.currentDesktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    m_backend = desktopSettingsBackend(m_options.currentDesktop);
    // The returned task is dropped on purpose: a QCoro coroutine starts at once and runs on
    // without it.
    if (m_options.refreshOnCreation)
        refresh();
}

MacControlService::~MacControlService() = default;

template <typename T>
void MacControlService::publish(T& field, const T& value, void (MacControlService::*signal)())
{
    // The value is stored before the signal goes out, so a slot reads the new one. Several message
    // fields share messagesChanged.
    if (field == value)
        return;
    field = value;
    emit(this->*signal)();
}

void MacControlService::setScreenCleanActive(bool active)
{
    publish(m_screenCleanActive, active, &MacControlService::screenCleanActiveChanged);
}
void MacControlService::setEscHoldProgress(double progress)
{
    // NaN never equals itself, so publish() would signal it on every call; any value that is not
    // finite becomes 0.
    publish(m_escHoldProgress, std::isfinite(progress) ? progress : 0.0, &MacControlService::escHoldProgressChanged);
}
void MacControlService::setTrashMessage(const QString& message)
{
    publish(m_trashMessage, message, &MacControlService::messagesChanged);
}
void MacControlService::setEjectMessage(const QString& message)
{
    publish(m_ejectMessage, message, &MacControlService::messagesChanged);
}

QCoro::Task<> MacControlService::refresh()
{
    QPointer<MacControlService> self(this);
    // This copy keeps the backend alive while a call to it is pending, even if the service is
    // destroyed meanwhile.
    const std::shared_ptr<const DesktopSettingsBackend> backend = m_backend;
    // Once a probe has finished, later refreshes skip it and reuse m_support.
    if (!m_backendProbed) {
        const DesktopSettingsBackend::Support support = co_await backend->probe();
        if (!self)
            co_return;
        m_backendProbed = true;
        m_support = support;
        m_desktopIconsSupported = support.desktopIcons;
        m_dockAutoHideSupported = support.dockAutoHide;
        m_darkModeSupported = support.darkMode;
        emit supportChanged();
    }
    const DesktopSettingsBackend::Support support = m_support;
    const auto icons = co_await backend->read(DesktopSettingsBackend::Control::desktopIcons, support);
    if (!self)
        co_return;
    const auto dock = co_await backend->read(DesktopSettingsBackend::Control::dockAutoHide, support);
    if (!self)
        co_return;
    const auto scheme = co_await portal::readColorScheme();
    if (!self)
        co_return;
    std::optional<bool> dark;
    // The portal's answer wins, and any scheme but preferDark counts as not dark. The backend is
    // asked only when the portal gives none.
    if (scheme) {
        dark = *scheme == portal::ColorScheme::preferDark;
    } else {
        dark = co_await backend->read(DesktopSettingsBackend::Control::darkMode, support);
        if (!self)
            co_return;
    }
    // The values are published together after the last read. One that could not be read shows as
    // false.
    publish(m_desktopIconsHidden, icons.value_or(false), &MacControlService::desktopIconsHiddenChanged);
    publish(m_dockAutoHide, dock.value_or(false), &MacControlService::dockAutoHideChanged);
    publish(m_isDarkMode, dark.value_or(false), &MacControlService::isDarkModeChanged);
    co_await refreshEjectableDisks();
}

QCoro::Task<> MacControlService::setKeepAwake(bool enabled)
{
    // Settles quick switching. If request 1 (on) still waits for logind when request 2 (off)
    // comes, 2 publishes off at once; when the lock for 1 arrives, 1 no longer matches 2 and the
    // lock is let go.
    const quint64 request = ++m_keepAwakeRequest;
    // When the lock is already held no second one is taken; the call goes on to publish the state
    // and clear an old message.
    if (enabled && !m_keepAwakeInhibitor.isHeld()) {
        QPointer<MacControlService> self(this);
        auto lock = co_await logind::inhibit(u"idle"_s, u"Tolvane"_s, u"Tolvane Keep Computer Awake"_s, u"block"_s);
        // Gone, or a later switch has decided: a lock that came is released with `lock`.
        if (!self || request != m_keepAwakeRequest)
            co_return;
        if (!lock) {
            // One plain sentence for the row's note; what the system said goes to the log.
            log::warning(u"[Tolvane] MacControlService: keep awake refused by logind: %1"_s.arg(lock.error()));
            publish(m_keepAwakeMessage, keepAwakeFailure, &MacControlService::messagesChanged);
            co_return;
        }
        m_keepAwakeInhibitor = std::move(lock.value());
    }
    if (!enabled)
        m_keepAwakeInhibitor.release();
    publish(m_keepAwakeEnabled, enabled, &MacControlService::keepAwakeEnabledChanged);
    publish(m_keepAwakeMessage, QString(), &MacControlService::messagesChanged);
}

QCoro::Task<> MacControlService::writeControl(DesktopSettingsBackend::Control control, bool value, ControlFields fields)
{
    QPointer<MacControlService> self(this);
    const std::shared_ptr<const DesktopSettingsBackend> backend = m_backend;
    // m_support comes from the probe in refresh(); until that has finished it holds its initial
    // value.
    const bool ok = co_await backend->write(control, value, m_support);
    if (!self)
        co_return;
    if (ok) {
        // The field pointers name the value, its signal and its message, so the three switches
        // share this one path. The value changes only after the backend has accepted the write.
        publish(this->*fields.value, value, fields.changed);
        publish(this->*fields.message, QString(), &MacControlService::messagesChanged);
    } else {
        // The published value keeps its old state; the message says why.
        publish(this->*fields.message, this->*fields.supported ? fields.failed : fields.unsupported,
                &MacControlService::messagesChanged);
    }
}

QCoro::Task<> MacControlService::setDesktopIconsHidden(bool hidden)
{
    QPointer<MacControlService> self(this);
    // Raised before the first wait, so listeners see it at once, and lowered after success and
    // failure alike.
    publish(m_desktopIconsBusy, true, &MacControlService::desktopIconsBusyChanged);
    co_await writeControl(DesktopSettingsBackend::Control::desktopIcons, hidden,
                          {&MacControlService::m_desktopIconsHidden, &MacControlService::desktopIconsHiddenChanged,
                           &MacControlService::m_desktopMessage, &MacControlService::m_desktopIconsSupported,
                           u"Failed to toggle desktop icons. Check app permissions."_s,
                           u"Desktop icons cannot be changed on this desktop."_s});
    if (self)
        publish(m_desktopIconsBusy, false, &MacControlService::desktopIconsBusyChanged);
}

QString MacControlService::dockName() const { return m_backend->dockName(); }

// "Dock" is kept as a proper name; any other goes into lower case, so "Panel" becomes "panel"
// within a sentence.
QString dockInSentence(const QString& dockName) { return dockName == u"Dock"_s ? dockName : dockName.toLower(); }

QString currentDesktopDockName()
{
    return desktopSettingsBackend(qEnvironmentVariable("XDG_CURRENT_DESKTOP"))->dockName();
}

QString desktopControlsSubtitle(const QString& dockName)
{
    return u"Quick tools for your desktop, %1, sleep, and cleaning modes."_s.arg(dockInSentence(dockName));
}

QCoro::Task<> MacControlService::setDockAutoHide(bool enabled)
{
    // Built before the co_await: GCC 12 destroys a temporary built inside the awaited call's braces twice.
    ControlFields fields{&MacControlService::m_dockAutoHide,
                         &MacControlService::dockAutoHideChanged,
                         &MacControlService::m_dockMessage,
                         &MacControlService::m_dockAutoHideSupported,
                         u"Failed to toggle %1 auto-hide."_s.arg(dockInSentence(dockName())),
                         u"This desktop has no dock or panel auto-hide setting."_s};
    co_await writeControl(DesktopSettingsBackend::Control::dockAutoHide, enabled, std::move(fields));
}

QCoro::Task<> MacControlService::setDarkMode(bool enabled)
{
    co_await writeControl(DesktopSettingsBackend::Control::darkMode, enabled,
                          {&MacControlService::m_isDarkMode, &MacControlService::isDarkModeChanged,
                           &MacControlService::m_darkModeMessage, &MacControlService::m_darkModeSupported,
                           u"Failed to switch dark mode. The desktop did not accept the change."_s,
                           u"Dark mode cannot be switched on this desktop."_s});
}

void MacControlService::startScreenClean()
{
    if (m_screenCleanActive)
        return;
    QPointer<MacControlService> self(this);
    // The callback may outlive the service, hence the QPointer. A start that is refused leaves the
    // published state as it was.
    const bool started = m_screenClean.start([self] {
        if (!self)
            return;
        self->setEscHoldProgress(0);
        self->setScreenCleanActive(false);
    });
    if (started) {
        setEscHoldProgress(0);
        setScreenCleanActive(true);
    }
}

void MacControlService::stopScreenClean()
{
    // The state is reset here without relying on the presenter's callback. Should that run as
    // well, publish() finds nothing changed and stays silent.
    m_screenClean.stop();
    setEscHoldProgress(0);
    setScreenCleanActive(false);
}

QCoro::Task<Expected<Ok, QString>> MacControlService::emptyTrash()
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty())
        co_return Unexpected(u"Could not locate Trash."_s);
    // A full Trash takes a while to remove: that runs on a worker thread.
    const QString trash = dataHome + u"/Trash"_s;
    // The path is captured by value, so the worker never touches the service.
    auto emptying = [trash](const CancelToken&) { return emptyTrashFolder(trash); };
    auto job = m_jobs.run(this, emptying);
    const std::optional<Expected<Ok, QString>> emptied = co_await job;
    // An empty optional means that the job gave no result at all; a failure while deleting comes
    // back inside it with its own text.
    if (!emptied)
        co_return Unexpected(u"Could not empty Trash."_s);
    co_return *emptied;
}

QCoro::Task<> MacControlService::refreshEjectableDisks()
{
    QPointer<MacControlService> self(this);
    // Each listing takes a number before it waits. If listing 4 starts while 3 is pending, 3 finds
    // the counter at 4 and drops its result, even if it answers last.
    const quint64 listing = ++m_diskListing;
    const auto filesystems = co_await udisks::mountedFilesystems();
    if (!self || listing != m_diskListing)
        co_return; // a later listing publishes

    // Both this path and the mount points are made canonical, so a link in either cannot make the
    // same volume look like two.
    const QString applicationPath = canonicalOrSelf(
        m_options.applicationPath.isEmpty() ? QCoreApplication::applicationFilePath() : m_options.applicationPath);
    const QStorageInfo applicationStorage(applicationPath);
    const QString applicationVolume = applicationStorage.isValid() ? canonicalOrSelf(applicationStorage.rootPath())
                                                                   : QString();
    const bool fromOtherVolume = !applicationVolume.isEmpty() && applicationVolume != u"/"_s;

    QList<EjectableDisk> disks;
    // Ids are new in each listing, so a disk kept from an earlier one is not found in this map,
    // and ejectFilesystem() looks it up by mount point. A failed listing leaves both map and list
    // empty.
    m_diskFilesystems.clear();
    if (filesystems) {
        for (const udisks::MountedFilesystem& filesystem : filesystems.value()) {
            const QString mountPoint = canonicalOrSelf(filesystem.mountPoint);
            // A disk is offered only if its drive is removable or ejectable and it is neither
            // marked system or ignored nor mounted at the root.
            if (!(filesystem.driveRemovable || filesystem.driveEjectable) || filesystem.hintSystem
                || filesystem.hintIgnore || mountPoint == u"/"_s)
                continue;
            // The volume the application runs from is in use by the application itself, so it is
            // not offered.
            if (!applicationVolume.isEmpty() && mountPoint == applicationVolume)
                continue;
            // Without a label the last part of the mount point is the name: "/media/USB" gives
            // "USB".
            EjectableDisk disk{QUuid::createUuid(),
                               filesystem.label.isEmpty() ? QFileInfo(filesystem.mountPoint).fileName()
                                                          : filesystem.label,
                               QUrl::fromLocalFile(filesystem.mountPoint)};
            m_diskFilesystems.insert(disk.id, filesystem);
            disks.append(disk);
        }
    }
    m_isRunningFromInstallerVolume = fromOtherVolume;
    m_ejectableDisks = disks;
    emit ejectableDisksChanged();
}

std::optional<udisks::MountedFilesystem> MacControlService::listedFilesystem(const QUuid& disk) const
{
    const auto it = m_diskFilesystems.constFind(disk);
    if (it == m_diskFilesystems.cend())
        return std::nullopt;
    // Returns a copy, so an eject in progress keeps its filesystem when a new listing clears the
    // map.
    return *it;
}

QCoro::Task<Expected<Ok, QString>> MacControlService::ejectDisk(EjectableDisk disk)
{
    QPointer<MacControlService> self(this);
    const auto ejected = co_await ejectFilesystem(listedFilesystem(disk.id), disk.url);
    if (ejected) {
        // The list is read anew before success is returned, so the caller finds it without the
        // disk that went.
        if (self)
            co_await refreshEjectableDisks();
        co_return Ok{};
    }
    if (self)
        publish(m_lastEjectDiagnosticDetail, ejectDetail(ejected.error()), &MacControlService::messagesChanged);
    co_return Unexpected(ejectFailure(ejected.error()));
}

QCoro::Task<> MacControlService::ejectAllDisks()
{
    if (m_ejectingAll)
        co_return;
    m_ejectingAll = true;
    QPointer<MacControlService> self(this);
    // The loop walks a copy, because a refresh during a wait can replace m_ejectableDisks.
    const QList<EjectableDisk> disks = m_ejectableDisks;
    QStringList failed;
    for (const EjectableDisk& disk : disks) {
        const auto ejected = co_await ejectFilesystem(listedFilesystem(disk.id), disk.url);
        if (!self)
            co_return;
        // A failure does not stop the loop. All failed names are collected, while the diagnostic
        // detail ends up as that of the last failure.
        if (!ejected) {
            failed.append(disk.name);
            publish(m_lastEjectDiagnosticDetail, ejectDetail(ejected.error()), &MacControlService::messagesChanged);
        }
    }
    co_await refreshEjectableDisks();
    if (!self)
        co_return;
    // Cleared only after the new listing, so a second call during the refresh returns at once as
    // well.
    m_ejectingAll = false;
    publish(m_ejectMessage, failed.isEmpty() ? QString() : u"Could not eject: "_s + failed.join(u", "_s),
            &MacControlService::messagesChanged);
}

} // namespace tolvane
