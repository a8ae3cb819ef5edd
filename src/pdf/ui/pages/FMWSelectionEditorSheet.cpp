/*
 * Provides the common body of sheets that edit one PDF visually: a file picker until the model has
 * an editor, then a page grid beside a large preview and the tool's own panels. User input goes to
 * the model, whose signals call the virtual refresh(), and that copies the model's state back into
 * the widgets. A derived constructor first makes its contents with makeSourceContent() and
 * makeEditor(), then calls build(), and only then refresh(), since build() creates the page stack
 * that refresh() switches.
 */
#include "pdf/ui/pages/FMWSelectionEditorSheet.h"

#include "kit/Cards.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/core/FMWVisualEditorState.h"
#include "pdf/core/VaraVadidEdodLoadedPDF.h"
#include "pdf/ui/home/FMWEditorKit.h"
#include "pdf/ui/home/FMWIntake.h"
#include "pdf/ui/home/FMWPageThumbnails.h"
#include "pdf/ui/home/FMWPageViews.h"
#include "pdf/ui/home/FMWSinglePDFPicker.h"
#include "pdf/ui/home/FMWVisualEditorContainer.h"
#include "pdf/ui/pages/SelectionPageToolModel.h"

#include <QBoxLayout>
#include <QStackedWidget>

using namespace Qt::StringLiterals;

namespace tolvane {

// The parameter is empty once m_owned has taken the model, so m_base binds to *m_owned, which has
// to be initialized first. Both rows start without a parent and get one when makeSourceContent()
// lays them out.
FMWVisualToolSheet::FMWVisualToolSheet(std::unique_ptr<VisualPageToolModel> model, QWidget* parent)
    : QWidget(parent), m_owned(std::move(model)), m_base(*m_owned)
{
    m_fileRow = new FMWFileListRow(QUrl(), u"doc.fill"_s, [this] { m_base.clearFile(); });
    m_folderRow = new FMWOutputFolderRow(m_base.outputFolder(),
                                         [this](const QString& folder) { m_base.setOutputFolder(folder); });
}

FMWVisualToolSheet::~FMWVisualToolSheet()
{
    // The views go before the model whose store and state they show.
    m_base.cancelWork();
    // Left to QWidget's destructor, the frame would be deleted only after this class's members,
    // the owned model among them, were already gone.
    delete m_frame;
}

// Call once, after the editor and footer exist. It puts picker and editor into one stack inside
// the frame and connects the model, so from here on model signals can reach refresh().
void FMWVisualToolSheet::build(VaraVadidEdodTool tool, const QString& pickerSubtitle, const QString& pickerIcon,
                               QWidget* editor, QWidget* footer, std::function<void()> dismiss)
{
    m_editor = editor;
    auto* picker = new FMWSinglePDFPickerSection(m_base.loader(), u"Add a PDF"_s, pickerSubtitle, pickerIcon);
    auto* pickerPanel = new FMWEditorPanel(std::nullopt, picker);
    pickerPanel->setFixedWidth(620); // the frame is never narrower than 960
    auto* setupHolder = new QWidget;
    auto* setupLayout = kit::column(0, setupHolder);
    setupLayout->setContentsMargins(28, 28, 28, 28);
    setupLayout->addStretch(1);
    setupLayout->addWidget(pickerPanel, 0, Qt::AlignHCenter);
    setupLayout->addStretch(1);
    m_pages = new QStackedWidget;
    // The order matters: refresh() selects the setup surface as index 0 and the editor as index 1.
    m_pages->addWidget(new FMWEditorSetupSurface(setupHolder));
    m_pages->addWidget(editor);

    auto actions = sheetFrameActions<FMWVisualEditorContainer::Actions>(m_base);
    // Cancelling stops the model's work before dismiss runs; an empty dismiss is allowed.
    actions.onCancel = [this, dismiss = std::move(dismiss)] {
        m_base.cancelWork();
        if (dismiss)
            dismiss();
    };
    m_frame = new FMWVisualEditorContainer(tool, std::move(actions), m_pages, footer);
    auto* outer = kit::column(0, this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);

    connect(&m_base, &PageToolSheetModel::phaseChanged, this, [this] { m_frame->setPhase(m_base.phase()); });
    // The call is virtual, so a derived sheet's refresh() runs too. Phase and output folder
    // changes skip it and update just the one widget that shows them.
    connect(&m_base, &VisualPageToolModel::editorChanged, this, [this] { refresh(); });
    connect(&m_base, &PageToolSheetModel::outputFolderChanged, this,
            [this] { m_folderRow->setFolderPath(m_base.outputFolder()); });
}

// The file and folder rows exist once per sheet and move into the returned widget, so call this
// once; the caller has to place the result.
QWidget* FMWVisualToolSheet::makeSourceContent()
{
    auto* content = new QWidget;
    auto* stack = kit::column(10, content);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* changeRow = kit::row(8);
    changeRow->addStretch(1);
    changeRow->addWidget(new kit::Button(u"Change PDF"_s, std::nullopt, kit::Button::Style::editorBordered,
                                         [this] { m_base.changePDF(); }));
    stack->addLayout(changeRow);
    stack->addWidget(m_fileRow);
    stack->addWidget(m_folderRow);
    return content;
}

// False as well before build() has made the stack.
bool FMWVisualToolSheet::showsEditor() const { return m_pages && m_pages->currentWidget() == m_editor; }

void FMWVisualToolSheet::refresh()
{
    m_pages->setCurrentIndex(m_base.hasEditor() ? 1 : 0);
    m_fileRow->setUrl(m_base.loader().fileURL());
}

// The typed reference comes from baseModel(), because the parameter has already been moved from;
// the constructor's parameter type makes the cast valid.
FMWSelectionEditorSheet::FMWSelectionEditorSheet(std::unique_ptr<SelectionPageToolModel> model, QWidget* parent)
    : FMWVisualToolSheet(std::move(model), parent), m_model(static_cast<SelectionPageToolModel&>(baseModel()))
{}

// Only the left column stretches, while the inspector stays between the given widths. With the
// rotate sheet's minimum of 380, the two columns need 500 + 380 = 880, which fits the frame's 960.
// Panels go below the preview in list order.
QWidget* FMWSelectionEditorSheet::makeEditor(const QString& previewTitle, int inspectorMinimum, int inspectorMaximum,
                                             const QList<QWidget*>& panels)
{
    auto* editor = new QWidget;
    auto* split = kit::row(0, editor);
    split->setContentsMargins(0, 0, 0, 0);

    auto* left = new QWidget;
    left->setMinimumWidth(500);
    auto* leftStack = kit::column(12, left);
    leftStack->setContentsMargins(18, 18, 18, 18);
    m_toolbar = new FMWPageSelectionToolbar(m_model.selection());
    leftStack->addWidget(m_toolbar);
    m_grid = new FMWVisualPageGrid(m_model.thumbnailStore(), m_model.selection(), m_model.thumbnailSource(), 0);
    m_grid->setOnOpenPreview([this](int page) { m_model.openPreview(page); });
    leftStack->addWidget(m_grid, 1);
    split->addWidget(left, 1);

    auto* divider = new DividerLine(Qt::Vertical);
    split->addWidget(divider);

    auto* right = new QWidget;
    auto* rightStack = kit::column(14, right);
    rightStack->setContentsMargins(2, 2, 0, 2);
    auto* previewRow = kit::row(8);
    previewRow->addWidget(kit::label(previewTitle, 12, QFont::DemiBold, kit::colors::slate()));
    previewRow->addStretch(1);
    m_zoom = new FMWZoomToolbar(m_model.previewZoom(), SelectionPageToolModel::minimumZoom,
                                SelectionPageToolModel::maximumZoom);
    previewRow->addWidget(m_zoom);
    rightStack->addLayout(previewRow);
    m_preview = new FMWLargePagePreview(m_model.thumbnailStore());
    m_preview->setDisplayBox(FMWThumbnailDisplayBox::cropBox);
    // The preview keeps a useful height, low enough that the panels below it (the Export panel's "Save to" row
    // last) fit the sheet's usual height whole; on a shorter window the inspector scrolls instead.
    m_preview->setMinimumHeight(235);
    rightStack->addWidget(m_preview, 1);
    for (QWidget* panel : panels)
        rightStack->addWidget(panel);
    auto* inspector = new FMWInspectorScrollView(right);
    inspector->setMinimumWidth(inspectorMinimum);
    inspector->setMaximumWidth(inspectorMaximum);
    split->addWidget(inspector);

    // A zoom change makes a round trip: toolbar to model, then previewZoomChanged to refresh(),
    // which sets both the preview and the toolbar from the model.
    connect(m_zoom, &FMWZoomToolbar::zoomChanged, this, [this](double zoom) { m_model.setPreviewZoom(zoom); });
    connect(m_toolbar, &FMWPageSelectionToolbar::rangeTextChanged, this,
            [this](const QString& text) { m_model.setRangeText(text); });
    connect(&m_model, &SelectionPageToolModel::rangeTextChanged, this,
            [this] { m_toolbar->setRangeText(m_model.rangeText()); });
    connect(&m_model, &SelectionPageToolModel::previewZoomChanged, this, [this] { refresh(); });
    connect(&m_model.selection(), &FMWPageSelectionState::selectedChanged, this, [this] { refresh(); });
    connect(&m_model.selection(), &FMWPageSelectionState::focusedPageChanged, this, [this] { refresh(); });
    return editor;
}

void FMWSelectionEditorSheet::refresh()
{
    FMWVisualToolSheet::refresh();
    // Without a grid, makeEditor() has not run and there is nothing further to update.
    if (!m_grid)
        return;
    const FMWThumbnailSource source = m_model.thumbnailSource();
    const int count = m_model.pageCount();
    // Selection, focus and zoom changes also end up here, so the grid and preview get their
    // document again only when the source or page count differs.
    if (m_grid->source() != source || m_grid->pageCount() != count) {
        m_grid->setSource(source, count);
        const auto& document = m_model.loader().document();
        m_preview->setDocument(source, document ? document->pageGeometries() : QList<PdfPageGeometry>());
    }
    // Supplied by the derived sheet. With a single entry of 90 for page 2, the preview gets 90
    // while it shows page 2 and 0 on every other page.
    const QHash<int, int> turns = rotations();
    m_grid->setRotations(turns);
    // A scroll area draws its content on the viewport, so that is the widget to repaint.
    m_grid->viewport()->update();
    m_preview->setPageIndex(m_model.previewPage());
    m_preview->setRotationDelta(turns.value(m_model.previewPage(), 0));
    m_preview->setZoom(m_model.previewZoom());
    m_zoom->setZoom(m_model.previewZoom());
}

// A picture counts as settled once the store has its image or has marked it failed, so a page that
// cannot be rendered does not keep this true forever. Only painted cells are checked, then the
// preview.
bool FMWSelectionEditorSheet::isWaitingForPictures() const
{
    if (!m_grid || !showsEditor())
        return false;
    const FMWThumbnailStore& store = m_model.thumbnailStore();
    for (int page : m_grid->paintedPages()) {
        const FMWThumbnailKey key = m_grid->cellAt(page).thumbnailKey();
        if (!store.image(key) && !store.isFailed(key))
            return true;
    }
    const FMWThumbnailKey previewKey = m_preview->thumbnail()->thumbnailKey();
    // A preview that shows no page is never waited for, whatever its key says.
    return m_preview->showsPage() && !store.image(previewKey) && !store.isFailed(previewKey);
}

} // namespace tolvane
