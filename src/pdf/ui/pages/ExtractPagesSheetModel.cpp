#include "pdf/ui/pages/ExtractPagesSheetModel.h"

#include "pdf/core/FMWVisualEditorState.h"
#include "pdf/core/OutputFolder.h"
#include "pdf/core/PdfPageOperations.h"
#include "pdf/core/VaraVadidEdodLoadedPDF.h"
#include "pdf/core/VerifiedOutput.h"

using namespace Qt::StringLiterals;

namespace tolvane {

ExtractPagesSheetModel::ExtractPagesSheetModel(VaraVadidEdodHistoryStore& history, JobService& jobs,
                                               FMWThumbnailRenderer& renderer, QObject* parent)
    : SelectionPageToolModel(VaraVadidEdodTool::extractPages, history, jobs, renderer, parent)
{}

QString ExtractPagesSheetModel::chipText() const
{
    return u"%1 of %2 pages"_s.arg(selection().selected().size()).arg(pageCount());
}

bool ExtractPagesSheetModel::hintIsWarning() const { return selection().selected().isEmpty(); }

QString ExtractPagesSheetModel::hintText() const
{
    if (hintIsWarning())
        return u"Select at least one page to export."_s;
    return u"Selected pages: "_s + selection().selectionSummary();
}

bool ExtractPagesSheetModel::canRun() const { return loader().hasDocument() && !selection().selected().isEmpty(); }

void ExtractPagesSheetModel::startRun()
{
    if (!hasEditor())
        return;
    const QList<int> pages = selectedPages();
    if (pages.isEmpty())
        return;
    const QString path = loader().filePath();
    const QString password = loader().documentPassword();
    const QString base = baseName();
    const QString folder = outputFolder();
    auto work = [path, password, pages, base, folder](const CancelToken& cancel) {
        PdfDocument result = extractPages(openPDF(path, password, cancel), pages, cancel);
        return writeNewPDF(std::move(result), folder, base, u"extracted"_s, int(pages.size()),
                           u"Could not save the extracted PDF."_s, cancel);
    };
    runCancellable(operation(), u"Extracting pages…"_s, std::move(work),
                   u"Saved %1 pages to a new PDF."_s.arg(pages.size()), base);
}

} // namespace tolvane
