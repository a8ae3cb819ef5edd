/*
 * Runs the real child processes that tests depend on and gives each its own scratch folder.
 * One-shot runs start a program, wait with a time limit and turn its end into an exit code.
 * Long-lived servers go through ManagedProcess: start it, read stdout until the line that
 * announces readiness, and stop it on destruction. PrivateBus, LoopbackHttpServer and
 * VirtualDisplay build on that and keep the announced address, port or display number. Their
 * constructors report no error: if a step fails, that value stays empty or zero, so callers must
 * check isRunning() before use.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>

namespace tolvane::test {

QString testHome()
{
    const QString home = qEnvironmentVariable("TOLVANE_TEST_HOME");
    return home.isEmpty() ? QDir::tempPath() : home;
}

QString makeTempFolder(const QString& purpose)
{
    // Eight hex digits of a fresh UUID keep folders with the same purpose apart, for example
    // "dbus-3f2a91c0". Nothing here deletes the folder; it goes away with the test home when
    // test_main.cpp has set one.
    const QString path = testHome() + QStringLiteral("/") + purpose + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::Id128).left(8);
    QDir().mkpath(path);
    return path;
}

QString sourcePath(const QString& relative) { return QStringLiteral(TOLVANE_SOURCE_DIR "/") + relative; }
QString binaryPath(const QString& relative) { return QStringLiteral(TOLVANE_BINARY_DIR "/") + relative; }

bool haveProgram(const QString& name) { return !QStandardPaths::findExecutable(name).isEmpty(); }

int runCommand(const QString& program, const QStringList& args, QByteArray* output, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return -1;
    if (!process.waitForFinished(timeoutMs)) {
        // Past the time limit the child is killed and reaped, and *output is left as the caller
        // had it.
        process.kill();
        process.waitForFinished(2000);
        return -1;
    }
    if (output)
        *output = process.readAll();
    // A death by signal also gives -1, so callers cannot tell it from a time-out or a failed
    // start.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

ChildTestRun runChildTests(const QString& filter, const char* variable, QProcessEnvironment environment, int timeoutMs)
{
    environment.insert(QString::fromLatin1(variable), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    ChildTestRun run;
    // A child that could not be started also ends up here as not finished, with exitCode still -1.
    run.finished = child.waitForFinished(timeoutMs);
    if (!run.finished) {
        child.kill();
        child.waitForFinished(5000);
    } else if (child.exitStatus() == QProcess::NormalExit) {
        run.exitCode = child.exitCode();
    }
    // Read on both paths, so a killed child still shows how far it got.
    run.output = QString::fromUtf8(child.readAll());
    return run;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        // One last check after the deadline, since the condition may have become true during the
        // final event round or sleep.
        if (deadline.hasExpired())
            return done();
        // Processing events here lets timers, signals and D-Bus replies arrive while the test
        // waits. The short sleep keeps the loop from spinning when no events are queued.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

ManagedProcess::~ManagedProcess() { stop(); }

bool ManagedProcess::start(const QString& program, const QStringList& args, const QProcessEnvironment& env)
{
    // Starting again replaces the running child, and stop() also drops its unread output.
    stop();
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setProgram(program);
    m_process->setArguments(args);
    // With an empty environment the child inherits that of the test process.
    if (!env.isEmpty())
        m_process->setProcessEnvironment(env);
    m_process->start();
    return m_process->waitForStarted(10000);
}

void ManagedProcess::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // Taken before waiting, because QProcess reports 0 once the child has ended.
        const qint64 pid = m_process->processId();
        if (pid > 0)
            ::kill(pid_t(pid), SIGTERM);
        if (!m_process->waitForFinished(3000)) {
            if (pid > 0)
                ::kill(pid_t(pid), SIGKILL);
            m_process->waitForFinished(3000);
        }
    }
    m_process.reset();
    // Leftover bytes must not be read as the first lines of the next process.
    m_pending.clear();
}

qint64 ManagedProcess::pid() const { return m_process ? m_process->processId() : 0; }

QString ManagedProcess::waitForLine(const std::function<bool(const QString&)>& predicate, int timeoutMs)
{
    if (!m_process)
        return {};
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        qsizetype newline;
        // Complete lines already buffered are tried first. Lines the predicate rejects are
        // consumed for good, while those after a match stay in m_pending for the next call. Text
        // without a closing newline waits there for the rest of its line.
        while ((newline = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_pending.left(newline)).trimmed();
            m_pending.remove(0, newline + 1);
            if (predicate(line))
                return line;
        }
        // An exited child with nothing left to read cannot produce the line, so there is no need
        // to sit out the deadline.
        if (m_process->state() == QProcess::NotRunning && m_process->bytesAvailable() == 0)
            return {};
        // Waits in slices of 1 to 100 ms: with 30 ms left it waits 30, with 5000 ms left it waits
        // 100.
        m_process->waitForReadyRead(int(std::max<qint64>(1, std::min<qint64>(100, deadline.remainingTime()))));
        m_pending += m_process->readAllStandardOutput();
    }
    return {};
}

PrivateBus::PrivateBus(Kind kind, const QStringList& extraPolicyFiles)
{
    m_folder = makeTempFolder(QStringLiteral("dbus"));
    QString config = QStringLiteral(
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig>\n");
    config += kind == Kind::system ? QStringLiteral("  <type>system</type>\n")
                                   : QStringLiteral("  <type>session</type>\n");
    config += QStringLiteral("  <listen>unix:dir=%1</listen>\n  <auth>EXTERNAL</auth>\n").arg(m_folder);
    config += QStringLiteral("  <policy context=\"default\">\n    <allow user=\"*\"/>\n    <allow "
                             "send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n");
    // Included after the open default policy, so that rules in these files can override it.
    for (const QString& policy : extraPolicyFiles)
        config += QStringLiteral("  <include>%1</include>\n").arg(policy);
    config += QStringLiteral("</busconfig>\n");
    const QString configPath = m_folder + QStringLiteral("/bus.conf");
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0)
        return;
    file.close();
    if (!m_daemon.start(QStringLiteral("dbus-daemon"),
                        {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                         QStringLiteral("--print-address=1")}))
        return;
    // Stays empty if the daemon exits or prints no address in time, which isRunning() reports as
    // false.
    m_address = m_daemon.waitForLine([](const QString& line) { return line.startsWith(QStringLiteral("unix:")); });
}

PrivateBus::~PrivateBus()
{
    const qint64 pid = m_daemon.pid();
    m_daemon.stop();
    // A stopped dbus-daemon lingers briefly; wait until its pid is gone before the next one starts.
    if (pid > 0) {
        QDeadlineTimer deadline(3000);
        while (!deadline.hasExpired() && ::kill(pid_t(pid), 0) == 0)
            QThread::msleep(10);
    }
}

LoopbackHttpServer::LoopbackHttpServer(const QJsonObject& routes)
{
    const QString folder = makeTempFolder(QStringLiteral("http"));
    const QString routesPath = folder + QStringLiteral("/routes.json");
    m_logPath = folder + QStringLiteral("/requests.log");
    QFile file(routesPath);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(routes).toJson());
    file.close();
    if (!m_server.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(TOLVANE_TEST_SUPPORT_DIR "/http_server.py"), QStringLiteral("--routes"),
                         routesPath, QStringLiteral("--log"), m_logPath}))
        return;
    const QString line = m_server.waitForLine([](const QString& l) { return l.startsWith(QStringLiteral("PORT ")); });
    // "PORT 43121" gives 43121. An empty line after a time-out gives 0, so isRunning() is false.
    m_port = line.mid(5).toInt();
}

LoopbackHttpServer::~LoopbackHttpServer() = default;

QString LoopbackHttpServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

VirtualDisplay::VirtualDisplay(const QString& geometry)
{
    if (!haveProgram(QStringLiteral("Xvfb")))
        return;
    // With -displayfd 1, Xvfb picks a free display number itself and writes it to stdout, so
    // parallel runs do not compete for a fixed one.
    if (!m_xvfb.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), geometry, QStringLiteral("-nolisten"), QStringLiteral("tcp")}))
        return;
    const QString line = m_xvfb.waitForLine([](const QString& l) { return !l.isEmpty(); }, 15000);
    bool ok = false;
    const int number = line.toInt(&ok);
    // A line "99" becomes ":99"; text that is not a number leaves the display empty.
    if (ok)
        m_display = QStringLiteral(":%1").arg(number);
}

VirtualDisplay::~VirtualDisplay() = default;

} // namespace tolvane::test
