#include "system/MacControlService.h"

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

thread_local bool t_removalFailed = false;

int removeEntry(const char* path, const struct stat*, int type, FTW*)
{
    const int rc = type == FTW_DP ? ::rmdir(path) : ::unlink(path);
    if (rc != 0)
        t_removalFailed = true;
    return 0; // go on with the rest
}

QString canonicalOrSelf(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

QString ejectDetail(const udisks::Error& error)
{
    return error.name + u" code 0: "_s + error.message;
}
} // namespace

bool removeTreeWithoutFollowingLinks(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
        return ::unlink(native.constData()) == 0;
    t_removalFailed = false;
    if (::nftw(native.constData(), removeEntry, 32, FTW_DEPTH | FTW_PHYS) != 0)
        return false;
    return !t_removalFailed && ::lstat(native.constData(), &info) != 0;
}

std::optional<QString> emptyTrashFolder(const QString& trashFolder, const std::function<bool(const QString&)>& remove)
{
    const auto removeOne = remove ? remove : removeTreeWithoutFollowingLinks;
    const QString filesFolder = trashFolder + u"/files"_s;
    const QString infoFolder = trashFolder + u"/info"_s;
    if (!QFileInfo(filesFolder).isDir())
        return std::nullopt; // nothing was ever put in the Trash
    if (DIR* probe = ::opendir(QFile::encodeName(filesFolder).constData()))
        ::closedir(probe);
    else
        return QString::fromLocal8Bit(::strerror(errno));

    const QStringList names = QDir(filesFolder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QStringList failed;
    for (const QString& name : names) {
        if (!removeOne(filesFolder + u'/' + name)) {
            failed.append(name);
            continue;
        }
        QFile::remove(infoFolder + u'/' + name + u".trashinfo"_s);
    }
    // Descriptions left without their item, and the size cache, go too.
    for (const QString& info : QDir(infoFolder).entryList({u"*.trashinfo"_s}, QDir::Files | QDir::Hidden, QDir::Name)) {
        const QString item = info.chopped(QStringLiteral(".trashinfo").size());
        if (!QFileInfo::exists(filesFolder + u'/' + item) && !QFileInfo(filesFolder + u'/' + item).isSymLink())
            QFile::remove(infoFolder + u'/' + info);
    }
    QFile::remove(trashFolder + u"/directorysizes"_s);

    if (failed.isEmpty())
        return std::nullopt;
    return u"Could not delete: "_s + failed.mid(0, 3).join(u", "_s);
}

MacControlService::MacControlService(ScreenCleanPresenter& screenClean, Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_screenClean(screenClean)
{
    if (m_options.currentDesktop.isEmpty())
        m_options.currentDesktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    m_backend = desktopSettingsBackend(m_options.currentDesktop);
    if (m_options.refreshOnCreation)
        refresh();
}

MacControlService::~MacControlService() = default;

template <typename T>
void MacControlService::publish(T& field, const T& value, void (MacControlService::*signal)())
{
    if (field == value)
        return;
    field = value;
    emit(this->*signal)();
}

void MacControlService::setScreenCleanActive(bool active) { publish(m_screenCleanActive, active, &MacControlService::screenCleanActiveChanged); }
void MacControlService::setEscHoldProgress(double progress)
{
    publish(m_escHoldProgress, std::isfinite(progress) ? progress : 0.0, &MacControlService::escHoldProgressChanged);
}
void MacControlService::setTrashMessage(const QString& message) { publish(m_trashMessage, message, &MacControlService::messagesChanged); }
void MacControlService::setEjectMessage(const QString& message) { publish(m_ejectMessage, message, &MacControlService::messagesChanged); }

QCoro::Task<> MacControlService::refresh()
{
    QPointer<MacControlService> self(this);
    if (!m_backendProbed) {
        co_await m_backend->probe();
        if (!self)
            co_return;
        m_backendProbed = true;
        m_desktopIconsSupported = m_backend->supports(DesktopSettingsBackend::Control::desktopIcons);
        m_dockAutoHideSupported = m_backend->supports(DesktopSettingsBackend::Control::dockAutoHide);
        m_darkModeSupported = m_backend->supports(DesktopSettingsBackend::Control::darkMode);
        emit supportChanged();
    }
    const auto icons = co_await m_backend->read(DesktopSettingsBackend::Control::desktopIcons);
    const auto dock = co_await m_backend->read(DesktopSettingsBackend::Control::dockAutoHide);
    std::optional<bool> dark = portal::prefersDarkAppearance();
    if (!dark)
        dark = co_await m_backend->read(DesktopSettingsBackend::Control::darkMode);
    if (!self)
        co_return;
    publish(m_desktopIconsHidden, icons.value_or(false), &MacControlService::desktopIconsHiddenChanged);
    publish(m_dockAutoHide, dock.value_or(false), &MacControlService::dockAutoHideChanged);
    publish(m_isDarkMode, dark.value_or(false), &MacControlService::isDarkModeChanged);
    refreshEjectableDisks();
}

void MacControlService::setKeepAwake(bool enabled)
{
    if (enabled) {
        if (m_keepAwakeInhibitor.isHeld()) {
            publish(m_keepAwakeEnabled, true, &MacControlService::keepAwakeEnabledChanged);
            publish(m_keepAwakeMessage, QString(), &MacControlService::messagesChanged);
            return;
        }
        auto lock = logind::inhibit(u"idle"_s, u"Tolvane"_s, u"Tolvane Keep Mac Awake"_s, u"block"_s);
        if (!lock) {
            publish(m_keepAwakeMessage, u"Failed to enable keep awake (logind error: %1)."_s.arg(lock.error()),
                    &MacControlService::messagesChanged);
            return;
        }
        m_keepAwakeInhibitor = std::move(lock.value());
        publish(m_keepAwakeEnabled, true, &MacControlService::keepAwakeEnabledChanged);
        publish(m_keepAwakeMessage, QString(), &MacControlService::messagesChanged);
        return;
    }
    m_keepAwakeInhibitor.release();
    publish(m_keepAwakeEnabled, false, &MacControlService::keepAwakeEnabledChanged);
    publish(m_keepAwakeMessage, QString(), &MacControlService::messagesChanged);
}

QCoro::Task<> MacControlService::writeControl(DesktopSettingsBackend::Control control, bool value, ControlFields fields)
{
    QPointer<MacControlService> self(this);
    const bool ok = co_await m_backend->write(control, value);
    if (!self)
        co_return;
    if (ok) {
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
    publish(m_desktopIconsBusy, true, &MacControlService::desktopIconsBusyChanged);
    co_await writeControl(DesktopSettingsBackend::Control::desktopIcons, hidden,
                          {&MacControlService::m_desktopIconsHidden, &MacControlService::desktopIconsHiddenChanged,
                           &MacControlService::m_desktopMessage, &MacControlService::m_desktopIconsSupported,
                           u"Failed to toggle desktop icons. Check app permissions."_s,
                           u"Desktop icons cannot be changed on this desktop."_s});
    if (self)
        publish(m_desktopIconsBusy, false, &MacControlService::desktopIconsBusyChanged);
}

QCoro::Task<> MacControlService::setDockAutoHide(bool enabled)
{
    co_await writeControl(DesktopSettingsBackend::Control::dockAutoHide, enabled,
                          {&MacControlService::m_dockAutoHide, &MacControlService::dockAutoHideChanged,
                           &MacControlService::m_dockMessage, &MacControlService::m_dockAutoHideSupported,
                           u"Failed to toggle Dock auto-hide."_s, u"This desktop has no dock or panel auto-hide setting."_s});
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
    m_screenClean.stop();
    setEscHoldProgress(0);
    setScreenCleanActive(false);
}

std::optional<QString> MacControlService::emptyTrash()
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty())
        return u"Could not locate Trash."_s;
    return emptyTrashFolder(dataHome + u"/Trash"_s);
}

void MacControlService::refreshEjectableDisks()
{
    const QString applicationPath = canonicalOrSelf(
        m_options.applicationPath.isEmpty() ? QCoreApplication::applicationFilePath() : m_options.applicationPath);
    const QStorageInfo applicationStorage(applicationPath);
    const QString applicationVolume = applicationStorage.isValid() ? canonicalOrSelf(applicationStorage.rootPath())
                                                                   : QString();
    const bool fromOtherVolume = !applicationVolume.isEmpty() && applicationVolume != u"/"_s;

    QList<EjectableDisk> disks;
    m_diskFilesystems.clear();
    const auto filesystems = udisks::mountedFilesystems();
    if (filesystems) {
        for (const udisks::MountedFilesystem& filesystem : filesystems.value()) {
            const QString mountPoint = canonicalOrSelf(filesystem.mountPoint);
            if (!(filesystem.driveRemovable || filesystem.driveEjectable) || filesystem.hintSystem
                || filesystem.hintIgnore || mountPoint == u"/"_s)
                continue;
            if (!applicationVolume.isEmpty() && mountPoint == applicationVolume)
                continue;
            EjectableDisk disk{QUuid::createUuid(),
                               filesystem.label.isEmpty() ? QFileInfo(filesystem.mountPoint).fileName() : filesystem.label,
                               QUrl::fromLocalFile(filesystem.mountPoint)};
            m_diskFilesystems.insert(disk.id, filesystem);
            disks.append(disk);
        }
    }
    m_isRunningFromInstallerVolume = fromOtherVolume;
    m_ejectableDisks = disks;
    emit ejectableDisksChanged();
}

std::optional<udisks::Error> MacControlService::eject(const EjectableDisk& disk)
{
    auto it = m_diskFilesystems.constFind(disk.id);
    if (it == m_diskFilesystems.cend()) {
        // A disk from an older listing: find it again by its mount point.
        const auto filesystems = udisks::mountedFilesystems();
        if (!filesystems)
            return filesystems.error();
        for (const auto& filesystem : filesystems.value())
            if (QUrl::fromLocalFile(filesystem.mountPoint) == disk.url)
                return udisks::unmountAndEject(filesystem);
        return udisks::Error{u"org.freedesktop.UDisks2.Error.NotMounted"_s, u"The disk is no longer mounted."_s};
    }
    return udisks::unmountAndEject(*it);
}

std::optional<QString> MacControlService::ejectDisk(const EjectableDisk& disk)
{
    const auto error = eject(disk);
    if (!error) {
        refreshEjectableDisks();
        return std::nullopt;
    }
    publish(m_lastEjectDiagnosticDetail, ejectDetail(*error), &MacControlService::messagesChanged);
    if (error->isBusy())
        return u"Tolvane cannot eject this disk because it is currently in use."_s;
    return error->message.isEmpty() ? error->name : error->message;
}

void MacControlService::ejectAllDisks()
{
    const QList<EjectableDisk> disks = m_ejectableDisks;
    QStringList failed;
    for (const EjectableDisk& disk : disks) {
        if (const auto error = eject(disk)) {
            failed.append(disk.name);
            publish(m_lastEjectDiagnosticDetail, ejectDetail(*error), &MacControlService::messagesChanged);
        }
    }
    refreshEjectableDisks();
    publish(m_ejectMessage, failed.isEmpty() ? QString() : u"Could not eject: "_s + failed.join(u", "_s),
            &MacControlService::messagesChanged);
}

} // namespace tolvane
