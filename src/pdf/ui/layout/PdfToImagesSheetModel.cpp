#include "pdf/ui/layout/PdfToImagesSheetModel.h"

#include "pdf/core/ImagesAndPdf.h"
#include "pdf/core/PdfPageOperations.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"

#include <QFileInfo>
#include <algorithm>
#include <memory>

namespace tolvane {

PdfToImagesSheetModel::PdfToImagesSheetModel(VaraVadidEdodHistoryStore& history, JobService& jobs, QObject* parent)
    : LayoutSheetModel(VaraVadidEdodTool::pdfToImages, history, jobs, parent), m_loader(jobs)
{
    connect(&m_loader, &VaraVadidEdodLoadedPDF::documentChanged, this, &LayoutSheetModel::stateChanged);
    // Marks of another file would export the wrong pages.
    connect(&m_loader, &VaraVadidEdodLoadedPDF::fileURLChanged, this, [this] { setSelected({}); });
}

void PdfToImagesSheetModel::setSelected(const QSet<int>& pages)
{
    if (pages == m_selected)
        return;
    m_selected = pages;
    emit stateChanged();
}

void PdfToImagesSheetModel::setFormat(VaraVadidEdodImageFormat format)
{
    if (format == m_format)
        return;
    m_format = format;
    emit stateChanged();
}

QString PdfToImagesSheetModel::countLine() const
{
    const int pages = m_loader.hasDocument() ? m_loader.document()->pageCount() : 0;
    return tr("%1 of %2 pages selected").arg(m_selected.size()).arg(pages);
}

void PdfToImagesSheetModel::startRun()
{
    if (!isConfiguring() || !m_loader.hasDocument() || m_selected.isEmpty())
        return;
    QList<int> pages(m_selected.begin(), m_selected.end());
    std::sort(pages.begin(), pages.end());
    const VaraVadidEdodImageFormat format = m_format;
    const QString folder = outputFolder();
    const QString source = m_loader.filePath();
    const QString password = m_loader.documentPassword();
    const QString base = m_loader.fileURL().isEmpty() ? QStringLiteral("document") : layoutRuns::baseNameOf(source);

    auto written = std::make_shared<QStringList>();
    auto work = [=](const CancelToken& cancel) {
        const PdfDocument document = openPDF(source, password, cancel);
        *written = exportPagesAsImages(document, pages, format, base, folder, dotsPerInch, cancel);
    };
    auto finished = [written, base] {
        QList<QUrl> urls;
        for (const QString& path : std::as_const(*written))
            urls << QUrl::fromLocalFile(path);
        return Finished{
            VaraVadidEdodSuccess{urls, std::nullopt, std::nullopt, tr("Exported %1 images.").arg(urls.size())}, {base}};
    };
    run(VaraVadidEdodPhase::running(0.3, tr("Exporting pages…")), work, finished);
}

void PdfToImagesSheetModel::runAgain()
{
    m_loader.reset();
    setSelected({});
    setPhase(VaraVadidEdodPhase::configuring());
}

QStringList PdfToImagesSheetModel::reportFileNames() const
{
    return {m_loader.fileURL().isEmpty() ? QString() : QFileInfo(m_loader.filePath()).fileName()};
}

} // namespace tolvane
