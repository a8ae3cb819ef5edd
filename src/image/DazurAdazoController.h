#pragma once

// The working state of the image tool's page: the added images, the options of the next run, the
// output folder (the stored choice; the page asks for a new one) and the run. A run takes its images one at
// a time: each is encoded and written by a job of the application's job service, then given its status and
// recorded in the history on the main thread.

#include "image/DazurAdazoEncoder.h"
#include "image/DazurAdazoHistoryStore.h"
#include "image/DazurAdazoModels.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace tolvane {

class JobService;
class Preferences;

class DazurAdazoController : public QObject, public std::enable_shared_from_this<DazurAdazoController> {
    Q_OBJECT
public:
    using Processor = std::function<Expected<DazurAdazoEncoder::Output, DazurAdazoError>(
        const DazurAdazoItem& item, const DazurAdazoRunOptions& options)>;

    // Controllers are shared: a run holds its controller until the run ends, so a page that lets go
    // of it mid-run leaves the run to finish (its outputs still reach the history). Deleted on the
    // main thread's event loop after the last holder lets go. The services must outlive it. Once the job
    // service has shut down (the application quits) a run ends with the image in work.
    static std::shared_ptr<DazurAdazoController> create(DazurAdazoHistoryStore& history, JobService& jobs,
                                                        Preferences& preferences);
    ~DazurAdazoController() override;

    static const QSet<QString>& acceptedExtensions();

    const QList<DazurAdazoItem>& items() const { return m_items; }
    const DazurAdazoRunOptions& options() const { return m_options; }
    void setOptions(const DazurAdazoRunOptions& options);
    QString outputFolder() const { return m_outputFolder; }
    void setOutputFolder(const QString& folder);
    // The stored choice when it is an existing folder, else Downloads (the folder a new controller starts with).
    QString defaultOutputFolder() const;
    // A folder the user chose on the page: stored for the next controllers and made the output folder.
    void useOutputFolder(const QString& folder);
    bool isRunning() const { return m_isRunning; }
    std::optional<QString> addError() const { return m_addError; }
    // A run, perhaps cancelled, still has an image in work.
    bool hasRunInProgress() const { return bool(m_run); }
    // Added files or a paste are still being read and previewed (off the main thread).
    bool isAdding() const { return m_pendingAdds > 0; }

    // Admits files with an accepted extension; their bytes are read and previewed off the main thread
    // and the items appear, in the given order, when that is done (`isAdding` until then).
    void addFiles(const QStringList& paths);
    // Reads the clipboard now; the item appears like added files.
    void pasteFromClipboard();
    void requeueItem(const QUuid& id);
    void processAll();
    void cancelProcessing();
    void copyErrorReport(const DazurAdazoItem& item) const;
    // The page's row removal and "Clear All".
    void removeItem(const QUuid& id);
    void clearAll();

    // The five lines put on the clipboard for a failed item (empty for any other status).
    QString errorReport(const DazurAdazoItem& item) const;

    struct ClipboardContent {
        QByteArray data;
        QString sourcePath; // empty for pixels
        QString filenameHint;
    };
    // File URLs first (the first accepted one; a failed read ends the search), then image data as PNG.
    static std::optional<ClipboardContent> readClipboardImage();

    // Tests replace the engine to control timing and results.
    void setProcessor(Processor processor) { m_processor = std::move(processor); }

signals:
    void changed();
    // A run's loop has ended (finished or cancelled).
    void runEnded();

private:
    struct Run;
    DazurAdazoController(DazurAdazoHistoryStore& history, JobService& jobs, Preferences& preferences);

    struct Incoming {
        std::optional<QByteArray> bytes; // none: the file could not be read
        QString sourcePath;
        QString filenameHint;
        std::optional<QByteArray> thumbnail;
    };
    // Reads files and makes previews on a worker thread, then appends the items in the given order.
    void admit(std::function<QList<Incoming>()> prepare);
    QCoro::Task<> awaitAdmitted(std::function<QList<Incoming>()> prepare);
    void addItem(const Incoming& incoming);
    DazurAdazoItem* findItem(const QUuid& id);
    void startRun();
    void step(const std::shared_ptr<Run>& run);
    QCoro::Task<> awaitItem(std::shared_ptr<Run> run, DazurAdazoItem started);
    void finishItem(const std::shared_ptr<Run>& run, const DazurAdazoItem& item,
                    const Expected<DazurAdazoEncoder::Output, DazurAdazoError>& result,
                    const std::optional<Expected<QString, QString>>& written);
    void finishRun(const std::shared_ptr<Run>& run);

    DazurAdazoHistoryStore& m_history;
    JobService& m_jobs;
    Preferences& m_preferences;
    QList<DazurAdazoItem> m_items;
    DazurAdazoRunOptions m_options;
    QString m_outputFolder;
    bool m_isRunning = false;
    std::optional<QString> m_addError;
    std::shared_ptr<Run> m_run;
    bool m_startWhenIdle = false;
    int m_pendingAdds = 0;
    Processor m_processor;
};

} // namespace tolvane
