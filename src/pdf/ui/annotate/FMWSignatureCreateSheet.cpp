/*
 * Lets the user draw a signature or import an image and hands the result to a callback as a
 * QImage. The canvas keeps finished strokes as paths and renders them to a transparent image on
 * demand. Imports are decoded, and if wished cleaned of white, in jobs whose results come back
 * through coroutines; generation counters drop a result that a newer request has overtaken.
 * Changes of ink, mode or image end in refresh(), which decides what shows and whether the
 * signature can be added. createSignature() trims where needed, calls the callback and closes the
 * dialog.
 */
#include "pdf/ui/annotate/FMWSignatureCreateSheet.h"

#include "kit/Buttons.h"
#include "kit/Cards.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "kit/SheetKeys.h"
#include "pdf/core/PdfSignatures.h"
#include "pdf/ui/annotate/FMWWatermarkSheet.h"
#include "pdf/ui/home/FMWIntake.h"
#include "pdf/ui/home/FMWKit.h"
#include "platform/Choosers.h"
#include "platform/Fonts.h"
#include "platform/JobService.h"
#include "platform/Palette.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QWindow>

namespace tolvane {

using namespace kit::colors;

namespace {

// Shared by the screen and the export, so both draw the same strokes. Round caps and joins keep
// ends and sharp turns from looking cut off.
QPen inkPen(double width)
{
    QPen pen(Qt::black, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The preview of an imported image: checkerboard cells behind the image, fitted with a 12-point inset.
class ImportPreview : public QWidget {
public:
    explicit ImportPreview(const FMWSignatureCreateSheet& sheet) : m_sheet(sheet) { setFixedHeight(180); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        // The half-pixel inset puts the one-pixel border, drawn later along this same path, on
        // whole pixels.
        clip.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.setClipPath(clip);
        painter.fillRect(rect(), Qt::white);
        QColor cell = line();
        cell.setAlphaF(0.6f);
        // The bounds are inclusive so that a partial cell at the edge is painted too: at a width
        // of 505, column 50 covers 500 to 510 and the clip cuts the rest.
        for (int r = 0; r <= height() / 10; ++r) {
            for (int c = 0; c <= width() / 10; ++c) {
                if ((r + c) % 2 == 0)
                    painter.fillRect(QRect(c * 10, r * 10, 10, 10), cell);
            }
        }
        const QImage image = m_sheet.processedImportedImage();
        if (!image.isNull()) {
            const QRectF area = QRectF(rect()).adjusted(12, 12, -12, -12);
            // Small images are enlarged as well. With the height of 180 the area is 156 high, so a
            // 200 × 100 image in an area 400 wide becomes 312 × 156.
            QSizeF size = QSizeF(image.size()).scaled(area.size(), Qt::KeepAspectRatio);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size), image);
        }
        // Clipping ends before the border is drawn, or the outer half of its line would be cut
        // away.
        painter.setClipping(false);
        painter.setPen(QPen(line(), 1));
        painter.drawPath(clip);
    }

private:
    const FMWSignatureCreateSheet& m_sheet;
};

} // namespace

// ---- Canvas -----------------------------------------------------------------------------------------

FMWSignatureCanvasView::FMWSignatureCanvasView(QWidget* parent) : QWidget(parent)
{
    setFixedSize(500, 170);
    setCursor(Qt::CrossCursor);
    setAccessibleName(QStringLiteral("Signature drawing area"));
}

// Turns the points of one stroke into a path in widget coordinates; no points give an empty path.
// For (0,0), (10,0), (20,10), (30,10) it draws a line to (10,0), a curve to (15,5) with control
// point (10,0), then a curve to (25,10) with control point (20,10). Successive curves share their
// tangent where they meet, so the joints are smooth.
QPainterPath FMWSignatureCanvasView::strokePath(const QList<QPointF>& points)
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    if (points.size() == 1) { // a dot
        // The circle has radius inkWidth / 2 and is outlined with a pen inkWidth wide, which
        // reaches from the centre out to inkWidth. The dot is therefore solid without a brush.
        path.addEllipse(QRectF(points[0] - QPointF(inkWidth / 2, inkWidth / 2), QSizeF(inkWidth, inkWidth)));
        return path;
    }
    path.moveTo(points[0]);
    path.lineTo(points[1]);
    // From the third point on, quadratic pieces through the midpoints of successive points.
    for (int i = 2; i < points.size(); ++i) {
        const QPointF b = points[i - 1], p = points[i];
        path.quadTo(b, (b + p) / 2);
    }
    return path;
}

void FMWSignatureCanvasView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_drawing = true;
    // Starts a new list, so nothing of an earlier unfinished stroke is carried over.
    m_points = {event->position()};
    update();
}

void FMWSignatureCanvasView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_drawing)
        return;
    m_points.append(event->position());
    update();
}

void FMWSignatureCanvasView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_drawing || event->button() != Qt::LeftButton)
        return;
    m_drawing = false;
    // The release point is added only if the last move did not already report it. A press, a move
    // and a release all at P leave [P, P], which is cut to [P] below so that strokePath() draws a
    // dot.
    if (m_points.isEmpty() || m_points.last() != event->position())
        m_points.append(event->position());
    // A press and release at one place is a dot.
    if (m_points.size() == 2 && m_points[0] == m_points[1])
        m_points.removeLast();
    // The stroke is stored as one path, which is why an undo takes back a whole stroke.
    m_strokes.append(strokePath(m_points));
    m_points.clear();
    update();
    emit inkChanged(hasInk());
}

void FMWSignatureCanvasView::undoLastStroke()
{
    if (m_strokes.isEmpty())
        return;
    m_strokes.removeLast();
    update();
    emit inkChanged(hasInk());
}

void FMWSignatureCanvasView::clearInk()
{
    // The stroke in progress goes too; with m_drawing false, its remaining moves and its release
    // are ignored.
    m_strokes.clear();
    m_points.clear();
    m_drawing = false;
    update();
    emit inkChanged(false);
}

// Renders the finished strokes on a transparent ground, without the white that paintEvent() puts
// behind them. Returns a null image when there are none, which createSignature() checks.
QImage FMWSignatureCanvasView::exportImage() const
{
    if (m_strokes.isEmpty())
        return {};
    // Without a native window there is no screen to take the ratio from, so 2 is used: the 500 ×
    // 170 canvas then gives 1000 × 340 pixels.
    const double scale = window() && window()->windowHandle() ? devicePixelRatioF() : 2.0;
    const int w = std::max(1, int(width() * scale));
    const int h = std::max(1, int(height() * scale));
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    // A new QImage has undefined pixels, so it must be filled before painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Strokes are stored in widget coordinates; scaling the painter enlarges positions and pen
    // width alike.
    painter.scale(scale, scale);
    painter.setPen(inkPen(inkWidth));
    for (const QPainterPath& stroke : m_strokes)
        painter.drawPath(stroke);
    return image;
}

void FMWSignatureCanvasView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(inkPen(inkWidth));
    for (const QPainterPath& stroke : m_strokes)
        painter.drawPath(stroke);
    // The stroke in progress is not yet in m_strokes, so its path is rebuilt from the points at
    // each repaint.
    if (m_drawing)
        painter.drawPath(strokePath(m_points));
}

// ---- Sheet ------------------------------------------------------------------------------------------

FMWSignatureCreateSheet::FMWSignatureCreateSheet(SignatureCreateMode mode, JobService& jobs,
                                                 std::function<void(const QImage&)> onCreate, QWidget* parent)
    : QDialog(parent), m_mode(mode), m_jobs(jobs), m_onCreate(std::move(onCreate))
{
    setWindowTitle(QStringLiteral("New Signature"));
    setFixedSize(560, 520);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, palette::appBackground());
    setPalette(pal);

    auto* column = kit::column(0, this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = kit::row(8);
    header->setContentsMargins(20, 20, 20, 20);
    auto* texts = kit::column(2);
    texts->addWidget(kit::label(QStringLiteral("New Signature"), 15, QFont::DemiBold, palette::navy()));
    texts->addWidget(kit::label(QStringLiteral("Draw a signature or import an image, then place it on the document."),
                                11, QFont::Normal, palette::textSecondary()));
    header->addLayout(texts, 1);
    auto* close = new kit::IconButton(QStringLiteral("xmark.circle.fill"), 18, palette::textTertiary(),
                                      [this] { reject(); });
    close->setAccessibleName(QStringLiteral("Close"));
    kit::setSheetRole(close, kit::SheetRole::close);
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addWidget(new DividerLine);

    auto* content = kit::column(14);
    content->setContentsMargins(20, 20, 20, 20);
    auto* picker = kit::row(0);
    auto* modes = new FMWSegmentedPicker(QStringLiteral("Signature source"),
                                         {QStringLiteral("Draw"), QStringLiteral("Import Image")});
    modes->setFixedWidth(260);
    // The segments follow the order of the labels above: 0 is Draw, 1 is Import Image.
    m_drawButton = modes->segment(0);
    m_importButton = modes->segment(1);
    picker->addWidget(modes);
    picker->addStretch(1);
    m_drawButton->setAccessibleDescription(QStringLiteral("Signature source"));
    connect(m_drawButton, &QAbstractButton::clicked, this, [this] { setMode(SignatureCreateMode::draw); });
    connect(m_importButton, &QAbstractButton::clicked, this, [this] { setMode(SignatureCreateMode::imported); });
    content->addLayout(picker);
    m_blocks = new QStackedWidget;
    // This empty page also keeps index 0 occupied, so the import block gets index 1 and the first
    // setMode() has a page to replace.
    m_blocks->addWidget(new QWidget); // the draw block is made anew each time it shows
    m_blocks->addWidget(buildImportBlock());
    content->addWidget(m_blocks, 1);
    column->addLayout(content, 1);
    column->addWidget(new DividerLine);

    auto* footer = kit::row(8);
    footer->setContentsMargins(16, 16, 16, 16);
    footer->addStretch(1);
    auto* cancel = new FMWSecondaryButton(QStringLiteral("Cancel"), QStringLiteral("xmark"), [this] { reject(); });
    kit::setSheetRole(cancel, kit::SheetRole::cancel);
    footer->addWidget(cancel);
    m_add = new FMWPrimaryButton(QStringLiteral("Add Signature"), QStringLiteral("checkmark"), true,
                                 [this] { createSignature(); });
    footer->addWidget(m_add);
    column->addLayout(footer);
    markPrimaryButtons(m_add);
    kit::installSheetKeys(this);
    kit::installSheetFocus(this);
    // Must come after both blocks and m_add exist, because setMode() swaps the draw page and calls
    // refresh(), which uses the import widgets and the button without null checks.
    setMode(mode);
}

// Makes the generation of a pending cleaning outdated, in addition to the QPointer check in
// awaitCleaning().
FMWSignatureCreateSheet::~FMWSignatureCreateSheet() { ++m_generation; }

QAbstractButton* FMWSignatureCreateSheet::modeButton(SignatureCreateMode mode) const
{
    return mode == SignatureCreateMode::draw ? m_drawButton : m_importButton;
}

QWidget* FMWSignatureCreateSheet::buildDrawBlock()
{
    auto* block = new QWidget;
    auto* column = kit::column(10, block);
    column->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QWidget;
    // One pixel larger than the 500 × 170 canvas on each side; moving the canvas to (1, 1) leaves
    // the border visible around it.
    frame->setFixedSize(502, 172);
    frame->setStyleSheet(
        palette::styleSheet(QStringLiteral("border: 1px solid @border; border-radius: 12px; background: white;")));
    m_canvas = new FMWSignatureCanvasView(frame);
    m_canvas->move(1, 1);
    connect(m_canvas, &FMWSignatureCanvasView::inkChanged, this, &FMWSignatureCreateSheet::refresh);
    column->addWidget(frame);
    auto* buttons = kit::row(8);
    // The buttons act on the canvas of their own block, not on m_canvas, which setMode() points at
    // a newer canvas while the old block still waits for deletion.
    QPointer<FMWSignatureCanvasView> canvas(m_canvas);
    buttons->addWidget(new FMWSecondaryButton(QStringLiteral("Undo"), QStringLiteral("arrow.uturn.backward"), [canvas] {
        if (canvas)
            canvas->undoLastStroke();
    }));
    buttons->addWidget(new FMWSecondaryButton(QStringLiteral("Clear"), QStringLiteral("trash"), [canvas] {
        if (canvas)
            canvas->clearInk();
    }));
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addWidget(kit::label(QStringLiteral("Draw with your mouse, touchpad, or a pressure-sensitive tablet. "
                                                "Transparency around the ink is trimmed automatically."),
                                 11, QFont::Normal, palette::textTertiary()));
    column->addStretch(1);
    return block;
}

QWidget* FMWSignatureCreateSheet::buildImportBlock()
{
    auto* block = new QWidget;
    auto* column = kit::column(14, block);
    column->setContentsMargins(0, 0, 0, 0);
    // Page 0 is the drop zone and page 1 the loaded image with its controls; refresh() chooses
    // between them by whether a raw image is held.
    m_importArea = new QStackedWidget;
    m_dropZone = new FMWDropZone(
        QStringLiteral("Add a signature image"),
        QStringLiteral("PNG, JPG, JPEG, HEIC, or TIFF. PNG transparency is kept automatically."),
        QStringLiteral("photo.badge.plus"), QStringLiteral("Choose Image…"), [this] { chooseImage(); },
        [this](const QList<QUrl>& urls) { handleDroppedImages(urls); });
    m_importArea->addWidget(m_dropZone);
    auto* loaded = new QWidget;
    auto* loadedColumn = kit::column(10, loaded);
    loadedColumn->setContentsMargins(0, 0, 0, 0);
    m_preview = new ImportPreview(*this);
    loadedColumn->addWidget(m_preview);
    m_whiteToggle = new QCheckBox(QStringLiteral("Remove white background"));
    m_whiteToggle->setFont(fonts::ui(12, QFont::Medium));
    connect(m_whiteToggle, &QCheckBox::toggled, this, [this](bool on) { setRemoveWhiteBackground(on); });
    loadedColumn->addWidget(m_whiteToggle);
    auto* again = kit::row(8);
    again->addWidget(new FMWSecondaryButton(QStringLiteral("Choose a Different Image…"), QStringLiteral("photo"),
                                            [this] { chooseImage(); }));
    again->addStretch(1);
    loadedColumn->addLayout(again);
    m_importArea->addWidget(loaded);
    column->addWidget(m_importArea);
    m_errorLabel = kit::label(QString(), 11, QFont::Normal, palette::warning());
    column->addWidget(m_errorLabel);
    column->addStretch(1);
    return block;
}

void FMWSignatureCreateSheet::setMode(SignatureCreateMode mode)
{
    m_mode = mode;
    // setChecked() does not emit clicked, so this does not call setMode() again.
    modeButton(mode)->setChecked(true);
    if (mode == SignatureCreateMode::draw) {
        // A new, empty canvas each time the draw block shows.
        QWidget* old = m_blocks->widget(0);
        // Removing page 0 moves the import block to index 0 for a moment; inserting the new block
        // at 0 puts it back at 1, the index used below.
        m_blocks->removeWidget(old);
        old->deleteLater();
        m_canvas = nullptr;
        m_drawBlock = buildDrawBlock();
        m_blocks->insertWidget(0, m_drawBlock);
        m_blocks->setCurrentIndex(0);
    } else {
        m_blocks->setCurrentIndex(1);
    }
    refresh();
}

// An import counts only once neither decoding nor cleaning is running, so the image added is not
// one about to be replaced.
bool FMWSignatureCreateSheet::canCreate() const
{
    if (m_mode == SignatureCreateMode::imported)
        return !m_importedRaw.isNull() && !m_processing && !m_importing;
    return m_canvas && m_canvas->hasInk();
}

// Returns the raw image while a cleaning is still running or after it failed, so the preview has
// something to show as soon as an import is decoded.
QImage FMWSignatureCreateSheet::processedImportedImage() const
{
    if (m_importedRaw.isNull() || !m_removeWhite || m_cleaned.isNull())
        return m_importedRaw;
    return m_cleaned;
}

void FMWSignatureCreateSheet::createSignature()
{
    QImage image;
    if (m_mode == SignatureCreateMode::imported) {
        // Repeats the conditions of canCreate(), so a call that does not come from the enabled
        // button cannot deliver an unfinished image; the dialog then stays open.
        if (m_importedRaw.isNull() || m_processing || m_importing)
            return;
        image = processedImportedImage();
        // An import is trimmed only with white removal on; otherwise it is passed on with its
        // margins as imported. Drawn ink is trimmed in either case.
        if (m_removeWhite)
            image = trimTransparentEdges(image);
    } else {
        if (!m_canvas)
            return;
        const QImage exported = m_canvas->exportImage();
        if (exported.isNull())
            return;
        image = trimTransparentEdges(exported);
    }
    if (m_onCreate)
        m_onCreate(image);
    accept();
}

void FMWSignatureCreateSheet::chooseImage()
{
    ChooserRequest request;
    request.title = QStringLiteral("Choose");
    // The extensions are listed in both cases for file dialogs that match names case-sensitively.
    request.nameFilters = {QStringLiteral("Images (*.png *.jpg *.jpeg *.heic *.tif *.tiff *.PNG *.JPG *.JPEG *.HEIC "
                                          "*.TIF *.TIFF)")};
    request.parent = this;
    // A cancelled chooser returns no path and leaves the current image and error as they are.
    if (const std::optional<QString> path = FileChooser::shared().openFile(request))
        importImage(QUrl::fromLocalFile(*path));
}

// Imports the first file with an accepted extension, compared in lower case, and ignores the
// others. If none fits, an error is shown and an image imported earlier stays.
void FMWSignatureCreateSheet::handleDroppedImages(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        if (signatureImageExtensions().contains(QFileInfo(url.toLocalFile()).suffix().toLower())) {
            importImage(url);
            return;
        }
    }
    // Refused at once: a decode still running for an earlier file is dropped.
    ++m_importGeneration;
    // awaitImport() returns early for the dropped decode and will not clear this flag, so it is
    // cleared here; otherwise adding would stay disabled.
    m_importing = false;
    m_importError = QStringLiteral("This file is not supported yet.");
    refresh();
}

void FMWSignatureCreateSheet::importImage(const QUrl& url)
{
    // Each import takes a new number. If a second file is chosen while the first is decoding, the
    // first comes back with the older number and is ignored, whichever finishes first.
    const quint64 generation = ++m_importGeneration;
    m_importing = true;
    refresh();
    auto decode = [path = url.toLocalFile()](const CancelToken&) { return loadSignatureImage(path); };
    awaitImport(this, m_jobs.run(this, std::move(decode), CancelToken::make(), JobService::Lane::loads), url,
                generation);
}

// The parameters are taken by value because they must outlive the caller while the coroutine is
// suspended. The sheet may be destroyed meanwhile, so `self` is checked before any use.
QCoro::Task<> FMWSignatureCreateSheet::awaitImport(QPointer<FMWSignatureCreateSheet> self,
                                                   QCoro::Task<std::optional<Decoded>> decoding, QUrl url,
                                                   quint64 generation)
{
    const std::optional<Decoded> decoded = co_await decoding;
    if (!self || generation != self->m_importGeneration)
        co_return; // closed, or a newer import has started
    self->showImported(url, decoded);
}

void FMWSignatureCreateSheet::showImported(const QUrl& url, const std::optional<Decoded>& decoded)
{
    m_importing = false;
    m_importError.clear();
    // Two levels are checked: whether the job gave a result at all, and whether that result holds
    // an image. Failing either discards the previous import as well.
    if (decoded && *decoded) {
        m_importedRaw = decoded->value();
        m_importedURL = url;
    } else {
        m_importError = QStringLiteral("This file is not supported yet.");
        m_importedRaw = QImage();
        m_importedURL = QUrl();
    }
    // The cleaned image belongs to the previous raw one. It must be cleared before reprocess(),
    // which starts no job while a cleaned image is held.
    m_cleaned = QImage();
    reprocess();
    refresh();
}

void FMWSignatureCreateSheet::setRemoveWhiteBackground(bool on)
{
    if (on == m_removeWhite)
        return;
    // Set before the checkbox is changed: its toggled signal calls this method again, and that
    // call then returns at the first test.
    m_removeWhite = on;
    if (m_whiteToggle->isChecked() != on)
        m_whiteToggle->setChecked(on);
    reprocess();
    refresh();
}

// Starts a cleaning if one is wanted and not yet at hand. Switching the option off and on after a
// finished cleaning reuses the kept result; after a failed one m_cleaned is null, so the removal
// is tried again.
void FMWSignatureCreateSheet::reprocess()
{
    // Raised even when no job follows: switching the option off during a cleaning makes its number
    // outdated, so its late result is dropped.
    const quint64 generation = ++m_generation;
    m_processing = false;
    if (!m_removeWhite || m_importedRaw.isNull() || !m_cleaned.isNull())
        return;
    m_processing = true;
    // The job gets its own QImage, which shares the pixels until one side changes them, so it does
    // not depend on the sheet's field.
    auto clean = [raw = m_importedRaw](const CancelToken&) {
        return removeWhiteBackground(raw, 0.16).value_or(QImage());
    };
    awaitCleaning(this, m_jobs.run(this, std::move(clean)), generation);
}

QCoro::Task<> FMWSignatureCreateSheet::awaitCleaning(QPointer<FMWSignatureCreateSheet> self,
                                                     QCoro::Task<std::optional<QImage>> cleaning, quint64 generation)
{
    const std::optional<QImage> cleaned = co_await cleaning;
    if (!self || generation != self->m_generation)
        co_return;
    // Cleared before refresh(), because canCreate() refuses while it is set.
    self->m_processing = false;
    self->m_cleaned = cleaned.value_or(QImage()); // null when the removal failed: the raw image shows
    self->refresh();
    emit self->processedImageChanged();
}

// Brings the widgets in line with the fields and starts no work, so it can be called after any
// change once the constructor has built them.
void FMWSignatureCreateSheet::refresh()
{
    const bool hasImage = !m_importedRaw.isNull();
    m_importArea->setCurrentIndex(hasImage ? 1 : 0);
    m_errorLabel->setText(m_importError);
    m_errorLabel->setVisible(!m_importError.isEmpty());
    m_add->setEnabled(canCreate());
    m_preview->update();
}

} // namespace tolvane
