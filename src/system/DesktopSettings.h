#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {

// The desktop's own settings behind dark mode, desktop icons and Dock (panel) auto-hide. One back-end per
// desktop family, chosen by XDG_CURRENT_DESKTOP; every command runs through ProcessSession with an
// absolute path and an argument list. A control the desktop has no setting for reports itself unsupported.
// Back-ends keep no state: what probe() learns is returned and handed back to read() and write(), so a
// running call never depends on its caller staying alive.
class DesktopSettingsBackend {
public:
    enum class Control { darkMode, desktopIcons, dockAutoHide };

    // What this machine offers, as probe() found it.
    struct Support {
        bool darkMode = false;
        bool desktopIcons = false;
        bool dockAutoHide = false;
        QString dockSetting; // the back-end's own name for the dock setting (XFCE: the panel's property)
        bool supports(Control control) const;
    };

    virtual ~DesktopSettingsBackend() = default;
    virtual QString name() const = 0;
    // What this desktop calls the bar whose auto-hide the dock control changes: GNOME's "Dock", else "Panel".
    virtual QString dockName() const { return QStringLiteral("Panel"); }
    // Learns which controls this machine offers (installed schemas, panels).
    virtual QCoro::Task<Support> probe() const = 0;
    // The current value, nothing when it cannot be read.
    virtual QCoro::Task<std::optional<bool>> read(Control control, Support support) const = 0;
    // True when the desktop accepted the new value.
    virtual QCoro::Task<bool> write(Control control, bool value, Support support) const = 0;
};

// The back-end for an XDG_CURRENT_DESKTOP value ("ubuntu:GNOME", "XFCE", "KDE"); a back-end that supports
// nothing for an unknown desktop. Shared, so a call in flight keeps it.
std::shared_ptr<const DesktopSettingsBackend> desktopSettingsBackend(const QString& currentDesktop);

// Parses a GVariant string array as gsettings prints it ("['a', 'b']", "@as []").
QStringList parseGVariantStringList(const QString& text);
// Prints a string array in the form gsettings accepts.
QString formatGVariantStringList(const QStringList& values);

} // namespace tolvane
