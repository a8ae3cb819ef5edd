/*
 * Builds the watermark sheet: a file picker on one face and, on the other, an editor with page
 * thumbnails, a live preview and an inspector of settings. The widgets hold no settings of their
 * own. User input goes to the model through its setters, and the model's state signal leads to a
 * refresh that writes the model's values back into the controls and the preview. A flag marks a
 * running refresh, so that signals caused by it do not start another. The editor is prepared once
 * each time it comes into view, and again after a phase change.
 */
#include "pdf/ui/annotate/FMWWatermarkSheet.h"

#include "kit/Cards.h"
#include "kit/KitAccessible.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "kit/SheetKeys.h"
#include "pdf/core/WatermarkFonts.h"
#include "pdf/ui/annotate/FMWWatermarkPreview.h"
#include "pdf/ui/home/FMWColorControl.h"
#include "pdf/ui/home/FMWEditorKit.h"
#include "pdf/ui/home/FMWIntake.h"
#include "pdf/ui/home/FMWPageThumbnails.h"
#include "pdf/ui/home/FMWPageViews.h"
#include "pdf/ui/home/FMWSinglePDFPicker.h"
#include "pdf/ui/home/FMWVisualEditorContainer.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <cmath>

namespace tolvane {

namespace {

// Clears the layout's margins, so callers that want margins have to set them afterwards. The
// widget starts without a parent and gets one from the layout it is added to.
QWidget* holder(QLayout* layout)
{
    auto* w = new QWidget;
    layout->setContentsMargins(0, 0, 0, 0);
    w->setLayout(layout);
    return w;
}

// Going through an integer also drops the sign of a rounded zero: -0.3 gives 0 and not -0, while
// -44.5 gives -45.
QString roundedText(double value, const QString& unit)
{
    return QString::number(static_cast<long long>(std::round(value))) + unit; // halves away from zero
}

} // namespace

// ---- Segmented picker -------------------------------------------------------------------------------

FMWSegmentedPicker::FMWSegmentedPicker(const QString& accessibleName, const QStringList& titles, QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this))
{
    setAccessibleName(accessibleName);
    auto* row = kit::row(0, this);
    row->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < titles.size(); ++i) {
        auto* b = new QPushButton(titles[i]);
        b->setCheckable(true);
        b->setFont(fonts::ui(11, QFont::Medium));
        b->setStyleSheet(palette::styleSheet(QStringLiteral(
            "QPushButton { background: @toolSurface; color: @navy; border: 1px solid @border; padding: 4px 8px; }"
            "QPushButton:checked { background: @navy; color: white; border-color: @navy; }")));
        // One choice among the segments: read as radio buttons, not as check boxes.
        kit::accessibility::makeChoice(b, [b] { return b->isChecked(); });
        // The index in the title list is the button's id, and so the number that chosen(),
        // current() and setCurrent() work with.
        m_group->addButton(b, i);
        row->addWidget(b, 1);
    }
    // idClicked comes from clicks and not from setChecked(), so setCurrent() during a refresh does
    // not report a choice back to the model.
    connect(m_group, &QButtonGroup::idClicked, this, &FMWSegmentedPicker::chosen);
}

// Gives -1 while no segment is checked.
int FMWSegmentedPicker::current() const { return m_group->checkedId(); }

void FMWSegmentedPicker::setCurrent(int index)
{
    // An index without a segment, such as -1 from a failed search, leaves the current choice as it
    // is.
    if (QAbstractButton* b = m_group->button(index))
        b->setChecked(true);
}

QAbstractButton* FMWSegmentedPicker::segment(int index) const { return m_group->button(index); }

// ---- Sheet ------------------------------------------------------------------------------------------

FMWWatermarkSheet::FMWWatermarkSheet(std::function<void()> dismiss, FMWThumbnailRenderer& renderer,
                                     VaraVadidEdodHistoryStore& history, JobService& jobs, const QString& outputFolder,
                                     QWidget* parent)
    : QWidget(parent), m_model(renderer, history, jobs, outputFolder), m_dismiss(std::move(dismiss))
{
    // Has to exist before buildEditor() runs, because the colour control built there takes it by
    // reference.
    m_colorSession = new FMWEditorColorPanelSession(this);
    // The session is a child widget object and is deleted after the model member, in the base
    // class destructor. The QPointer makes the closer do nothing once the session is gone.
    m_model.setColorPanelCloser([session = QPointer(m_colorSession)] {
        if (session)
            session->dismiss(true);
    });

    // Page 0 is the picker and page 1 the editor; showsEditor() and refresh() depend on this
    // order.
    m_faces = new QStackedWidget;
    auto* setup = new QWidget;
    auto* setupColumn = kit::column(0, setup);
    setupColumn->setContentsMargins(28, 28, 28, 28);
    m_picker = new FMWSinglePDFPickerSection(
        m_model.loader(), QStringLiteral("Choose a PDF"),
        QStringLiteral("Place a text or image watermark and preview its exact position before export."),
        QStringLiteral("drop.fill"));
    m_picker->setMaximumWidth(560);
    // Centred at its full width, so its wrapped sentence gets the height it needs there.
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(m_picker, 8);
    centred->addStretch(1);
    setupColumn->addLayout(centred);
    setupColumn->addStretch(1);
    m_faces->addWidget(setup);
    m_faces->addWidget(buildEditor());
    // A helper without any size, placed on the first face, that passes the window it reports on to
    // the colour session as its owner.
    auto* windowReader = new FMWEditorWindowReader(
        [session = QPointer(m_colorSession)](QWidget* window) {
            if (session)
                session->setOwnerWindow(window);
        },
        setup);
    windowReader->resize(0, 0);

    m_summary = new FMWEditorStatusChip(m_model.exportSummary(), QStringLiteral("doc.on.doc"));
    m_export = new FMWEditorPrimaryButton(QStringLiteral("Export Watermarked PDF"),
                                          QStringLiteral("square.and.arrow.down"), true,
                                          [this] { m_model.startExport(); });
    QWidget* footer = editorFooter(m_summary, m_export);

    auto actions = sheetFrameActions<FMWVisualEditorContainer::Actions>(m_model, [this] { m_model.resetForNewRun(); });
    // Replaces the cancel action from the shared set, so that closing passes through the model,
    // which receives the sheet's dismiss callback.
    actions.onCancel = [this] { m_model.closeSheet(m_dismiss); };
    m_container = new FMWVisualEditorContainer(VaraVadidEdodTool::watermark, actions, m_faces, footer);
    auto* layout = kit::column(0, this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_container);

    // The main loop of the sheet: setters change the model, the model announces it, and the whole
    // view is read again.
    connect(&m_model, &FMWWatermarkSheetModel::stateChanged, this, &FMWWatermarkSheet::refresh);
    connect(&m_model, &FMWWatermarkSheetModel::phaseChanged, this, [this] {
        m_container->setPhase(m_model.phase());
        // refresh() prepares the editor just on the change from not shown to shown, so without
        // this reset the next refresh would skip that step.
        m_editorShown = false; // the editor comes back after a run: prepare it again
        refresh();
    });
    // The controls were mostly built without values; this first pass fills them and picks the
    // face, and it needs every widget above to exist.
    refresh();
}

// Runs while the child widgets still exist, since members and children are destroyed after this
// body. The model can therefore still reach the colour session through its closer.
FMWWatermarkSheet::~FMWWatermarkSheet() { m_model.tearDownSheet(); }

bool FMWWatermarkSheet::showsEditor() const { return m_faces->currentIndex() == 1; }

// Lays out three columns: pages and inspector have fixed widths, and the preview takes the
// stretch, so resizing the window changes the preview's fit.
QWidget* FMWWatermarkSheet::buildEditor()
{
    auto* editor = new QWidget;
    auto* row = kit::row(0, editor);
    row->setContentsMargins(0, 0, 0, 0);

    // Pages column.
    auto* pages = new QWidget;
    pages->setFixedWidth(268);
    auto* pagesColumn = kit::column(10, pages);
    pagesColumn->setContentsMargins(0, 12, 0, 0);
    m_toolbar = new FMWPageSelectionToolbar(m_model.selection(), [this] { m_model.customRangeAppliedFromToolbar(); });
    auto* toolbarHolder = holder(kit::row(0));
    toolbarHolder->layout()->addWidget(m_toolbar);
    // Set after holder(), which has just cleared the margins.
    toolbarHolder->layout()->setContentsMargins(12, 0, 12, 0);
    pagesColumn->addWidget(toolbarHolder);
    m_grid = new FMWVisualPageGrid(m_model.thumbnails(), m_model.selection(), {}, 0);
    auto* gridHolder = holder(kit::row(0));
    gridHolder->layout()->addWidget(m_grid);
    gridHolder->layout()->setContentsMargins(10, 0, 10, 0);
    pagesColumn->addWidget(gridHolder, 1);
    row->addWidget(pages);
    row->addWidget(new DividerLine(Qt::Vertical));

    // Preview column.
    auto* preview = new QWidget;
    auto* previewColumn = kit::column(10, preview);
    previewColumn->setContentsMargins(14, 14, 14, 14);
    auto* header = kit::row(8);
    m_pageTitle = kit::label(QString(), 12, QFont::DemiBold, palette::navy(), kit::KitLabel::Lines::single);
    header->addWidget(m_pageTitle);
    header->addStretch(1);
    m_zoom = new FMWZoomToolbar(1.0, 0.5, 3.0);
    connect(m_zoom, &FMWZoomToolbar::zoomChanged, this, [this](double zoom) { m_model.setZoom(zoom); });
    header->addWidget(m_zoom);
    previewColumn->addLayout(header);
    m_canvas = new FMWWatermarkPageCanvas(m_model.thumbnails(), m_model.imagePreviews());
    // A finished drag takes the same path as the position fields: both hand a page-space rectangle
    // to setCurrentPlacement(), and the refresh then brings the two views into line.
    m_canvas->overlay()->setOnCommit([this](const QRectF& rect) { m_model.setCurrentPlacement(rect); });
    previewColumn->addWidget(m_canvas, 1);
    row->addWidget(preview, 1);
    row->addWidget(new DividerLine(Qt::Vertical));

    auto* inspector = buildInspector();
    inspector->setFixedWidth(340);
    row->addWidget(inspector);
    return editor;
}

// Builds the settings from top to bottom and connects them to the model's setters. What is
// visible, enabled or selected is left to refresh(), so a new control also needs its line there.
QWidget* FMWWatermarkSheet::buildInspector()
{
    auto* body = new QWidget;
    auto* column = kit::column(14, body);
    column->setContentsMargins(0, 0, 0, 0);

    // 1. Content.
    auto* content = new QWidget;
    auto* contentColumn = kit::column(10, content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    m_contentPicker = new FMWSegmentedPicker(QStringLiteral("Content"),
                                             {QStringLiteral("Text"), QStringLiteral("Image")});
    connect(m_contentPicker, &FMWSegmentedPicker::chosen, this, [this](int i) {
        m_model.setContentKind(i == 0 ? FMWWatermarkEditorContentKind::text : FMWWatermarkEditorContentKind::image);
    });
    contentColumn->addWidget(m_contentPicker);
    // Page 0 is text and page 1 is image, in the same order as the segments above it.
    m_contentBlocks = new QStackedWidget;
    auto* text = new QWidget;
    auto* textColumn = kit::column(10, text);
    textColumn->setContentsMargins(0, 0, 0, 0);
    m_text = new QLineEdit;
    m_text->setPlaceholderText(QStringLiteral("e.g. Confidential"));
    // textEdited is sent for typing and not for setText(), so the write in refresh() does not come
    // back as an edit.
    connect(m_text, &QLineEdit::textEdited, this, [this](const QString& t) { m_model.setText(t); });
    textColumn->addWidget(new FMWLabeledEditorField(QStringLiteral("Text"), m_text));
    m_font = new QComboBox;
    m_font->addItems(watermarkFonts::menuNames());
    m_font->setAccessibleName(QStringLiteral("Font"));
    // activated is likewise limited to choices made by the user; currentIndexChanged would also
    // fire when refresh() sets the index.
    connect(m_font, &QComboBox::activated, this, [this](int i) { m_model.setFontName(m_font->itemText(i)); });
    textColumn->addWidget(new FMWLabeledEditorField(QStringLiteral("Font"), m_font));
    // The field reports a value once editing has finished, so setting the size and committing it
    // can follow directly on one another.
    m_fontSize = new FMWWatermarkNumberField(QStringLiteral("Font size"), [this](double v) {
        m_model.setFontSize(v);
        m_model.commitFontSize();
    });
    textColumn->addWidget(m_fontSize);
    m_colorControl = new FMWEditorColorControl(m_model.watermarkColor(), *m_colorSession);
    connect(m_colorControl, &FMWEditorColorControl::colorChanged, this,
            [this](const QColor& c) { m_model.setWatermarkColor(c); });
    textColumn->addWidget(m_colorControl);
    m_contentBlocks->addWidget(text);
    // Page 0 offers the first choice of an image; page 1 shows the chosen file's name with a
    // button to replace it. refresh() switches on whether the model has an image.
    m_imageBlocks = new QStackedWidget;
    m_imageBlocks->addWidget(new kit::Button(QStringLiteral("Choose watermark image…"), QStringLiteral("photo"),
                                             kit::Button::Style::editorBordered,
                                             [this] { m_model.chooseWatermarkImage(); }));
    auto* chosen = new QWidget;
    auto* chosenRow = kit::row(8, chosen);
    chosenRow->setContentsMargins(0, 0, 0, 0);
    m_imageName = kit::label(QString(), 10, QFont::Normal, palette::navy(), kit::KitLabel::Lines::elide);
    chosenRow->addWidget(m_imageName, 1);
    chosenRow->addWidget(new kit::Button(QStringLiteral("Replace"), std::nullopt, kit::Button::Style::editorBordered,
                                         [this] { m_model.chooseWatermarkImage(); }));
    m_imageBlocks->addWidget(chosen);
    m_contentBlocks->addWidget(m_imageBlocks);
    contentColumn->addWidget(m_contentBlocks);
    column->addWidget(new FMWInspectorSection(QStringLiteral("Watermark content"), true, content));

    // 2. Mode.
    m_modePicker = new FMWSegmentedPicker(QStringLiteral("Mode"),
                                          {fmwWatermarkModeLabel(FMWWatermarkMode::single),
                                           fmwWatermarkModeLabel(FMWWatermarkMode::fullPage),
                                           fmwWatermarkModeLabel(FMWWatermarkMode::tiled)});
    connect(m_modePicker, &FMWSegmentedPicker::chosen, this,
            [this](int i) { m_model.setMode(static_cast<FMWWatermarkMode>(i)); });
    column->addWidget(new FMWInspectorSection(QStringLiteral("Mode"), true, m_modePicker));

    // 3. Placement presets.
    auto* presets = new QWidget;
    auto* grid = new QGridLayout(presets);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(7);
    grid->setVerticalSpacing(7);
    const QStringList names = FMWWatermarkSheetModel::presetNames();
    for (int i = 0; i < names.size(); ++i) {
        // The name is copied into the handler because the list is local and gone by the time a
        // button is clicked.
        auto* b = new kit::Button(names[i], std::nullopt, kit::Button::Style::editorBordered,
                                  [this, name = names[i]] { m_model.applyPlacementPreset(name); });
        b->setFont(fonts::ui(9, QFont::DemiBold));
        b->setFillsWidth(true);
        // Fills two columns row by row: the preset with index 3 lands in row 1, column 1.
        grid->addWidget(b, i / 2, i % 2);
    }
    column->addWidget(new FMWInspectorSection(QStringLiteral("Placement presets"), true, presets));

    // 4. Appearance.
    auto* appearance = new QWidget;
    auto* appearanceColumn = kit::column(6, appearance);
    appearanceColumn->setContentsMargins(0, 0, 0, 0);
    // The model keeps a fraction and the row shows a percentage, so 0.14 reads as 14%. The range
    // begins at 0.05, so the slider cannot make the watermark vanish completely.
    m_opacity = new FMWEditorSliderRow(QStringLiteral("Opacity"), m_model.opacity(), {0.05, 1}, 0.01,
                                       [](double v) { return roundedText(v * 100, QStringLiteral("%")); });
    connect(m_opacity, &FMWEditorSliderRow::valueChanged, this, [this](double v) { m_model.setOpacity(v); });
    m_rotation = new FMWEditorSliderRow(QStringLiteral("Rotation"), m_model.rotation(), {-180, 180}, 1,
                                        [](double v) { return roundedText(v, QStringLiteral("°")); });
    connect(m_rotation, &FMWEditorSliderRow::valueChanged, this, [this](double v) { m_model.setRotation(v); });
    appearanceColumn->addWidget(m_opacity);
    appearanceColumn->addWidget(m_rotation);
    column->addWidget(new FMWInspectorSection(QStringLiteral("Appearance"), true, appearance));

    // 5. Position.
    m_rectFields = new FMWWatermarkRectFields([this](const QRectF& r) { m_model.setCurrentPlacement(r); });
    m_positionSection = new FMWInspectorSection(QStringLiteral("Position · PDF points"), true, m_rectFields);
    column->addWidget(m_positionSection);

    // 6. Pages.
    auto* pagesBox = new QWidget;
    auto* pagesColumn = kit::column(8, pagesBox);
    pagesColumn->setContentsMargins(0, 0, 0, 0);
    // Titles and choices both follow allCases(): the handler below looks the scope up by segment
    // index, and refresh() finds the index with indexOf(). A scope added there gets its segment
    // without changes here.
    QStringList scopes;
    for (FMWWatermarkApplyScope s : fmwWatermarkApplyScope::allCases())
        scopes.append(fmwWatermarkApplyScope::label(s));
    m_scopePicker = new FMWSegmentedPicker(QStringLiteral("Pages"), scopes);
    connect(m_scopePicker, &FMWSegmentedPicker::chosen, this,
            [this](int i) { m_model.setApplyScope(fmwWatermarkApplyScope::allCases().value(i)); });
    pagesColumn->addWidget(m_scopePicker);
    m_emptySelection = new FMWValidationMessage(QStringLiteral("Select one or more page thumbnails."), true);
    pagesColumn->addWidget(m_emptySelection);
    // Holds the field, its button and the error message together, so refresh() can hide them with
    // one call for the other scopes.
    m_customRow = new QWidget;
    auto* customColumn = kit::column(6, m_customRow);
    customColumn->setContentsMargins(0, 0, 0, 0);
    auto* customRow = kit::row(7);
    m_rangeField = new QLineEdit;
    m_rangeField->setPlaceholderText(QStringLiteral("Pages, e.g. 1-3,5"));
    m_rangeField->setFont(fonts::ui(10));
    m_rangeField->setAccessibleName(QStringLiteral("Pages"));
    // Each keystroke stores the raw text in the model; the selection is asked for separately, by
    // Return or by the button.
    connect(m_rangeField, &QLineEdit::textEdited, this, [this](const QString& t) { m_model.setRangeText(t); });
    connect(m_rangeField, &QLineEdit::returnPressed, this, [this] { m_model.applyCustomRange(); });
    kit::setUsesReturn(m_rangeField);
    customRow->addWidget(m_rangeField, 1);
    auto* apply = new kit::Button(QStringLiteral("Apply Range"), std::nullopt, kit::Button::Style::editorBordered,
                                  [this] { m_model.applyCustomRange(); });
    apply->setFont(fonts::ui(10, QFont::DemiBold));
    customRow->addWidget(apply);
    customColumn->addLayout(customRow);
    m_rangeMessage = new FMWValidationMessage(QStringLiteral("Enter valid page numbers within this document."), true);
    customColumn->addWidget(m_rangeMessage);
    pagesColumn->addWidget(m_customRow);
    m_copyPlacement = new kit::Button(QStringLiteral("Apply this placement to chosen pages"), std::nullopt,
                                      kit::Button::Style::editorBordered,
                                      [this] { m_model.applyPlacementToSelectedPages(); });
    m_copyPlacement->setFont(fonts::ui(10, QFont::DemiBold));
    pagesColumn->addWidget(m_copyPlacement);
    column->addWidget(new FMWInspectorSection(QStringLiteral("Pages"), true, pagesBox));

    // 7. Tiling.
    auto* tiling = new QWidget;
    auto* tilingColumn = kit::column(8, tiling);
    tilingColumn->setContentsMargins(0, 0, 0, 0);
    auto* spacing = kit::row(8);
    m_horizontalSpacing = new FMWWatermarkNumberField(QStringLiteral("Horizontal spacing"),
                                                      [this](double v) { m_model.setHorizontalSpacing(v); });
    m_verticalSpacing = new FMWWatermarkNumberField(QStringLiteral("Vertical spacing"),
                                                    [this](double v) { m_model.setVerticalSpacing(v); });
    spacing->addWidget(m_horizontalSpacing);
    spacing->addWidget(m_verticalSpacing);
    tilingColumn->addLayout(spacing);
    // Makes one repetition box and ties it to a model setter given as a member pointer. The outer
    // lambda may capture by reference because it is used inside this function alone; the inner one
    // lives on with the box and copies what it needs.
    auto stepper = [&](const QString& prefix, int maximum, void (FMWWatermarkSheetModel::*set)(int)) {
        auto* box = new QSpinBox;
        // Comes before the connection on purpose of order: a new spin box holds 0, so raising the
        // minimum to 1 changes its value and emits the signal. With the handler already connected,
        // that could overwrite the model's number.
        box->setRange(1, maximum);
        box->setPrefix(prefix);
        box->setFont(fonts::ui(11));
        connect(box, &QSpinBox::valueChanged, this, [this, set](int v) {
            // valueChanged also fires when refresh() calls setValue(), unlike the text and combo
            // box signals used above, so writes made during a refresh are kept from the model.
            if (!m_refreshing)
                (m_model.*set)(v);
        });
        tilingColumn->addWidget(box);
        return box;
    };
    // The limits allow up to 12 × 16 = 192 tiles, each drawn separately whenever the preview
    // repaints.
    m_columns = stepper(QStringLiteral("Columns: "), 12, &FMWWatermarkSheetModel::setHorizontalRepetitions);
    m_rows = stepper(QStringLiteral("Rows: "), 16, &FMWWatermarkSheetModel::setVerticalRepetitions);
    m_tilingSection = new FMWInspectorSection(QStringLiteral("Tiling"), true, tiling);
    column->addWidget(m_tilingSection);

    // 8. Output.
    m_folderRow = new FMWOutputFolderRow(m_model.outputFolder(),
                                         [this](const QString& f) { m_model.setOutputFolder(f); });
    column->addWidget(new FMWInspectorSection(QStringLiteral("Output"), true, m_folderRow));
    column->addStretch(1);
    return new FMWInspectorScrollView(body);
}

// Copies the whole model state into the widgets. Setting a widget or preparing the document may
// make the model announce a change while this runs; the guard drops such nested calls.
void FMWWatermarkSheet::refresh()
{
    if (m_refreshing)
        return;
    m_refreshing = true;
    const bool editor = m_model.showsEditor();
    m_faces->setCurrentIndex(editor ? 1 : 0);
    if (editor && !m_editorShown) {
        // Set before the preparation, which thus runs once per appearance of the editor.
        // showsEditor() has to imply a loaded document, since its page count is read here.
        m_editorShown = true;
        m_grid->setSource({m_model.loader().fileURL(), m_model.loader().documentPassword()},
                          m_model.loader().document()->pageCount());
        // Placed ahead of the reads below, so values the model changes while preparing still reach
        // the controls in this pass, even though a nested refresh is dropped.
        m_model.prepareLoadedDocument();
    }
    if (!editor)
        m_editorShown = false;

    const bool isText = m_model.contentKind() == FMWWatermarkEditorContentKind::text;
    m_contentPicker->setCurrent(isText ? 0 : 1);
    m_contentBlocks->setCurrentIndex(isText ? 0 : 1);
    // Writing equal text would still move the cursor to the end and clear the selection, which
    // would disturb typing in the middle of the text.
    if (m_text->text() != m_model.text())
        m_text->setText(m_model.text());
    // A font that is not in the menu gives -1, and the first entry is shown in its place.
    m_font->setCurrentIndex(std::max(0, m_font->findText(m_model.fontName())));
    // Number fields can be set without a comparison: they keep text that is being edited and
    // update the rest.
    m_fontSize->setValue(m_model.fontSize());
    m_colorControl->setColor(m_model.watermarkColor());
    m_imageBlocks->setCurrentIndex(m_model.imageURL() ? 1 : 0);
    m_imageName->setText(m_model.imageURL() ? QFileInfo(m_model.imageURL()->toLocalFile()).fileName() : QString());
    m_modePicker->setCurrent(static_cast<int>(m_model.mode()));
    m_opacity->setValue(m_model.opacity());
    m_rotation->setValue(m_model.rotation());
    const FMWWatermarkApplyScope scope = m_model.applyScope();
    m_scopePicker->setCurrent(static_cast<int>(fmwWatermarkApplyScope::allCases().indexOf(scope)));
    // These two scopes work on a set of pages picked by the user, so the hint about an empty
    // selection and the copy button matter just for them.
    const bool choosing = scope == FMWWatermarkApplyScope::selectedPages
        || scope == FMWWatermarkApplyScope::customRange;
    m_emptySelection->setVisible(choosing && m_model.selection().selected().isEmpty());
    m_customRow->setVisible(scope == FMWWatermarkApplyScope::customRange);
    if (m_rangeField->text() != m_model.rangeText())
        m_rangeField->setText(m_model.rangeText());
    m_rangeMessage->setVisible(m_model.customRangeIsInvalid());
    m_copyPlacement->setVisible(choosing);
    // With nothing selected the button stays visible but disabled, next to the hint that asks for
    // pages.
    m_copyPlacement->setEnabled(!m_model.selection().selected().isEmpty());
    m_tilingSection->setVisible(m_model.mode() == FMWWatermarkMode::tiled);
    m_horizontalSpacing->setValue(m_model.horizontalSpacing());
    m_verticalSpacing->setValue(m_model.verticalSpacing());
    m_columns->setValue(m_model.horizontalRepetitions());
    m_rows->setValue(m_model.verticalRepetitions());
    m_folderRow->setFolderPath(m_model.outputFolder());
    m_zoom->setZoom(m_model.zoom());
    m_summary->setText(m_model.exportSummary());
    m_export->setEnabled(m_model.canExport());
    refreshPreview();
    // Must be reached on every path after the flag is set. An early return added above without
    // clearing it would block all later refreshes.
    m_refreshing = false;
}

// Passes the current page, its placement and the style to the preview. Without geometry for the
// page, the canvas and the position section are hidden and the rest keeps its last content. It is
// a separate function, so this early return does not skip the end of refresh().
void FMWWatermarkSheet::refreshPreview()
{
    const int index = m_model.currentPageIndex();
    const std::optional<PdfPageGeometry> page = m_model.page(index);
    m_positionSection->setVisible(page.has_value());
    m_canvas->setVisible(page.has_value());
    if (!page)
        return;
    m_pageTitle->setText(QStringLiteral("Page %1 of %2").arg(index + 1).arg(m_model.loader().document()->pageCount()));
    // One page-space rectangle feeds both the number fields and the overlay. The fields are
    // limited to the crop box, the same box that the overlay clamps a finished drag to.
    const QRectF rect = m_model.placementRect(index, *page);
    m_rectFields->setRect(rect, pageBoxBounds(*page, PdfDisplayBox::crop));
    // The displayed box does not depend on the canvas, so an empty canvas size is enough to learn
    // the page's proportions after rotation.
    FMWWatermarkCanvasGeometry shown(*page, {});
    m_canvas->overlay()->setPage({m_model.loader().fileURL(), m_model.loader().documentPassword()}, index, *page);
    // This call and setZoom() each lay the canvas out again; the second one leaves the final size.
    m_canvas->setDisplayedSize(shown.displayedBox().size());
    m_canvas->setZoom(m_model.zoom());
    m_canvas->overlay()->setPdfRect(rect);
    FMWWatermarkPreviewStyle style;
    style.text = m_model.text();
    // The overlay draws an image whenever a URL is set, so it is passed on for image content
    // alone. An image picked earlier stays in the model while text is shown.
    if (m_model.contentKind() == FMWWatermarkEditorContentKind::image)
        style.imageURL = m_model.imageURL();
    style.fontName = m_model.fontName();
    style.fontSize = m_model.fontSize();
    style.color = m_model.watermarkColor();
    style.opacity = m_model.opacity();
    style.rotation = m_model.rotation();
    style.mode = m_model.mode();
    style.horizontalSpacing = m_model.horizontalSpacing();
    style.verticalSpacing = m_model.verticalSpacing();
    style.horizontalRepetitions = m_model.horizontalRepetitions();
    style.verticalRepetitions = m_model.verticalRepetitions();
    // Passing the style also makes the overlay request the image's picture if the store does not
    // have it yet.
    m_canvas->overlay()->setStyle(style);
}

} // namespace tolvane
