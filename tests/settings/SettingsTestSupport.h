#pragma once

#include "TestSupport.h"
#include "platform/WaitForResult.h"

#include <QJsonObject>
#include <QString>

namespace tolvane::test {

// tests/support/http_server.py with --bodies: every request's headers and body are saved in bodiesDir().
class RecordingHttpServer {
public:
    explicit RecordingHttpServer(const QJsonObject& routes);
    bool isRunning() const { return m_port > 0; }
    int port() const { return m_port; }
    QString url(const QString& path) const;
    QString bodiesDir() const { return m_bodies; }
    QByteArray savedBody(int number) const;
    QByteArray savedHeaders(int number) const;
    // Rewrites the routes (the server reads them again on the next request).
    void setRoutes(const QJsonObject& routes);

private:
    ManagedProcess m_server;
    QString m_routesPath;
    QString m_bodies;
    int m_port = 0;
};

// A route that serves a file.
QJsonObject fileRoute(const QString& path);

} // namespace tolvane::test
