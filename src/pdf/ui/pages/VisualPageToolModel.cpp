/*
 * Keeps one PDF's editing state in step with its loader, whose two signals drive it. A changed
 * file URL empties the editor through fileURLChanged(), and a changed document fills it again
 * through configure(), which hands the page count to the subclass's resetEditor(). Both compare
 * against m_configuredFileURL, which is set only when the editor is filled and is unset whenever
 * it is emptied, so repeated signals for the same file leave edits alone.
 */
#include "pdf/ui/pages/VisualPageToolModel.h"

#include "pdf/core/FMWEditorOperationController.h"
#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/core/OutputFolder.h"
#include "pdf/core/VaraVadidEdodLoadedPDF.h"
#include "pdf/ui/home/PdfChoosers.h"

#include <QFileInfo>

namespace tolvane {

VisualPageToolModel::VisualPageToolModel(VaraVadidEdodTool tool, VaraVadidEdodHistoryStore& history, JobService& jobs,
                                         FMWThumbnailRenderer& renderer, QObject* parent)
    : PageToolSheetModel(tool, history, jobs, parent), m_loader(new VaraVadidEdodLoadedPDF(jobs, this)),
      m_store(std::make_unique<FMWThumbnailStore>(renderer)), m_operation(new FMWEditorOperationController(jobs, this))
{
    connect(m_loader, &VaraVadidEdodLoadedPDF::fileURLChanged, this, &VisualPageToolModel::fileURLChanged);
    connect(m_loader, &VaraVadidEdodLoadedPDF::documentChanged, this, [this] {
        if (hasEditor())
            configure();
        emit editorChanged();
    });
}

VisualPageToolModel::~VisualPageToolModel()
{
    // The subclass part is already destroyed here, so clearFile() cannot be used: it calls
    // resetEditor(), which is pure virtual in this class.
    m_operation->cancel();
    m_store->reset();
}

FMWThumbnailSource VisualPageToolModel::thumbnailSource() const
{
    return FMWThumbnailSource{m_loader->fileURL(), m_loader->documentPassword()};
}

bool VisualPageToolModel::hasEditor() const { return m_loader->hasDocument() && !m_loader->fileURL().isEmpty(); }

int VisualPageToolModel::pageCount() const { return m_loader->hasDocument() ? m_loader->document()->pageCount() : 0; }

QString VisualPageToolModel::inputFileName() const
{
    return m_loader->fileURL().isEmpty() ? QString() : QFileInfo(m_loader->filePath()).fileName();
}

QString VisualPageToolModel::baseName() const
{
    // Only the last extension goes: "report.v2.pdf" is passed on as "report.v2".
    return pdfOutput::outputBaseName(QFileInfo(m_loader->filePath()).completeBaseName());
}

void VisualPageToolModel::configure()
{
    if (!hasEditor())
        return;
    const QUrl url = m_loader->fileURL();
    const int count = pageCount();
    // A file set up with 12 pages and opened again with 12 keeps its edits; with 11 it is set up
    // afresh.
    if (m_configuredFileURL == url && configuredPageCount() == count)
        return;
    m_configuredFileURL = url;
    resetEditor(count);
}

void VisualPageToolModel::fileURLChanged()
{
    const QUrl url = m_loader->fileURL();
    // An empty URL becomes nullopt so that "no file" equals an unset m_configuredFileURL and
    // returns early.
    const std::optional<QUrl> now = url.isEmpty() ? std::nullopt : std::optional<QUrl>(url);
    if (now == m_configuredFileURL)
        return;
    m_store->reset();
    m_configuredFileURL.reset();
    resetEditor(0);
    emit editorChanged(); // the new file's document sets the editor up once it has opened
}

void VisualPageToolModel::clearFile()
{
    m_operation->cancel();
    forgetRuns();
    m_store->reset();
    // Unset before the loader is reset, so a change to an empty URL signalled from there finds
    // nothing left to do in fileURLChanged().
    m_configuredFileURL.reset();
    resetEditor(0);
    m_loader->reset();
    emit editorChanged();
}

void VisualPageToolModel::changePDF()
{
    const QStringList chosen = pdfChoosers::choosePDFFiles(false);
    if (!chosen.isEmpty())
        m_loader->load(QUrl::fromLocalFile(chosen.first()));
}

void VisualPageToolModel::runAgain()
{
    clearFile();
    setPhase(VaraVadidEdodPhase::configuring());
}

void VisualPageToolModel::cancelWork()
{
    // Unlike clearFile(), this leaves the loader's file and the editing state in place.
    m_operation->cancel();
    m_store->reset();
}

} // namespace tolvane
