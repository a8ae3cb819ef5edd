// tolvane-dev scenes and probes of the PDF editor kit: `shot pdf-page-grid`, `shot pdf-visual-container`,
// `shot pdf-editor-kit`, `shot pdf-ordered-drop`, `shot pdf-selection-toolbar`, `shot pdf-large-preview`,
// `shot pdf-color-control`, and `probe pdf-thumbnails FILE` (the page grid's arrival times and GUI stalls).
#include "dev/DevRegistry.h"
#include "dev/PdfKitProbes.h"
#include "dev/PdfToolDriver.h"

#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "pdf/core/FMWVisualEditorState.h"
#include "pdf/core/PageRanges.h"
#include "pdf/core/VaraVadidEdodLoadedPDF.h"
#include "pdf/ui/home/FMWColorControl.h"
#include "pdf/ui/home/FMWEditorKit.h"
#include "pdf/ui/home/FMWKit.h"
#include "pdf/ui/home/FMWOrderedFileDropZone.h"
#include "pdf/ui/home/FMWPageThumbnails.h"
#include "pdf/ui/home/FMWPageViews.h"
#include "pdf/ui/home/FMWVisualEditorContainer.h"
#include "platform/Palette.h"

#include <QApplication>
#include <QBoxLayout>
#include <QColorDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QtConcurrent>

using namespace tolvane;
using namespace tolvane::dev;
using namespace Qt::StringLiterals;

namespace {

// Reads "WxH" in pixels: "220x280" gives 220 × 280. A missing number ("220x"), a third part or a
// side of zero or less gives nullopt, so callers choose between a default and an error.
std::optional<QSize> sizeOf(const QString& text)
{
    const QStringList parts = text.split(u'x');
    if (parts.size() != 2)
        return std::nullopt;
    bool okW = false, okH = false;
    const int w = parts[0].toInt(&okW), h = parts[1].toInt(&okH);
    if (!okW || !okH || w <= 0 || h <= 0)
        return std::nullopt;
    return QSize(w, h);
}

// A document's pages as the sheets hold them: opened off the GUI thread, measured from the qpdf model.
struct OpenedPdf {
    // Holds the absolute file URL together with the password the document was opened with;
    // thumbnail keys are built from this source.
    FMWThumbnailSource source;
    QList<PdfPageGeometry> pages;
};

// Opens the file on a worker while the GUI thread waits, and prints the error itself, so a caller
// only has to stop when it gets nullopt. The path is made absolute first, and the same path serves
// both the open and the thumbnail source.
std::optional<OpenedPdf> openPdf(const QString& file, const QString& password)
{
    const QString path = QFileInfo(file).absoluteFilePath();
    // Path and password are captured by value, so the worker never touches this function's locals.
    // Only the page geometries are returned; the opened document is let go when the lambda ends.
    auto future = QtConcurrent::run([path, password]() -> std::optional<QList<PdfPageGeometry>> {
        const auto opened = VaraVadidEdodLoadedPDF::openFile(path, password);
        if (!opened)
            return std::nullopt;
        return opened->pageGeometries();
    });
    waitUntil([&] { return future.isFinished(); }, 60000);
    // result() blocks until the worker has delivered, so the value is there even when the 60 s
    // wait ends first.
    const auto pages = future.result();
    if (!pages) {
        err() << "could not open " << file << Qt::endl;
        return std::nullopt;
    }
    return OpenedPdf{{QUrl::fromLocalFile(path), password}, *pages};
}

// Stores live for the run of one shot or probe.
FMWThumbnailStore& sceneStore()
{
    // Created on first use, which has to come after the QApplication exists, since that becomes
    // its parent. It can't be a local of a scene: the returned widgets still refer to it after the
    // scene function has ended.
    static auto* store = new FMWThumbnailStore(devThumbnailRenderer(), qApp);
    return *store;
}

// "2:90,3:-90": 1-based pages and their turns.
QHash<int, int> rotationsOf(const QString& text)
{
    QHash<int, int> rotations;
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        const QStringList pair = part.split(u':');
        // "2:90" is stored as page index 1 with 90 degrees. A part without exactly one colon is
        // skipped, and a page named twice keeps its last turn.
        if (pair.size() == 2)
            rotations.insert(pair[0].trimmed().toInt() - 1, pair[1].trimmed().toInt());
    }
    return rotations;
}

// Shows `widget` off screen until `ready` holds (at most `timeoutMs`), so a shot shows arrived thumbnails.
void settleShown(QWidget* widget, QSize size, const std::function<bool()>& ready, int timeoutMs = 30000)
{
    // Has to be set before show(), or the window would appear on the desktop. The widget must
    // still be shown, because an unshown one is neither laid out nor painted and so would have no
    // painted pages to wait for.
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->resize(size);
    widget->show();
    // The outcome isn't checked: after the timeout the shot is taken with whatever has arrived.
    waitUntil(ready, timeoutMs);
}

// Returns nullptr when the PDF can't be opened; openPdf has already printed why. Otherwise it
// returns only once the visible thumbnails are in or the wait has timed out, so the shot needs no
// waiting of its own.
QWidget* pageGridScene(const DevArgs& args)
{
    const auto pdf = openPdf(args.value(u"file"_s), args.value(u"password"_s));
    if (!pdf)
        return nullptr;
    auto* holder = new QWidget;
    holder->setPalette(QPalette(kit::colors::pageBackground()));
    // A child of the holder, because the grid is given only a reference: the selection has to live
    // as long as the returned widget, not just this function.
    auto* selection = new FMWPageSelectionState(int(pdf->pages.size()), {}, holder);
    // A range that can't be applied is reported, but the scene is still built.
    if (args.has(u"select"_s) && !selection->applyRangeText(args.value(u"select"_s)))
        err() << "ignored the selection " << args.value(u"select"_s) << Qt::endl;
    auto* stack = kit::column(0, holder);
    stack->setContentsMargins(16, 16, 4, 16);
    auto* grid = new FMWVisualPageGrid(sceneStore(), *selection, pdf->source, int(pdf->pages.size()));
    // Set before the wait below, so the shot isn't taken with the pages still unturned.
    grid->setRotations(rotationsOf(args.value(u"rotate"_s)));
    stack->addWidget(grid);
    settleShown(holder, QSize(780, 620), [grid] {
        const QList<int> painted = grid->paintedPages();
        // Waits only for pages that are painted, not for the whole document, so a long PDF costs
        // no more than a short one. The check for an empty list matters: all_of would accept it
        // and end the wait before the first paint.
        return !painted.isEmpty() && std::all_of(painted.begin(), painted.end(), [grid](int page) {
            return thumbnailLook(&grid->store(), grid->cellAt(page).thumbnailKey()) != FMWThumbnailLook::pending;
        });
    });
    return holder;
}

// A sample editor for the container: a page area and an inspector with sections.
QWidget* sampleEditor()
{
    // Everything is fixed sample content, and no file is opened. The caller takes over the
    // returned widget, which has no parent yet.
    auto* editor = new QWidget;
    auto* line = kit::row(0, editor);
    auto* pages = new FMWEditorPanel(u"Pages"_s,
                                     new FMWEditorEmptyState(u"Pages appear here"_s,
                                                             u"Choose a PDF to see its pages."_s, u"doc.on.doc"_s,
                                                             u"Choose PDF…"_s, {}));
    auto* left = new QWidget;
    auto* leftStack = kit::column(0, left);
    leftStack->setContentsMargins(20, 20, 10, 20);
    leftStack->addWidget(pages);
    // Stretch 1 gives the page area all the width that the inspector, fixed at 320 further down,
    // leaves over.
    line->addWidget(left, 1);
    auto* inspector = new QWidget;
    auto* sections = kit::column(16, inspector);
    auto* chips = new QWidget;
    auto* chipRow = kit::row(6, chips);
    chipRow->addWidget(new FMWEditorStatusChip(u"12 pages"_s, u"doc"_s));
    chipRow->addWidget(new FMWEditorStatusChip(u"3 outputs"_s, std::nullopt));
    chipRow->addStretch(1);
    sections->addWidget(new FMWInspectorSection(u"Source PDF"_s, true, chips));
    auto* field = new QLineEdit(u"1-3; 4-7; 8-12"_s);
    sections->addWidget(
        new FMWInspectorSection(u"Custom ranges"_s, false, new FMWLabeledEditorField(u"Ranges"_s, field)));
    sections->addWidget(new FMWValidationMessage(u"Every page must appear exactly once, in order."_s, false));
    auto* column = new FMWInspectorScrollView(inspector);
    column->setFixedWidth(320);
    line->addWidget(column);
    return editor;
}

// Builds the container around the sample editor for one tool and puts it into one phase. The
// editor's content is the same for every tool; only the container and the button title follow the
// choice. An unknown tool or phase prints an error and yields no widget.
QWidget* visualContainerScene(const DevArgs& args)
{
    std::optional<VaraVadidEdodTool> tool;
    // Compares the raw name of every known tool with --tool, "split" by default, so a tool added
    // to allCases() can be shot without a change here. No match leaves `tool` empty, which is
    // tested before it is dereferenced.
    for (VaraVadidEdodTool candidate : varaVadidEdodTool::allCases())
        if (varaVadidEdodTool::toRaw(candidate) == args.value(u"tool"_s, u"split"_s))
            tool = candidate;
    if (!tool) {
        err() << "unknown tool " << args.value(u"tool"_s) << Qt::endl;
        return nullptr;
    }
    auto* container = new FMWVisualEditorContainer(
        *tool, {}, sampleEditor(),
        new FMWEditorPrimaryButton(varaVadidEdodTool::title(*tool), u"square.and.arrow.down"_s, false, {}));
    const QString phase = args.value(u"phase"_s, u"configuring"_s);
    // Sample names for the success phase; this scene writes no file at these paths.
    const QUrl output = QUrl::fromLocalFile(u"/home/user/Documents/Quarterly report 1-3.pdf"_s);
    // 0.45 fills the progress to 45 %, a fixed value, so repeated shots show the same state.
    if (phase == u"running"_s)
        container->setPhase(VaraVadidEdodPhase::running(0.45, u"Writing part 2 of 3…"_s));
    else if (phase == u"success"_s)
        container->setPhase(VaraVadidEdodPhase::success(
            {{output, QUrl::fromLocalFile(u"/home/user/Documents/Quarterly report 4-7.pdf"_s)},
             std::nullopt,
             std::nullopt,
             u"Split into 2 PDFs."_s}));
    else if (phase == u"failure"_s)
        container->setPhase(VaraVadidEdodPhase::failure(VaraVadidEdodError(VaraVadidEdodError::Kind::damagedPDF)));
    else if (phase != u"configuring"_s) {
        err() << "phases: configuring, running, success, failure" << Qt::endl;
        // The container has no parent yet and nullptr is returned instead of it, so nobody else
        // would delete it.
        delete container;
        return nullptr;
    }
    // Asked for after the phase is set, so the size fits the state that is being shot.
    container->resize(container->sizeHint());
    return container;
}

// Lays out the kit's pieces in two columns with fixed content. It takes no options and waits for
// no thumbnails, so a plain resize at the end is enough where the PDF scenes use settleShown.
QWidget* editorKitScene(const DevArgs&)
{
    auto* page = new QWidget;
    page->setPalette(QPalette(kit::colors::pageBackground()));
    page->setAutoFillBackground(true);
    auto* grid = kit::row(20, page);
    grid->setContentsMargins(24, 24, 24, 24);

    // This column has no parent widget yet. Its widgets get theirs when addLayout puts the column
    // into the page's row, so leaving that call out would orphan all of them.
    auto* left = kit::column(16);
    auto* buttons = new QWidget;
    auto* buttonRow = kit::row(8, buttons);
    using Style = kit::Button::Style;
    buttonRow->addWidget(new kit::Button(u"Previous"_s, u"chevron.left"_s, Style::editorBordered, {}));
    auto* disabled = new kit::Button(u"Next"_s, u"chevron.right"_s, Style::editorBordered, {});
    // Sits between enabled buttons of the same kit, so the two states can be compared in one
    // picture.
    disabled->setEnabled(false);
    buttonRow->addWidget(disabled);
    buttonRow->addWidget(new kit::Button(u"Apply"_s, std::nullopt, Style::editorProminent, {}));
    buttonRow->addWidget(new kit::Button(u"Remove PDF"_s, u"trash"_s, Style::editorDestructive, {}));
    auto* plus = new kit::Button(QString(), u"plus"_s, Style::editorBordered, {});
    // The button shows only an icon and has no text, so a screen reader depends on this name.
    plus->setAccessibleName(u"Add more PDFs"_s);
    buttonRow->addWidget(plus);
    buttonRow->addStretch(1);
    left->addWidget(new FMWEditorPanel(u"Small buttons"_s, buttons));

    auto* primaries = new QWidget;
    auto* primaryRow = kit::row(10, primaries);
    primaryRow->addWidget(new FMWEditorPrimaryButton(u"Export PDF"_s, u"square.and.arrow.down"_s, false, {}));
    // Differs from the button above only in the third argument; as the panel's title says, false
    // draws the enabled look and true the disabled one.
    primaryRow->addWidget(new FMWEditorPrimaryButton(u"Export PDF"_s, u"square.and.arrow.down"_s, true, {}));
    primaryRow->addStretch(1);
    left->addWidget(new FMWEditorPanel(u"Primary button, enabled and disabled"_s, primaries));

    auto* sliders = new QWidget;
    auto* sliderStack = kit::column(12, sliders);
    // The value runs from 0 to 1 in steps of 0.05 and the callback turns it into a label: 0.35
    // becomes "35%". Rounding matters because a product such as 0.57 × 100 can come out just under
    // the whole number, and cutting it off would show one percent too few.
    sliderStack->addWidget(new FMWEditorSliderRow(u"Opacity"_s, 0.35, {0, 1}, 0.05,
                                                  [](double v) { return QString::number(qRound(v * 100)) + u"%"_s; }));
    sliderStack->addWidget(new FMWEditorSliderRow(u"Font size"_s, 36, {8, 144}, 1,
                                                  [](double v) { return QString::number(qRound(v)) + u" pt"_s; }));
    left->addWidget(new FMWEditorPanel(std::nullopt, sliders));

    auto* messages = new QWidget;
    auto* messageStack = kit::column(8, messages);
    messageStack->addWidget(new FMWValidationMessage(u"Check the page numbers and try again."_s, true));
    messageStack->addWidget(
        new FMWValidationMessage(u"Separate output groups with semicolons or commas. Every page must appear exactly "
                                 u"once, in order."_s,
                                 false));
    auto* chipRow = kit::row(6);
    chipRow->addWidget(new FMWEditorStatusChip(u"Page 3 of 12"_s, u"doc"_s));
    chipRow->addWidget(new FMWEditorStatusChip(u"2.4 MB"_s, std::nullopt));
    chipRow->addStretch(1);
    messageStack->addLayout(chipRow);
    left->addWidget(new FMWEditorPanel(u"Messages and chips"_s, messages));
    // Takes up the spare height, so the panels stay together at the top instead of spreading out.
    left->addStretch(1);
    grid->addLayout(left, 1);

    auto* right = kit::column(16);
    auto* sections = new QWidget;
    auto* sectionStack = kit::column(14, sections);
    auto* field = new QLineEdit(u"Quarterly report"_s);
    sectionStack->addWidget(
        new FMWInspectorSection(u"Selected document"_s, true, new FMWLabeledEditorField(u"Output name"_s, field)));
    sectionStack->addWidget(new FMWInspectorSection(
        u"Output"_s, false,
        kit::label(u"The merged PDF is saved next to the first document."_s, 11, QFont::Normal, kit::colors::slate())));
    auto* inspector = new FMWInspectorScrollView(sections);
    inspector->setFixedHeight(210);
    right->addWidget(new FMWEditorPanel(u"Inspector"_s, inspector));
    auto* setup = new FMWEditorSetupSurface(
        new FMWEditorEmptyState(u"No PDF yet"_s, u"Add the PDFs to merge, or drop them anywhere in this window."_s,
                                u"doc.on.doc"_s, u"Choose PDFs…"_s, {}));
    setup->setFixedHeight(380);
    right->addWidget(setup);
    right->addStretch(1);
    // Same stretch as the left column, so both get an equal share of the spare width.
    grid->addLayout(right, 1);
    page->resize(1100, 760);
    return page;
}

// Each part of --detail becomes one row: "Word:DOCX,DOC;Images:PNG" gives "Word" with "DOCX, DOC"
// and "Images" with "PNG". Without the option the list is empty and the zone is built with no
// rows.
QWidget* orderedDropScene(const DevArgs& args)
{
    QList<FMWDropZoneDetailRow> rows;
    for (const QString& detail : args.value(u"detail"_s).split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = detail.indexOf(u':');
        // Skips a part without a colon (-1) as well as one with nothing before it (0). Only the
        // first colon splits, so later ones stay in the text on the right.
        if (colon > 0)
            rows << FMWDropZoneDetailRow{detail.left(colon), detail.mid(colon + 1).replace(u","_s, u", "_s)};
    }
    auto* holder = new QWidget;
    holder->setPalette(QPalette(kit::colors::pageBackground()));
    holder->setAutoFillBackground(true);
    auto* stack = kit::column(0, holder);
    stack->setContentsMargins(24, 24, 24, 24);
    auto* zone = new FMWOrderedFileDropZone(
        args.value(u"title"_s, u"Add PDFs to merge"_s),
        args.value(u"subtitle"_s, u"Drop PDF files here, or browse. They are merged in the order you arrange."_s),
        u"doc.on.doc"_s, u"Browse PDFs…"_s, rows, {}, {});
    zone->setTargeted(args.has(u"targeted"_s));
    stack->addWidget(zone);
    holder->resize(760, 520);
    return holder;
}

// Shows the toolbar for a made-up page count, 12 by default, so no PDF is needed.
QWidget* selectionToolbarScene(const DevArgs& args)
{
    const int pages = args.number(u"pages"_s) ? int(*args.number(u"pages"_s)) : 12;
    auto* holder = new QWidget;
    holder->setPalette(QPalette(kit::colors::pageBackground()));
    holder->setAutoFillBackground(true);
    // Owned by the holder for the same reason as in the grid scene: the toolbar gets a reference
    // that must outlive this function.
    auto* selection = new FMWPageSelectionState(pages, {}, holder);
    auto* stack = kit::column(0, holder);
    stack->setContentsMargins(20, 20, 20, 20);
    auto* toolbar = new FMWPageSelectionToolbar(*selection);
    stack->addWidget(new FMWEditorPanel(std::nullopt, toolbar));
    stack->addStretch(1);
    if (args.has(u"range"_s)) {
        // The text has to be set first, since applyRange takes no argument and works on what the
        // toolbar holds. Going through the toolbar rather than the selection lets the shot show
        // how it reacts to the range.
        toolbar->setRangeText(args.value(u"range"_s));
        toolbar->applyRange();
    }
    // The size hint is read last, once the range has been applied, so the height matches what the
    // toolbar then shows.
    holder->resize(340, holder->sizeHint().height() + 20);
    return holder;
}

// Puts a zoom bar above one page and waits for that page's thumbnail. Document, page, rotation and
// zoom are all set before the widget is shown, so the thumbnail waited for is the one these
// options ask for.
QWidget* largePreviewScene(const DevArgs& args)
{
    const auto pdf = openPdf(args.value(u"file"_s), args.value(u"password"_s));
    if (!pdf)
        return nullptr;
    // A missing --area and a malformed one end in the same 636 × 828: the first through the
    // default text, the second through value_or.
    const QSize area = sizeOf(args.value(u"area"_s, u"636x828"_s)).value_or(QSize(636, 828));
    const double zoom = args.number(u"zoom"_s).value_or(1.0);
    auto* holder = new QWidget;
    holder->setPalette(QPalette(kit::colors::pageBackground()));
    holder->setAutoFillBackground(true);
    auto* stack = kit::column(10, holder);
    stack->setContentsMargins(16, 16, 16, 16);
    // The bar gets the limits 0.5 to 3.0, while the preview below receives the zoom as typed.
    auto* zoomBar = new FMWZoomToolbar(zoom, 0.5, 3.0);
    auto* top = kit::row(0);
    top->addStretch(1);
    top->addWidget(zoomBar);
    stack->addLayout(top);
    auto* preview = new FMWLargePagePreview(sceneStore());
    preview->setDocument(pdf->source, pdf->pages);
    // The option counts from 1 and the preview from 0: --page 3 sets index 2, and no option sets
    // index 0.
    preview->setPageIndex(args.number(u"page"_s) ? int(*args.number(u"page"_s)) - 1 : 0);
    preview->setRotationDelta(args.number(u"rotation"_s) ? int(*args.number(u"rotation"_s)) : 0);
    preview->setZoom(zoom);
    // Fixed before settleShown asks for the holder's size hint, which is what makes --area decide
    // the size of the shot.
    preview->setFixedSize(area);
    QObject::connect(zoomBar, &FMWZoomToolbar::zoomChanged, preview, &FMWLargePagePreview::setZoom);
    stack->addWidget(preview);
    settleShown(holder, holder->sizeHint(), [preview] {
        // A preview that shows no page has nothing to wait for, so the wait ends at once instead
        // of running into its timeout. The thumbnail is asked for its look only when a page is
        // shown.
        return !preview->showsPage() || preview->thumbnail()->look() != FMWThumbnailLook::pending;
    });
    return holder;
}

// The leading "#" is optional, because it is removed before the hex text is read: "#24304A" and
// "24304A" give the same colour.
QWidget* colorControlScene(const DevArgs& args)
{
    const QColor color = colorFromHex(args.value(u"color"_s, u"24304A"_s).remove(u'#'));
    auto* holder = new QWidget;
    holder->setPalette(QPalette(kit::colors::pageBackground()));
    holder->setAutoFillBackground(true);
    auto* line = kit::row(20, holder);
    line->setContentsMargins(20, 20, 20, 20);
    // A child of the holder, since the control keeps working with it by reference after this
    // function returns.
    auto* session = new FMWEditorColorPanelSession(holder);
    auto* control = new FMWEditorColorControl(color, *session);
    control->setFixedWidth(320);
    line->addWidget(new FMWEditorPanel(u"Watermark"_s, control), 0, Qt::AlignTop);
    if (args.has(u"panel-open"_s)) {
        // Clicks the real button, so the dialog opens by the same path a user takes. panel() is
        // asked for only afterwards, when the session has a dialog to give.
        control->chooseButton()->click();
        QColorDialog* panel = session->panel();
        panel->setAttribute(Qt::WA_DontShowOnScreen);
        // A plain pause of 150 ms, as the condition never holds; it gives the dialog time to lay
        // itself out before it is grabbed.
        waitUntil([] { return false; }, 150);
        // The dialog is a window of its own: the shot shows a picture of it beside the control.
        auto* picture = new QLabel;
        // The pixmap is a copy of the dialog's pixels, so the picture remains after the session is
        // dismissed below.
        picture->setPixmap(panel->grab());
        line->addWidget(picture, 0, Qt::AlignTop);
        session->dismiss(true);
    }
    line->addStretch(1);
    return holder;
}

} // namespace

// Requests thumbnails for the chosen pages all at once and notes when each arrives, while a fast
// timer watches the GUI thread. Returns 2 for bad arguments, 1 if the file won't open or a page
// failed or never arrived, and 0 only when every page has an image.
int tolvane::dev::runPageGridThumbnailProbe(const DevArgs& args)
{
    if (args.positional().isEmpty()) {
        err() << "usage: pdf-thumbnails FILE [--pages R] [--size WxH] [--password P]" << Qt::endl;
        return 2;
    }
    const auto pdf = openPdf(args.positional().first(), args.value(u"password"_s));
    if (!pdf)
        return 1;
    const int count = int(pdf->pages.size());
    // The default is the first 24 pages or fewer: a 10-page file gives "1-10", a 100-page one
    // "1-24". Text that can't be parsed against this page count gives an empty result and ends the
    // probe.
    const auto pages = parsePageRanges(args.value(u"pages"_s, u"1-%1"_s.arg(std::min(count, 24))), count);
    const auto size = sizeOf(args.value(u"size"_s, u"220x280"_s));
    if (!pages || !size) {
        err() << "bad --pages or --size" << Qt::endl;
        return 2;
    }
    // A store of its own rather than sceneStore(), so it starts with no images and the times
    // measure real rendering.
    FMWThumbnailStore store(devThumbnailRenderer());
    // The GUI thread's longest stall: a timer that should fire every 2 ms records the widest gap.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer beat;
    beat.setInterval(2);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        // Ticks at 10, 12 and 50 ms leave `longest` at 38, because nothing on this thread could
        // run the timer in between. A smooth run still reports a few milliseconds, the timer's own
        // interval.
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    beat.start();
    // Keyed by the position in `keys`, not by page number, so the comparison of the two sizes
    // below holds even if a page is listed twice.
    QHash<int, qint64> arrival;
    QList<FMWThumbnailKey> keys;
    for (int page : *pages)
        keys << thumbnailKeyFor(pdf->source, page, QSizeF(*size), FMWThumbnailDisplayBox::cropBox);
    // Connected before the first request, so no arrival can go unrecorded.
    QObject::connect(&store, &FMWThumbnailStore::revisionChanged, [&] {
        // The handler isn't told which thumbnail changed, so it goes through all keys and records
        // only those seen for the first time. A failed page counts as arrived too; otherwise one
        // bad page would hold the wait for its full ten minutes.
        for (qsizetype i = 0; i < keys.size(); ++i)
            if (!arrival.contains(int(i)) && (store.image(keys[i]) || store.isFailed(keys[i])))
                arrival.insert(int(i), clock.elapsed());
    });
    // The clock has been running since before the keys were built, so this start is subtracted
    // from every time reported.
    const qint64 started = clock.elapsed();
    for (const FMWThumbnailKey& key : keys)
        store.request(key);
    waitUntil([&] { return arrival.size() == keys.size(); }, 600000);
    beat.stop();
    int failed = 0;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // Asks for the image itself, because an arrival may be a failure. A page that never
        // arrived has no image either and is counted as failed as well.
        const bool ok = store.image(keys[i]).has_value();
        failed += ok ? 0 : 1;
        out() << "page " << keys[i].pageIndex + 1 << ": "
              << (arrival.contains(int(i)) ? QString::number(arrival[int(i)] - started) + u" ms"_s : u"missing"_s)
              << (ok ? "" : " (unavailable)") << Qt::endl;
    }
    out() << keys.size() << " pages " << size->width() << "×" << size->height() << " in " << clock.elapsed() - started
          << " ms; longest GUI stall " << longest << " ms" << Qt::endl;
    return failed == 0 && arrival.size() == keys.size() ? 0 : 1;
}

// The option list is plain text that nothing ties to the code, so an option added to the scene
// function has to be written here too. The same goes for the registrations below.
TOLVANE_DEV_SCENE("pdf-page-grid", "the visual page grid: --file F [--select R] [--rotate 2:90,3:-90] [--password P]",
                  pageGridScene);
TOLVANE_DEV_SCENE("pdf-visual-container",
                  "the visual editor frame: [--tool split] [--phase configuring|running|success|failure]",
                  visualContainerScene);
TOLVANE_DEV_SCENE("pdf-editor-kit", "every editor panel piece and both button states", editorKitScene);
// Semicolons separate the rows and commas the formats within a row, so the --detail value has to
// be quoted in a shell.
TOLVANE_DEV_SCENE("pdf-ordered-drop", "the ordered drop zone: [--detail Word:DOCX,DOC;Images:PNG] [--targeted]",
                  orderedDropScene);
TOLVANE_DEV_SCENE("pdf-selection-toolbar", "the page selection toolbar: [--pages N] [--range T]",
                  selectionToolbarScene);
TOLVANE_DEV_SCENE("pdf-large-preview",
                  "the large page preview and zoom bar: --file F [--page N] [--area WxH] [--rotation D] [--zoom Z]",
                  largePreviewScene);
TOLVANE_DEV_SCENE("pdf-color-control", "the font colour control: [--color HEX] [--panel-open]", colorControlScene);
