#include "pdf/ui/annotate/AnnotateSheets.h"

#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/core/OutputFolder.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/ui/annotate/FMWPageNumbersSheet.h"
#include "pdf/ui/annotate/FMWSignatureEditorView.h"
#include "pdf/ui/home/VaraVadidEdodView.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <memory>

namespace tolvane {

namespace {

// Owns the renderer; a child of the application object, so it goes (threads stopped) before the
// application does.
class RendererHolder : public QObject {
public:
    using QObject::QObject;
    FMWThumbnailRenderer renderer;
};

} // namespace

FMWThumbnailRenderer& annotateThumbnailRenderer()
{
    static QPointer<RendererHolder> holder;
    if (!holder)
        holder = new RendererHolder(QCoreApplication::instance());
    return holder->renderer;
}

void registerAnnotateSheets()
{
    // One varaVadidEdodToolRouter::registerSheet line per sheet.
    varaVadidEdodToolRouter::registerSheet(VaraVadidEdodTool::pageNumbers, [](std::function<void()> dismiss) {
        return new FMWPageNumbersSheet(std::move(dismiss), VaraVadidEdodHistoryStore::shared(),
                                       pdfOutput::outputFolderPath());
    });
    varaVadidEdodToolRouter::registerSheet(VaraVadidEdodTool::signature, [](std::function<void()> dismiss) {
        return new FMWSignatureEditorView(std::move(dismiss), VaraVadidEdodHistoryStore::shared(),
                                          annotateThumbnailRenderer());
    });
}

} // namespace tolvane
