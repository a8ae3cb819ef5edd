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

QString entryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/autostart/tolvane.desktop"_s;
}

bool isEnabled() { return QFileInfo::exists(entryPath()); }

Expected<Ok, QString> setEnabled(bool enabled, const QString& executable)
{
    const QString path = entryPath();
    if (!enabled) {
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return Ok{};
        QFile file(path);
        if (!file.remove())
            return Unexpected(file.errorString());
        return Ok{};
    }
    const QString program = executable.isEmpty() ? QCoreApplication::applicationFilePath() : executable;
    const QString entry = u"[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Tolvane\n"
                          "Comment=Everyday tools in one place\n"
                          "Exec=%1\n"
                          "Icon=tolvane\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n"_s.arg(quoteExec(program));
    return files::writeAtomically(path, entry.toUtf8());
}

} // namespace tolvane::autostart
