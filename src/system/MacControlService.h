#pragma once

#include "platform/linux/LogindInhibitor.h"
#include "platform/linux/UDisks2.h"
#include "system/DesktopSettings.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <QUuid>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {

class JobService;
class ScreenCleanPresenter;

// One external volume that may be ejected.
struct EjectableDisk {
    QUuid id; // new at every listing
    QString name;
    QUrl url; // its mount point
};

// Empties a freedesktop Trash folder (files/ and info/): entries in name order, removed without following
// symbolic links. The error is the message to show: "Could not delete: " with the first three failed names.
// `remove` deletes one entry (tests inject failures); the default removes a tree without following links.
Expected<Ok, QString> emptyTrashFolder(const QString& trashFolder,
                                       const std::function<bool(const QString& path)>& remove = {});
// Removes a file, link or folder tree; a link is removed, never followed. False when anything stayed.
bool removeTreeWithoutFollowingLinks(const QString& path);

// The desktop controls behind the Mac Controls page and the menu-bar panel: dark mode, desktop icons and
// Dock auto-hide (through the desktop's back-end), keep awake (a logind idle inhibitor), screen-clean mode,
// the Trash and external disks (UDisks2). Failures never throw: they publish a one-line message under the
// control and keep the old state. Every bus call and command is awaited, never waited for: the event loop
// runs while logind, UDisks2 or the desktop answer.
class MacControlService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool desktopIconsHidden READ desktopIconsHidden NOTIFY desktopIconsHiddenChanged)
    Q_PROPERTY(bool dockAutoHide READ dockAutoHide NOTIFY dockAutoHideChanged)
    Q_PROPERTY(bool isDarkMode READ isDarkMode NOTIFY isDarkModeChanged)
    Q_PROPERTY(bool keepAwakeEnabled READ keepAwakeEnabled NOTIFY keepAwakeEnabledChanged)
    Q_PROPERTY(bool desktopIconsSupported READ desktopIconsSupported NOTIFY supportChanged)
    Q_PROPERTY(bool dockAutoHideSupported READ dockAutoHideSupported NOTIFY supportChanged)
    Q_PROPERTY(bool darkModeSupported READ darkModeSupported NOTIFY supportChanged)
    Q_PROPERTY(bool desktopIconsBusy READ desktopIconsBusy NOTIFY desktopIconsBusyChanged)
    Q_PROPERTY(bool screenCleanActive READ screenCleanActive WRITE setScreenCleanActive NOTIFY screenCleanActiveChanged)
    Q_PROPERTY(double escHoldProgress READ escHoldProgress WRITE setEscHoldProgress NOTIFY escHoldProgressChanged)
    Q_PROPERTY(bool isRunningFromInstallerVolume READ isRunningFromInstallerVolume NOTIFY ejectableDisksChanged)
    Q_PROPERTY(QString lastEjectDiagnosticDetail READ lastEjectDiagnosticDetail NOTIFY messagesChanged)
    Q_PROPERTY(QString desktopMessage READ desktopMessage NOTIFY messagesChanged)
    Q_PROPERTY(QString dockMessage READ dockMessage NOTIFY messagesChanged)
    Q_PROPERTY(QString darkModeMessage READ darkModeMessage NOTIFY messagesChanged)
    Q_PROPERTY(QString keepAwakeMessage READ keepAwakeMessage NOTIFY messagesChanged)
    Q_PROPERTY(QString trashMessage READ trashMessage WRITE setTrashMessage NOTIFY messagesChanged)
    Q_PROPERTY(QString ejectMessage READ ejectMessage WRITE setEjectMessage NOTIFY messagesChanged)

public:
    struct Options {
        QString currentDesktop; // XDG_CURRENT_DESKTOP when empty
        QString applicationPath; // the running executable when empty
        bool refreshOnCreation = true;
    };
    // Emptying the Trash runs as a job of `jobs`.
    MacControlService(ScreenCleanPresenter& screenClean, JobService& jobs, Options options, QObject* parent = nullptr);
    ~MacControlService() override;

    bool desktopIconsHidden() const { return m_desktopIconsHidden; }
    bool dockAutoHide() const { return m_dockAutoHide; }
    // "Dock" or "Panel": what the dock control changes on this desktop.
    QString dockName() const;
    bool isDarkMode() const { return m_isDarkMode; }
    bool keepAwakeEnabled() const { return m_keepAwakeEnabled; }
    bool desktopIconsSupported() const { return m_desktopIconsSupported; }
    bool dockAutoHideSupported() const { return m_dockAutoHideSupported; }
    bool darkModeSupported() const { return m_darkModeSupported; }
    bool desktopIconsBusy() const { return m_desktopIconsBusy; }
    bool screenCleanActive() const { return m_screenCleanActive; }
    double escHoldProgress() const { return m_escHoldProgress; }
    bool isRunningFromInstallerVolume() const { return m_isRunningFromInstallerVolume; }
    const QList<EjectableDisk>& ejectableDisks() const { return m_ejectableDisks; }
    QString lastEjectDiagnosticDetail() const { return m_lastEjectDiagnosticDetail; }
    QString desktopMessage() const { return m_desktopMessage; }
    QString dockMessage() const { return m_dockMessage; }
    QString darkModeMessage() const { return m_darkModeMessage; }
    QString keepAwakeMessage() const { return m_keepAwakeMessage; }
    QString trashMessage() const { return m_trashMessage; }
    QString ejectMessage() const { return m_ejectMessage; }

    void setScreenCleanActive(bool active);
    void setEscHoldProgress(double progress);
    void setTrashMessage(const QString& message);
    void setEjectMessage(const QString& message);

    // Reads every control back from the desktop, then the disk list.
    QCoro::Task<> refresh();
    // Takes or releases the idle inhibitor; a later switch wins over one still waiting for logind.
    QCoro::Task<> setKeepAwake(bool enabled);
    QCoro::Task<> setDesktopIconsHidden(bool hidden);
    QCoro::Task<> setDockAutoHide(bool enabled);
    QCoro::Task<> setDarkMode(bool enabled);
    void startScreenClean();
    // Ends screen-clean mode from the application (the page or the panel), as holding Esc would.
    void stopScreenClean();
    // Empties the user's Trash off the GUI thread; the error is the message to show (also when the emptying
    // was dropped because the application quits).
    QCoro::Task<Expected<Ok, QString>> emptyTrash();

    // Lists the external disks again; when listings overlap, the last one asked for is published.
    QCoro::Task<> refreshEjectableDisks();
    // Ejects one disk and lists the disks again; the error is the message to show (the list stays).
    QCoro::Task<Expected<Ok, QString>> ejectDisk(EjectableDisk disk);
    // Ejects every listed disk, lists them again and names the ones that stayed in the eject message.
    // A second call while one runs does nothing.
    QCoro::Task<> ejectAllDisks();

    const DesktopSettingsBackend& desktopBackend() const { return *m_backend; }

signals:
    void desktopIconsHiddenChanged();
    void dockAutoHideChanged();
    void isDarkModeChanged();
    void keepAwakeEnabledChanged();
    void supportChanged();
    void desktopIconsBusyChanged();
    void screenCleanActiveChanged();
    void escHoldProgressChanged();
    void ejectableDisksChanged();
    void messagesChanged();

private:
    template <typename T>
    void publish(T& field, const T& value, void (MacControlService::*signal)());
    std::optional<udisks::MountedFilesystem> listedFilesystem(const QUuid& disk) const;
    // One desktop control: its published value, change signal, message field, support flag and sentences.
    struct ControlFields {
        bool MacControlService::*value;
        void (MacControlService::*changed)();
        QString MacControlService::*message;
        bool MacControlService::*supported;
        QString failed;
        QString unsupported;
    };
    QCoro::Task<> writeControl(DesktopSettingsBackend::Control control, bool value, ControlFields fields);

    Options m_options;
    std::shared_ptr<const DesktopSettingsBackend> m_backend;
    bool m_backendProbed = false;
    DesktopSettingsBackend::Support m_support;
    ScreenCleanPresenter& m_screenClean;
    JobService& m_jobs;
    logind::InhibitorLock m_keepAwakeInhibitor;
    quint64 m_keepAwakeRequest = 0;
    QMap<QUuid, udisks::MountedFilesystem> m_diskFilesystems;
    quint64 m_diskListing = 0;
    bool m_ejectingAll = false;

    bool m_desktopIconsHidden = false;
    bool m_dockAutoHide = false;
    bool m_isDarkMode = false;
    bool m_keepAwakeEnabled = false;
    QList<EjectableDisk> m_ejectableDisks;
    bool m_desktopIconsSupported = false;
    bool m_dockAutoHideSupported = false;
    bool m_darkModeSupported = false;
    bool m_desktopIconsBusy = false;
    bool m_screenCleanActive = false;
    double m_escHoldProgress = 0;
    bool m_isRunningFromInstallerVolume = false;
    QString m_lastEjectDiagnosticDetail;
    QString m_desktopMessage;
    QString m_dockMessage;
    QString m_darkModeMessage;
    QString m_keepAwakeMessage;
    QString m_trashMessage;
    QString m_ejectMessage;
};

// The dock's name inside a sentence ("Dock" stays a name; "panel" is a common word), and the desktop
// controls' one-line summary on Home and the page.
QString dockInSentence(const QString& dockName);
QString desktopControlsSubtitle(const QString& dockName);
// What this desktop (XDG_CURRENT_DESKTOP) calls its dock, as the service made with its default options says:
// for texts drawn before or without the service (the first-run miniatures).
QString currentDesktopDockName();

} // namespace tolvane
