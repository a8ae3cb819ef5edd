#pragma once

#include "pdf/core/FMWEditorOperationController.h"
#include "pdf/core/PdfDocument.h"
#include "pdf/core/VaraVadidEdodModels.h"
#include "pdf/ui/home/FMWToolSheetModel.h"

#include <QHash>
#include <QList>
#include <QUrl>
#include <QUuid>
#include <optional>

namespace tolvane {

class FMWThumbnailStore;

// One card of the merge sheet: a PDF added to the merge, its opened document once loaded, or why it did
// not open.
struct FMWMergeDocumentItem {
    QUuid id = QUuid::createUuid();
    QUrl url; // the standardized file URL (symbolic links not resolved)
    std::optional<PdfDocument> document;
    int pageCount = 0; // of `document`, read once when it loaded
    QList<PdfPageGeometry> pageGeometries; // each page's boxes and rotation, read by the load (for the preview)
    std::optional<qint64> fileSizeBytes;
    std::optional<VaraVadidEdodError> error;
    bool isLoading = true;

    QString fileName() const;
};

// Where a dragged card lands: in front of a card, or after the last one.
struct FMWMergeInsertionTarget {
    enum class Kind { before, end };
    Kind kind = Kind::end;
    QUuid id; // the card of `before`

    static FMWMergeInsertionTarget before(const QUuid& card) { return {Kind::before, card}; }
    static FMWMergeInsertionTarget end() { return {Kind::end, {}}; }
    bool operator==(const FMWMergeInsertionTarget& other) const
    {
        return kind == other.kind && (kind == Kind::end || id == other.id);
    }
};
size_t qHash(const FMWMergeInsertionTarget& target, size_t seed = 0);

// What a card's load hands back to the GUI thread.
struct FMWMergeLoadResult {
    std::optional<PdfDocument> document;
    QList<PdfPageGeometry> pageGeometries;
    std::optional<qint64> fileSizeBytes;
    std::optional<VaraVadidEdodError> error;
};

// The state and operations of the Merge PDFs sheet, without widgets: the cards and their loads, the
// selection and preview, the drag ordering, the readiness rules and the merge run. GUI thread only; a
// load or run that ends after the model is gone (or was cancelled) touches nothing.
class MergeSheetModel : public FMWToolSheetModel {
    Q_OBJECT
public:
    // `thumbnails` may be null (no thumbnails to forget); `outputFolder` empty: the PDF tools' folder.
    MergeSheetModel(VaraVadidEdodHistoryStore& history, JobService& jobs, FMWThumbnailStore* thumbnails = nullptr,
                    const QString& outputFolder = {}, QObject* parent = nullptr);
    ~MergeSheetModel() override;

    // ---- state
    const QList<FMWMergeDocumentItem>& documents() const { return m_documents; }
    std::optional<QUuid> selectedID() const { return m_selectedID; }
    int previewPageIndex() const { return m_previewPageIndex; }
    double previewZoom() const { return m_previewZoom; }
    std::optional<QUuid> draggedID() const { return m_draggedID; }
    std::optional<FMWMergeInsertionTarget> insertionTarget() const { return m_insertionTarget; }
    std::optional<QString> validationMessage() const { return m_validationMessage; }
    QString outputFolder() const { return m_outputFolder; }
    int pendingLoadCount() const { return static_cast<int>(m_loadTokens.size()); }
    bool isMerging() const { return m_operation.isRunning(); }

    // ---- derived
    // The selected card, else the first; nothing for an empty list.
    const FMWMergeDocumentItem* selectedItem() const;
    int indexOf(const QUuid& id) const;
    bool canMerge() const;
    bool hasFailedDocuments() const;
    int totalPageCount() const;
    // "<n> document(s)".
    QString documentCountText() const;
    // "<t> total page(s)".
    QString totalPagesText() const;
    // Why merging cannot start yet, with whether it reads as an error; nothing when it can.
    struct Readiness {
        QString text;
        bool isError = false;
    };
    std::optional<Readiness> readiness() const;
    // The preview's page: previewPageIndex clamped into the selected card's pages.
    int clampedPreviewPage() const;
    // The file names of every card, in card order (the error report's list).
    QStringList fileNames() const;
    QStringList reportFileNames() const override { return fileNames(); }

    // ---- operations
    void addDocuments(const QList<QUrl>& urls);
    void browseForDocuments();
    void selectDocument(const QUuid& id);
    void removeDocument(const QUuid& id);
    void moveDocument(const QUuid& id, int offset);
    void setPreviewPageIndex(int index);
    void setPreviewZoom(double zoom);
    void setOutputFolder(const QString& folder);

    // Drag ordering. beginDrag returns the text the drag carries (the card's UUID string).
    QString beginDrag(const QUuid& id);
    void dropEntered(const FMWMergeInsertionTarget& destination);
    void dropExited(const FMWMergeInsertionTarget& destination);
    bool performDrop(const FMWMergeInsertionTarget& destination);

    void startMerge();
    void stopAllWork();
    void startOver(); // "Run Again"

signals:
    void changed();
    // A card's load result was applied (tests and probes wait on it).
    void loadApplied(const QUuid& id);

private:
    void select(const std::optional<QUuid>& id);
    void startLoad(const QUuid& id, const QUrl& url);
    void applyLoadResult(const QUuid& id, FMWMergeLoadResult result);
    void phaseDidChange() override { emit changed(); }

    FMWThumbnailStore* m_thumbnails;
    FMWEditorOperationController m_operation;
    QList<FMWMergeDocumentItem> m_documents;
    std::optional<QUuid> m_selectedID;
    int m_previewPageIndex = 0;
    double m_previewZoom = 1.0;
    std::optional<QUuid> m_draggedID;
    std::optional<FMWMergeInsertionTarget> m_insertionTarget;
    QHash<QUuid, CancelToken> m_loadTokens;
    std::optional<QString> m_validationMessage;
    QString m_outputFolder;
};

} // namespace tolvane
