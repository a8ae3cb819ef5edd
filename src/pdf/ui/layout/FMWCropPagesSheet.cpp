/*
 * Builds the crop editor from a picker page and a three-column page and keeps its controls in step
 * with one model. Controls call into the model; its stateChanged signal runs refresh, which writes
 * the model's values back to the widgets, so the controls need not know each other. A new document
 * goes through documentChanged, which resets the thumbnails, chooses the visible page and then
 * refreshes. The page grid and the canvas share one thumbnail store, owned by the sheet, which is
 * also reset on cancel, on running again and on destruction.
 */
#include "pdf/ui/layout/FMWCropPagesSheet.h"

#include "kit/Cards.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "pdf/ui/home/FMWEditorKit.h"
#include "pdf/ui/home/FMWIntake.h"
#include "pdf/ui/home/FMWPageThumbnails.h"
#include "pdf/ui/home/FMWPageViews.h"
#include "pdf/ui/home/FMWSinglePDFPicker.h"
#include "pdf/ui/home/FMWVisualEditorContainer.h"
#include "pdf/ui/layout/FMWCropCanvas.h"
#include "pdf/ui/layout/FMWLayoutFields.h"
#include "platform/Fonts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tolvane {

using namespace layoutBoxes;

FMWCropPagesSheet::FMWCropPagesSheet(VaraVadidEdodHistoryStore& history, JobService& jobs,
                                     FMWThumbnailRenderer& renderer, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), m_model(history, jobs), m_thumbnails(renderer)
{
    m_pages = new QStackedWidget;
    auto* picker = new FMWSinglePDFPickerSection(m_model.loader(), tr("Choose a PDF"),
                                                 tr("Choose a PDF, then drag the crop area directly on its pages."),
                                                 QStringLiteral("crop"));
    picker->setMaximumWidth(560);
    auto* pickerHolder = new QWidget;
    auto* pickerLayout = new QVBoxLayout(pickerHolder);
    pickerLayout->setContentsMargins(28, 28, 28, 28);
    // Centred at its full width, so its wrapped sentence gets the height it needs there.
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    // The picker asks for 8 of 10 shares but stops at 560. Spacing aside, a row of 600 gives it
    // 480, while a row of 900 would give 720, so it takes 560 and the two stretches split the
    // remaining 340.
    centred->addWidget(picker, 8);
    centred->addStretch(1);
    pickerLayout->addLayout(centred);
    pickerLayout->addStretch(1);
    // This page becomes index 0 of the stack and the editor, added later, index 1. documentChanged
    // and showsEditor use these numbers, so the order of the two addWidget calls matters.
    m_pages->addWidget(new FMWEditorSetupSurface(pickerHolder));

    // Left: the selection toolbar over the page grid.
    auto* left = new QWidget;
    left->setFixedWidth(250);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 12, 0, 0);
    leftColumn->setSpacing(10);
    auto* toolbar = new FMWPageSelectionToolbar(m_model.selection());
    toolbar->setContentsMargins(12, 0, 12, 0);
    leftColumn->addWidget(toolbar);
    // The grid starts with an empty source and no pages; documentChanged, called at the end of the
    // constructor, gives it the real ones.
    m_grid = new FMWVisualPageGrid(m_thumbnails, m_model.selection(), {}, 0);
    leftColumn->addWidget(m_grid, 1);

    // Centre: page header and zoom, the canvas, the note.
    auto* centre = new QWidget;
    auto* centreColumn = new QVBoxLayout(centre);
    centreColumn->setContentsMargins(14, 14, 14, 14);
    centreColumn->setSpacing(10);
    m_pageHeader = new kit::KitLabel(QString(), fonts::ui(12, QFont::DemiBold), kit::colors::ink());
    m_zoom = new FMWZoomToolbar(1.0, CropPagesSheetModel::minimumZoom, CropPagesSheetModel::maximumZoom);
    connect(m_zoom, &FMWZoomToolbar::zoomChanged, this, [this](double zoom) { m_model.setZoom(zoom); });
    auto* header = new QHBoxLayout;
    header->addWidget(m_pageHeader);
    header->addStretch(1);
    header->addWidget(m_zoom);
    centreColumn->addLayout(header);
    m_canvas = new FMWCropPageCanvas(&m_thumbnails);
    centreColumn->addWidget(m_canvas, 1);
    centreColumn->addWidget(new kit::KitLabel(tr("Cropping hides content outside the box; it is not secure redaction."),
                                              fonts::ui(10, QFont::Medium), kit::colors::slate()),
                            0, Qt::AlignHCenter);

    // Right: the inspector.
    m_fields = new FMWCropRectFields([this] { return m_model.currentCropRect(); },
                                     [this](const QRectF& rect) { m_model.setCurrentCropRect(rect); },
                                     [this] {
                                         const auto page = m_model.page(m_model.currentPageIndex());
                                         return page ? page->mediaBox : QRectF();
                                     });
    QFont digits = fonts::ui(10);
    m_origin = new kit::KitLabel(QString(), digits, kit::colors::slate());
    auto* reset = new kit::Button(tr("Reset"), std::nullopt, kit::Button::Style::editorBordered,
                                  [this] { m_model.resetCrop(); });
    auto* trim = new kit::Button(tr("Trim 5 mm"), std::nullopt, kit::Button::Style::editorBordered,
                                 [this] { m_model.trimCrop(); });
    auto* centreCrop = new kit::Button(tr("Centre crop (10%)"), std::nullopt, kit::Button::Style::editorBordered,
                                       [this] { m_model.centreCrop(); });
    auto* current = new kit::Button(tr("Current page only"), std::nullopt, kit::Button::Style::editorBordered,
                                    [this] { m_model.chooseCurrentPageOnly(); });
    // Created without a text, like the origin caption and the two chips, because refresh writes it
    // from the model; here it also carries the number of selected pages.
    m_selectedScope = new kit::Button(QString(), std::nullopt, kit::Button::Style::editorBordered,
                                      [this] { m_model.chooseSelectedPages(); });
    auto* all = new kit::Button(tr("All pages"), std::nullopt, kit::Button::Style::editorBordered,
                                [this] { m_model.chooseAllPages(); });
    m_scopeChip = new FMWEditorStatusChip(QString(), QStringLiteral("checkmark.circle"));
    auto* scopeNote = new kit::KitLabel(
        tr("Each destination page receives its own PDF-coordinate rectangle, adjusted for page size and rotation."),
        fonts::ui(10), kit::colors::slate());
    m_folderRow = new FMWOutputFolderRow(m_model.outputFolder(),
                                         [this](const QString& folder) { m_model.setOutputFolder(folder); });
    m_encryptedNote = new kit::KitLabel(
        tr("The cropped copy may not keep the original password protection. Use Password to protect it again."),
        fonts::ui(10), kit::colors::slate());
    m_invalid = new FMWValidationMessage(tr("The crop must stay inside the page and be at least 50 × 50 PDF points."),
                                         true);
    auto* inspectorContent = column(
        {new FMWInspectorSection(tr("Crop rectangle · PDF points"), true, column({m_fields, m_origin}, 8)),
         new FMWInspectorSection(tr("Presets"), true, column({row({reset, trim, centreCrop}, 7)}, 7)),
         new FMWInspectorSection(
             tr("Apply current crop"), true,
             column({row({current, all}, 7), row({m_selectedScope}, 7), row({m_scopeChip}, 0), scopeNote}, 7)),
         new FMWInspectorSection(tr("Output"), true, column({m_folderRow, m_encryptedNote}, 8)), m_invalid},
        // Close enough that the Output section's "Save to" row fits the sheet's usual height whole.
        12);
    auto* inspector = new FMWInspectorScrollView(inspectorContent);
    // The side columns are fixed at 250 and 310, so the centre takes up every change of width: at
    // 1200 it gets 640 less the two dividers.
    inspector->setFixedWidth(310);

    auto* editor = new QWidget;
    auto* columns = new QHBoxLayout(editor);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addWidget(left);
    columns->addWidget(new DividerLine(Qt::Vertical));
    columns->addWidget(centre, 1);
    columns->addWidget(new DividerLine(Qt::Vertical));
    columns->addWidget(inspector);
    m_pages->addWidget(editor);

    m_targeted = new FMWEditorStatusChip(QString(), QStringLiteral("crop"));
    m_export = new FMWEditorPrimaryButton(tr("Export Cropped PDF"), QStringLiteral("square.and.arrow.down"), true,
                                          [this] { m_model.startRun(); });
    QWidget* footer = editorFooter(m_targeted, m_export);

    auto actions = sheetFrameActions<FMWVisualEditorContainer::Actions>(m_model);
    // Cancel and run again are set here because they also reset m_thumbnails, which belongs to the
    // sheet and not to the model. The dismiss call comes last, so work is cancelled and the
    // thumbnails are reset before the owner is told to close the sheet.
    actions.onCancel = [this, dismiss = std::move(dismiss)] {
        m_model.cancelWork();
        m_thumbnails.reset();
        if (dismiss)
            dismiss();
    };
    actions.onRunAgain = [this] {
        m_thumbnails.reset();
        m_model.runAgain();
    };
    m_container = new FMWVisualEditorContainer(VaraVadidEdodTool::cropPages, std::move(actions), m_pages, footer);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_container);

    // Connected once the widgets exist, since these handlers use members such as m_container,
    // m_folderRow and m_export that have no value before. The direct call to documentChanged at
    // the end then sets the first state without waiting for a signal.
    connect(&m_model, &LayoutSheetModel::stateChanged, this, &FMWCropPagesSheet::refresh);
    connect(&m_model, &LayoutSheetModel::phaseChanged, this, [this] { m_container->setPhase(m_model.phase()); });
    connect(&m_model, &LayoutSheetModel::outputFolderChanged, this,
            [this] { m_folderRow->setFolderPath(m_model.outputFolder()); });
    connect(&m_model.loader(), &VaraVadidEdodLoadedPDF::documentChanged, this, &FMWCropPagesSheet::documentChanged);
    documentChanged();
}

FMWCropPagesSheet::~FMWCropPagesSheet()
{
    // The destructor's body runs before the members are destroyed, so the model and the store
    // still exist for these two calls.
    m_model.cancelWork();
    m_thumbnails.reset();
}

bool FMWCropPagesSheet::showsEditor() const { return m_pages->currentIndex() == 1; }

void FMWCropPagesSheet::documentChanged()
{
    VaraVadidEdodLoadedPDF& loader = m_model.loader();
    // Reset before the grid gets its new source, so whatever the grid asks of the store for the
    // new file comes after the reset.
    m_thumbnails.reset();
    m_grid->setSource({loader.fileURL(), loader.documentPassword()}, m_model.pageCount());
    // The editor needs both an open document and a file URL, because the grid and the canvas find
    // their page images by URL and password. If either is absent the picker shows.
    m_pages->setCurrentIndex(loader.hasDocument() && !loader.fileURL().isEmpty() ? 1 : 0);
    refresh();
}

void FMWCropPagesSheet::refresh()
{
    VaraVadidEdodLoadedPDF& loader = m_model.loader();
    const int index = m_model.currentPageIndex();
    m_pageHeader->setText(m_model.pageHeader());
    m_zoom->setZoom(m_model.zoom());
    // The canvas keeps the page and index given here, while its reader and writer ask the model
    // for the page current at that moment. Refresh must therefore run whenever the current page
    // changes, or one page's crop would be drawn over another page's image. With no page at the
    // index the canvas is hidden and keeps its last binding.
    if (const std::optional<PdfPageGeometry> page = m_model.page(index)) {
        m_canvas->setVisible(true);
        m_canvas->setPage(
            {loader.fileURL(), loader.documentPassword()}, *page, index, [this] { return m_model.currentCropRect(); },
            [this](const QRectF& rect) { m_model.setCurrentCropRect(rect); });
        m_canvas->setZoom(m_model.zoom());
    } else {
        m_canvas->setVisible(false);
    }
    m_fields->refresh();
    m_origin->setText(m_model.originCaption());
    const int selected = int(m_model.selection().selected().size());
    m_selectedScope->setText(tr("Selected pages (%1)").arg(selected));
    // With nothing selected the button reads "Selected pages (0)" and cannot be pressed, so the
    // crop is not applied to an empty selection from here.
    m_selectedScope->setEnabled(selected > 0);
    m_scopeChip->setText(m_model.scopeChipText());
    m_encryptedNote->setVisible(m_model.isEncrypted());
    // The warning needs an open document, so the absence of a crop before a file is chosen does
    // not count as an invalid one.
    m_invalid->setVisible(loader.hasDocument() && !m_model.currentCropIsValid());
    m_targeted->setText(m_model.targetedChipText());
    m_export->setEnabled(m_model.canRun());
}

} // namespace tolvane
