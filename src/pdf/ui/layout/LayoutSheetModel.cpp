#include "pdf/ui/layout/LayoutSheetModel.h"
#include "pdf/ui/home/PdfChoosers.h"

#include "pdf/core/OutputFolder.h"

#include <QFileInfo>

namespace tolvane {

namespace layoutRuns {

std::optional<qint64> fileSize(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    return info.size();
}

QString baseNameOf(const QString& path) { return pdfOutput::outputBaseName(QFileInfo(path).completeBaseName()); }

} // namespace layoutRuns

LayoutSheetModel::LayoutSheetModel(VaraVadidEdodTool tool, VaraVadidEdodHistoryStore& history, JobService& jobs,
                                   QObject* parent)
    : FMWToolSheetModel(tool, history, jobs,
                        {.repeatsEqualPhases = false, .cancelledRunsEndQuietly = true, .recordsUnshownRuns = true},
                        parent),
      m_outputFolder(pdfChoosers::outputFolderPath())
{}

void LayoutSheetModel::setOutputFolder(const QString& folder)
{
    if (folder == m_outputFolder)
        return;
    m_outputFolder = folder;
    emit outputFolderChanged();
}

} // namespace tolvane
