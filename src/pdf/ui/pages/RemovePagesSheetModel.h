#pragma once

#include "pdf/ui/pages/PageToolSheetModel.h"

#include <QSet>

namespace tolvane {

class VaraVadidEdodLoadedPDF;

// Remove Pages: the pages marked in the grid are left out of a new PDF ("<name>-pages-removed.pdf").
// The run goes on the PDF jobs and nothing but quitting cancels it: it finishes, writes and records after the sheet
// closed. It opens its own copy of the loaded file with the password that unlocked it, fails with
// `invalidPageRange` when the file no longer has the loaded page count, and writes through the verified
// writer (no half-written file under the final name, nothing replaced). Marks belong to one file: a new
// file URL clears them.
class RemovePagesSheetModel : public PageToolSheetModel {
    Q_OBJECT
public:
    explicit RemovePagesSheetModel(VaraVadidEdodHistoryStore& history, JobService& jobs, QObject* parent = nullptr);

    VaraVadidEdodLoadedPDF& loader() const { return *m_loader; }
    const QSet<int>& selected() const { return m_selected; }
    void setSelected(const QSet<int>& pages);
    // A click on a page of the grid.
    void toggle(int page);
    int pageCount() const;

    // "<marked> of <total> pages selected to delete".
    QString countText() const;
    bool canRun() const { return !m_selected.isEmpty(); }
    void startRun();
    void runAgain();
    QString inputFileName() const override;

signals:
    void selectedChanged();
    void documentChanged();

private:
    VaraVadidEdodLoadedPDF* m_loader;
    QSet<int> m_selected;
    QUrl m_markedFileURL;
};

} // namespace tolvane
