/*
 * Builds one scrolling page for a batch of images and keeps it equal to the state of the
 * controller it creates. Clicks and typing become controller calls; the controller's `changed`
 * signal comes back, is gathered into one sync() per turn of the event loop, and sync() writes the
 * state into the widgets. For the options, buildOptions() leaves a refresh closure per control in
 * m_optionSyncs and named widgets in m_pieces, which syncOptions() uses to refill, show and hide
 * them. File rows are made a limited number at a time, and syncRows() schedules further passes
 * until every item has one.
 */
#include "image/ui/DazurAdazoView.h"

#include "image/DazurAdazoController.h"
#include "image/DazurAdazoHistoryStore.h"
#include "image/ui/DazurAdazoHistoryCard.h"
#include "image/ui/ImageKit.h"
#include "kit/Cards.h"
#include "kit/Icons.h"
#include "kit/KitAccessible.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "kit/PageScroll.h"
#include "platform/Choosers.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"
#include "platform/Workspace.h"

#include <QBoxLayout>
#include <QDoubleValidator>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSlider>
#include <QTimer>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace tolvane {

using kit::KitLabel;
using namespace imgkit;
using namespace kit::colors;

namespace {
// Rows made in a later turn join the end of the window's Tab chain: every row's controls are put back after
// `anchor`'s (the drop zone above the list), row after row in the order shown, the hidden ones in their
// place too.
void orderRowsForTab(QWidget* anchor, QBoxLayout* rows)
{
    // Finds the last widget of the chain inside `anchor`, so the first row's control lands behind
    // the drop zone's own controls and not between them. The chain is circular, but isAncestorOf()
    // is false for the anchor itself, so the walk ends there at the latest.
    QWidget* previous = anchor;
    for (QWidget* next = anchor->nextInFocusChain(); anchor->isAncestorOf(next); next = next->nextInFocusChain())
        previous = next;
    for (int i = 0; i < rows->count(); ++i) {
        QWidget* row = rows->itemAt(i)->widget();
        if (!row)
            continue;
        for (QWidget* stop : row->findChildren<QWidget*>()) {
            // A test of the bit and not of equality: StrongFocus contains TabFocus, so such
            // widgets are stops too, while those focused by click alone are passed over.
            if (!(stop->focusPolicy() & Qt::TabFocus))
                continue;
            QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
    }
}

QLabel* plainLabel(const QString& value, const QFont& font, const QColor& color,
                   Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* label = new QLabel(value);
    label->setFont(font);
    // The colour goes into the palette's WindowText role, which a label draws its text with, so no
    // style sheet is needed.
    QPalette ink = label->palette();
    ink.setColor(QPalette::WindowText, color);
    label->setPalette(ink);
    label->setAlignment(alignment);
    return label;
}

QFont monospaced(int size, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

ContentCard* card(const QString& title, const QString& icon, const QString& subtitle)
{
    return new ContentCard(title, icon, std::nullopt, subtitle, ink(), Qt::white, line());
}

// Shows or hides a conditional piece and lets the layouts around it know.
void showPiece(QWidget* widget, bool visible)
{
    // Equal values mean a change is due: hidden and wanted, or shown and not wanted. isHidden()
    // speaks of the widget itself; isVisible() would be false for each child of a page not yet
    // shown, and shown pieces would then look hidden.
    if (widget->isHidden() != visible)
        return;
    widget->setVisible(visible);
    if (QWidget* parent = widget->parentWidget())
        relayoutFrom(parent);
}

// A group of the options card: the upper-case heading over its controls, 10 apart.
QVBoxLayout* group(QWidget* owner, const QString& heading)
{
    auto* stack = kit::column(10, owner);
    stack->addWidget(new KitLabel(heading.toUpper(), fonts::ui(11, QFont::DemiBold), slate(), KitLabel::Lines::single));
    return stack;
}

QLineEdit* numberField()
{
    auto* field = new QLineEdit;
    field->setFont(fonts::ui(13));
    field->setFixedWidth(90);
    field->setStyleSheet(palette::styleSheet(u"QLineEdit { background: @toolSurface; color: @navy; border: 1px solid "
                                             "@border; border-radius: 10px; padding: 8px 10px; }"_s));
    return field;
}

// A caption (10 semibold) above a number field.
QWidget* captioned(const QString& caption, QLineEdit* field)
{
    auto* box = new QWidget;
    auto* stack = kit::column(4, box);
    stack->addWidget(new KitLabel(caption, fonts::ui(10, QFont::DemiBold), muted(), KitLabel::Lines::single));
    stack->addWidget(field);
    // The caption is a separate label without a tie to the field, so the field carries the same
    // text for screen readers.
    field->setAccessibleName(caption);
    return box;
}

// Keeps a field showing `value` unless it already reads that value (so typing is never disturbed).
void showNumber(QLineEdit* field, const std::optional<double>& shown, double value, const QString& text)
{
    // Numbers are compared, not texts. Someone on the way to 1.05 has typed "1.0", which reads as
    // 1; the stored value is then 1 too, and rewriting the field as "1" would swallow what was
    // typed. Text that does not parse arrives as nullopt, so the next sync fills in the stored
    // value.
    if (shown && *shown == value)
        return;
    const QSignalBlocker block(field);
    field->setText(text);
}

// The open dialog for images; empty when cancelled.
QStringList chooseImageFiles(FileChooser& chooser)
{
    ChooserRequest request;
    request.title = u"Choose"_s;
    QStringList patterns;
    // Each extension is listed in lower and upper case ("*.jpg *.JPG"), because name filters are
    // matched case-sensitively on some platforms.
    for (const char* extension : {"jpg", "jpeg", "png", "webp", "avif", "tif", "tiff", "heic", "heif"}) {
        patterns << u"*.%1"_s.arg(QLatin1String(extension)) << u"*.%1"_s.arg(QString::fromLatin1(extension).toUpper());
    }
    request.nameFilters = {u"Images (%1)"_s.arg(patterns.join(QLatin1Char(' ')))};
    return chooser.openFiles(request);
}

// The folder dialog, starting in the stored folder; the chosen folder becomes the controller's output folder.
void chooseOutputFolder(FileChooser& chooser, DazurAdazoController& controller)
{
    ChooserRequest request;
    request.title = u"Choose"_s;
    request.startFolder = controller.defaultOutputFolder();
    const std::optional<QString> folder = chooser.chooseFolder(request);
    // Without a folder, or with an empty path, the controller keeps the folder it has.
    if (folder && !folder->isEmpty())
        controller.useOutputFolder(*folder);
}

} // namespace

// Builds the page from top to bottom and calls sync() last, because sync() writes into the note,
// the folder label, the buttons and the option pieces without checking that they exist.
DazurAdazoView::DazurAdazoView(DazurAdazoHistoryStore& history, JobService& jobs, Preferences& preferences,
                               FileChooser& fileChooser, QWidget* parent)
    : QWidget(parent), m_controller(DazurAdazoController::create(history, jobs, preferences)), m_history(history)
{
    setObjectName(u"DazurAdazoView"_s);
    QVBoxLayout* column = installScrollingPage(this);
    // The helper returns only the column, so the scroll area is looked up here, before cards are
    // added that might bring one of their own. scrollToAnchor() does nothing if none was found.
    m_scroll = findChild<QScrollArea*>();
    DazurAdazoController* controller = m_controller.get();
    // The chooser belongs to the caller and must outlive the page: the button handlers keep this
    // pointer and use it at each click.
    FileChooser* chooser = &fileChooser;

    column->addWidget(
        new PageHeader(tr("Zuzeda"), tr("Convert, compress, resize, and clean up images on your computer.")));

    // Add Images.
    auto* add = card(tr("Add Images"), u"photo.badge.plus"_s,
                     tr("Drop images, paste from clipboard, or choose files to get started."));
    auto* addStack = kit::column(12);
    m_dropZone = new IMGDropZone([controller, chooser] { controller->addFiles(chooseImageFiles(*chooser)); },
                                 [controller] { controller->pasteFromClipboard(); },
                                 [controller](const QStringList& files) { controller->addFiles(files); },
                                 [controller](const QUuid& id) { controller->requeueItem(id); });
    addStack->addWidget(m_dropZone);
    m_addError = new IMGInfoNote({}, u"exclamationmark.triangle.fill"_s, gold());
    addStack->addWidget(m_addError);
    add->setContentLayout(addStack);
    column->addWidget(add);

    // Files.
    m_filesCard = card(tr("Files"), u"list.bullet.rectangle"_s, filesSubtitle(0));
    auto* rowsBox = new QWidget;
    m_rowsLayout = kit::column(10, rowsBox);
    m_filesCard->setContent(rowsBox);
    column->addWidget(m_filesCard);
    m_anchors.insert(u"files"_s, m_filesCard);

    // Tool cards.
    m_toolCards = new IMGToolCardGrid;
    struct Tool {
        const char* icon;
        QString title;
        QString subtitle;
        const char* anchor;
    };
    const Tool tools[] = {
        {"arrow.triangle.2.circlepath", tr("Convert"), tr("Change images to JPG, PNG, WebP, or AVIF."), "format"},
        {"arrow.down.right.and.arrow.up.left", tr("Compress"),
         tr("Make images smaller without making them look terrible."), "compression"},
        {"aspectratio", tr("Resize"), tr("Change image width, height, or percentage."), "resize"},
        {"eye.slash", tr("Clean Metadata"), tr("Remove hidden camera and location data."), "metadata"},
        {"square.stack.3d.up", tr("Batch Export"), tr("Process multiple images together."), "files"},
    };
    for (const Tool& tool : tools) {
        // The name is looked up at the click and not here, so these cards can be made before the
        // option groups they lead to. "files" is registered above, the other four names in
        // buildOptions(); a name changed in one place must be changed in the other.
        const QString anchor = QString::fromLatin1(tool.anchor);
        m_toolCards->addCard(new IMGToolCard(QString::fromLatin1(tool.icon), tool.title, tool.subtitle,
                                             [this, anchor] { scrollToAnchor(anchor); }));
    }
    column->addWidget(m_toolCards);

    // Options.
    auto* options = card(tr("Options"), u"slider.horizontal.3"_s,
                         tr("Applied to every image when you process the batch."));
    auto* optionsStack = kit::column(20);
    buildOptions(optionsStack);
    options->setContentLayout(optionsStack);
    column->addWidget(options);

    // Save location.
    auto* save = card(tr("Save location"), u"folder"_s,
                      tr("Where exported images are saved. Originals are never overwritten."));
    auto* saveRow = kit::row(12);
    saveRow->addWidget(kit::symbol(u"folder.fill"_s, 14, slate()), 0, Qt::AlignVCenter);
    m_folder = new KitLabel({}, fonts::ui(12), slate(), KitLabel::Lines::elide);
    m_folder->setElideMode(Qt::ElideMiddle);
    saveRow->addWidget(m_folder, 1, Qt::AlignVCenter);
    saveRow->addWidget(new IMGSecondaryButton(tr("Choose Folder"), u"folder.badge.gearshape"_s, false,
                                              [controller, chooser] { chooseOutputFolder(*chooser, *controller); }),
                       0, Qt::AlignVCenter);
    save->setContentLayout(saveRow);
    column->addWidget(save);

    // Actions.
    auto* actions = kit::row(10);
    m_cancel = new IMGSecondaryButton(tr("Cancel"), u"xmark.circle"_s, false,
                                      [controller] { controller->cancelProcessing(); });
    m_process = new IMGPrimaryButton(processTitle(0), u"wand.and.stars"_s, true,
                                     [controller] { controller->processAll(); });
    m_clearAll = new IMGSecondaryButton(tr("Clear All"), u"trash"_s, false, [controller] { controller->clearAll(); });
    actions->addWidget(m_cancel);
    actions->addWidget(m_process);
    actions->addWidget(m_clearAll);
    actions->addStretch(1);
    column->addLayout(actions);

    m_historyCard = new DazurAdazoHistoryCard(history, &DazurAdazoView::revealOutput);
    column->addWidget(m_historyCard);
    column->addStretch(1);

    // The page is the context: a run that outlives the page never reaches it. Changes published in one
    // turn of the event loop are shown together.
    connect(controller, &DazurAdazoController::changed, this, &DazurAdazoView::scheduleSync);
    sync();
}

DazurAdazoView::~DazurAdazoView() = default;

// Builds the five option groups. The helper lambdas that capture by reference run only during this
// call; whatever is stored in a signal connection, a control or m_optionSyncs captures by value,
// since it is called long after the locals here are gone.
void DazurAdazoView::buildOptions(QVBoxLayout* column)
{
    // Asks the controller at each call, so a control reads the present options and not those of
    // the time it was built.
    const auto options = [this] { return m_controller->options(); };
    auto addGroup = [&](const QString& anchor, const QString& heading) {
        auto* box = new QWidget;
        QVBoxLayout* stack = group(box, heading);
        m_anchors.insert(anchor, box);
        column->addWidget(box);
        return stack;
    };
    // The names must match those in syncOptions() exactly: a lookup of an unknown name gives null,
    // and showPiece() uses its pointer unchecked.
    auto piece = [this](const QString& name, QWidget* widget) {
        m_pieces.insert(name, widget);
        return widget;
    };
    auto note = [&](const QString& name, const QString& message) {
        return piece(name, new IMGInfoNote(message, u"info.circle.fill"_s, slate()));
    };
    auto detailLine = [&](const QString& name) {
        return piece(name, new KitLabel({}, fonts::ui(11), muted(), KitLabel::Lines::wrap));
    };
    // A continuous slider over [low, high] (0–1000 steps) with its readout.
    auto sliderRow = [&](const QString& name, const QString& title, double low, double high, int readoutWidth,
                         std::function<double(const DazurAdazoRunOptions&)> get,
                         std::function<void(DazurAdazoRunOptions&, double)> set,
                         std::function<QString(double)> readout) {
        auto* box = new QWidget;
        auto* line = kit::row(10, box);
        line->addWidget(plainLabel(title, fonts::ui(12, QFont::Medium), ink()));
        auto* slider = new QSlider(Qt::Horizontal);
        // The slider counts whole steps from 0 to 1000 whatever the option's range is, and a
        // position p stands for low + (high - low) × p / 1000. Position 500 is 0.55 for the
        // quality (0.1 to 1.0) and 100.5 for the percentage (1 to 200).
        slider->setRange(0, 1000);
        slider->setAccessibleName(title);
        QPalette tint = slider->palette();
        tint.setColor(QPalette::Highlight, ink());
        slider->setPalette(tint);
        line->addWidget(slider, 1);
        QLabel* value = plainLabel({}, monospaced(12, QFont::DemiBold), slate(), Qt::AlignRight | Qt::AlignVCenter);
        value->setFixedWidth(readoutWidth);
        value->setObjectName(u"readout"_s);
        line->addWidget(value);
        connect(slider, &QSlider::valueChanged, this, [this, low, high, set](int position) {
            editOptions([&](DazurAdazoRunOptions& o) { set(o, low + (high - low) * position / 1000.0); });
        });
        m_optionSyncs.push_back([this, slider, value, low, high, get, readout] {
            const double current = get(m_controller->options());
            value->setText(readout(current));
            // The way back, rounded to the nearest step: quality 0.8 gives 0.7 / 0.9 × 1000 =
            // 777.8, so 778. That step alone would read as 0.8002, which is why the signals are
            // blocked below: otherwise showing the value would write the rounded one over it.
            const int position = int(std::round((current - low) / (high - low) * 1000));
            // While the user holds the handle it is not moved from here; only the readout follows.
            if (!slider->isSliderDown() && slider->value() != position) {
                const QSignalBlocker block(slider);
                slider->setValue(position);
            }
        });
        return piece(name, box);
    };
    // A pixel field bound to an integer option.
    auto pixelField = [&](const QString& name, const QString& caption, int DazurAdazoRunOptions::*member) {
        QLineEdit* field = numberField();
        field->setValidator(new QIntValidator(0, std::numeric_limits<int>::max(), field));
        // textEdited comes from typing and not from setText(), so a sync that fills the field does
        // not return as an edit.
        connect(field, &QLineEdit::textEdited, this, [this, field, member](const QString& text) {
            bool ok = false;
            const int value = field->locale().toInt(text, &ok);
            // An emptied field does not parse, so the option keeps its last number instead of
            // falling to 0.
            if (ok)
                editOptions([&](DazurAdazoRunOptions& o) { o.*member = value; });
        });
        m_optionSyncs.push_back([this, field, member] {
            bool ok = false;
            const int shown = field->locale().toInt(field->text(), &ok);
            const int value = m_controller->options().*member;
            // Every int fits a double exactly, so the comparison in showNumber() loses nothing for
            // pixel sizes.
            showNumber(field, ok ? std::optional<double>(shown) : std::nullopt, value, field->locale().toString(value));
        });
        return piece(name, captioned(caption, field));
    };

    // The chips of every case of a field's enumeration, titled by the case's title and bound to the field.
    auto choice = [&]<typename E>(const QString& name, E DazurAdazoRunOptions::*field) {
        // E is deduced from the member pointer, so one lambda serves the output format,
        // compression, resize, metadata and target size. An enumeration used here needs its own
        // allCases() and title().
        auto* row = new IMGChoiceRow<E>(
            allCases<E>(), [](E value) { return title(value); }, [options, field] { return options().*field; },
            [this, field](E value) { editOptions([&](DazurAdazoRunOptions& o) { o.*field = value; }); });
        m_optionSyncs.push_back([row] { row->sync(); });
        return piece(name, row);
    };

    // a. Output format.
    QVBoxLayout* formatGroup = addGroup(u"format"_s, tr("Output format"));
    formatGroup->addWidget(choice(u"formatChoice"_s, &DazurAdazoRunOptions::outputFormat));

    // b. Compression.
    QVBoxLayout* compression = addGroup(u"compression"_s, tr("Compression"));
    compression->addWidget(choice(u"compressionChoice"_s, &DazurAdazoRunOptions::compressionLevel));
    compression->addWidget(detailLine(u"compressionDetail"_s));
    // The option is a fraction and the readout a percentage. The range starts at 0.1, so the
    // lowest position means 10% and the slider cannot set a quality of zero.
    compression->addWidget(sliderRow(
        u"qualityRow"_s, tr("Quality"), 0.1, 1.0, 42, [](const DazurAdazoRunOptions& o) { return o.customQuality; },
        [](DazurAdazoRunOptions& o, double v) { o.customQuality = v; }, &DazurAdazoView::qualityReadout));
    compression->addWidget(note(u"pngNote"_s,
                                tr("PNG is lossless, so the compression slider doesn't change it much. "
                                   "Try resizing or removing metadata to shrink PNG files.")));

    // c. Resize.
    QVBoxLayout* resize = addGroup(u"resize"_s, tr("Resize"));
    resize->addWidget(choice(u"resizeChoice"_s, &DazurAdazoRunOptions::resizeMode));
    auto* pixels = piece(u"pixelFields"_s, new QWidget);
    auto* pixelStack = kit::column(10, pixels);
    auto* fields = kit::row(16);
    fields->addWidget(pixelField(u"widthField"_s, tr("Width (px)"), &DazurAdazoRunOptions::resizeWidth));
    fields->addWidget(pixelField(u"heightField"_s, tr("Height (px)"), &DazurAdazoRunOptions::resizeHeight));
    fields->addStretch(1);
    pixelStack->addLayout(fields);
    // Called twice, for two toggles on the same option that differ only in their subtitle. Both
    // are synced at every pass, so the one that appears when the resize mode changes already has
    // the right state.
    const auto aspectToggle = [&](const QString& name, const QString& subtitle) {
        auto* toggle = new IMGToggleRow(
            tr("Preserve aspect ratio"), subtitle, [options] { return options().preserveAspectRatio; },
            [this](bool on) { editOptions([on](DazurAdazoRunOptions& o) { o.preserveAspectRatio = on; }); });
        m_optionSyncs.push_back([toggle] { toggle->sync(); });
        pixelStack->addWidget(piece(name, toggle));
    };
    aspectToggle(u"aspectFromWidth"_s, tr("Height is calculated automatically from width."));
    aspectToggle(u"aspectFromHeight"_s, tr("Width is calculated automatically from height."));
    resize->addWidget(pixels);
    resize->addWidget(sliderRow(
        u"percentageRow"_s, tr("Percentage"), 1, 200, 46,
        [](const DazurAdazoRunOptions& o) { return o.resizePercentage; },
        [](DazurAdazoRunOptions& o, double v) { o.resizePercentage = v; }, &DazurAdazoView::percentageReadout));

    // d. Metadata.
    QVBoxLayout* metadata = addGroup(u"metadata"_s, tr("Metadata"));
    metadata->addWidget(choice(u"metadataChoice"_s, &DazurAdazoRunOptions::metadataOption));
    metadata->addWidget(detailLine(u"metadataDetail"_s));
    metadata->addWidget(
        note(u"webpNote"_s, tr("Metadata isn't preserved for WebP output yet. WebP exports are always clean.")));
    auto* orient = new IMGToggleRow(
        tr("Auto-orient"), tr("Fix sideways photos automatically."), [options] { return options().autoOrient; },
        [this](bool on) { editOptions([on](DazurAdazoRunOptions& o) { o.autoOrient = on; }); });
    m_optionSyncs.push_back([orient] { orient->sync(); });
    metadata->addWidget(piece(u"autoOrient"_s, orient));

    // e. Target file size.
    QVBoxLayout* target = addGroup(u"targetSize"_s, tr("Target file size"));
    target->addWidget(choice(u"targetChoice"_s, &DazurAdazoRunOptions::targetSizeOption));
    auto* kbRow = piece(u"kbRow"_s, new QWidget);
    auto* kbLine = kit::row(10, kbRow);
    kbLine->addWidget(plainLabel(tr("Target size (KB)"), fonts::ui(12, QFont::Medium), ink()));
    QLineEdit* kb = numberField();
    kb->setAccessibleName(tr("Target size (KB)"));
    auto* kbValidator = new QDoubleValidator(0, 1e12, 3, kb);
    // The validator's default notation would also let an exponent such as "1e3" be typed.
    kbValidator->setNotation(QDoubleValidator::StandardNotation);
    kb->setValidator(kbValidator);
    connect(kb, &QLineEdit::textEdited, this, [this, kb](const QString& text) {
        bool ok = false;
        const double value = kb->locale().toDouble(text, &ok);
        if (ok)
            editOptions([value](DazurAdazoRunOptions& o) { o.customTargetKB = value; });
    });
    m_optionSyncs.push_back([this, kb] {
        bool ok = false;
        const double shown = kb->locale().toDouble(kb->text(), &ok);
        const double value = m_controller->options().customTargetKB;
        // The shortest form writes just the digits needed to read back the same double, so 0.1
        // appears as "0.1" and without a tail of digits.
        showNumber(kb, ok ? std::optional<double>(shown) : std::nullopt, value,
                   kb->locale().toString(value, 'g', QLocale::FloatingPointShortest));
    });
    kbLine->addWidget(kb);
    kbLine->addStretch(1);
    target->addWidget(kbRow);
    target->addWidget(note(u"targetNote"_s,
                           tr("If that size can't be reached safely, Dazur Adazo keeps a safe quality "
                              "floor and lets you know instead of ruining the image.")));
}

// 3 gives "Process 3 Images", 1 gives "Process 1 Image"; zero or less gives the plain title
// without a number.
QString DazurAdazoView::processTitle(int remaining)
{
    if (remaining < 1)
        return tr("Process Images");
    return u"Process "_s + QString::number(remaining) + u" Image"_s + (remaining == 1 ? QString() : u"s"_s);
}

QString DazurAdazoView::filesSubtitle(int count)
{
    // Only 1 takes the singular: "0 images added.", "1 image added.", "2 images added."
    return QString::number(count) + u" image"_s + (count == 1 ? QString() : u"s"_s) + u" added."_s;
}

// Every status other than completed counts, so an item stays in the number on the button until it
// has succeeded. At 0 the button becomes unavailable.
int DazurAdazoView::remainingCount(const QList<DazurAdazoItem>& items)
{
    return int(std::count_if(items.begin(), items.end(), [](const DazurAdazoItem& item) {
        return item.status.kind != DazurAdazoItemStatus::Kind::completed;
    }));
}

QString DazurAdazoView::qualityReadout(double quality)
{
    // Cut off, not rounded: 0.999 reads "99%", so "100%" is not shown before the quality gets
    // there.
    return QString::number(static_cast<long long>(std::trunc(quality * 100))) + u'%';
}

QString DazurAdazoView::percentageReadout(double percentage)
{
    // The fraction is dropped from the text only: the slider's middle stores 100.5 and reads
    // "100%".
    return QString::number(static_cast<long long>(std::trunc(percentage))) + u'%';
}

// Gives null for an unknown name and for a widget that is itself hidden. The files card is hidden
// while there are no items, so the tool card leading to it then does nothing. isHidden() still
// lets an anchor be found on a page that is not on screen.
QWidget* DazurAdazoView::anchor(const QString& name) const
{
    QWidget* widget = m_anchors.value(name);
    return widget && !widget->isHidden() ? widget : nullptr;
}

void DazurAdazoView::scrollToAnchor(const QString& name)
{
    QWidget* target = anchor(name);
    if (!target || !m_scroll || !m_scroll->widget())
        return;
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // The top is measured in the scrolled content and not in the viewport, so the result does not
    // depend on where the page stands now. Near the end it is limited to the bar's range: a target
    // at 1800 with a maximum of 1500 scrolls to 1500.
    const int top = std::clamp(target->mapTo(m_scroll->widget(), QPoint(0, 0)).y(), bar->minimum(), bar->maximum());
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(350);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(bar->value());
    animation->setEndValue(top);
    // The animation deletes itself when it ends; the page is its parent in case the page goes
    // first.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void DazurAdazoView::revealOutput(const QUrl& url)
{
    const QString path = url.toLocalFile();
    // Checked again at the click, because the file may have gone since its button was made. The
    // fallback opens the folder it was in: absolutePath() drops the file name, so /out/a.webp
    // leads to /out.
    if (QFileInfo::exists(path))
        workspace::revealFile(path);
    else
        workspace::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

QList<IMGFileRow*> DazurAdazoView::rows() const
{
    // Follows the layout, so the rows come in the order shown. While a long list is still being
    // filled, items without a row yet are missing from the result.
    QList<IMGFileRow*> found;
    for (int i = 0; i < m_rowsLayout->count(); ++i) {
        if (auto* row = qobject_cast<IMGFileRow*>(m_rowsLayout->itemAt(i)->widget()))
            found << row;
    }
    return found;
}

// Changes a copy of the present options and hands the whole set back, so the other options keep
// their values. The reference given to `change` ends with this call and must not be kept. No
// widget is touched here; that is left to sync().
void DazurAdazoView::editOptions(const std::function<void(DazurAdazoRunOptions&)>& change)
{
    DazurAdazoRunOptions options = m_controller->options();
    change(options);
    m_controller->setOptions(options);
}

// Writes the whole state whatever has changed, so callers need not say what did. The constructor
// calls it directly; later calls come through scheduleSync().
void DazurAdazoView::sync()
{
    const DazurAdazoController& controller = *m_controller;
    const std::optional<QString> error = controller.addError();
    // The text is set before the note is shown, so the layout run by showPiece() already measures
    // the new message.
    m_addError->setMessage(error.value_or(QString()));
    kit::accessibility::announce(m_addError, error.value_or(QString()));
    showPiece(m_addError, error.has_value());

    syncRows();
    syncOptions();
    m_folder->setText(controller.outputFolder());
    m_folder->setAccessibleName(controller.outputFolder());

    const bool running = controller.isRunning();
    const int remaining = remainingCount(controller.items());
    // Cancel and Process take turns in the same place. An idle page with nothing left to do keeps
    // Process in view but unavailable, while Clear All depends only on there being items and so
    // stays during a run.
    showPiece(m_cancel, running);
    showPiece(m_process, !running);
    m_process->setTitle(processTitle(remaining));
    m_process->setUnavailable(remaining == 0);
    showPiece(m_clearAll, !controller.items().isEmpty());
}

void DazurAdazoView::scheduleSync()
{
    if (m_syncScheduled)
        return;
    m_syncScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Must be cleared before sync() runs: syncRows() asks for another pass from inside it
        // while rows are still owed, and with the flag set that request would be dropped and the
        // list would stop after its first portion.
        m_syncScheduled = false;
        sync();
    });
}

void DazurAdazoView::syncRows()
{
    const QList<DazurAdazoItem>& items = m_controller->items();
    const DazurAdazoOutputFormat outputFormat = m_controller->options().outputFormat;
    showPiece(m_filesCard, !items.isEmpty());
    m_filesCard->setSubtitle(filesSubtitle(int(items.size())));

    // Rows stay with their items: changed items update in place, new ones are added, gone ones removed. A
    // long list of new items gets its rows over several turns of the event loop, so the page keeps
    // answering while they appear.
    QSet<QUuid> present;
    // Counts the items that have a row so far, which is also the layout position of the next one.
    // Items put off to a later turn take no position, so the rows stay without gaps.
    int placed = 0;
    int made = 0;
    bool more = false;
    bool moved = false;
    for (const DazurAdazoItem& item : items) {
        present.insert(item.id);
        const int index = placed;
        IMGFileRow* row = m_rows.value(item.id);
        // Only new rows count against the limit; later items that already have a row are still
        // updated and placed. If the limit were 20, then 50 new items would take three passes of
        // 20, 20 and 10.
        if (!row && made == rowsPerTurn) {
            more = true;
            continue;
        }
        ++placed;
        if (!row) {
            ++made;
            const QUuid id = item.id;
            DazurAdazoController* controller = m_controller.get();
            row = new IMGFileRow(
                item, outputFormat, [controller, id] { controller->removeItem(id); }, &DazurAdazoView::revealOutput,
                [controller, id] {
                    // The item is looked up by id at the click, because a copy taken when the row
                    // was made would carry its old status. If the item has gone by then, nothing
                    // happens.
                    for (const DazurAdazoItem& one : controller->items()) {
                        if (one.id == id)
                            controller->copyErrorReport(one);
                    }
                });
            m_rows.insert(item.id, row);
            m_rowsLayout->insertWidget(index, row);
            continue;
        }
        // The name is compared beside ==, so a change of the name alone reaches the row whether or
        // not == takes it into account. Unchanged rows are left as they are.
        if (!(row->item() == item) || row->item().displayName != item.displayName)
            row->setItem(item);
        row->setOutputFormat(outputFormat);
        // Rows of removed items are still in the layout at this point. If A goes from A and B, B
        // is found at 1 instead of 0 and is moved to the front; A, now at 1, is taken out by the
        // loop below.
        if (m_rowsLayout->indexOf(row) != index) {
            m_rowsLayout->removeWidget(row);
            m_rowsLayout->insertWidget(index, row);
            moved = true;
        }
    }
    bool removed = false;
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        removed = true;
        m_rowsLayout->removeWidget(it.value());
        // deleteLater() waits for the event loop, and until then the row is still a child of the
        // box, so it is hidden now. Erasing gives the next entry, so the loop steps on by itself
        // only for rows it keeps.
        it.value()->hide();
        it.value()->deleteLater();
        it = m_rows.erase(it);
    }
    // Taking rows away leaves the others in their Tab order, so only new or moved rows call for
    // this.
    if (made > 0 || moved)
        orderRowsForTab(m_dropZone, m_rowsLayout);
    if ((made > 0 || removed) && !isVisible())
        relayoutFrom(m_rowsLayout->parentWidget());
    // The next pass finds the rows made so far in m_rows and spends its limit on items still
    // without one; it stops asking once none is left.
    if (more)
        scheduleSync();
}

void DazurAdazoView::syncOptions()
{
    const DazurAdazoRunOptions& o = m_controller->options();
    using Resize = DazurAdazoResizeMode;
    const bool custom = o.compressionLevel == DazurAdazoCompressionLevel::custom;
    const bool byWidth = o.resizeMode == Resize::width;
    const bool byHeight = o.resizeMode == Resize::height;
    // The cast is unchecked and relies on detailLine() having made a KitLabel under these two
    // names.
    static_cast<KitLabel*>(m_pieces.value(u"compressionDetail"_s))->setText(detail(o.compressionLevel));
    static_cast<KitLabel*>(m_pieces.value(u"metadataDetail"_s))->setText(detail(o.metadataOption));
    showPiece(m_pieces.value(u"qualityRow"_s), custom);
    showPiece(m_pieces.value(u"pngNote"_s), o.outputFormat == DazurAdazoOutputFormat::png);
    showPiece(m_pieces.value(u"pixelFields"_s), byWidth || byHeight);
    // In width mode with the ratio kept only the width field shows, since the height follows from
    // it; with the ratio released both fields show. Height mode mirrors this.
    showPiece(m_pieces.value(u"widthField"_s), byWidth || (byHeight && !o.preserveAspectRatio));
    showPiece(m_pieces.value(u"heightField"_s), byHeight || (byWidth && !o.preserveAspectRatio));
    showPiece(m_pieces.value(u"aspectFromWidth"_s), byWidth);
    showPiece(m_pieces.value(u"aspectFromHeight"_s), byHeight);
    showPiece(m_pieces.value(u"percentageRow"_s), o.resizeMode == Resize::percentage);
    showPiece(m_pieces.value(u"webpNote"_s),
              o.metadataOption == DazurAdazoMetadataOption::preserve && o.outputFormat == DazurAdazoOutputFormat::webp);
    showPiece(m_pieces.value(u"kbRow"_s), o.targetSizeOption == DazurAdazoTargetSizeOption::custom);
    // The note goes with every target except none, while the field for a size in KB belongs to the
    // custom target alone.
    showPiece(m_pieces.value(u"targetNote"_s), o.targetSizeOption != DazurAdazoTargetSizeOption::none);
    // Each closure reads its option from the controller again. Those of the sliders and number
    // fields block the widget's signals while they write, so a refresh does not come back as an
    // edit.
    for (const auto& syncOne : m_optionSyncs)
        syncOne();
}

} // namespace tolvane
