#pragma once

#include "pdf/core/FMWEditorOperationController.h"
#include "pdf/core/FMWEditorValues.h"
#include "pdf/core/VaraVadidEdodLoadedPDF.h"
#include "pdf/core/VaraVadidEdodModels.h"
#include "pdf/ui/home/FMWToolSheetModel.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace tolvane {

class FMWThumbnailStore;

// The page part of a split output's name: "page-N" for one page, "pages-A-B" for a run (1-based).
QString splitPartName(int first, int last);
// "Page N", "Pages A–B", or "Custom pages" when the group is not one ascending run.
QString splitGroupDescription(const FMWSplitGroup& group);

// The state and operations of the Split PDF sheet, without widgets: the loaded file, the plan of split
// points, the derived output groups and their names, range entry, the strip's toggle and divider drag,
// and the all-or-nothing split run. GUI thread only; a run that ends after the model is gone touches
// nothing.
class SplitSheetModel : public FMWToolSheetModel {
    Q_OBJECT
public:
    // `thumbnails` may be null; `outputFolder` empty: the PDF tools' folder.
    SplitSheetModel(VaraVadidEdodHistoryStore& history, JobService& jobs, FMWThumbnailStore* thumbnails = nullptr,
                    const QString& outputFolder = {}, QObject* parent = nullptr);
    ~SplitSheetModel() override;

    VaraVadidEdodLoadedPDF& loader() { return *m_loader; }
    const VaraVadidEdodLoadedPDF& loader() const { return *m_loader; }

    // ---- state
    std::optional<QUrl> configuredFileURL() const { return m_configuredFileURL; }
    int selectedPage() const { return m_selectedPage; }
    const std::set<int>& separators() const { return m_separators; }
    std::optional<int> draggedSeparator() const { return m_draggedSeparator; }
    std::optional<int> targetedSeparator() const { return m_targetedSeparator; }
    int pagesPerFile() const { return m_pagesPerFile; }
    QString customRangeText() const { return m_customRangeText; }
    std::optional<QString> customRangeError() const { return m_customRangeError; }
    double previewZoom() const { return m_previewZoom; }
    QString outputFolder() const { return m_outputFolder; }
    bool isSplitting() const { return m_operation.isRunning(); }

    // ---- derived
    bool hasDocument() const { return m_loader->hasDocument() && !m_loader->fileURL().isEmpty(); }
    // The loaded document's pages (0 without one).
    int pageCount() const { return m_pageCount; }
    // The plan's groups with their proposed names, derived when the plan, the folder or the file changes
    // and on refreshGroups() (the sheet's window coming back: files may have appeared meanwhile).
    const QList<FMWSplitGroup>& proposedGroups() const { return m_groups; }
    void refreshGroups();
    // Goes up by one whenever the groups are derived again.
    quint64 groupsRevision() const { return m_groupsRevision; }
    // The output a strip page ends up in (1-based), counting the plan's boundaries 0 < b < pageCount.
    int outputNumber(int page) const;
    bool canSplit() const;
    // "<n> proposed file(s)".
    QString proposedFilesText() const;
    // "Every <N> page(s)".
    static QString everyNPagesText(int n);
    bool canSplitBefore() const { return m_selectedPage >= 1 && m_selectedPage < m_pageCount; }
    bool canSplitAfter() const { return m_selectedPage + 1 >= 1 && m_selectedPage + 1 < m_pageCount; }

    // ---- operations
    void loadFile(const QUrl& url) { m_loader->load(url); }
    void browseForFile();
    void clearFile();
    void selectPage(int page);
    void splitBefore();
    void splitAfter();
    void setPagesPerFile(int n);
    void applyEveryNPages();
    void removeAllSplitPoints();
    void setCustomRangeText(const QString& text);
    // Applies the ranges; false (with customRangeError set) when they were refused.
    bool applyCustomRanges();
    void setPreviewZoom(double zoom);
    void setOutputFolder(const QString& folder);

    // The strip: toggling a divider, and dragging one onto another gap. beginSeparatorDrag returns the text
    // the drag carries ("split-boundary-N"); a gap accepts a drop only while a divider drag is under way.
    void toggleSeparator(int boundary);
    QString beginSeparatorDrag(int boundary);
    void separatorDropEntered(int boundary);
    bool separatorDropAllowed() const { return m_draggedSeparator.has_value(); }
    void separatorDropExited(int boundary);
    bool performSeparatorDrop(int boundary);

    void runSplit();
    void stopAllWork(); // closing: cancels the run and drops the thumbnails
    void runAgain(); // "Run Again": clears the file
    void tryAgain() override; // "Try Again": back to the same file and plan
    QStringList reportFileNames() const override;

    // Runs after each part was written to its temporary file (tolvane-dev's --fail-part); it may throw.
    void setAfterPartWritten(std::function<void(int index)> hook) { m_afterPartWritten = std::move(hook); }

signals:
    void changed();

private:
    void handleFileURLChange(const QUrl& url);
    void handleDocumentChange();
    void configure(const QUrl& url);
    void resetPlan();
    void setSeparators(std::set<int> separators, bool clearsRangeError = true);
    void phaseDidChange() override { emit changed(); }
    QString baseName() const;

    FMWThumbnailStore* m_thumbnails;
    VaraVadidEdodLoadedPDF* m_loader;
    FMWEditorOperationController m_operation;
    std::optional<QUrl> m_configuredFileURL;
    bool m_hadDocument = false;
    int m_pageCount = 0;
    int m_selectedPage = 0;
    std::set<int> m_separators;
    std::vector<int> m_boundaries; // the plan's boundaries, ascending
    std::optional<int> m_draggedSeparator;
    std::optional<int> m_targetedSeparator;
    int m_pagesPerFile = 1;
    QString m_customRangeText;
    std::optional<QString> m_customRangeError;
    double m_previewZoom = 1.0;
    QString m_outputFolder;
    QList<FMWSplitGroup> m_groups;
    std::function<void(int)> m_afterPartWritten;
    quint64 m_groupsRevision = 0;
};

// Reads exhaustive ranges ("1-3; 4-7; 8-10") against a page count: the 1-based last page of every range
// but the final one (the plan's split points), or the message that refuses the text.
Expected<std::set<int>, QString> parseExhaustiveRanges(const QString& text, int pageCount);

} // namespace tolvane
