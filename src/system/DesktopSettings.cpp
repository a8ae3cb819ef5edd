/*
 * Reads and switches dark mode, desktop icons and dock auto-hide through the command-line tools of
 * the running desktop. A factory picks one backend from the desktop's name; the backend's probe
 * finds out which controls work here, and its result must be handed back to each read and write.
 * The backends keep no state of their own, so all they learn travels in that Support value. Reads
 * answer with nothing when the state is unknown, and writes answer with whether the tool
 * succeeded.
 */
#include "system/DesktopSettings.h"

#include "platform/ProcessSession.h"

#include <QFile>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace tolvane {
namespace {
constexpr double commandTimeoutSeconds = 10.0;
const QString gsettings = QStringLiteral("/usr/bin/gsettings");
const QString interfaceSchema = QStringLiteral("org.gnome.desktop.interface");
const QString dockSchema = QStringLiteral("org.gnome.shell.extensions.dash-to-dock");
const QString shellSchema = QStringLiteral("org.gnome.shell");
const QString desktopIconsSchema = QStringLiteral("org.gnome.shell.extensions.ding");
const QString desktopIconsExtension = QStringLiteral("ding@rastersoft.com");
const QString xfconf = QStringLiteral("/usr/bin/xfconf-query");
const QString applyScheme = QStringLiteral("/usr/bin/plasma-apply-colorscheme");
const QString readConfig = QStringLiteral("/usr/bin/kreadconfig5");

// Builds an argument list outside the coroutines (GCC 12 mishandles braced lists inside co_await).
template <typename... Parts>
QStringList list(const Parts&... parts)
{
    return QStringList{QString(parts)...};
}

// The parameters are references, which is enough only because callers await the call in the same
// expression that builds the arguments. A task kept for later would refer to temporaries that are
// gone; the helpers below take their strings by value for that reason.
QCoro::Task<SystemProcessResult> runCommand(const QString& executable, const QStringList& arguments)
{
    co_return co_await runSystemProcess(executable, arguments, std::nullopt, commandTimeoutSeconds);
}

// gsettings prints a string with quotes around it: 'prefer-dark' becomes prefer-dark. One outer
// pair is removed, escapes inside stay as they are, and the size test keeps a lone quote from
// counting as a pair.
QString unquoteGVariantString(QString text)
{
    text = text.trimmed();
    if (text.size() >= 2 && text.startsWith(u'\'') && text.endsWith(u'\''))
        text = text.mid(1, text.size() - 2);
    return text;
}

// Text other than the two literals gives nothing, so callers can tell unreadable output from
// false.
std::optional<bool> parseBool(const QString& text)
{
    const QString value = text.trimmed();
    if (value == u"true"_s)
        return true;
    if (value == u"false"_s)
        return false;
    return std::nullopt;
}

// The text is still in GVariant notation; the caller has to unquote or parse it according to the
// key's type.
QCoro::Task<std::optional<QString>> gsettingsGet(QString schema, QString key)
{
    const SystemProcessResult result = co_await runCommand(gsettings, list(u"get"_s, schema, key));
    if (!result.succeeded())
        co_return std::nullopt;
    co_return result.standardOutput.trimmed();
}

QCoro::Task<bool> gsettingsSet(QString schema, QString key, QString value)
{
    const SystemProcessResult result = co_await runCommand(gsettings, list(u"set"_s, schema, key, value));
    co_return result.succeeded();
}

QCoro::Task<std::optional<QString>> xfconfGet(QString channel, QString property)
{
    const SystemProcessResult result = co_await runCommand(xfconf, list(u"-c"_s, channel, u"-p"_s, property));
    if (!result.succeeded())
        co_return std::nullopt;
    co_return result.standardOutput.trimmed();
}

QCoro::Task<bool> xfconfSet(QString channel, QString property, QString type, QString value)
{
    // `-n` creates the property if it does not exist yet, which requires the type given by `-t`.
    const SystemProcessResult result = co_await runCommand(
        xfconf, list(u"-c"_s, channel, u"-p"_s, property, u"-n"_s, u"-t"_s, type, u"-s"_s, value));
    co_return result.succeeded();
}

// GNOME: gsettings (color-scheme, the dash-to-dock extension, the desktop-icons extension).
class GnomeBackend final : public DesktopSettingsBackend {
public:
    QString name() const override { return u"GNOME"_s; }
    QString dockName() const override { return u"Dock"_s; }

    QCoro::Task<Support> probe() const override
    {
        // A schema that is not installed cannot be read or set, so support follows from the list.
        // If the command fails the list is empty and no control is offered.
        const SystemProcessResult result = co_await runCommand(gsettings, list(u"list-schemas"_s));
        const QStringList schemas = result.succeeded() ? result.standardOutput.split(u'\n', Qt::SkipEmptyParts)
                                                       : QStringList();
        Support support;
        support.darkMode = schemas.contains(interfaceSchema);
        support.dockAutoHide = schemas.contains(dockSchema);
        // Needs both: the icons come from an extension, but switching it happens in the shell's
        // own lists.
        support.desktopIcons = schemas.contains(desktopIconsSchema) && schemas.contains(shellSchema);
        co_return support;
    }

    // An empty result means unsupported or unreadable, false a state that was read.
    QCoro::Task<std::optional<bool>> read(Control control, Support support) const override
    {
        if (!support.supports(control))
            co_return std::nullopt;
        switch (control) {
        case Control::darkMode: {
            const auto value = co_await gsettingsGet(interfaceSchema, u"color-scheme"_s);
            if (!value)
                co_return std::nullopt;
            co_return unquoteGVariantString(*value) == u"prefer-dark"_s;
        }
        case Control::dockAutoHide: {
            const auto fixed = co_await gsettingsGet(dockSchema, u"dock-fixed"_s);
            const auto autohide = co_await gsettingsGet(dockSchema, u"autohide"_s);
            if (!fixed || !autohide)
                co_return std::nullopt;
            // Auto-hide is spread over two keys, and only dock-fixed false with autohide true
            // counts as on. An unreadable value equals neither true nor false, so it makes the
            // answer false.
            co_return parseBool(*fixed) == false && parseBool(*autohide) == true;
        }
        case Control::desktopIcons: {
            const auto disabled = co_await gsettingsGet(shellSchema, u"disabled-extensions"_s);
            if (!disabled)
                co_return std::nullopt;
            // The control is true when the icons are hidden, that is, when the extension is on the
            // disabled list. The other backends must keep the same sense.
            co_return parseGVariantStringList(*disabled).contains(desktopIconsExtension);
        }
        }
        co_return std::nullopt;
    }

    QCoro::Task<bool> write(Control control, bool value, Support support) const override
    {
        if (!support.supports(control))
            co_return false;
        switch (control) {
        case Control::darkMode:
            co_return co_await gsettingsSet(interfaceSchema, u"color-scheme"_s,
                                            value ? u"prefer-dark"_s : u"default"_s);
        case Control::dockAutoHide: {
            // Both keys are written even if the first write fails, and success needs both, so a
            // false result can leave one of them changed.
            const bool fixed = co_await gsettingsSet(dockSchema, u"dock-fixed"_s, value ? u"false"_s : u"true"_s);
            const bool autohide = co_await gsettingsSet(dockSchema, u"autohide"_s, value ? u"true"_s : u"false"_s);
            co_return fixed&& autohide;
        }
        case Control::desktopIcons: {
            // gsettings replaces a list as a whole, so both are read first and written back with
            // the other extensions kept. Without a readable list nothing is written, as that would
            // lose those entries.
            const auto disabledText = co_await gsettingsGet(shellSchema, u"disabled-extensions"_s);
            const auto enabledText = co_await gsettingsGet(shellSchema, u"enabled-extensions"_s);
            if (!disabledText || !enabledText)
                co_return false;
            QStringList disabled = parseGVariantStringList(*disabledText);
            QStringList enabled = parseGVariantStringList(*enabledText);
            // Removed in both cases: hiding then adds it back exactly once, and showing needs it
            // gone.
            disabled.removeAll(desktopIconsExtension);
            if (value) {
                disabled.append(desktopIconsExtension);
            } else if (!enabled.contains(desktopIconsExtension)) {
                enabled.append(desktopIconsExtension);
                if (!co_await gsettingsSet(shellSchema, u"enabled-extensions"_s, formatGVariantStringList(enabled)))
                    co_return false;
            }
            co_return co_await gsettingsSet(shellSchema, u"disabled-extensions"_s, formatGVariantStringList(disabled));
        }
        }
        co_return false;
    }
};

// XFCE: xfconf-query (the GTK theme name, xfdesktop's icon style, the last panel's auto-hide).
class XfceBackend final : public DesktopSettingsBackend {
public:
    QString name() const override { return u"XFCE"_s; }

    QCoro::Task<Support> probe() const override
    {
        Support support;
        if (!QFile::exists(xfconf))
            co_return support;
        // These two are offered as soon as the tool exists, without asking for their properties.
        support.darkMode = support.desktopIcons = true;
        // "/panels" lists the panel ids; the last one is the launcher panel of the default layout.
        const SystemProcessResult panels = co_await runCommand(xfconf,
                                                               list(u"-c"_s, u"xfce4-panel"_s, u"-p"_s, u"/panels"_s));
        if (panels.succeeded()) {
            static const QRegularExpression idLine(u"^\\s*(\\d+)\\s*$"_s);
            for (const QString& line : panels.standardOutput.split(u'\n')) {
                const auto match = idLine.match(line);
                if (match.hasMatch())
                    support.dockSetting = u"/panels/panel-"_s + match.captured(1) + u"/autohide-behavior"_s;
            }
        }
        // Without a panel id there is no property path to read or write.
        support.dockAutoHide = !support.dockSetting.isEmpty();
        co_return support;
    }

    QCoro::Task<std::optional<bool>> read(Control control, Support support) const override
    {
        if (!support.supports(control))
            co_return std::nullopt;
        switch (control) {
        case Control::darkMode: {
            const auto theme = co_await xfconfGet(u"xsettings"_s, u"/Net/ThemeName"_s);
            if (!theme)
                co_return std::nullopt;
            // The theme's name is the only sign of dark mode here: "Adwaita-dark" is dark,
            // "Adwaita" is not.
            co_return theme->endsWith(u"-dark"_s, Qt::CaseInsensitive);
        }
        case Control::desktopIcons: {
            const auto style = co_await xfconfGet(u"xfce4-desktop"_s, u"/desktop-icons/style"_s);
            // Style 0 shows no icons, so it maps to true, as in the GNOME backend. A failed read
            // counts as false, not as unknown, because a property that was never set cannot be
            // queried.
            co_return style ? std::optional<bool>(style->trimmed() == u"0"_s) : std::optional<bool>(false);
        }
        case Control::dockAutoHide: {
            const auto behaviour = co_await xfconfGet(u"xfce4-panel"_s, support.dockSetting);
            // Any value but 0 counts as on, so both 1 and 2 do.
            co_return behaviour ? std::optional<bool>(behaviour->trimmed() != u"0"_s) : std::optional<bool>(false);
        }
        }
        co_return std::nullopt;
    }

    QCoro::Task<bool> write(Control control, bool value, Support support) const override
    {
        if (!support.supports(control))
            co_return false;
        switch (control) {
        case Control::darkMode: {
            const auto theme = co_await xfconfGet(u"xsettings"_s, u"/Net/ThemeName"_s);
            // The suffix is removed before it is added, so "Greybird-dark" stays "Greybird-dark"
            // when switched on again and becomes "Greybird" when switched off. If the theme cannot
            // be read, Adwaita serves as the base.
            QString base = theme.value_or(u"Adwaita"_s);
            if (base.endsWith(u"-dark"_s, Qt::CaseInsensitive))
                base.chop(5);
            co_return co_await xfconfSet(u"xsettings"_s, u"/Net/ThemeName"_s, u"string"_s,
                                         value ? base + u"-dark"_s : base);
        }
        case Control::desktopIcons:
            // Showing the icons writes 2 whatever the style was before, so an earlier 1 is not
            // restored.
            co_return co_await xfconfSet(u"xfce4-desktop"_s, u"/desktop-icons/style"_s, u"int"_s,
                                         value ? u"0"_s : u"2"_s);
        case Control::dockAutoHide:
            // Switching on writes 2, which also replaces a 1 that already counted as on.
            co_return co_await xfconfSet(u"xfce4-panel"_s, support.dockSetting, u"uint"_s, value ? u"2"_s : u"0"_s);
        }
        co_return false;
    }
};

// KDE Plasma: only the colour scheme has a command-line setting.
class KdeBackend final : public DesktopSettingsBackend {
public:
    QString name() const override { return u"KDE"_s; }
    QCoro::Task<Support> probe() const override
    {
        Support support;
        // One tool reads the scheme and the other sets it, so dark mode needs both.
        support.darkMode = QFile::exists(applyScheme) && QFile::exists(readConfig);
        co_return support;
    }

    QCoro::Task<std::optional<bool>> read(Control control, Support support) const override
    {
        if (!support.supports(control))
            co_return std::nullopt;
        // No switch on the control is needed: the probe sets the dark mode flag alone, so other
        // controls have already been turned away.
        const SystemProcessResult result = co_await runCommand(
            readConfig, list(u"--file"_s, u"kdeglobals"_s, u"--group"_s, u"General"_s, u"--key"_s, u"ColorScheme"_s));
        if (!result.succeeded())
            co_return std::nullopt;
        // Matches part of the name, so other schemes with "Dark" in their name count as well as
        // BreezeDark.
        co_return result.standardOutput.contains(u"Dark"_s, Qt::CaseInsensitive);
    }

    QCoro::Task<bool> write(Control control, bool value, Support support) const override
    {
        if (!support.supports(control))
            co_return false;
        // Sets one of the two Breeze schemes, so a different scheme chosen before is replaced and
        // not remembered.
        const SystemProcessResult result = co_await runCommand(applyScheme,
                                                               list(value ? u"BreezeDark"_s : u"BreezeLight"_s));
        co_return result.succeeded();
    }
};

// Stands in for desktops without a backend, so callers get an object that supports nothing instead
// of a null pointer.
class NoBackend final : public DesktopSettingsBackend {
public:
    QString name() const override { return u"none"_s; }
    QCoro::Task<Support> probe() const override { co_return Support{}; }
    QCoro::Task<std::optional<bool>> read(Control, Support) const override { co_return std::nullopt; }
    QCoro::Task<bool> write(Control, bool, Support) const override { co_return false; }
};
} // namespace

// The gate at the start of each backend's read and write; a new control needs a case here or it
// counts as unsupported.
bool DesktopSettingsBackend::Support::supports(Control control) const
{
    switch (control) {
    case Control::darkMode:
        return darkMode;
    case Control::desktopIcons:
        return desktopIcons;
    case Control::dockAutoHide:
        return dockAutoHide;
    }
    return false;
}

std::shared_ptr<const DesktopSettingsBackend> desktopSettingsBackend(const QString& currentDesktop)
{
    // The name may be a list separated by colons, as in XDG_CURRENT_DESKTOP: "ubuntu:GNOME" gives
    // UBUNTU and GNOME and selects the GNOME backend. Whole entries are compared, and if several
    // match, the order of the tests below decides, not the order in the list.
    const QStringList names = currentDesktop.toUpper().split(u':', Qt::SkipEmptyParts);
    if (names.contains(u"GNOME"_s) || names.contains(u"UNITY"_s))
        return std::make_shared<GnomeBackend>();
    if (names.contains(u"XFCE"_s))
        return std::make_shared<XfceBackend>();
    if (names.contains(u"KDE"_s))
        return std::make_shared<KdeBackend>();
    return std::make_shared<NoBackend>();
}

QStringList parseGVariantStringList(const QString& text)
{
    QStringList values;
    // Collects each run between single quotes, where a backslash takes the next character with it.
    // Commas inside quotes therefore do not split a value, and an empty list, printed as "@as []",
    // gives no values.
    static const QRegularExpression item(u"'((?:[^'\\\\]|\\\\.)*)'"_s);
    auto it = item.globalMatch(text);
    while (it.hasNext()) {
        QString value = it.next().captured(1);
        value.replace(u"\\'"_s, u"'"_s).replace(u"\\\\"_s, u"\\"_s);
        values.append(value);
    }
    return values;
}

QString formatGVariantStringList(const QStringList& values)
{
    QStringList quoted;
    // Backslashes are doubled before quotes are escaped; the other way round, the backslash added
    // for a quote would be doubled too. An empty list gives [].
    for (QString value : values)
        quoted.append(u'\'' + value.replace(u'\\', u"\\\\"_s).replace(u'\'', u"\\'"_s) + u'\'');
    return u'[' + quoted.join(u", "_s) + u']';
}

} // namespace tolvane
