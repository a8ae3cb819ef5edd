/*
 * Builds the sheet that exports PDF pages as images and keeps its widgets in step with the model.
 * User choices go into the model through callbacks, and the model's signals bring the resulting
 * state back to the widgets. A change of document takes the longer path through documentChanged(),
 * which reloads the grid before the ordinary refresh(). The export button only starts the model's
 * run; the phase then reaches the frame by a signal.
 */
#include "pdf/ui/layout/FMWPDFToImagesSheet.h"

#include "kit/ChoiceRow.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "pdf/ui/home/FMWIntake.h"
#include "pdf/ui/home/FMWKit.h"
#include "pdf/ui/home/FMWSheetContainer.h"
#include "pdf/ui/home/FMWSinglePDFPicker.h"
#include "pdf/ui/layout/FMWLayoutFields.h"
#include "pdf/ui/pages/FMWPageSelectionGrid.h"
#include "platform/Fonts.h"

#include <QVBoxLayout>

namespace tolvane {

FMWPDFToImagesSheet::FMWPDFToImagesSheet(VaraVadidEdodHistoryStore& history, JobService& jobs,
                                         FMWThumbnailRenderer& renderer, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), m_model(history, jobs), m_thumbnails(renderer)
{
    auto* content = new QWidget;
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding); // the page grid takes the room left
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    m_picker = new FMWSinglePDFPickerSection(m_model.loader(), tr("Add a PDF"), tr("Choose pages to export as images."),
                                             QStringLiteral("photo.on.rectangle.angled"));
    column->addWidget(m_picker);

    m_pages = new QWidget;
    auto* pages = new QVBoxLayout(m_pages);
    pages->setContentsMargins(0, 0, 0, 0);
    pages->setSpacing(14);
    // The row gets a getter and a setter instead of a value, so the model holds the one copy of
    // the format and sync() in refresh() reads it again.
    m_format = new ChoiceRow<VaraVadidEdodImageFormat>(
        {VaraVadidEdodImageFormat::png, VaraVadidEdodImageFormat::jpg},
        [](VaraVadidEdodImageFormat format) { return varaVadidEdodImageFormat::toRaw(format).toUpper(); },
        [this] { return m_model.format(); }, [this](VaraVadidEdodImageFormat format) { m_model.setFormat(format); });
    m_format->setAccessibleName(tr("Format"));
    pages->addWidget(m_format);
    m_count = new kit::KitLabel(QString(), fonts::ui(11, QFont::Medium), kit::colors::slate());
    pages->addWidget(m_count);
    m_grid = new FMWPageSelectionGrid(
        m_thumbnails, [this](const QSet<int>& selected) { m_model.setSelected(selected); }, true);
    // It takes the room the sheet has, at least enough for a row of pages: at the sheet's full height
    // everything fits, the output folder in view below it.
    m_grid->setMinimumHeight(230);
    m_grid->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pages->addWidget(m_grid, 1);
    // With stretch 1 the pages take the spare height while they are shown; the final stretch has
    // factor 0 and gets it only once they are hidden.
    column->addWidget(m_pages, 1);

    m_folderRow = new FMWOutputFolderRow(m_model.outputFolder(),
                                         [this](const QString& folder) { m_model.setOutputFolder(folder); });
    column->addWidget(m_folderRow);
    column->addStretch(); // before a PDF is chosen the room left stays empty below the rows

    m_export = new FMWPrimaryButton(tr("Export"), QStringLiteral("wand.and.stars"), true,
                                    [this] { m_model.startRun(); });

    auto actions = sheetFrameActions<FMWSheetContainer::Actions>(m_model);
    // The dismiss callback is moved into the frame's actions and must not be used after this.
    actions.onClose = std::move(dismiss);
    m_container = new FMWSheetContainer(VaraVadidEdodTool::pdfToImages, std::move(actions), content, m_export);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_container);

    // Connected after all the widgets exist, since the slots use them without null checks.
    connect(&m_model, &LayoutSheetModel::stateChanged, this, &FMWPDFToImagesSheet::refresh);
    connect(&m_model, &LayoutSheetModel::phaseChanged, this, [this] { m_container->setPhase(m_model.phase()); });
    connect(&m_model, &LayoutSheetModel::outputFolderChanged, this,
            [this] { m_folderRow->setFolderPath(m_model.outputFolder()); });
    connect(&m_model.loader(), &VaraVadidEdodLoadedPDF::documentChanged, this, &FMWPDFToImagesSheet::documentChanged);
    // Brings the sheet to the loader's present state, which hides the page area when there is no
    // document yet.
    documentChanged();
}

void FMWPDFToImagesSheet::documentChanged()
{
    VaraVadidEdodLoadedPDF& loader = m_model.loader();
    // The thumbnail store is shared with the grid, so it is reset before the grid receives another
    // document. The selection follows the document because its page numbers belong to that
    // document.
    m_thumbnails.reset();
    // The document is dereferenced only when one is loaded; otherwise the grid gets a count of 0.
    m_grid->setDocument({loader.fileURL(), loader.documentPassword()},
                        loader.hasDocument() ? loader.document()->pageCount() : 0);
    m_grid->setSelected(m_model.selected());
    m_pages->setVisible(loader.hasDocument());
    refresh();
}

void FMWPDFToImagesSheet::refresh()
{
    m_format->sync();
    m_count->setText(m_model.countLine());
    // A selection made in the grid is already in the model when this runs, so the two are equal
    // and the grid is not set again. Only a change from elsewhere is pushed into it.
    if (m_grid->selected() != m_model.selected())
        m_grid->setSelected(m_model.selected());
    m_export->setEnabled(m_model.canExport());
}

} // namespace tolvane
