/*
 * Builds the window where a user orders images, previews the selected one as a PDF page and edits
 * its page settings. Control runs in a loop: the widgets' callbacks call the model, the model
 * signals a change, and one refresh method reads the model back into the widgets. The widgets hold
 * no page settings of their own, so what they show comes from the model's selected item. Two
 * stacks choose what is visible: the outer one switches between drop zone and editor, the inner
 * one between preview, failure note and loading text. The widgets must exist before the first
 * refresh, which the constructor therefore runs last.
 */
#include "pdf/ui/layout/FMWImagesToPDFSheet.h"

#include "kit/Cards.h"
#include "kit/ChoiceRow.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "pdf/ui/home/FMWEditorKit.h"
#include "pdf/ui/home/FMWIntake.h"
#include "pdf/ui/home/FMWOrderedFileDropZone.h"
#include "pdf/ui/home/FMWVisualEditorContainer.h"
#include "pdf/ui/layout/FMWImagePages.h"
#include "pdf/ui/layout/FMWLayoutFields.h"
#include "platform/Fonts.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tolvane {

using namespace layoutBoxes;

namespace {

// Index of the page size choice: Image size, A4, Letter, Custom.
int pageSizeIndex(const FMWImagePageSize& size)
{
    // The numbers must match the order of the titles added to the page size box and of the choices
    // array its handler indexes. Letter, for example, is 2 in all three places.
    switch (size.kind) {
    case FMWImagePageSize::Kind::image:
        return 0;
    case FMWImagePageSize::Kind::a4:
        return 1;
    case FMWImagePageSize::Kind::letter:
        return 2;
    case FMWImagePageSize::Kind::custom:
        return 3;
    }
    // A kind outside the four enumerators shows as Image size.
    return 0;
}

} // namespace

// The model is a member built before the body runs, so the callbacks below can capture this and
// reach it for as long as the sheet lives.
FMWImagesToPDFSheet::FMWImagesToPDFSheet(VaraVadidEdodHistoryStore& history, JobService& jobs,
                                         std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), m_model(history, jobs)
{
    // Page 0 is the drop zone and page 1 the editor. refresh() and showsEditor() rely on these
    // indexes, so the order of the two addWidget calls matters.
    m_pages = new QStackedWidget;
    auto* dropZone = new FMWOrderedFileDropZone(
        tr("Add images"), tr("Drop JPG, PNG, TIFF, HEIC, or WebP images. Each image becomes one visible PDF page."),
        QStringLiteral("photo.stack.fill"), tr("Browse Images…"), {}, [this] { m_model.chooseImages(); },
        [this](const QList<QUrl>& urls) { m_model.addImages(urls); });
    m_pages->addWidget(new FMWEditorSetupSurface(dropZone));

    // Page order.
    auto* order = new QWidget;
    // The order column (268) and the inspector (320) have fixed widths. The composition between
    // them has the stretch factor and takes whatever width is left.
    order->setFixedWidth(268);
    // A plain child QWidget does not paint its palette's Window colour by itself; without this
    // flag the white set below would not show.
    order->setAutoFillBackground(true);
    QPalette white = order->palette();
    white.setColor(QPalette::Window, Qt::white);
    order->setPalette(white);
    auto* orderColumn = new QVBoxLayout(order);
    orderColumn->setContentsMargins(0, 12, 0, 0);
    orderColumn->setSpacing(10);
    auto* orderHeader = new QHBoxLayout;
    orderHeader->setContentsMargins(12, 0, 12, 0);
    orderHeader->addWidget(
        new kit::KitLabel(tr("PDF PAGE ORDER"), fonts::ui(10, QFont::DemiBold), kit::colors::muted()));
    orderHeader->addStretch(1);
    auto* add = new kit::Button(QString(), QStringLiteral("plus"), kit::Button::Style::editorBordered,
                                [this] { m_model.chooseImages(); });
    // The button has an icon and no title, so a screen reader needs this name.
    add->setAccessibleName(tr("Add more images"));
    orderHeader->addWidget(add);
    orderColumn->addLayout(orderHeader);
    m_list = new FMWImagePageList(m_model);
    auto* scroll = new QScrollArea;
    // The list follows the viewport's width, which is why the horizontal scroll bar can be
    // switched off. The scroll area takes ownership of the list in setWidget.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(m_list);
    orderColumn->addWidget(scroll, 1);

    // Composition.
    m_composition = new QStackedWidget;
    // The composition stack's indexes are used by number in refresh(): 0 is the preview, 1 the
    // failure note, 2 the loading text. Keep the order in which the three pages are added.
    auto* previewPage = new QWidget;
    auto* previewColumn = new QVBoxLayout(previewPage);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    previewColumn->setSpacing(10);
    auto* previewHeader = new QHBoxLayout;
    m_previewTitle = new kit::KitLabel(QString(), fonts::ui(12, QFont::DemiBold), kit::colors::ink());
    QFont digits = fonts::ui(10);
    m_pixelSize = new kit::KitLabel(QString(), digits, kit::colors::muted(), kit::KitLabel::Lines::single);
    previewHeader->addWidget(m_previewTitle);
    previewHeader->addStretch(1);
    previewHeader->addWidget(m_pixelSize);
    previewColumn->addLayout(previewHeader);
    m_preview = new FMWImagePageCompositionPreview;
    previewColumn->addWidget(m_preview, 1);
    m_layoutNote = new FMWValidationMessage(QString(), false);
    previewColumn->addWidget(m_layoutNote);
    m_composition->addWidget(previewPage);
    m_failedNote = new FMWValidationMessage(tr("This image could not be previewed. Replace it before exporting."),
                                            true);
    auto* failedPage = new QWidget;
    auto* failedLayout = new QVBoxLayout(failedPage);
    failedLayout->addWidget(m_failedNote, 0, Qt::AlignCenter);
    m_composition->addWidget(failedPage);
    auto* loadingPage = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loadingPage);
    loadingLayout->addWidget(new kit::KitLabel(tr("Preparing image preview…"), fonts::ui(12), kit::colors::slate()), 0,
                             Qt::AlignCenter);
    m_composition->addWidget(loadingPage);
    auto* compositionHolder = new QWidget;
    auto* compositionLayout = new QVBoxLayout(compositionHolder);
    compositionLayout->setContentsMargins(14, 14, 14, 14);
    compositionLayout->addWidget(m_composition);

    auto* editor = new QWidget;
    auto* columns = new QHBoxLayout(editor);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addWidget(order);
    columns->addWidget(new DividerLine(Qt::Vertical));
    columns->addWidget(compositionHolder, 1);
    columns->addWidget(new DividerLine(Qt::Vertical));
    // This call creates the page size, margin, move and folder widgets that refresh() and the
    // folder signal dereference, so it has to come before both.
    columns->addWidget(buildInspector());
    m_pages->addWidget(editor);

    m_status = new FMWEditorStatusChip(QString(), QStringLiteral("photo.stack"));
    m_create = new FMWEditorPrimaryButton(tr("Create PDF"), QStringLiteral("square.and.arrow.down"), true,
                                          [this] { m_model.startRun(); });
    QWidget* footer = editorFooter(m_status, m_create);

    auto actions = sheetFrameActions<FMWVisualEditorContainer::Actions>(m_model);
    // Work is cancelled first and dismiss comes last, so this handler does not use the sheet again
    // after the owner's callback has run. The check is needed because calling an empty
    // std::function throws.
    actions.onCancel = [this, dismiss = std::move(dismiss)] {
        m_model.cancelWork();
        if (dismiss)
            dismiss();
    };
    m_container = new FMWVisualEditorContainer(VaraVadidEdodTool::imagesToPDF, std::move(actions), m_pages, footer);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_container);

    // The three signals have separate jobs. refresh() covers neither the phase nor the folder
    // path, so each of those needs its own connection.
    connect(&m_model, &LayoutSheetModel::stateChanged, this, &FMWImagesToPDFSheet::refresh);
    connect(&m_model, &LayoutSheetModel::phaseChanged, this, [this] { m_container->setPhase(m_model.phase()); });
    connect(&m_model, &LayoutSheetModel::outputFolderChanged, this,
            [this] { m_folderRow->setFolderPath(m_model.outputFolder()); });
    // No signal has arrived yet, so this first pass picks the visible page, fills the empty labels
    // and sets whether Create PDF is enabled.
    refresh();
}

// The model is still alive while the destructor's body runs, so work is cancelled before the
// members are destroyed. This also covers a sheet that is destroyed without its cancel action.
FMWImagesToPDFSheet::~FMWImagesToPDFSheet() { m_model.cancelWork(); }

bool FMWImagesToPDFSheet::showsEditor() const { return m_pages->currentIndex() == 1; }

// Creates the inspector's widgets and wires them to the model, leaving their values to refresh().
// The result has no parent until the caller adds it to a layout.
QWidget* FMWImagesToPDFSheet::buildInspector()
{
    // Evaluated at the moment of a click or edit, not when the inspector is built, so the same
    // controls follow the selection. With nothing selected it gives a null id.
    auto selected = [this] { return m_model.selectedItem() ? m_model.selectedItem()->id : QUuid(); };
    m_fileName = new kit::KitLabel(QString(), fonts::ui(11, QFont::Medium), kit::colors::ink(),
                                   kit::KitLabel::Lines::elide);
    // Cutting the middle keeps the start of the name and its extension readable; the tooltip set
    // in refresh() holds the full name.
    m_fileName->setElideMode(Qt::ElideMiddle);
    auto* replace = new kit::Button(tr("Replace"), QStringLiteral("arrow.triangle.2.circlepath"),
                                    kit::Button::Style::editorBordered,
                                    [this, selected] { m_model.replaceImage(selected()); });
    auto* rotate = new kit::Button(tr("Rotate"), QStringLiteral("rotate.right"), kit::Button::Style::editorBordered,
                                   [this, selected] { m_model.rotateItem(selected(), 90); });
    m_moveUp = new kit::Button(tr("Move Up"), QStringLiteral("arrow.up"), kit::Button::Style::editorBordered,
                               [this, selected] { m_model.moveItem(selected(), -1); });
    m_moveDown = new kit::Button(tr("Move Down"), QStringLiteral("arrow.down"), kit::Button::Style::editorBordered,
                                 [this, selected] { m_model.moveItem(selected(), 1); });

    m_pageSize = new QComboBox;
    m_pageSize->addItems({tr("Image size"), tr("A4"), tr("Letter"), tr("Custom")});
    m_pageSize->setAccessibleName(tr("Page size"));
    // QComboBox emits activated when the user picks an entry, not on setCurrentIndex. refresh()
    // can therefore set the box without writing the setting back to the model.
    connect(m_pageSize, &QComboBox::activated, this, [this, selected](int index) {
        const QUuid id = selected();
        // Same order as the box's entries. The custom size depends on the item, so the array is
        // built anew for each pick; index 3 takes what the model gives for this id.
        const FMWImagePageSize choices[4] = {FMWImagePageSize::image(), FMWImagePageSize::a4(),
                                             FMWImagePageSize::letter(), m_model.customChoice(id)};
        // The pointer to member names the field to change, so one model method serves page size,
        // orientation and fit mode.
        m_model.setSetting(id, &FMWImagePDFSettings::pageSize, choices[index]);
    });
    m_width = new FMWLabeledNumberField(
        tr("Width"), [this, selected](double value) { m_model.setCustomSide(selected(), Qt::Horizontal, value); });
    m_height = new FMWLabeledNumberField(
        tr("Height"), [this, selected](double value) { m_model.setCustomSide(selected(), Qt::Vertical, value); });
    m_customRow = new QWidget;
    auto* customLayout = new QHBoxLayout(m_customRow);
    customLayout->setContentsMargins(0, 0, 0, 0);
    customLayout->setSpacing(8);
    customLayout->addWidget(m_width);
    customLayout->addWidget(m_height);
    m_orientation = new QComboBox;
    m_orientation->addItems({tr("Automatic"), tr("Portrait"), tr("Landscape")});
    m_orientation->setAccessibleName(tr("Orientation"));
    // The index is cast straight to the enum and refresh() casts it back, so the titles must stay
    // in the order of the enum's values, starting at 0.
    connect(m_orientation, &QComboBox::activated, this, [this, selected](int index) {
        m_model.setSetting(selected(), &FMWImagePDFSettings::orientation, FMWImageOrientation(index));
    });

    // A segmented choice of three small buttons (each as wide as its title), the chosen one filled.
    m_fit = new QWidget;
    m_fit->setAccessibleName(tr("Fit"));
    auto* fitRow = new QHBoxLayout(m_fit);
    fitRow->setContentsMargins(0, 0, 0, 0);
    fitRow->setSpacing(6);
    // refresh() compares a button's position with the integer value of the fit mode, so this order
    // must match the enum as well.
    const std::pair<FMWImageFitMode, QString> fits[3] = {{FMWImageFitMode::fit, tr("Fit")},
                                                         {FMWImageFitMode::fill, tr("Fill")},
                                                         {FMWImageFitMode::actualSize, tr("Actual size")}};
    for (int i = 0; i < 3; ++i) {
        // Copied into the callback by value, because the array is gone by the time the button is
        // clicked.
        const FMWImageFitMode mode = fits[i].first;
        m_fitButtons[i] = new kit::Button(
            fits[i].second, std::nullopt, kit::Button::Style::editorBordered,
            [this, selected, mode] { m_model.setSetting(selected(), &FMWImagePDFSettings::fitMode, mode); });
        m_fitButtons[i]->setFillsWidth(true);
        fitRow->addWidget(m_fitButtons[i]);
    }

    auto* marginGrid = new QWidget;
    auto* grid = new QGridLayout(marginGrid);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    const QString marginTitles[4] = {tr("Top"), tr("Bottom"), tr("Left"), tr("Right")};
    // Pointers to the margin fields, in the order of the titles above and of the values array in
    // refresh(). Changing one order means changing all three.
    double FMWImageMargins::*sides[4] = {&FMWImageMargins::top, &FMWImageMargins::bottom, &FMWImageMargins::left,
                                         &FMWImageMargins::right};
    for (int i = 0; i < 4; ++i) {
        m_margins[i] = new FMWLabeledNumberField(marginTitles[i], [this, selected, side = sides[i]](double value) {
            m_model.setMargin(selected(), side, value);
        });
        // Fills two columns row by row: Top (0) and Bottom (1) land in row 0, Left (2) and Right
        // (3) in row 1.
        grid->addWidget(m_margins[i], i / 2, i % 2);
    }
    auto* apply = new kit::Button(tr("Apply these settings to all images"), QStringLiteral("square.stack.3d.up"),
                                  kit::Button::Style::editorBordered,
                                  [this, selected] { m_model.applySettingsToAll(selected()); });
    // The row starts with the current folder. A folder chosen here goes to the model, whose
    // outputFolderChanged signal updates the path shown.
    m_folderRow = new FMWOutputFolderRow(m_model.outputFolder(),
                                         [this](const QString& folder) { m_model.setOutputFolder(folder); });
    m_message = new FMWValidationMessage(QString(), false);

    auto* content = column(
        {new FMWInspectorSection(tr("Selected image"), true,
                                 column({m_fileName, row({replace, rotate}, 7), row({m_moveUp, m_moveDown}, 7)}, 8)),
         new FMWInspectorSection(tr("Page size"), true, column({m_pageSize, m_customRow, m_orientation}, 8)),
         new FMWInspectorSection(tr("Image fitting"), true, m_fit),
         new FMWInspectorSection(tr("Margins · PDF points"), true, marginGrid),
         new FMWInspectorSection(tr("Apply"), true, row({apply}, 7)),
         new FMWInspectorSection(tr("Output"), true, m_folderRow), m_message},
        18);
    auto* inspector = new FMWInspectorScrollView(content);
    inspector->setFixedWidth(320);
    return inspector;
}

// Copies the model's state into the widgets. It runs once from the constructor and then on
// stateChanged, and can be repeated freely since it works out the whole display from the model.
void FMWImagesToPDFSheet::refresh()
{
    // Calls made below can lead back here, for instance if requesting a preview changes the
    // model's state at once. Such a nested call is dropped, which stops the recursion.
    if (m_refreshing)
        return;
    m_refreshing = true;
    // A local copy, so the values used below stay the same throughout this pass. An empty one
    // leads to the drop zone and skips the inspector's values.
    const std::optional<FMWImagePDFItem> item = m_model.selectedItem();
    m_pages->setCurrentIndex(item ? 1 : 0);
    m_list->sync();
    m_status->setText(m_model.statusText());
    m_create->setEnabled(m_model.canRun());
    if (item) {
        const int index = m_model.indexOf(item->id);
        FMWImagePreviewStore& previews = m_model.previews();
        // Three cases, tested in this order: a record is shown, a failed image gets the note, and
        // anything else counts as still loading.
        if (const std::optional<FMWImagePreviewStore::Record> record = previews.record(item->sourceURL)) {
            m_composition->setCurrentIndex(0);
            // Positions count from 0 and pages from 1, so index 2 reads "Page 3 preview". A
            // negative index reads as page 1.
            m_previewTitle->setText(tr("Page %1 preview").arg(index < 0 ? 1 : index + 1));
            m_pixelSize->setText(QStringLiteral("%1 × %2 px")
                                     .arg(qint64(record->pixelSize.width()))
                                     .arg(qint64(record->pixelSize.height())));
            m_preview->show(*item, *record);
            // The warning depends on the image's pixel size, so it can be worked out only once a
            // record exists.
            const std::optional<QString> warning = ImagesToPDFSheetModel::layoutWarning(
                *item, record->pixelSize.width(), record->pixelSize.height());
            m_layoutNote->setMessage(warning.value_or(QString()), false);
            m_layoutNote->setVisible(warning.has_value());
        } else if (previews.isFailed(item->sourceURL)) {
            m_composition->setCurrentIndex(1);
        } else {
            m_composition->setCurrentIndex(2);
            // Reached only when there is neither a record nor a failure, so a failed image is not
            // requested again from here. The loading text stays until a later refresh finds a
            // result.
            previews.request(item->sourceURL);
        }
        m_fileName->setText(QFileInfo(item->sourceURL.toLocalFile()).fileName());
        m_fileName->setToolTip(m_fileName->text());
        // With three images, index 0 can only move down and index 2 only up, since 2 < 2 is false.
        // A negative index disables both buttons.
        m_moveUp->setEnabled(index > 0);
        m_moveDown->setEnabled(index >= 0 && index < m_model.items().size() - 1);
        const FMWImagePDFSettings& settings = item->settings;
        m_pageSize->setCurrentIndex(pageSizeIndex(settings.pageSize));
        // The sides are shown for a custom size alone, but their values are loaded below in every
        // case, so they are filled in when the row appears.
        m_customRow->setVisible(settings.pageSize.kind == FMWImagePageSize::Kind::custom);
        m_width->field()->setValue(m_model.customSide(item->id, Qt::Horizontal));
        m_height->field()->setValue(m_model.customSide(item->id, Qt::Vertical));
        m_orientation->setCurrentIndex(int(settings.orientation));
        for (int i = 0; i < 3; ++i)
            m_fitButtons[i]->setStyle(int(settings.fitMode) == i ? kit::Button::Style::editorProminent
                                                                 : kit::Button::Style::editorBordered);
        const double margins[4] = {settings.margins.top, settings.margins.bottom, settings.margins.left,
                                   settings.margins.right};
        for (int i = 0; i < 4; ++i)
            m_margins[i]->field()->setValue(margins[i]);
    }
    // Stands outside the item block, so a message is also updated or cleared when nothing is
    // selected.
    m_message->setMessage(m_model.validationMessage().value_or(QString()), false);
    m_message->setVisible(m_model.validationMessage().has_value());
    // Nothing after the flag is set returns early, so this line is reached and the next state
    // change is handled. Keep that true when adding branches above.
    m_refreshing = false;
}

} // namespace tolvane
