#pragma once

#include "image/DazurAdazoModels.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <memory>

class QLineEdit;
class QScrollArea;
class QSlider;
class QVBoxLayout;

namespace tolvane {

class ContentCard;
class DazurAdazoController;
class DazurAdazoHistoryCard;
class DazurAdazoHistoryStore;
class FileChooser;
class IMGDropZone;
class IMGFileRow;
class IMGInfoNote;
class IMGToolCardGrid;
class JobService;
class Preferences;

namespace kit {
class Button;
class KitLabel;
} // namespace kit

// The image tool's page ("Zuzeda"): images come in through the drop zone, the clipboard or the chooser;
// the options card sets the batch's format, compression, size, metadata and target size; the action row
// runs, cancels or clears the batch; the history card lists recent exports. The page makes its own
// controller and shows its published state; every action goes to the controller or the history store. The
// page asks `fileChooser` (which outlives it) for images and the output folder and hands the answer in. Leaving the
// page lets the controller go; a batch still running finishes and records its exports.
class DazurAdazoView : public QWidget {
    Q_OBJECT
public:
    DazurAdazoView(DazurAdazoHistoryStore& history, JobService& jobs, Preferences& preferences,
                   FileChooser& fileChooser, QWidget* parent = nullptr);
    ~DazurAdazoView() override;

    DazurAdazoController& controller() const { return *m_controller; }
    // New rows made in one turn of the event loop.
    static constexpr int rowsPerTurn = 8;

    // "Process N Images" / "Process Images" and "N images added.".
    static QString processTitle(int remaining);
    static QString filesSubtitle(int count);
    static int remainingCount(const QList<DazurAdazoItem>& items);
    // "75%" and "50%": the values cut toward zero.
    static QString qualityReadout(double quality);
    static QString percentageReadout(double percentage);

    // Scrolls the view with `anchor` ("files", "format", "compression", "resize", "metadata",
    // "targetSize") to the top; nothing when it is absent.
    void scrollToAnchor(const QString& anchor);
    // Shows the file in the file manager; a file deleted since opens its folder.
    static void revealOutput(const QUrl& url);

    // The pieces tests and renderings look at.
    IMGDropZone* dropZone() const { return m_dropZone; }
    IMGInfoNote* addErrorNote() const { return m_addError; }
    ContentCard* filesCard() const { return m_filesCard; }
    IMGFileRow* row(const QUuid& id) const { return m_rows.value(id); }
    QList<IMGFileRow*> rows() const;
    kit::Button* processButton() const { return m_process; }
    kit::Button* cancelButton() const { return m_cancel; }
    kit::Button* clearAllButton() const { return m_clearAll; }
    IMGToolCardGrid* toolCards() const { return m_toolCards; }
    DazurAdazoHistoryCard* historyCard() const { return m_historyCard; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* anchor(const QString& name) const;
    QWidget* optionPiece(const QString& name) const { return m_pieces.value(name); }
    kit::KitLabel* folderLabel() const { return m_folder; }

private:
    void buildOptions(QVBoxLayout* column);
    void scheduleSync();
    void sync();
    void syncRows();
    void syncOptions();
    // Changes the options through `change` and hands them to the controller.
    void editOptions(const std::function<void(DazurAdazoRunOptions&)>& change);

    std::shared_ptr<DazurAdazoController> m_controller;
    DazurAdazoHistoryStore& m_history;
    QScrollArea* m_scroll = nullptr;
    IMGDropZone* m_dropZone = nullptr;
    IMGInfoNote* m_addError = nullptr;
    ContentCard* m_filesCard = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QHash<QUuid, IMGFileRow*> m_rows;
    IMGToolCardGrid* m_toolCards = nullptr;
    QHash<QString, QWidget*> m_anchors;
    // Conditional pieces and controls of the options card, by name.
    QHash<QString, QWidget*> m_pieces;
    std::vector<std::function<void()>> m_optionSyncs;
    kit::KitLabel* m_folder = nullptr;
    kit::Button* m_process = nullptr;
    kit::Button* m_cancel = nullptr;
    kit::Button* m_clearAll = nullptr;
    DazurAdazoHistoryCard* m_historyCard = nullptr;
    bool m_syncScheduled = false;
};

} // namespace tolvane
