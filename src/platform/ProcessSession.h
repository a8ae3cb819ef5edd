#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace tolvane {

// What one run of a system program gave back. Every way a run can end is one of these; nothing throws.
struct SystemProcessResult {
    enum class Outcome { exited, timedOut, cancelled, launchFailed };

    // Exit status, or the number of the signal that ended the child; -1 when no child ran.
    int exitCode = -1;
    // Output decoded as UTF-8; empty when nothing was written or the bytes are not valid UTF-8.
    QString standardOutput;
    QString standardError;
    Outcome outcome = Outcome::launchFailed;
    // 0 when no child was started.
    int processIdentifier = 0;

    bool succeeded() const { return outcome == Outcome::exited && exitCode == 0; }
};

const char* toRaw(SystemProcessResult::Outcome outcome);

// One awaited, cancellable run of a system program: posix_spawn with stdin from /dev/null and two pipes,
// the child in a process group of its own, waited on and signalled through a pidfd. A time-out or
// cancel() sends SIGTERM to the group and SIGKILL 2.0 s later. The pipes are drained on a background
// thread while the child runs; once it has ended, the last read is bounded so a grandchild that keeps the
// pipes open cannot hold the run. Sessions are used once.
class ProcessSession : public std::enable_shared_from_this<ProcessSession> {
public:
    using Environment = QMap<QString, QString>;

    // `executable` is used as a path unchanged (never searched on PATH); `environment`, when given, is the
    // child's complete environment; `timeoutSeconds`, when given, stops the run that long after the start.
    static std::shared_ptr<ProcessSession> create(QString executable, QStringList arguments,
                                                  std::optional<Environment> environment = std::nullopt,
                                                  std::optional<double> timeoutSeconds = std::nullopt);
    ~ProcessSession();

    // Starts the child (unless cancelled already) and resumes the caller on its own thread with the result.
    QCoro::Task<SystemProcessResult> run();
    // The same, blocking the calling thread until the result is there.
    SystemProcessResult runAndWait();
    // Any thread, any time, more than once: stops a running child, or keeps an unstarted one from starting.
    void cancel();

    static constexpr double killDelaySeconds = 2.0;
    // How long the last read after the child's end may take.
    static constexpr int finalDrainMs = 500;

private:
    struct State;
    ProcessSession(QString executable, QStringList arguments, std::optional<Environment> environment,
                   std::optional<double> timeoutSeconds);
    std::shared_ptr<State> m_state;
};

// Convenience: create a session and await it.
QCoro::Task<SystemProcessResult> runSystemProcess(QString executable, QStringList arguments,
                                                  std::optional<ProcessSession::Environment> environment = std::nullopt,
                                                  std::optional<double> timeoutSeconds = std::nullopt);

} // namespace tolvane
