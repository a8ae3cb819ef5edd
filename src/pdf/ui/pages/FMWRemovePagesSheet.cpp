/*
 * Builds the sheet that deletes chosen pages from one PDF, and keeps it in step with a
 * RemovePagesSheetModel. Once the model's loader has a document, refresh() gives its URL, password
 * and page count to the grid, which draws thumbnails from the sheet's own store. A click in the
 * grid sends the new set to the model, whose selectedChanged signal runs refresh(), and that hands
 * the set back to the grid. The store is emptied when the file changes and when the sheet goes
 * away.
 */
#include "pdf/ui/pages/FMWRemovePagesSheet.h"

#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/core/VaraVadidEdodLoadedPDF.h"
#include "pdf/ui/home/FMWIntake.h"
#include "pdf/ui/home/FMWKit.h"
#include "pdf/ui/home/FMWSheetContainer.h"
#include "pdf/ui/home/FMWSinglePDFPicker.h"
#include "pdf/ui/pages/FMWPageSelectionGrid.h"
#include "pdf/ui/pages/RemovePagesSheetModel.h"

#include <QBoxLayout>

using namespace Qt::StringLiterals;

namespace tolvane {

FMWRemovePagesSheet::FMWRemovePagesSheet(VaraVadidEdodHistoryStore& history, JobService& jobs,
                                         FMWThumbnailRenderer& renderer, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), m_model(new RemovePagesSheetModel(history, jobs, this)),
      m_store(std::make_unique<FMWThumbnailStore>(renderer))
{
    auto* content = new QWidget;
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding); // the page grid takes the room left
    auto* stack = kit::column(14, content);
    stack->setContentsMargins(0, 0, 0, 0);
    m_picker = new FMWSinglePDFPickerSection(
        m_model->loader(), u"Add a PDF"_s, u"Choose the pages you want to delete."_s, u"rectangle.stack.badge.minus"_s);
    stack->addWidget(m_picker);
    m_count = kit::label(QString(), 11, QFont::Medium, kit::colors::slate());
    stack->addWidget(m_count);
    m_grid = new FMWPageSelectionGrid(*m_store, [this](const QSet<int>& pages) { m_model->setSelected(pages); });
    m_grid->setMinimumHeight(250);
    m_grid->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Stretch 1 against the 0 of the closing spacer gives the shown grid the spare height; a
    // hidden grid takes no part in the layout and leaves that height to the spacer.
    stack->addWidget(m_grid, 1);
    m_folder = new FMWOutputFolderRow(m_model->outputFolder(),
                                      [this](const QString& folder) { m_model->setOutputFolder(folder); });
    stack->addWidget(m_folder);
    stack->addStretch(); // before a PDF is chosen the room left stays empty below the rows

    m_remove = new FMWPrimaryButton(u"Remove"_s, u"wand.and.stars"_s, true, [this] { m_model->startRun(); });

    auto actions = sheetFrameActions<FMWSheetContainer::Actions>(*m_model);
    actions.onClose = std::move(dismiss);
    m_frame = new FMWSheetContainer(VaraVadidEdodTool::removePages, std::move(actions), content, m_remove);
    auto* outer = kit::column(0, this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);

    connect(m_model, &PageToolSheetModel::phaseChanged, this, [this] { m_frame->setPhase(m_model->phase()); });
    connect(m_model, &RemovePagesSheetModel::selectedChanged, this, &FMWRemovePagesSheet::refresh);
    connect(m_model, &RemovePagesSheetModel::documentChanged, this, &FMWRemovePagesSheet::refresh);
    connect(m_model, &PageToolSheetModel::outputFolderChanged, this,
            [this] { m_folder->setFolderPath(m_model->outputFolder()); });
    // A new file: the old one's thumbnails go.
    connect(&m_model->loader(), &VaraVadidEdodLoadedPDF::fileURLChanged, this, [this] { m_store->reset(); });
    refresh();
}

// Members are destroyed before ~QWidget deletes the child widgets, so the grid outlives the store
// for a moment. It holds the store through a QPointer, which is null by then.
FMWRemovePagesSheet::~FMWRemovePagesSheet() { m_store->reset(); }

void FMWRemovePagesSheet::refresh()
{
    const VaraVadidEdodLoadedPDF& loader = m_model->loader();
    const bool open = loader.hasDocument();
    // Without a document, an empty source and 0 pages replace the old file's URL and password and
    // leave the grid no cells to draw.
    if (open)
        m_grid->setDocument(FMWThumbnailSource{loader.fileURL(), loader.documentPassword()}, m_model->pageCount());
    else
        m_grid->setDocument({}, 0);
    m_grid->setSelected(m_model->selected());
    m_count->setText(m_model->countText());
    m_count->setVisible(open);
    m_grid->setVisible(open);
    m_remove->setEnabled(m_model->canRun());
}

} // namespace tolvane
