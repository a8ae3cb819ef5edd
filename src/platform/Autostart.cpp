/*
 * Writes and removes the desktop entries that put the program in the applications menu and start
 * it at login. Both kinds get their common lines from desktopEntry::text() and go to disk through
 * files::writeAtomically(), whose error is passed to the caller. No setting is stored elsewhere:
 * the login entry's presence is the state that isEnabled() reports.
 */
#include "platform/Autostart.h"

#include "platform/Files.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace tolvane::autostart {
namespace {
// Desktop-entry Exec values quote arguments with double quotes and escape \ " ` $ inside them.
QString quoteExec(const QString& path)
{
    QString escaped;
    for (const QChar c : path) {
        // A percent sign starts a field code in Exec, so it is doubled instead of getting a
        // backslash: /opt/50%/tolvane becomes "/opt/50%%/tolvane".
        if (c == u'%') {
            escaped += u"%%"_s;
            continue;
        }
        if (c == u'\\' || c == u'"' || c == u'`' || c == u'$')
            escaped += u'\\';
        escaped += c;
    }
    return u"\""_s + escaped + u"\""_s;
}
} // namespace

namespace desktopEntry {

QString text(const QString& program, const QString& icon, const QString& extraLines)
{
    // Both values go in with one arg() call, so a "%2" inside the program's path is not taken for
    // the icon's place. The extra lines are added afterwards and must bring their own line ends.
    return u"[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tolvane\n"
           "Comment=Everyday tools in one place\n"
           "Exec=%1\n"
           "Icon=%2\n"
           "Terminal=false\n"_s.arg(quoteExec(program), icon)
        + extraLines;
}

QString menuEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + u"/applications/com.tolvane.Tolvane.desktop"_s;
}

Expected<Ok, QString> writeMenuEntry(const QString& program)
{
    // program is …/bin/tolvane; an install folder carries its icons in …/share/icons.
    const QString installFolder = QFileInfo(QFileInfo(program).absolutePath()).absolutePath();
    // The folder is two levels up: /opt/t/bin/tolvane gives /opt/t.
    const QString ownIcon = installFolder + u"/share/icons/hicolor/scalable/apps/tolvane.svg"_s;
    const QString icon = QFileInfo(ownIcon).isFile() ? ownIcon : u"tolvane"_s;
    return files::writeAtomically(menuEntryPath(),
                                  text(program, icon, u"Categories=Utility;\nStartupWMClass=Tolvane\n"_s).toUtf8());
}

} // namespace desktopEntry

QString entryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/autostart/tolvane.desktop"_s;
}

bool isEnabled() { return QFileInfo::exists(entryPath()); }

Expected<Ok, QString> setEnabled(bool enabled, const QString& executable)
{
    const QString path = entryPath();
    if (!enabled) {
        // exists() follows links and is false for a dangling one, so isSymLink() is asked as well
        // and such a link is still removed. With nothing there, disabling succeeds.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return Ok{};
        QFile file(path);
        if (!file.remove())
            return Unexpected(file.errorString());
        return Ok{};
    }
    const QString program = executable.isEmpty() ? QCoreApplication::applicationFilePath() : executable;
    const QString entry = desktopEntry::text(program, u"tolvane"_s, u"X-GNOME-Autostart-enabled=true\n"_s);
    return files::writeAtomically(path, entry.toUtf8());
}

} // namespace tolvane::autostart
