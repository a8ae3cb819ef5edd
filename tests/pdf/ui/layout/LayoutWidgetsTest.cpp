/*
 * Drives the crop canvas, the number field and the image card list with synthetic mouse, key and
 * drop events, then checks what comes out the other side. The canvas reads and writes its crop
 * through two callbacks, so a test sees each write as a count and a new rectangle. The card list
 * draws from a sheet model and follows it through a signal, so drops change the model first and
 * the cards after it. PDF rectangles count y upwards while widget points count it downwards, which
 * is behind most of the numbers here.
 */
#include "kit/Buttons.h"
#include "pdf/core/PdfPageGeometryMapping.h"
#include "pdf/ui/layout/FMWCropCanvas.h"
#include "pdf/ui/layout/FMWImagePages.h"
#include "pdf/ui/layout/FMWLayoutFields.h"
#include "pdf/ui/layout/ImagesToPDFSheetModel.h"

#include "LayoutTestSupport.h"

#include <QMimeData>
#include <QTest>

using namespace tolvane;

namespace {

void drag(QWidget* widget, QPointF from, QPointF to)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, from.toPoint());
    // The move is built by hand so that it carries the left button as held while no button
    // changes, which is what a widget sees in the middle of a drag.
    QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to.toPoint());
}

// The canvas callbacks capture this object, so it must stay where it was built. The canvas is
// declared last and is therefore destroyed before the crop and the counter that its callbacks use.
struct CanvasFixture {
    QRectF crop{100, 100, 200, 300};
    int writes = 0;
    FMWCropOverlayCanvas canvas{nullptr};
    CanvasFixture()
    {
        const PdfPageGeometry page{QRectF(0, 0, 600, 800), QRectF(0, 0, 600, 800), 0};
        canvas.setFixedSize(300, 400);
        canvas.setPage(
            {}, page, 0, [this] { return crop; },
            [this](const QRectF& rect) {
                crop = rect;
                ++writes;
            });
    }
};

TEST(CropOverlayCanvas, HandlesResizeTheInsideMovesAndEachDragWritesOnce)
{
    CanvasFixture f;
    // A 600 × 800 page on a 300 × 400 canvas is shown at half size. The crop's top edge is at 100
    // + 300 = 400 pt, so it lies (800 - 400) / 2 = 200 points below the canvas top.
    EXPECT_EQ(f.canvas.shownRect(), QRectF(50, 200, 100, 150));
    EXPECT_EQ(f.canvas.accessibleName(), QStringLiteral("Crop area on page 1"));

    // The top-left handle, grabbed 10 points off its centre, dragged 20 right: the left edge moves 40 pt.
    drag(&f.canvas, QPointF(40, 190), QPointF(60, 190));
    EXPECT_EQ(f.writes, 1);
    EXPECT_EQ(f.crop, QRectF(140, 100, 160, 300));

    // Inside: the whole crop moves, its size kept.
    drag(&f.canvas, QPointF(100, 280), QPointF(100, 260));
    EXPECT_EQ(f.writes, 2);
    // Dragging 20 points up on the canvas adds 40 pt to the PDF y, from 100 to 140.
    EXPECT_EQ(f.crop, QRectF(140, 140, 160, 300));

    // Outside the crop and its handles, or a press without a move: nothing is written.
    drag(&f.canvas, QPointF(5, 5), QPointF(60, 60));
    QTest::mouseClick(&f.canvas, Qt::LeftButton, {}, QPoint(100, 260));
    EXPECT_EQ(f.writes, 2);
}

TEST(LayoutFields, NumbersCommitOnReturnAndBadTextKeepsTheLastValue)
{
    // The field can't commit -1 from the texts below, so a value still at -1 shows that the
    // callback didn't run.
    double committed = -1;
    FMWNumberField field([&](double value) { committed = value; });
    field.setValue(612);
    EXPECT_EQ(field.text(), FMWNumberField::format(612));
    EXPECT_EQ(FMWNumberField::format(595.2755905511812), QLocale::system().toString(595.3, 'f', 1));
    field.setText(QStringLiteral("abc"));
    // Setting text from code leaves a line edit unmodified, so the flag is set by hand as typing
    // would do.
    field.setModified(true);
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(committed, -1);
    EXPECT_EQ(field.text(), FMWNumberField::format(612));
    field.setText(FMWNumberField::format(20));
    field.setModified(true);
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(committed, 20);

    // Typing 5000 into Width on a 595-wide media box gives 595 at x 0.
    EXPECT_EQ(withRectComponent(QRectF(100, 0, 300, 400), 2, 5000, QRectF(0, 0, 595, 842)), QRectF(0, 0, 595, 400));
}

class ImagePageListTest : public test::LayoutSheetTest {};

// The result only tells whether the target accepted the drag on entry, not whether the drop moved
// anything. As with a real drag, a refused entry gets no drop.
bool dropText(QWidget* target, const QString& text)
{
    QMimeData data;
    data.setText(text);
    const QPoint at(20, 40);
    QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return true;
}

TEST_F(ImagePageListTest, CardsReorderByTheDraggedItemAndIgnoreForeignText)
{
    ImagesToPDFSheetModel model(*history, *jobs);
    for (const QString& name : {QStringLiteral("1.png"), QStringLiteral("2.png"), QStringLiteral("3.png")})
        ASSERT_TRUE(pdfSamples::writeSamplePng(path(name), 40, 30));
    model.addImages({url(QStringLiteral("1.png")), url(QStringLiteral("2.png")), url(QStringLiteral("3.png"))});
    FMWImagePageList list(model);
    // The list fills itself when built, but later changes reach it only through this connection,
    // and the card checks after each drop depend on it.
    QObject::connect(&model, &LayoutSheetModel::stateChanged, &list, &FMWImagePageList::sync);
    ASSERT_EQ(list.cards().size(), 3);
    EXPECT_EQ(list.cards().at(0)->accessibleName(), QStringLiteral("Output page 1, 1.png"));
    EXPECT_EQ(list.cards().at(2)->removeButton()->accessibleName(), QStringLiteral("Remove output page 3"));

    const QUuid first = model.items().at(0).id;
    const QString payload = model.beginImageDrag(first);
    ASSERT_TRUE(dropText(list.cards().at(2), payload));
    // A drop on a card inserts before it: 1, 2, 3 with 1 dropped on 3 becomes 2, 1, 3.
    EXPECT_EQ(model.items().at(1).id, first);
    EXPECT_EQ(list.cards().at(1)->itemID(), first);

    // Text from elsewhere, with no card being dragged, moves nothing.
    const QList<FMWImagePDFItem> before = model.items();
    EXPECT_TRUE(dropText(list.cards().at(0), QStringLiteral("hello")));
    EXPECT_TRUE(dropText(list.endTarget(), QStringLiteral("hello")));
    EXPECT_EQ(model.items(), before);

    // The end strip takes a dragged card to the end; the card's remove button removes it.
    model.beginImageDrag(model.items().at(0).id);
    // The text is not the dragged card's payload, so the model must go by the drag it was told
    // about. The order 2, 1, 3 becomes 1, 3, 2.
    EXPECT_TRUE(dropText(list.endTarget(), QStringLiteral("anything")));
    EXPECT_EQ(model.items().at(2).id, before.at(0).id);
    list.cards().at(0)->removeButton()->click();
    EXPECT_EQ(model.items().size(), 2);
    EXPECT_EQ(list.cards().size(), 2);
}

} // namespace
