/*
 * Keeps the set of pages marked for deletion and writes a copy of the loaded PDF without them. The
 * loader supplies the document, path and password; its URL changes clear the marks and its
 * document changes are passed on. A run takes copies of the marks and the file's details, reopens
 * the file on a worker, compares the page count and saves what is left through writeNewPDF.
 */
#include "pdf/ui/pages/RemovePagesSheetModel.h"

#include "pdf/core/OutputFolder.h"
#include "pdf/core/PdfPageOperations.h"
#include "pdf/core/VaraVadidEdodLoadedPDF.h"
#include "pdf/core/VerifiedOutput.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace tolvane {

RemovePagesSheetModel::RemovePagesSheetModel(VaraVadidEdodHistoryStore& history, JobService& jobs, QObject* parent)
    : PageToolSheetModel(VaraVadidEdodTool::removePages, history, jobs, parent),
      m_loader(new VaraVadidEdodLoadedPDF(jobs, this))
{
    // Marks of one file would delete pages of the next: they go when the file does.
    connect(m_loader, &VaraVadidEdodLoadedPDF::fileURLChanged, this, [this] {
        // The signal alone does not clear marks: when the URL equals the remembered one, they
        // stay.
        if (m_loader->fileURL() == m_markedFileURL)
            return;
        m_markedFileURL = m_loader->fileURL();
        setSelected({});
    });
    connect(m_loader, &VaraVadidEdodLoadedPDF::documentChanged, this, &RemovePagesSheetModel::documentChanged);
}

void RemovePagesSheetModel::setSelected(const QSet<int>& pages)
{
    if (pages == m_selected)
        return;
    m_selected = pages;
    emit selectedChanged();
}

void RemovePagesSheetModel::toggle(int page)
{
    QSet<int> pages = m_selected;
    // remove() returns false when the page was not marked, and only then is it added.
    if (!pages.remove(page))
        pages.insert(page);
    setSelected(pages);
}

int RemovePagesSheetModel::pageCount() const { return m_loader->hasDocument() ? m_loader->document()->pageCount() : 0; }

QString RemovePagesSheetModel::countText() const
{
    return u"%1 of %2 pages selected to delete"_s.arg(m_selected.size()).arg(pageCount());
}

QString RemovePagesSheetModel::inputFileName() const
{
    return m_loader->fileURL().isEmpty() ? QString() : QFileInfo(m_loader->filePath()).fileName();
}

void RemovePagesSheetModel::startRun()
{
    if (!m_loader->hasDocument() || m_selected.isEmpty())
        return;
    const QString path = m_loader->filePath();
    const QString password = m_loader->documentPassword();
    const int loadedCount = pageCount();
    const QSet<int> marked = m_selected;
    const QString base = m_loader->fileURL().isEmpty() ? u"document"_s
                                                       : pdfOutput::outputBaseName(QFileInfo(path).completeBaseName());
    const QString folder = outputFolder();
    auto work = [path, password, loadedCount, marked, base, folder](const CancelToken& cancel) {
        // Each run opens the file itself: the sheet keeps only its document's page summary.
        PdfDocument source = openPDF(path, password, cancel);
        // Marks are page numbers of the file as it was loaded. If it has since gained or lost
        // pages, the same numbers could delete the wrong ones.
        if (source.pageCount() != loadedCount)
            throw VaraVadidEdodError(VaraVadidEdodError::Kind::invalidPageRange);
        PdfDocument result = removePages(std::move(source), marked);
        // The expected count is what remains: 10 pages with 2 marked must give 8. A set holds no
        // page twice, but the sum relies on each mark being a page of this file.
        return writeNewPDF(std::move(result), folder, base, u"pages-removed"_s, loadedCount - int(marked.size()),
                           u"Could not save the updated PDF."_s, cancel);
    };
    runToEnd(u"Removing pages…"_s, std::move(work), u"Removed %1 pages."_s.arg(marked.size()), base);
}

void RemovePagesSheetModel::runAgain()
{
    m_loader->reset();
    // Clears the marks directly, so the fresh start does not depend on the loader announcing a new
    // URL.
    setSelected({});
    setPhase(VaraVadidEdodPhase::configuring());
}

} // namespace tolvane
