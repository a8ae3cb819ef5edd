#pragma once

#include "pdf/core/PdfOperationSupport.h"
#include "pdf/core/VaraVadidEdodModels.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <optional>

class QThreadPool;

namespace tolvane {

class VaraVadidEdodHistoryStore;

// The runs of the layout sheets. Every run works on the pool below with a token this registry keeps
// while it runs: quitting the application cancels them all and waits for their clean-up, so no
// temporary file stays behind and a run that stopped records nothing.
namespace layoutRuns {
QThreadPool& pool();
// Registers the token for the run's lifetime; the returned guard forgets it.
class Tracked {
public:
    explicit Tracked(CancelToken token);
    ~Tracked();
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;

private:
    CancelToken m_token;
    QUuid m_id;
};
// Cancels every tracked run and waits for the pool (the application calls it when it quits).
void cancelAllAndWait();
// What a run's GUI-thread end is handed: nothing on success, else why it failed.
using Finish = std::function<void(const std::optional<PdfOperationFailure>& failure)>;
// Runs `work` on the pool under a tracked token; `finish` runs afterwards on the GUI thread unless the
// token was cancelled (by the caller or by quitting) by then. Nothing cancels it but quitting when the
// caller keeps no copy of the token.
void start(std::function<void(const CancelToken&)> work, Finish finish, CancelToken token = CancelToken::make());
// The same body for an operation controller's run (its token, already on the pool).
void runTracked(const CancelToken& token, const std::function<void(const CancelToken&)>& work, Finish finish);
// Whether cancelAllAndWait ran: late results then touch nothing.
bool isShuttingDown();
// Runs `work` on the GUI thread later (queued on the application object).
void onGuiThread(std::function<void()> work);
// The file's size in bytes; nothing when it cannot be read.
std::optional<qint64> fileSize(const QString& path);
// The file's name without its last extension, through outputBaseName ("document" when blank).
QString baseNameOf(const QString& path);
} // namespace layoutRuns

// What every layout sheet model shares: its tool, its phase, the history it records into and the frame's
// actions that only read the phase. GUI thread only.
class LayoutSheetModel : public QObject {
    Q_OBJECT
public:
    LayoutSheetModel(VaraVadidEdodTool tool, VaraVadidEdodHistoryStore& history, QObject* parent = nullptr);

    VaraVadidEdodTool tool() const { return m_tool; }
    const VaraVadidEdodPhase& phase() const { return m_phase; }
    bool isConfiguring() const { return std::holds_alternative<VaraVadidEdodPhase::Configuring>(m_phase.value); }
    QString outputFolder() const { return m_outputFolder; }
    void setOutputFolder(const QString& folder);
    VaraVadidEdodHistoryStore& history() const { return *m_history; }

    // "Try Again": back to configuring, every input kept.
    void tryAgain() { setPhase(VaraVadidEdodPhase::configuring()); }
    // "Copy Error Report": only while failed, with the file names reportFileNames() gives.
    void copyReport();
    // The file names a report lists.
    virtual QStringList reportFileNames() const = 0;
    // The error a failed phase carries.
    std::optional<VaraVadidEdodError> failureError() const;
    static void revealOutput(const QUrl& url);

    void setPhase(const VaraVadidEdodPhase& phase);
    // The failure phase for a run's failure (nothing for a cancellation).
    void failWith(const PdfOperationFailure& failure);
    // A run's end on the GUI thread: a failure shows on the sheet; a success is recorded (also when the sheet
    // has closed meanwhile, under its first output) and then shown.
    static void finishRun(const QPointer<LayoutSheetModel>& sheet, const QPointer<VaraVadidEdodHistoryStore>& history,
                          VaraVadidEdodTool tool, const QStringList& inputNames,
                          const std::optional<PdfOperationFailure>& failure,
                          const std::function<VaraVadidEdodSuccess()>& success);

signals:
    void phaseChanged();
    void outputFolderChanged();
    // Any other state a view shows changed.
    void stateChanged();

private:
    VaraVadidEdodTool m_tool;
    VaraVadidEdodHistoryStore* m_history;
    VaraVadidEdodPhase m_phase;
    QString m_outputFolder;
};

} // namespace tolvane
