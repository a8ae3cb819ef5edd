/*
 * Builds the widgets of the image tool's page: buttons, toggle row, tool cards, info note, drop
 * zone and file rows. They hold no batch logic: what the user does leaves through callbacks given
 * at construction, and new state comes in through sync(), setItem() and setOutputFormat(). A file
 * row and the drop zone meet in one round trip: a dragged row carries its item's UUID as text, and
 * the zone reads that text back and asks for the item to be queued again. A file row creates the
 * pieces for every status once, and refresh() then shows those that fit the present one.
 */
#include "image/ui/ImageKit.h"

#include "kit/ActivitySpinner.h"
#include "kit/Icons.h"
#include "kit/KitAccessible.h"
#include "kit/KitColors.h"
#include "kit/KitPaint.h"
#include "kit/MacToggle.h"
#include "platform/Fonts.h"
#include "platform/Formatters.h"
#include "platform/Palette.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tolvane {

using kit::KitLabel;

using namespace imgkit;
using namespace kit::colors;

namespace {
// The label is returned without a parent; the layout it is added to gives it one, and with it an
// owner.
KitLabel* textLabel(const QString& value, int size, QFont::Weight weight, const QColor& color,
                    KitLabel::Lines lines = KitLabel::Lines::single)
{
    return new KitLabel(value, fonts::ui(size, weight), color, lines);
}

// Children of a whole-widget button pass their clicks to it.
void letClicksThrough(QWidget* widget)
{
    // The search goes through all descendants, but finds only widgets that exist now, so call this
    // after the last child has been added.
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}
} // namespace

// ---- buttons ----

namespace {
// The page's buttons: unavailable they stay enabled for Qt; they take the focus from Tab only.
kit::Button::Behaviour pageButton() { return {Qt::TabFocus, false, true, false}; }
} // namespace

IMGPrimaryButton::IMGPrimaryButton(const QString& title, const QString& icon, bool isDisabled,
                                   std::function<void()> action, QWidget* parent)
    : kit::Button(title, icon, Style::pagePrimary, std::move(action), parent)
{
    setBehaviour(pageButton());
    setUnavailable(isDisabled);
}

IMGSecondaryButton::IMGSecondaryButton(const QString& title, const QString& icon, bool isDisabled,
                                       std::function<void()> action, QWidget* parent)
    : kit::Button(title, icon, Style::pageSecondary, std::move(action), parent)
{
    setBehaviour(pageButton());
    setUnavailable(isDisabled);
}

IMGOutlineIconButton::IMGOutlineIconButton(const QString& icon, const QColor& tint, std::function<void()> action,
                                           QWidget* parent)
    : kit::IconButton(icon, tint, round(kit::withOpacity(tint, 0.55), false), {Qt::TabFocus, false, false},
                      std::move(action), parent)
{
    // The button shows no text, so this name is what a screen reader has to go on. Any icon other
    // than "xmark" reads out its symbol name unless the caller sets a better one, as the file row
    // does with "Remove" and the file's name.
    setAccessibleName(icon == u"xmark"_s ? u"Remove"_s : icon);
}

// ---- toggle row ----

IMGToggleRow::IMGToggleRow(const QString& title, std::optional<QString> subtitle, std::function<bool()> get,
                           std::function<void(bool)> set, QWidget* parent)
    : ToggleRow(Variant::plain, title, QString(), std::nullopt, std::move(subtitle), get(), parent),
      m_get(std::move(get))
{
    // The base class is initialised before m_get, so get() could still supply the starting value
    // before it was moved. The connection is made after that value is in place, so building the
    // row writes nothing back; afterwards only changes outside sync() reach `set`.
    connect(this, &ToggleRow::toggled, this, [this, set = std::move(set)](bool on) {
        if (!m_syncing)
            set(on);
    });
}

// Pulls the present value from m_get into the switch. Call it whenever the value may have changed
// elsewhere; when the two already agree it does nothing.
void IMGToggleRow::sync()
{
    const bool on = m_get();
    if (toggle()->isChecked() == on)
        return;
    // The switch moves as for a click (its motion follows the toggled signal) but writes nothing back.
    m_syncing = true;
    // setChecked() emits toggled before it returns, so the flag has to be up around exactly this
    // call. Without it, a value just read would be written back through `set`.
    toggle()->setChecked(on);
    m_syncing = false;
    // On a hidden row nobody can see the motion, so the switch is settled at once.
    if (!isVisible())
        toggle()->settle();
}

// ---- tool card ----

namespace {
constexpr int kToolInset = 14;
constexpr int kToolMinHeight = 118;
} // namespace

// The button's own text is not painted, because paintEvent() draws only the frame and the focus
// ring; the labels in the column show the title and subtitle. The card must keep a layout, since
// heightForWidth() asks it without a check.
IMGToolCard::IMGToolCard(const QString& icon, const QString& title, const QString& subtitle,
                         std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    setFocusPolicy(Qt::TabFocus);
    auto* stack = kit::column(10, this);
    stack->setContentsMargins(kToolInset, kToolInset, kToolInset, kToolInset);
    stack->addWidget(new TolvaneIconTile(icon, std::nullopt, ink(), 38, 11, 18), 0, Qt::AlignLeft);
    stack->addWidget(textLabel(title, 13, QFont::DemiBold, ink(), KitLabel::Lines::wrap));
    auto* detail = textLabel(subtitle, 11, QFont::Normal, slate(), KitLabel::Lines::wrap);
    detail->setLineSpacing(2);
    stack->addWidget(detail);
    stack->addStretch(1);
    // Has to follow the last addWidget(). A label that took the mouse itself would leave dead
    // spots on the card.
    letClicksThrough(this);
    // An empty action is allowed and simply leaves clicked() unconnected here.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

// The wrapped labels need more height as the card narrows, so the layout is asked for each width,
// with 118 as the floor: a layout that needs 96 gives 118, one that needs 140 gives 140.
int IMGToolCard::heightForWidth(int width) const { return std::max(kToolMinHeight, layout()->heightForWidth(width)); }

// The height is worked out for the same 190 that is given as the width, so the hint is a size at
// which the wrapped text fits.
QSize IMGToolCard::sizeHint() const { return {190, heightForWidth(190)}; }

QSize IMGToolCard::minimumSizeHint() const { return {120, kToolMinHeight}; }

void IMGToolCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(kit::Button::stateOpacity(*this));
    kit::paintFramedShape(painter, kit::continuousRect(QRectF(rect()), 16), idle(), line());
    if (hasFocus())
        kit::paintFocusRing(painter, QRectF(rect()), 16, kit::withOpacity(ink(), 0.55));
}

IMGToolCardGrid::IMGToolCardGrid(QWidget* parent) : AdaptiveCardGrid(metrics(), parent) {}

// Uses no member, so it can supply the base constructor's argument before the grid itself exists.
// The static is built on the first call and lives until the program ends, which keeps the returned
// reference valid.
const AdaptiveCardGrid::Metrics& IMGToolCardGrid::metrics()
{
    static const Metrics grid{
        .gap = 14, .minColumn = 160, .maxColumn = 220, .minRowHeight = 0, .cardsFillRow = true, .centreShortRow = true};
    return grid;
}

// Keeps a list of the cards under their own type beside what the base does with them. The base
// must be named in the call: a plain addCard(card) would find this function again and recurse
// without end.
void IMGToolCardGrid::addCard(IMGToolCard* card)
{
    m_toolCards << card;
    AdaptiveCardGrid::addCard(card);
}

// ---- note and badge ----

IMGInfoNote::IMGInfoNote(const QString& message, const QString& icon, const QColor& tint, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_tint(tint)
{
    auto* line = kit::row(7, this);
    line->setContentsMargins(12, 9, 12, 9);
    auto* symbol = new TolvaneIconImage(std::nullopt, icon, tint);
    // The icon is as high as one line of the message font. With both aligned to the top, it stands
    // beside the first line even when the message wraps to several.
    const int side = int(std::round(QFontMetricsF(fonts::ui(12, QFont::Medium)).height()));
    symbol->setFixedSize(side, side);
    line->addWidget(symbol, 0, Qt::AlignTop);
    m_message = textLabel(message, 12, QFont::Medium, tint, KitLabel::Lines::wrap);
    m_message->setLineSpacing(2);
    line->addWidget(m_message, 1);
    setAccessibleName(message);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void IMGInfoNote::paintEvent(QPaintEvent*) { kit::paintBox(this, 13, idle(), line()); }

// ---- drop zone ----

IMGDropZone::IMGDropZone(std::function<void()> onPickFiles, std::function<void()> onPasteImage,
                         std::function<void(const QStringList&)> onDropFiles,
                         std::function<void(const QUuid&)> onRequeueItem, QWidget* parent)
    : DropArea(panel(), parent), m_onDropFiles(std::move(onDropFiles)), m_onRequeueItem(std::move(onRequeueItem))
{
    setAccessibleName(tr("Drop images here"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = kit::column(12, this);
    stack->setContentsMargins(16, 32, 16, 32);
    stack->addWidget(kit::symbol(u"photo.badge.plus"_s, 30, ink()), 0, Qt::AlignHCenter);
    // Centred when they wrap.
    auto centred = [&](const QString& value, int size, QFont::Weight weight, const QColor& color) {
        auto* label = new QLabel(value);
        label->setFont(fonts::ui(size, weight));
        // Inside this lambda the local `ink` hides the colour function ink(), which is why the
        // colour comes in as an argument.
        QPalette ink = label->palette();
        ink.setColor(QPalette::WindowText, color);
        label->setPalette(ink);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        stack->addWidget(label);
    };
    centred(tr("Drop images here"), 14, QFont::DemiBold, ink());
    centred(tr("JPG, PNG, WebP, AVIF, TIFF, and HEIC are supported."), 12, QFont::Normal, slate());
    centred(tr("Tip: drag an image from the list below back up here to process it again."), 11, QFont::Normal, muted());
    stack->addSpacing(2);
    auto* buttons = kit::row(10);
    buttons->addStretch(1);
    // The paste and pick callbacks move straight into their buttons; only the drop and requeue
    // callbacks are kept as members, because drop() needs them later.
    m_paste = new IMGSecondaryButton(tr("Paste from Clipboard"), u"doc.on.clipboard"_s, false, std::move(onPasteImage));
    m_choose = new IMGPrimaryButton(tr("Choose Files"), u"folder"_s, false, std::move(onPickFiles));
    buttons->addWidget(m_paste, 0, Qt::AlignVCenter);
    buttons->addWidget(m_choose, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    stack->addLayout(buttons);
}

// Decides by kind of data only. Text is not looked at until drop(), where lines that are no UUID
// have no effect.
bool IMGDropZone::accepts(const QMimeData& mime) { return mime.hasUrls() || mime.hasText(); }

// Sorts one drop into files and item ids. Local files come from the URLs; ids come from the text,
// one to a line, in the form IMGFileRow::dragData() writes. Both lists are complete before a
// callback runs, files are reported first as one list, and ids follow one by one. A drop with
// neither calls nothing.
void IMGDropZone::drop(const QMimeData& mime)
{
    QStringList files;
    for (const QUrl& url : mime.urls()) {
        // Remote URLs are passed over, and a path named twice is kept once at its first place:
        // a.png, b.png, a.png gives a.png, b.png.
        if (url.isLocalFile() && !files.contains(url.toLocalFile()))
            files << url.toLocalFile();
    }
    QList<QUuid> ids;
    // QMimeData can offer a list of URLs as text too. Such lines do not parse as a UUID, so a
    // plain file drop adds no ids here.
    if (mime.hasText()) {
        for (const QString& line : mime.text().split(u'\n')) {
            // fromString() takes the id with or without braces and in either case, and returns a
            // null UUID for other text. Trimming removes the carriage return that a CRLF line
            // ending leaves after the split.
            const QUuid id = QUuid::fromString(line.trimmed());
            if (!id.isNull())
                ids << id;
        }
    }
    if (!files.isEmpty() && m_onDropFiles)
        m_onDropFiles(files);
    for (const QUuid& id : ids) {
        if (m_onRequeueItem)
            m_onRequeueItem(id);
    }
}

// Reports the drop as taken in every case, including null data and data that held nothing usable.
bool IMGDropZone::takeDrop(const QMimeData* data)
{
    if (data)
        drop(*data);
    return true;
}

// ---- file row ----

namespace {
// Shows one pixmap in a fixed square. The pixmap is stretched to the widget, so it should be made
// for the same side, as the file row does with 44 for both.
class ThumbnailView : public QWidget {
public:
    ThumbnailView(int side, QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(side, side); }
    void setPixmap(const QPixmap& pixmap)
    {
        m_pixmap = pixmap;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawPixmap(rect(), m_pixmap); }

private:
    QPixmap m_pixmap;
};
} // namespace

// Draws the picture, or a placeholder, into a rounded square. The canvas is sized in device pixels
// while the painter works in logical ones: side 44 at ratio 2 gives 88 by 88 pixels, still
// addressed as 0 to 44.
QPixmap IMGFileRow::thumbnail(const std::optional<QByteArray>& data, int side, qreal radius, qreal devicePixelRatio)
{
    QPixmap canvas(QSize(side, side) * devicePixelRatio);
    canvas.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined content, and the corners outside the clip are never painted, so
    // they must be cleared first.
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square(0, 0, side, side);
    painter.setClipPath(kit::continuousRect(square, radius));
    QImage image;
    if (data)
        image.loadFromData(*data);
    // The image stays null both when there is no data and when the data cannot be decoded, so the
    // two cases share the placeholder.
    if (!image.isNull()) {
        // Scaled to fill the square; the excess is cropped.
        const QSizeF size = QSizeF(image.size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
        // The offset is zero or negative and centres the picture. A 200 by 100 image in a square
        // of 44 scales to 88 by 44 and starts at x = -22, so the clip cuts 22 from the left and 22
        // from the right.
        painter.drawImage(QRectF(QPointF((side - size.width()) / 2, (side - size.height()) / 2), size), image);
    } else {
        painter.fillRect(square, lightFill());
        // Rounded to whole logical pixels: for side 44, 19.8 becomes 20, which leaves 12 on each
        // side.
        const qreal symbol = std::round(side * 0.45);
        TolvaneIconImage::paint(painter, QRectF((side - symbol) / 2, (side - symbol) / 2, symbol, symbol), std::nullopt,
                                u"photo"_s, muted());
    }
    return canvas;
}

// Draws the small picture that follows the pointer: thumbnail and file name on a white rounded
// box. A long name loses its middle, so its beginning and its extension stay readable.
QPixmap IMGFileRow::dragChip(const DazurAdazoItem& item, qreal devicePixelRatio)
{
    const QFont font = fonts::asWritten(fonts::ui(12, QFont::Medium));
    const QFontMetricsF metrics(font);
    const QString name = metrics.elidedText(item.displayName, Qt::ElideMiddle, 260);
    // Across: margin 8, thumbnail 28, gap 8, the name, margin 8; the height is always 44. The
    // name's width is rounded up so its last pixel is not cut: 100.3 counts as 101 and makes the
    // chip 153 wide.
    const QSizeF size(8 + 28 + 8 + std::ceil(metrics.horizontalAdvance(name)) + 8, 8 + 28 + 8);
    QPixmap chip(size.toSize() * devicePixelRatio);
    chip.setDevicePixelRatio(devicePixelRatio);
    chip.fill(Qt::transparent);
    QPainter painter(&chip);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(kit::continuousRect(QRectF(QPointF(), size), 10), Qt::white);
    painter.drawPixmap(QPointF(8, 8), thumbnail(item.thumbnailData, 28, 6, devicePixelRatio));
    painter.setFont(font);
    painter.setPen(ink());
    // The name starts at 44, which is 8 + 28 + 8 from the sum above; change the two together.
    // drawText() with a point expects the baseline, hence the ascent added to the centred top
    // edge.
    painter.drawText(QPointF(44, (size.height() - metrics.height()) / 2 + metrics.ascent()), name);
    return chip;
}

// The item travels as its id alone, which IMGDropZone::drop() parses back. The caller owns the
// result until it hands it to a QDrag.
QMimeData* IMGFileRow::dragData(const DazurAdazoItem& item)
{
    auto* mime = new QMimeData;
    mime->setText(item.id.toString(QUuid::WithoutBraces).toUpper());
    return mime;
}

QString IMGFileRow::resultText(const DazurAdazoItemStatus& status)
{
    switch (status.kind) {
    case DazurAdazoItemStatus::Kind::completed:
        return format::byteCount(status.resultSizeBytes);
    case DazurAdazoItemStatus::Kind::failed:
        return u"N/A"_s;
    // A running item has no size to show yet, so it shares the text of a waiting one.
    case DazurAdazoItemStatus::Kind::pending:
    case DazurAdazoItemStatus::Kind::processing:
        break;
    }
    return u"Not processed yet"_s;
}

// Creates every piece the row can ever show and leaves texts and visibility to refresh(). The
// remove and reveal callbacks are called without a check, so they must not be empty.
IMGFileRow::IMGFileRow(const DazurAdazoItem& item, DazurAdazoOutputFormat outputFormat, std::function<void()> onRemove,
                       std::function<void(const QUrl&)> onReveal, std::function<void()> onCopyReport, QWidget* parent)
    : QWidget(parent), m_item(item), m_format(outputFormat), m_onRemove(std::move(onRemove)),
      m_onReveal(std::move(onReveal))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = kit::column(8, this);
    stack->setContentsMargins(12, 12, 12, 12);

    auto* main = kit::row(12);
    // The row may not be on a screen yet, so the application's ratio is used, which is the highest
    // among the screens; the picture is then sharp on each of them.
    auto* thumb = new ThumbnailView(44);
    // Decoded once: a row stays with its item for its whole life.
    thumb->setPixmap(thumbnail(item.thumbnailData, 44, 9, qApp->devicePixelRatio()));
    m_thumbnail = thumb;
    main->addWidget(thumb, 0, Qt::AlignVCenter);

    auto* texts = kit::column(4);
    m_name = kit::fileNameLabel(item.displayName, 12, QFont::DemiBold, ink());
    texts->addWidget(m_name);
    auto* sizes = kit::row(8);
    m_original = textLabel(format::byteCount(item.originalSizeBytes), 11, QFont::Normal, muted());
    sizes->addWidget(m_original, 0, Qt::AlignVCenter);
    sizes->addWidget(kit::symbol(u"arrow.right"_s, 9, muted()), 0, Qt::AlignVCenter);
    m_result = textLabel({}, 11, QFont::Medium, slate());
    sizes->addWidget(m_result, 0, Qt::AlignVCenter);
    m_formatBadge = new IMGStatusBadge({}, slate());
    sizes->addWidget(m_formatBadge, 0, Qt::AlignVCenter);
    sizes->addStretch(1);
    texts->addLayout(sizes);
    main->addLayout(texts, 1);

    // The status area: the pieces of every status, shown as the status asks.
    auto* status = kit::row(6);
    m_statusBadge = new IMGStatusBadge({}, slate());
    status->addWidget(m_statusBadge, 0, Qt::AlignVCenter);
    m_spinner = new ActivitySpinner(slate(), 19);
    status->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_processing = textLabel(tr("Processing…"), 11, QFont::Normal, slate());
    status->addWidget(m_processing, 0, Qt::AlignVCenter);
    // The URL is read from m_item at the click, not captured now, so the button opens the output
    // of the latest setItem().
    m_reveal = new IMGSecondaryButton(tr("Show in Folder"), u"arrow.up.forward.square"_s, false,
                                      [this] { m_onReveal(m_item.status.outputURL); });
    status->addWidget(m_reveal, 0, Qt::AlignVCenter);
    main->addLayout(status);
    m_remove = new IMGOutlineIconButton(u"xmark"_s, danger(), [this] { m_onRemove(); });
    main->addWidget(m_remove, 0, Qt::AlignVCenter);
    // The nested rows had no parent widget until here; joining the stack makes the row the parent
    // of the widgets in them.
    stack->addLayout(main);

    m_errorLine = new QWidget;
    auto* errorRow = kit::row(8, m_errorLine);
    m_error = textLabel({}, 11, QFont::Normal, danger(), KitLabel::Lines::wrap);
    errorRow->addWidget(m_error, 1, Qt::AlignVCenter);
    m_copyReport = new IMGSecondaryButton(tr("Copy Error Report"), u"doc.on.doc"_s, false, std::move(onCopyReport));
    errorRow->addWidget(m_copyReport, 0, Qt::AlignVCenter);
    stack->addWidget(m_errorLine);

    m_note = textLabel({}, 11, QFont::Normal, gold(), KitLabel::Lines::wrap);
    stack->addWidget(m_note);
    // Must come last. It uses every piece made above, and showing a widget that had no parent yet
    // would open it as a window of its own.
    refresh();
}

// Takes a newer state of the same item. The thumbnail is not drawn again, so a row must not be
// reused for another item.
void IMGFileRow::setItem(const DazurAdazoItem& item)
{
    using Kind = DazurAdazoItemStatus::Kind;
    // exchange() stores the new item and hands back the old one, so the earlier status is read
    // before it is lost. The refresh comes before the announcement, so the badge already shows the
    // new status when it is named as the source.
    const Kind before = std::exchange(m_item, item).status.kind;
    refresh();
    // A file that finishes or fails while the page is open is announced: its name and its outcome.
    const Kind now = m_item.status.kind;
    if (now == before)
        return;
    QString outcome;
    if (now == Kind::completed)
        outcome = m_item.displayName + u": "_s + tr("Done");
    else if (now == Kind::failed)
        outcome = m_item.displayName + u": "_s + m_item.status.error.message();
    kit::accessibility::announce(m_statusBadge, outcome);
}

// The badge shows the batch's chosen format, not one stored with the item, so a changed option has
// to be passed to each row.
void IMGFileRow::setOutputFormat(DazurAdazoOutputFormat format)
{
    if (format == m_format)
        return;
    m_format = format;
    refresh();
}

// Derives all texts and visibility from m_item and m_format alone, so it can be repeated at any
// time. Every piece is set on every call, which keeps nothing visible from the status before.
void IMGFileRow::refresh()
{
    using Kind = DazurAdazoItemStatus::Kind;
    const DazurAdazoItemStatus& status = m_item.status;
    m_name->setText(m_item.displayName);
    m_original->setText(format::byteCount(m_item.originalSizeBytes));
    m_result->setText(resultText(status));
    m_formatBadge->set(rawValue(m_format).toUpper(), slate());
    setAccessibleName(m_item.displayName);
    m_remove->setAccessibleName(tr("Remove %1").arg(m_item.displayName));

    switch (status.kind) {
    case Kind::pending:
        m_statusBadge->set(tr("Pending"), muted());
        break;
    // The badge keeps its old text here, which does no harm because it is hidden just below while
    // the spinner and its label stand in its place.
    case Kind::processing:
        break;
    case Kind::completed:
        m_statusBadge->set(tr("Done"), ink());
        break;
    case Kind::failed:
        m_statusBadge->set(tr("Failed"), danger());
        break;
    }
    m_statusBadge->setVisible(status.kind != Kind::processing);
    m_spinner->setVisible(status.kind == Kind::processing);
    m_processing->setVisible(status.kind == Kind::processing);
    m_reveal->setVisible(status.kind == Kind::completed);
    // A running item cannot be removed from its row; the button returns once the item has finished
    // or failed.
    m_remove->setVisible(status.kind != Kind::processing);
    // A failed row shows only the fixed sentence; the free text of an unknown failure goes to the report.
    m_error->setText(status.kind == Kind::failed ? status.error.message() : QString());
    // Hiding the container takes the report button away along with the message.
    m_errorLine->setVisible(status.kind == Kind::failed);
    m_note->setText(status.note.value_or(QString()));
    // A note is shown only beside a finished result; in any other status its text is set but stays
    // hidden.
    m_note->setVisible(status.kind == Kind::completed && status.note.has_value());
}

void IMGFileRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(kit::continuousRect(QRectF(rect()), 14), idle());
}

void IMGFileRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Kept, so the moves that may start a drag come here.
    m_pressed = true;
    // The starting point from which mouseMoveEvent() measures how far the pointer has gone.
    m_pressAt = event->position().toPoint();
    event->accept();
}

void IMGFileRow::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
}

// Starts a drag once the left button has been held and the pointer has gone far enough, so a
// slightly shaky click does not. With a start distance of 10, a move by 4 and 3 counts 7 and is
// ignored; one by 8 and 4 counts 12 and starts it.
void IMGFileRow::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before exec(), which runs its own event loop and usually swallows the release. If it
    // stayed set, a later move could start a second drag from the old press.
    m_pressed = false;
    // Made on the heap with a parent because Qt disposes of the drag when it is over; the drag in
    // turn owns its mime data. Delete neither here.
    auto* drag = new QDrag(this);
    drag->setMimeData(dragData(m_item));
    const QPixmap chip = dragChip(m_item, devicePixelRatioF());
    drag->setPixmap(chip);
    // Puts the pointer on the middle of the thumbnail: 8 + 28 / 2 = 22 across and half of the
    // height of 44 down. The size is taken in logical pixels, since the chip's own pixels grow
    // with the screen's ratio.
    drag->setHotSpot(QPoint(22, int(chip.deviceIndependentSize().height() / 2)));
    // Returns only when the drag has ended. Only copying is offered, so the item stays in the list
    // while the drop zone acts on its id.
    drag->exec(Qt::CopyAction);
}

} // namespace tolvane
