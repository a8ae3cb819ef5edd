#pragma once

// Helpers shared by the tests: real processes started and stopped by PID.

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace tolvane::test {

// The per-process test home (set up by the test main).
QString testHome();
// A fresh empty folder inside the test home.
QString makeTempFolder(const QString& purpose);
// Source-tree and build-tree paths.
QString sourcePath(const QString& relative);
QString binaryPath(const QString& relative);
// Whether an executable is on this machine (tests that need one skip with a clear message otherwise).
bool haveProgram(const QString& name);
// Runs a command to completion (argument list, no shell); returns exit code, -1 when it could not start.
int runCommand(const QString& program, const QStringList& args, QByteArray* output = nullptr, int timeoutMs = 60000);
// This test program run again for the tests `filter` names ("Suite.*") alone, with `variable` set to 1 in
// `environment` so that those tests know they are the child; one that does not finish in time is killed.
struct ChildTestRun {
    bool finished = false; // within the time, by itself
    int exitCode = -1; // -1 when it did not finish or crashed
    QString output; // standard output and error
};
ChildTestRun runChildTests(const QString& filter, const char* variable,
                           QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(),
                           int timeoutMs = 90000);
// Processes the Qt event loop until `done()` or the time is up; returns done().
bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000);

// A child process stopped on destruction: SIGTERM, then SIGKILL after a grace time.
class ManagedProcess {
public:
    ManagedProcess() = default;
    ~ManagedProcess();
    ManagedProcess(const ManagedProcess&) = delete;
    ManagedProcess& operator=(const ManagedProcess&) = delete;

    bool start(const QString& program, const QStringList& args, const QProcessEnvironment& env = {});
    void stop();
    qint64 pid() const;
    QProcess* process() { return m_process.get(); }
    // Reads stdout until a line matching `predicate` appears; returns it (empty on time-out).
    QString waitForLine(const std::function<bool(const QString&)>& predicate, int timeoutMs = 10000);

private:
    std::unique_ptr<QProcess> m_process;
    QByteArray m_pending;
};

// A private dbus-daemon. `system` gives a system-type bus (its config may include extra policy files).
class PrivateBus {
public:
    enum class Kind { session, system };
    explicit PrivateBus(Kind kind = Kind::session, const QStringList& extraPolicyFiles = {});
    ~PrivateBus();
    bool isRunning() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }
    qint64 pid() const { return m_daemon.pid(); }

private:
    ManagedProcess m_daemon;
    QString m_address;
    QString m_folder;
};

// A loopback HTTP server (tests/support/http_server.py) on a free port. Routes are a JSON object:
// { "/path": { "status": 200, "headers": {...}, "body": "text" | "body_file": "/abs/file",
//              "delay": seconds, "chunk_delay": seconds, "content_type": "..." } }.
// Range requests are answered for body files. Every request is appended to requestLogPath().
class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(const QJsonObject& routes);
    ~LoopbackHttpServer();
    bool isRunning() const { return m_port > 0; }
    int port() const { return m_port; }
    QString url(const QString& path) const;
    QString requestLogPath() const { return m_logPath; }

private:
    ManagedProcess m_server;
    int m_port = 0;
    QString m_logPath;
};

// An Xvfb display (":N") for tests of X11 input; DISPLAY is not changed, callers pass display().
class VirtualDisplay {
public:
    explicit VirtualDisplay(const QString& geometry = QStringLiteral("1280x1024x24"));
    ~VirtualDisplay();
    bool isRunning() const { return !m_display.isEmpty(); }
    QString display() const { return m_display; }

private:
    ManagedProcess m_xvfb;
    QString m_display;
};

} // namespace tolvane::test
