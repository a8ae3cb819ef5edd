/*
 * Shows the output pages as cards that can be selected, changed and dragged into a new order, and
 * draws how one image lies on its page. A card holds an id and looks its item up in the model when
 * it refreshes or paints, so a reorder does not leave it with an old index. A drag tells the model
 * which item moves, the card or end strip under the pointer reports itself as the target, and the
 * drop asks the model to do the move; the list's sync then matches the cards to the items. The
 * page preview is separate from this and draws what it was last given.
 */
#include "pdf/ui/layout/FMWImagePages.h"

#include "kit/Buttons.h"
#include "kit/KitAccessible.h"
#include "kit/KitColors.h"
#include "pdf/core/ImagesAndPdf.h"
#include "pdf/ui/layout/FMWLayoutFields.h"
#include "pdf/ui/layout/ImagesToPDFSheetModel.h"
#include "platform/Fonts.h"
#include "platform/SymbolCatalog.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvane {

namespace {

constexpr int cardHeight = 96;
// Room above the card's body for the mark that shows where a dragged image would go; a card is 96
// + 8 = 104 high with it.
constexpr int dropMarkSpace = 8;

// The presence of text is enough, since the drop methods do not read it: the model learned which
// item is dragged from beginImageDrag.
bool carriesText(const QMimeData* data) { return data && data->hasText(); }

// The image turned by `degrees` about the centre of `target`, filling it (cropping the overflow).
void drawTurnedFill(QPainter& painter, const QImage& image, const QRectF& target, int degrees)
{
    painter.save();
    // The clip is set before the painter turns, so it stays upright while the image rotates under
    // it.
    painter.setClipRect(target);
    painter.translate(target.center());
    painter.rotate(degrees);
    // In C++ the remainder keeps its sign, so 360 is added first: -90 becomes 270, and 270 % 180
    // is 90, a quarter turn. 180 gives 0 and keeps the box as it is.
    const bool turned = (((degrees % 360) + 360) % 360) % 180 != 0;
    // The image is sized along the turned axes, so a quarter turn swaps the box: a 58 × 72 tile
    // needs 72 × 58. A 400 × 300 image then scales to about 77.3 × 58, and the 5.3 over is
    // clipped.
    const QSizeF box = turned ? target.size().transposed() : target.size();
    const QSizeF scaled = QSizeF(image.size()).scaled(box, Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRectF(QPointF(-scaled.width() / 2, -scaled.height() / 2), scaled), image);
    painter.restore();
}

} // namespace

FMWImageSourceCard::FMWImageSourceCard(ImagesToPDFSheetModel& model, const QUuid& id, QWidget* parent)
    : QWidget(parent), m_model(model), m_id(id)
{
    setAcceptDrops(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // Pressed (a click, Space, Return or a reader's press) it becomes the page the settings are for.
    kit::accessibility::ButtonTraits traits;
    traits.press = [this] { m_model.selectImage(m_id); };
    // Worked out when the state is asked for, so it follows the model's selection without an
    // update from the card.
    traits.state = [this](QAccessible::State& state) {
        const bool selected = m_model.selectedID() && *m_model.selectedID() == m_id;
        state.selectable = true;
        state.selected = selected;
    };
    kit::accessibility::makeButton(this, std::move(traits));
    // The three buttons pass the id and not an index, so they still act on this image after the
    // order has changed.
    m_rotate = new kit::IconButton(
        QStringLiteral("rotate.right"), 14, kit::colors::ink(), [this] { m_model.rotateImage(m_id); }, 3, this);
    m_replace = new kit::IconButton(
        QStringLiteral("arrow.triangle.2.circlepath"), 14, kit::colors::ink(), [this] { m_model.replaceImage(m_id); },
        3, this);
    m_remove = new kit::IconButton(
        QStringLiteral("trash"), 14, kit::colors::danger(), [this] { m_model.removeImage(m_id); }, 3, this);
    setMinimumHeight(cardHeight + dropMarkSpace);
    refresh();
}

QSize FMWImageSourceCard::sizeHint() const { return {240, cardHeight + dropMarkSpace}; }

// The inset of 1 leaves room for the 2 pixel outline of a selected card, which reaches 1 beyond
// this rectangle. The body runs from y 9 to 103 in a height of 104.
QRectF FMWImageSourceCard::bodyRect() const { return QRectF(1, dropMarkSpace + 1, width() - 2, cardHeight - 2); }

// The picture's place, centred on the body's height: with the body's centre at y 56 it spans y 20
// to 92 and x 11 to 69. The buttons and the text take their left edge from it.
QRectF FMWImageSourceCard::tileRect() const
{
    const QRectF body = bodyRect();
    return QRectF(body.left() + 10, body.center().y() - 36, 58, 72);
}

void FMWImageSourceCard::refresh()
{
    // A card can outlive its item until the list has synced and its deferred deletion has run, so
    // an unknown id leaves the card as it is.
    const int index = m_model.indexOf(m_id);
    if (index < 0)
        return;
    const FMWImagePDFItem& item = m_model.items().at(index);
    const QString number = QString::number(index + 1);
    const QString name = QFileInfo(item.sourceURL.toLocalFile()).fileName();
    setAccessibleName(tr("Output page %1, %2").arg(number, name));
    setToolTip(name); // the whole name where the card shortens it
    m_rotate->setAccessibleName(tr("Rotate output page %1").arg(number));
    m_replace->setAccessibleName(tr("Replace image on output page %1").arg(number));
    m_remove->setAccessibleName(tr("Remove output page %1").arg(number));
    const QRectF tile = tileRect();
    // With the tile ending at 69 the buttons start at x 79, 105 and 131, which leaves 4 between
    // their widths of 22. They span y 73 to 95, below the two lines of text.
    const int x = int(tile.right()) + 10;
    const int y = int(bodyRect().bottom()) - 30;
    m_rotate->move(x, y);
    m_replace->move(x + 26, y);
    m_remove->move(x + 52, y);
    for (kit::IconButton* button : {m_rotate, m_replace, m_remove})
        button->resize(22, 22);
    update();
}

void FMWImageSourceCard::paintEvent(QPaintEvent*)
{
    const int index = m_model.indexOf(m_id);
    if (index < 0)
        return;
    const FMWImagePDFItem& item = m_model.items().at(index);
    // The item is tested before its id is read, and an explicit selectedID is needed as well for
    // the card to show as selected.
    const bool selected = m_model.selectedItem() && m_model.selectedItem()->id == m_id && m_model.selectedID();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_model.dropTargetID() == m_id) {
        QPainterPath mark;
        mark.addRoundedRect(QRectF(4, 1, width() - 8, 3), 1.5, 1.5);
        painter.fillPath(mark, kit::colors::ink());
    }
    const QRectF body = bodyRect();
    QPainterPath outline;
    outline.addRoundedRect(body, 11, 11);
    QColor tint = kit::colors::ink();
    tint.setAlphaF(0.10);
    painter.fillPath(outline, selected ? QColor(Qt::white) : kit::colors::idle());
    if (selected)
        painter.fillPath(outline, tint);
    painter.setPen(selected ? QPen(kit::colors::ink(), 2) : QPen(kit::colors::line(), 1));
    painter.drawPath(outline);

    const QRectF tile = tileRect();
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 7, 7);
    painter.save();
    painter.setClipPath(tilePath);
    painter.fillRect(tile, Qt::white);
    FMWImagePreviewStore& previews = m_model.previews();
    if (const std::optional<FMWImagePreviewStore::Record> record = previews.record(item.sourceURL)) {
        drawTurnedFill(painter, record->image, tile, item.rotationDegrees);
    } else if (previews.isFailed(item.sourceURL)) {
        const QPixmap mark = SymbolCatalog::pixmap(QStringLiteral("exclamationmark.triangle.fill"), QSize(18, 18),
                                                   kit::colors::gold(), devicePixelRatioF());
        painter.drawPixmap(QPointF(tile.center().x() - 9, tile.center().y() - 9), mark);
    } else {
        previews.request(item.sourceURL); // shown now: load its preview
        painter.setPen(QPen(kit::colors::muted(), 2));
        // Qt counts arc angles in sixteenths of a degree: this starts at twelve o'clock and runs
        // 270 degrees anticlockwise, leaving a quarter open.
        painter.drawArc(QRectF(tile.center().x() - 8, tile.center().y() - 8, 16, 16), 90 * 16, 270 * 16);
    }
    painter.restore();

    const qreal textX = tile.right() + 10;
    // The 34 on the right keep the text off the drag handle, which starts 26 from the edge, with 8
    // between them. On a card 240 wide the text gets 239 - 34 - 79 = 126.
    const qreal textWidth = body.right() - 34 - textX;
    painter.setPen(kit::colors::ink());
    painter.setFont(fonts::ui(12, QFont::DemiBold));
    painter.drawText(QRectF(textX, body.top() + 10, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     tr("Page %1").arg(index + 1));
    painter.setPen(kit::colors::slate());
    painter.setFont(fonts::ui(11));
    const QString name = QFileInfo(item.sourceURL.toLocalFile()).fileName();
    // One line, shortened in the middle so the start of the name and its extension both stay.
    painter.drawText(QRectF(textX, body.top() + 28, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(painter.font()).elidedText(name, Qt::ElideMiddle, int(textWidth)));
    const QPixmap handle = SymbolCatalog::pixmap(QStringLiteral("line.3.horizontal"), QSize(14, 14),
                                                 kit::colors::muted(), devicePixelRatioF());
    painter.drawPixmap(QPointF(body.right() - 26, body.center().y() - 7), handle);
    if (hasFocus()) {
        painter.setPen(QPen(kit::colors::ink(), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(body.adjusted(3, 3, -3, -3), 9, 9);
    }
}

void FMWImageSourceCard::mousePressEvent(QMouseEvent* event)
{
    // A press in the strip above the body is passed on, so it neither selects the image nor
    // prepares a drag.
    if (event->button() != Qt::LeftButton || !bodyRect().contains(event->position()))
        return QWidget::mousePressEvent(event);
    m_pressAt = event->position();
    m_pressed = true;
    m_model.selectImage(m_id);
}

void FMWImageSourceCard::mouseMoveEvent(QMouseEvent* event)
{
    // The distance is the sum of both axes: where the platform asks for 10, a move of 6 across and
    // 4 down starts the drag.
    if (!m_pressed || !(event->buttons() & Qt::LeftButton)
        || (event->position() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before the drag runs, so one press starts no second drag.
    m_pressed = false;
    auto* data = new QMimeData;
    data->setText(m_model.beginImageDrag(m_id));
    // exec runs its own event loop, in which a drop can rebuild the list and delete this card.
    // After it only the local pointer is used, never a member.
    ImagesToPDFSheetModel* model = &m_model;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(grab(bodyRect().toRect()).scaledToWidth(qMax(1, int(bodyRect().width() * 0.8))));
    drag->exec(Qt::MoveAction);
    // However the drag ended, its item is no longer being dragged.
    model->dragEnded();
}

void FMWImageSourceCard::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_model.selectImage(m_id);
        return;
    }
    QWidget::keyPressEvent(event);
}

void FMWImageSourceCard::dragEnterEvent(QDragEnterEvent* event)
{
    // Leaving the event unaccepted refuses the drag, and Qt then sends this card no move or drop
    // for it. That is why dragMoveEvent and dropEvent do not test the data again.
    if (!carriesText(event->mimeData()))
        return;
    m_model.cardDropEntered(m_id);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void FMWImageSourceCard::dragMoveEvent(QDragMoveEvent* event)
{
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void FMWImageSourceCard::dragLeaveEvent(QDragLeaveEvent*) { m_model.cardDropExited(m_id); }

void FMWImageSourceCard::dropEvent(QDropEvent* event)
{
    const QUuid target = m_id;
    ImagesToPDFSheetModel& model = m_model;
    event->setDropAction(Qt::MoveAction);
    event->accept();
    model.performCardDrop(target); // may rebuild the list: this card is not touched afterwards
}

// Takes drops for the place after the last page. A card draws its mark above itself, so no card
// can stand for that place. The drag rules are those of the cards, but the strip needs no id
// because it has a single meaning.
FMWImageOrderEndTarget::FMWImageOrderEndTarget(ImagesToPDFSheetModel& model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    setAcceptDrops(true);
    setAccessibleName(tr("Move image to the end of the PDF"));
    setFixedHeight(20);
}

void FMWImageOrderEndTarget::paintEvent(QPaintEvent*)
{
    if (!m_model.isEndDropTarget())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(8, height() / 2.0 - 2, width() - 16, 4), 2, 2);
    painter.fillPath(capsule, kit::colors::ink());
}

void FMWImageOrderEndTarget::dragEnterEvent(QDragEnterEvent* event)
{
    if (!carriesText(event->mimeData()))
        return;
    m_model.endDropEntered();
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void FMWImageOrderEndTarget::dragMoveEvent(QDragMoveEvent* event)
{
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void FMWImageOrderEndTarget::dragLeaveEvent(QDragLeaveEvent*) { m_model.endDropExited(); }

void FMWImageOrderEndTarget::dropEvent(QDropEvent* event)
{
    event->setDropAction(Qt::MoveAction);
    event->accept();
    m_model.performEndDrop();
}

FMWImagePageList::FMWImagePageList(ImagesToPDFSheetModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_column(new QVBoxLayout(this)), m_end(new FMWImageOrderEndTarget(model))
{
    m_column->setContentsMargins(10, 0, 10, 12);
    m_column->setSpacing(2);
    // The end strip and the stretch go in first; sync inserts cards at the indexes from 0 up,
    // which pushes both down and keeps the strip below the cards.
    m_column->addWidget(m_end);
    m_column->addStretch(1);
    sync();
}

// Gives the cards in the order shown by walking the layout, since m_cards is keyed by id and not
// kept in page order. The end strip fails the cast and the stretch has no widget, so both are
// passed over.
QList<FMWImageSourceCard*> FMWImagePageList::cards() const
{
    QList<FMWImageSourceCard*> list;
    for (int i = 0; i < m_column->count(); ++i)
        if (auto* card = qobject_cast<FMWImageSourceCard*>(m_column->itemAt(i)->widget()))
            list << card;
    return list;
}

// Brings the cards in line with the model's items, reusing a card whose id is still there. At step
// i the places before i are already right, so one pass is enough: from A, B, C to C, A, B only C
// moves. When B is removed from A, B, C, the first loop gives A, C, B and the second takes B out.
void FMWImagePageList::sync()
{
    QSet<QUuid> present;
    for (int i = 0; i < m_model.items().size(); ++i) {
        const QUuid id = m_model.items().at(i).id;
        present.insert(id);
        QPointer<FMWImageSourceCard>& card = m_cards[id];
        // The entry is null for a new id and also after a card was deleted elsewhere, because
        // QPointer clears itself; both cases get a new card.
        if (!card)
            card = new FMWImageSourceCard(m_model, id, this);
        if (m_column->indexOf(card) != i) {
            m_column->removeWidget(card);
            m_column->insertWidget(i, card);
        }
        card->refresh();
    }
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (!present.contains(it.key())) {
            // Deletion waits for the event loop because sync may be running inside a call that
            // began in this card, such as its trash button or a drop on it. The card leaves the
            // layout at once, so its place closes before it is deleted.
            if (it.value())
                it.value()->deleteLater();
            m_column->removeWidget(it.value());
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    m_end->update();
}

FMWImagePageCompositionPreview::FMWImagePageCompositionPreview(QWidget* parent) : QWidget(parent) {}

// Stores what to draw and asks for a repaint; it does not make the widget visible, as QWidget's
// own show() does. m_hasLayout means that an item was given, not that its page settings are valid,
// which paintEvent finds out.
void FMWImagePageCompositionPreview::show(const FMWImagePDFItem& item, const FMWImagePreviewStore::Record& record)
{
    m_item = item;
    m_record = record;
    m_hasLayout = true;
    update();
}

void FMWImagePageCompositionPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(panel, Qt::white);
    painter.setPen(QPen(kit::colors::line(), 1));
    painter.drawPath(panel);
    if (!m_hasLayout)
        return;
    // The layout is computed anew with each paint, from the record's pixelSize and not from the
    // size of the picture that is drawn.
    const auto laidOut = layoutImagePage(m_item, m_record.pixelSize.width(), m_record.pixelSize.height());
    if (!laidOut) {
        painter.setPen(kit::colors::gold());
        painter.setFont(fonts::ui(12, QFont::Medium));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, tr("Choose a valid page size and margins."));
        return;
    }
    const FMWImagePageLayout& layout = *laidOut;
    const FMWImageCompositionGeometry g = FMWImageCompositionGeometry::fit(layout.pageSize, size());
    // Centres the page: one drawn at 400 × 500 in a widget of 600 × 800 starts at (100, 150).
    // After the translation the page's corner is (0, 0), which the mapped rectangles below rely
    // on.
    const QPointF origin((width() - g.drawnSize.width()) / 2, (height() - g.drawnSize.height()) / 2);
    painter.translate(origin);
    const QRectF page(QPointF(0, 0), g.drawnSize);
    for (int i = 6; i >= 1; --i) { // a soft shadow, 5 below
        // Six rectangles of alpha 6 lie on each other, the widest first, so the shade is strongest
        // beside the page where all overlap and fades to a single layer at the rim.
        QColor shade(0, 0, 0, int(41.0 / 6));
        painter.fillRect(page.translated(0, 5).adjusted(-i, -i, i, i), shade);
    }
    painter.fillRect(page, Qt::white);
    const QRectF printable = g.map(layout.printableRect);
    const QRectF image = g.map(layout.imageRect);
    painter.save();
    // Clipped while the painter is still upright, so the printable area cuts off a turned image
    // along the page's own edges. imageRect gives the size before the turn, and the image rotates
    // about its centre.
    painter.setClipRect(printable);
    painter.translate(image.center());
    painter.rotate(layout.rotationDegrees);
    painter.drawImage(QRectF(-image.width() / 2, -image.height() / 2, image.width(), image.height()), m_record.image);
    painter.restore();
    QColor dash = kit::colors::ink();
    dash.setAlphaF(0.45);
    QPen dashed(dash, 1);
    dashed.setDashPattern({5, 4});
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    // Drawn after the restore, so the dashed margin line is neither turned nor clipped and lies
    // over the image.
    painter.drawRect(printable);
    painter.setPen(QPen(kit::colors::line(), 1));
    painter.drawRect(page);
}

} // namespace tolvane
