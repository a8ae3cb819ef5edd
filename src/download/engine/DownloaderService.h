#pragma once

#include "download/engine/DownloaderError.h"
#include "download/engine/DriverProtocol.h"
#include "platform/Expected.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace tolvane {

namespace driverdetail {
struct DriverProcess;
}

// The handle of a running driver. Dropping it does not stop the run.
class DownloaderTaskHandle {
public:
    explicit DownloaderTaskHandle(std::shared_ptr<driverdetail::DriverProcess> process) : m_process(std::move(process))
    {}
    qint64 pid() const;
    bool isRunning() const;
    // Sends the terminate signal to the driver and everything it started (its process group) while it runs.
    // No stronger signal follows. A run stopped this way ends as `cancelled` unless it reported its end first.
    void terminate();

private:
    std::shared_ptr<driverdetail::DriverProcess> m_process;
};

// Why a run could not start: the downloader's error (missing runtime, failed launch) or a file-system reason.
struct DriverLaunchError {
    std::optional<DownloaderError> error;
    QString reason;
    QString description() const { return error ? error->description() : reason; }
};

struct LastProcessDiagnostics {
    QString action;
    int exitCode = 0;
    QString stderrExcerpt; // the last 600 characters of standard error
    QDateTime timestamp;
};

// Runs one exchange with the downloader driver: request file, process, JSON-line events on the main thread.
class DownloaderService {
public:
    using EventHandler = std::function<void(const DriverEvent&)>;
    // Called on the main thread after the last event of a run, with the termination status.
    using FinishedHandler = std::function<void(int exitStatus)>;

    DownloaderService() = delete;

    // The runtime folder: the build tree's copy during development, else the installed one.
    static std::optional<QString> runtimeRootURL();
    // runtime-<arch> of the running machine ("x86_64", "arm64"…).
    static std::optional<QString> architectureRuntimeURL();
    static QString architectureName();
    static bool isRuntimeHealthy();
    static QString pythonPath(); // <arch runtime>/python/bin/python3
    static QString driverScriptPath(); // <root>/driver/zodizeveza_driver.py

    // Tests point the runner at another runtime folder; an empty optional restores the lookup.
    static void setRuntimeRootOverride(std::optional<QString> root);

    // Starts the driver; call on the main thread. Events (and `onFinished`) are delivered on the main
    // thread, in line order, through `context` (the application when null; nothing once it is destroyed).
    // The request goes in a 0600 file in downloads::requestsFolder(), which the driver removes once it has
    // read it; the runner removes it too when the run ends or cannot start.
    static Expected<std::shared_ptr<DownloaderTaskHandle>, DriverLaunchError> run(const QString& action,
                                                                                  const QJsonObject& request,
                                                                                  EventHandler onEvent,
                                                                                  FinishedHandler onFinished = {},
                                                                                  QObject* context = nullptr);

    // The latest run that ended (main thread).
    static std::optional<LastProcessDiagnostics> lastProcessDiagnostics();

    // Limits that keep a runaway driver from exhausting memory.
    static constexpr qsizetype maxLineBytes = 8 * 1024 * 1024;
    static constexpr qsizetype maxStandardErrorBytes = 1024 * 1024;
};

} // namespace tolvane
