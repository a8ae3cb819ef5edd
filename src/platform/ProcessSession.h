#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvane {

// What one run of a system program gave back. Every way a run can end is one of these; nothing throws.
struct SystemProcessResult {
    enum class Outcome { exited, timedOut, cancelled, launchFailed };

    // Exit status; when a signal ended the child, 128 + the signal's number (the shell's convention: a child
    // killed after a time-out reads 137, one that obeyed the terminate signal 143); -1 when no child ran.
    // `outcome` says whether the run was stopped on purpose.
    int exitCode = -1;
    // Collected output decoded as UTF-8; empty when nothing was written, the bytes are not valid UTF-8, or the
    // stream was handed out line by line instead.
    QString standardOutput;
    QString standardError;
    Outcome outcome = Outcome::launchFailed;
    // 0 when no child was started.
    int processIdentifier = 0;

    bool succeeded() const { return outcome == Outcome::exited && exitCode == 0; }
};

const char* toRaw(SystemProcessResult::Outcome outcome);

// One line of a child's output.
struct ProcessOutputLine {
    QByteArray bytes; // the line without its line feed, undecoded
    bool truncated = false; // longer than the cap: `bytes` holds its beginning, the rest was dropped
    bool lineFeed = true; // false for a last line the child left unterminated
};

// Cuts a byte stream into lines. A line is kept up to `maxLineBytes`; what follows until its line feed is
// dropped and the line marked truncated, so a writer of one endless line holds at most that much memory.
class LineSplitter {
public:
    explicit LineSplitter(qsizetype maxLineBytes) : m_maxLineBytes(maxLineBytes) {}
    // Appends a chunk and returns every line it completed, in order.
    std::vector<ProcessOutputLine> append(QByteArrayView chunk);
    // The unterminated last line, if the stream ended inside one; empties the buffer.
    std::optional<ProcessOutputLine> takeRest();

private:
    QByteArray m_buffer;
    qsizetype m_maxLineBytes;
    bool m_truncated = false;
    bool m_inLine = false;
};

// One awaited, cancellable run of a system program: posix_spawn with stdin from /dev/null and two pipes,
// the child in a process group of its own, waited on and signalled through a pidfd. A time-out or
// cancel() sends SIGTERM to the group and SIGKILL 2.0 s later. The pipes are drained on a background
// thread while the child runs; once it has ended, the last read is bounded so a grandchild that keeps the
// pipes open cannot hold the run. Output is collected into the result, or, in line-streaming mode, handed
// to the caller line by line as it arrives. Sessions are used once.
class ProcessSession : public std::enable_shared_from_this<ProcessSession> {
public:
    using Environment = QMap<QString, QString>;

    // Line-streaming mode. Each stream with a handler is handed out line by line instead of being collected
    // into the result. Handlers run on the thread that started the run, through its event loop (runAndWait()
    // calls them directly), in order; the lines of one read arrive in one hop, and the unterminated last line
    // comes at the end, before the result. A line is capped at `maxLineBytes` (see LineSplitter): a child
    // printing one endless line cannot grow memory without limit.
    struct LineHandlers {
        std::function<void(const ProcessOutputLine&)> standardOutput;
        std::function<void(const ProcessOutputLine&)> standardError;
        qsizetype maxLineBytes = defaultMaxLineBytes;
    };

    // `executable` is used as a path unchanged (never searched on PATH); `environment`, when given, is the
    // child's complete environment; `timeoutSeconds`, when given, stops the run that long after the start.
    static std::shared_ptr<ProcessSession> create(QString executable, QStringList arguments,
                                                  std::optional<Environment> environment = std::nullopt,
                                                  std::optional<double> timeoutSeconds = std::nullopt);
    ~ProcessSession();

    // Chooses line-streaming mode; call before the run starts.
    void streamLines(LineHandlers handlers);

    // Starts the child now, from the calling thread, so a launch failure is known at once (as the result run()
    // gives); run() then awaits the end. Optional: run() starts the child itself when this was not called.
    Expected<Ok, SystemProcessResult> start();
    // Starts the child (unless cancelled already, or start() did) and resumes the caller on its own thread
    // with the result.
    QCoro::Task<SystemProcessResult> run();
    // The same, blocking the calling thread until the result is there.
    SystemProcessResult runAndWait();
    // Any thread, any time, more than once: stops a running child, or keeps an unstarted one from starting.
    void cancel();
    // Like cancel() but with the terminate signal only, for a child that cleans up when told to stop and must
    // be given the time it takes. The first stop asked for wins.
    void terminate();

    // The child's pid once started, else 0.
    int processIdentifier() const;
    // Started and not yet ended.
    bool isRunning() const;

    static constexpr double killDelaySeconds = 2.0;
    // How long the last read after the child's end may take.
    static constexpr int finalDrainMs = 500;
    static constexpr qsizetype defaultMaxLineBytes = 1024 * 1024;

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
