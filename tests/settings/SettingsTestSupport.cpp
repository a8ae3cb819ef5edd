/*
 * Runs a small Python HTTP server as a child process and gives tests its address and the requests
 * it saved. The routes file must be written before the start, since the command line names it. The
 * port comes from a line the server prints; if the start fails it stays 0 and isRunning() is
 * false.
 */
#include "SettingsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace tolvane::test {

RecordingHttpServer::RecordingHttpServer(const QJsonObject& routes)
{
    const QString folder = makeTempFolder(u"recording-http"_s);
    m_routesPath = folder + u"/routes.json"_s;
    m_bodies = folder + u"/bodies"_s;
    QDir().mkpath(m_bodies);
    setRoutes(routes);
    if (!m_server.start(u"/usr/bin/python3"_s,
                        {QStringLiteral(TOLVANE_TEST_SUPPORT_DIR "/http_server.py"), u"--routes"_s, m_routesPath,
                         u"--bodies"_s, m_bodies}))
        return;
    const QString line = m_server.waitForLine([](const QString& l) { return l.startsWith(u"PORT "_s); });
    // Skips the five characters of "PORT ": "PORT 8123" gives 8123, and a line without a number
    // gives 0.
    m_port = line.mid(5).toInt();
}

void RecordingHttpServer::setRoutes(const QJsonObject& routes)
{
    QFile file(m_routesPath + u".new"_s);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(routes).toJson());
        file.close();
        // QFile::rename does not overwrite, so the old file has to go first.
        QFile::remove(m_routesPath);
        file.rename(m_routesPath);
    }
}

QString RecordingHttpServer::url(const QString& path) const { return u"http://127.0.0.1:%1%2"_s.arg(m_port).arg(path); }

static QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A request that never arrived reads as an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray RecordingHttpServer::savedBody(int number) const { return readAll(m_bodies + u"/%1.body"_s.arg(number)); }

QByteArray RecordingHttpServer::savedHeaders(int number) const
{
    return readAll(m_bodies + u"/%1.headers"_s.arg(number));
}

QJsonObject fileRoute(const QString& path) { return QJsonObject{{u"status"_s, 200}, {u"body_file"_s, path}}; }

} // namespace tolvane::test
