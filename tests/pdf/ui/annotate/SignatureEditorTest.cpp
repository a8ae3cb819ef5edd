/*
 * Tests the signature editor from its geometry up to the saved file, together with the sheet that
 * creates signatures. A typical editor test opens a sample PDF with editorFor(), adds an image
 * with placeCreatedSignature(), acts on the widgets by key, mouse or button, and reads placements,
 * selection and undo depth from the controller. Placements are kept in page coordinates, where y
 * grows upwards, while the overlay counts y downwards, so vertical moves change sign between the
 * two. Importing, cleaning and saving end later than the call that starts them, so the tests wait
 * for a condition before they read the result.
 */
#include "kit/Buttons.h"
#include "kit/KitColors.h"
#include "pdf/core/PdfPageGeometryMapping.h"
#include "pdf/ui/annotate/FMWPDFKitView.h"
#include "pdf/ui/annotate/FMWSignatureCreateSheet.h"
#include "pdf/ui/annotate/FMWSignatureEditorView.h"
#include "pdf/ui/annotate/FMWSignatureEditorWorkspace.h"
#include "pdf/ui/annotate/FMWSignatureInspector.h"
#include "pdf/ui/home/FMWKit.h"
#include "platform/Choosers.h"
#include "platform/JobService.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"

#include "AnnotateTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <algorithm>
#include <semaphore>
#include <sys/stat.h>

using namespace tolvane;
using namespace Qt::StringLiterals;
using Handle = FMWOverlayHandle;

namespace {

// Uses one rectangle for both boxes, so that only the rotation differs between the pages under
// test.
PdfPageGeometry pageOf(QRectF media, int rotation)
{
    PdfPageGeometry page;
    page.mediaBox = media;
    page.cropBox = media;
    page.rotation = rotation;
    return page;
}

TEST(SignatureOverlayTest, PlacementsRoundTripAtEveryRotation)
{
    // The lower edge lies 200 above the bottom of the page and the box is 50 high, so on a page
    // 792 high its upper edge is 792 - 200 - 50 = 542 from the top.
    const QRectF placement(100, 200, 150, 50);
    for (int rotation : {0, 90, 180, 270}) {
        const PdfPageGeometry page = pageOf(QRectF(0, 0, 612, 792), rotation);
        annotateTest::expectRectNear(
            signatureOverlayMapping::toPage(page, signatureOverlayMapping::toOverlay(page, placement)), placement);
    }
    // The worked example: an upright page shows (100, 200, 150, 50) at (100, 542) from the top.
    annotateTest::expectRectNear(signatureOverlayMapping::toOverlay(pageOf(QRectF(0, 0, 612, 792), 0), placement),
                                 QRectF(100, 542, 150, 50));
    // Arrows move along the page as shown: right on a page turned by 90 is up the page's own y axis.
    const QPointF right = signatureOverlayMapping::displayedVectorToPage(pageOf(QRectF(0, 0, 612, 792), 90), {1, 0});
    // The whole unit lands on the page's y axis and nothing on x. Only its size is checked here,
    // not its sign.
    EXPECT_NEAR(std::abs(right.y()), 1, 1e-9);
    EXPECT_NEAR(right.x(), 0, 1e-9);
    // The vector counts y upwards, as the page does and unlike overlay positions, so an upright
    // page returns it unchanged.
    EXPECT_EQ(signatureOverlayMapping::displayedVectorToPage(pageOf(QRectF(0, 0, 612, 792), 0), {0, 10}),
              QPointF(0, 10));
}

TEST(SignatureOverlayTest, APressInAHandlesSquareGrabsTheHandleEvenOverTheImage)
{
    FMWSignatureBoxItem box(nullptr, QUuid::createUuid());
    SignaturePlacement placement;
    placement.id = box.placementID();
    box.place(QRectF(100, 100, 200, 80), 0, 1);
    box.update(placement, QImage(), false);
    EXPECT_EQ(box.partAt({102, 102}).kind, FMWBoxPart::Kind::image) << "no handles while not selected";
    box.update(placement, QImage(), true);
    // The box reaches from (100, 100) to (300, 180). The first two points lie 2 inside a corner
    // and the third 3 outside one, so a handle's square covers both sides of its corner. (200,
    // 102) is at the middle of the top edge, (200, 140) is the centre, away from every handle, and
    // (400, 400) hits nothing.
    const struct {
        QPointF point;
        FMWBoxPart part;
    } cases[] = {
        {{102, 102}, {FMWBoxPart::Kind::handle, FMWOverlayHandle::topLeft}}, // inside the image
        {{298, 178}, {FMWBoxPart::Kind::handle, FMWOverlayHandle::bottomRight}}, // inside the image
        {{303, 183}, {FMWBoxPart::Kind::handle, FMWOverlayHandle::bottomRight}}, // outside it
        {{200, 102}, {FMWBoxPart::Kind::handle, FMWOverlayHandle::top}},
        {{200, 140}, {FMWBoxPart::Kind::image, FMWOverlayHandle::topLeft}},
        {{400, 400}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(box.partAt(c.point), c.part) << c.point.x() << "," << c.point.y();
}

TEST(SignatureOverlayTest, ResizeAndRotateFollowThePointer)
{
    const QRectF start(100, 100, 80, 40);
    using signatureOverlayMapping::resized;
    // A side handle follows its own axis only: the width grows from 80 to 110, and the 99
    // downwards are ignored.
    EXPECT_EQ(resized(Handle::right, start, {30, 99}, 10), QRectF(100, 100, 110, 40));
    // The bottom edge stays at 140. Moving the top down by 100 would turn the height of 40
    // negative, so it stops at the minimum of 10 and the top ends at 130.
    EXPECT_EQ(resized(Handle::top, start, {0, 100}, 10), QRectF(100, 130, 80, 10)); // minimum side
    // A corner keeps the ratio of 2 to 1: doubling the width to 160 doubles the height to 80,
    // although the pointer did not move down.
    EXPECT_EQ(resized(Handle::bottomRight, start, {80, 0}, 10), QRectF(100, 100, 160, 80)); // proportions kept
    // Past the anchor the box turns over to the pointer's side.
    const QRectF over = resized(Handle::bottomRight, start, {-200, -100}, 10);
    // The pointer ends at (180 - 200, 140 - 100) = (-20, 40), beyond the fixed corner at (100,
    // 100). That corner, so far the top left of the box, becomes its bottom right.
    EXPECT_EQ(over.right(), 100);
    EXPECT_EQ(over.bottom(), 100);
    EXPECT_NEAR(over.width() / over.height(), 2, 1e-9);
    // Tiny drags never go below the minimum.
    const QRectF small = resized(Handle::topLeft, start, {79, 39}, 17.6);
    // The drag would leave a box of 1 by 1. The shorter side is the one held at the minimum, so
    // the height is 17.6 and the width, at 2 to 1, stays above it.
    EXPECT_NEAR(small.height(), 17.6, 1e-9);
    using signatureOverlayMapping::rotationFor;
    // The first point is the centre, the second the pointer, with y growing downwards. The angle
    // falls from 0 above to -270 on the left as the pointer goes round clockwise; it is not
    // wrapped to 90.
    EXPECT_NEAR(rotationFor({0, 0}, {0, -10}), 0, 1e-9); // above
    EXPECT_NEAR(rotationFor({0, 0}, {10, 0}), -90, 1e-9); // right
    EXPECT_NEAR(rotationFor({0, 0}, {0, 10}), -180, 1e-9); // below
    EXPECT_NEAR(rotationFor({0, 0}, {-10, 0}), -270, 1e-9); // left
}

TEST(SignatureCanvasTest, StrokesAreSmoothedAndExportedTransparent)
{
    // Four points give a move, a line and two curves. QPainterPath stores each curve as three
    // elements, which makes 2 + 2 * 3 = 8.
    const QPainterPath path = FMWSignatureCanvasView::strokePath({{0, 0}, {10, 0}, {20, 10}, {30, 10}});
    // move, line, then a quadratic piece (control + end) per later point.
    ASSERT_EQ(path.elementCount(), 2 + 2 * 3); // move, line, one curve (kept as a cubic) per later point
    EXPECT_EQ(path.currentPosition(), QPointF(25, 10)); // ends at the midpoint of the last two points
    // A single point has no extent to stroke, so it becomes a dot 3.5 across around that point: 5
    // - 1.75 = 3.25.
    EXPECT_EQ(FMWSignatureCanvasView::strokePath({{5, 5}}).boundingRect(), QRectF(3.25, 3.25, 3.5, 3.5));

    FMWSignatureCanvasView canvas;
    EXPECT_TRUE(canvas.exportImage().isNull());
    QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(&canvas, QPoint(60, 50));
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(120, 60));
    ASSERT_TRUE(canvas.hasInk());
    const QImage image = canvas.exportImage();
    EXPECT_EQ(image.size(), QSize(1000, 340)); // twice the canvas without a window
    // The stroke starts at (20, 20) on the canvas, which is (40, 40) in the doubled image, so this
    // corner has no ink and must stay transparent.
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);
    canvas.undoLastStroke();
    EXPECT_FALSE(canvas.hasInk());
}

// Puts a scripted file chooser in place of the shared one, so that a test decides the answer
// before the editor asks for a destination.
class SignatureEditorTest : public annotateTest::SheetFixture {
protected:
    void SetUp() override
    {
        SheetFixture::SetUp();
        FileChooser::setShared(&chooser);
    }
    // The shared chooser points at a member of this fixture, so it has to be withdrawn before the
    // fixture is destroyed.
    void TearDown() override { FileChooser::setShared(nullptr); }

    // Returns when the workspace exists or the file has turned out to be locked, but also when
    // time runs out. Tests therefore assert on workspace() before they use it.
    std::unique_ptr<FMWSignatureEditorView> editorFor(const QString& path, bool* dismissed = nullptr)
    {
        auto view = std::make_unique<FMWSignatureEditorView>(
            [dismissed] {
                if (dismissed)
                    *dismissed = true;
            },
            *history, *jobs, renderer);
        // Zoom and mouse positions depend on the size of the viewport, so the window gets a fixed
        // size and is shown before the file loads.
        view->resize(1100, 760);
        view->show();
        view->loader().load(QUrl::fromLocalFile(path));
        test::waitFor([&] { return view->workspace() || view->loader().isLocked(); }, 10000);
        return view;
    }
    // A slanted line with empty space around it: the trim has something to cut away, and the ink
    // has soft edges for the saved file.
    QImage signatureImage() const
    {
        QImage image(200, 80, QImage::Format_RGBA8888_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing); // soft edges: the stamp keeps a soft mask
        painter.setPen(QPen(Qt::black, 6));
        painter.drawLine(20, 60, 180, 20);
        return image;
    }
    // True for a failure as well as a success, so callers check the kind of the phase next.
    bool saved(FMWSignatureEditorWorkspace& w)
    {
        return test::waitFor([&] { return w.savePhase().kind != SignatureSavePhase::Kind::saving; }, 20000);
    }

    ScriptedFileChooser chooser;
    // Handed to each editor, so it lives in the fixture and outlasts the views that the tests
    // hold.
    FMWThumbnailRenderer renderer{1};
};

TEST_F(SignatureEditorTest, ALockedPdfOpensOnceItIsUnlocked)
{
    auto view = editorFor(writePdf(u"Locked.pdf"_s, {pdfSamples::PageSpec{}}, u"pw"_s));
    ASSERT_TRUE(view->loader().isLocked());
    EXPECT_FALSE(view->workspace());
    view->loader().setPassword(u"pw"_s);
    view->loader().unlock();
    // The workspace appears only once a document is open, and unlock() may return before that, so
    // the test has to wait for it.
    ASSERT_TRUE(test::waitFor([&] { return view->workspace() != nullptr; }, 10000));
    EXPECT_EQ(view->editorController()->pageCount(), 1);
}

TEST_F(SignatureEditorTest, CreatedSignaturesArePlacedAndEditedWithKeysThatRespectTypingAndDialogs)
{
    auto view = editorFor(writePdf(u"Contract.pdf"_s, 3));
    FMWSignatureEditorWorkspace* w = view->workspace();
    ASSERT_TRUE(w);
    FMWSignatureEditorController& c = *view->editorController();
    // Nothing has been created that could be added again, and nothing is selected that could be
    // deleted.
    EXPECT_FALSE(w->button(u"Add Signature"_s)->isEnabled());
    EXPECT_FALSE(w->button(u"Delete"_s)->isEnabled());
    // isHidden() asks about the button itself, whatever the state of its parents.
    EXPECT_TRUE(w->placementMenuButton()->isHidden());
    EXPECT_EQ(w->pageLabel()->text(), u"Page 1 of 3"_s);

    w->placeCreatedSignature(signatureImage());
    ASSERT_EQ(c.placements().size(), 1);
    EXPECT_TRUE(w->button(u"Add Signature"_s)->isEnabled());
    // A copy, so that every later move can be measured from the first position.
    const SignaturePlacement first = c.placements().first();
    EXPECT_EQ(c.selectedPlacementID(), first.id);
    // The image was trimmed to its ink (plus the margin), so the placement follows the trimmed ratio.
    EXPECT_LT(c.assets().value(first.assetID).image.width(), 200);

    // A widget has the focus only while its window is the active one, and the field checks below
    // depend on real focus.
    view->activateWindow();
    QApplication::setActiveWindow(view.get());
    // Calls the handler directly and returns whether it consumed the key. False means that the key
    // is left to someone else, such as a field being typed in.
    auto press = [&](int key, Qt::KeyboardModifiers mods = {}) {
        QKeyEvent event(QEvent::KeyPress, key, mods);
        return w->handleKeyPress(&event);
    };
    EXPECT_TRUE(press(Qt::Key_Left));
    EXPECT_EQ(c.placements().first().pdfRect.topLeft(), first.pdfRect.topLeft() + QPointF(-1, 0));
    // Shift turns the step of 1 into 10. Down lowers y, because page coordinates grow upwards.
    EXPECT_TRUE(press(Qt::Key_Down, Qt::ShiftModifier));
    EXPECT_EQ(c.placements().first().pdfRect.topLeft(), first.pdfRect.topLeft() + QPointF(-1, -10));
    // Each press is an undo step of its own: this takes back the 10 down and leaves the 1 to the
    // left, and the redo below brings the 10 back.
    EXPECT_TRUE(press(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_EQ(c.placements().first().pdfRect.topLeft(), first.pdfRect.topLeft() + QPointF(-1, 0));
    EXPECT_TRUE(press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(c.placements().first().pdfRect.topLeft(), first.pdfRect.topLeft() + QPointF(-1, -10));

    // Typing in an inspector field: arrows, Delete and Escape belong to the field.
    QLineEdit* x = w->inspector()->field(u"X"_s)->field();
    x->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return x->hasFocus(); }, 2000));
    EXPECT_FALSE(press(Qt::Key_Left));
    EXPECT_FALSE(press(Qt::Key_Delete));
    EXPECT_FALSE(press(Qt::Key_Escape));
    EXPECT_EQ(c.placements().size(), 1);
    EXPECT_EQ(c.selectedPlacementID(), first.id);
    // The field has to give up the focus, or the keys pressed further down would still be left to
    // it.
    x->clearFocus();
    w->pageView()->setFocus();

    // A dialog of its own over the workspace: the application filter leaves the placements alone.
    {
        QDialog dialog(view.get());
        dialog.setModal(true);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, {});
        // Sent through the application and not by press(), because only then does an event filter
        // on the application get to see the key.
        QApplication::sendEvent(&dialog, &del);
        EXPECT_EQ(c.placements().size(), 1);
    }
    // Escape lets go of the selection; with none it passes on (to the sheet, which it closes). Delete
    // without a selection is consumed and changes nothing.
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_TRUE(c.selectedPlacementID().isNull());
    EXPECT_FALSE(press(Qt::Key_Escape));
    EXPECT_TRUE(press(Qt::Key_Delete));
    EXPECT_EQ(c.placements().size(), 1);
}

TEST_F(SignatureEditorTest, InspectorFieldsCommitOnlyEditedClampedText)
{
    auto view = editorFor(writePdf(u"Fields.pdf"_s, 1));
    FMWSignatureEditorWorkspace* w = view->workspace();
    ASSERT_TRUE(w);
    FMWSignatureEditorController& c = *view->editorController();
    w->placeCreatedSignature(signatureImage());
    const SignaturePlacement p = c.placements().first();
    // 12.96 is shown as 13.0, so the text no longer equals the value. Writing back a field nobody
    // edited would shift the signature by 0.04 and add an undo step.
    c.commitTransform(p.id, p, QRectF(12.96, 100, 200, 50), std::nullopt);
    QApplication::processEvents();
    FMWInspectorNumberField* x = w->inspector()->field(u"X"_s);
    EXPECT_EQ(x->field()->text(), u"13.0"_s);
    const qsizetype undoDepth = c.undoStack().size();
    x->field()->setFocus();
    x->commit(); // focused and left untouched: no step
    EXPECT_EQ(c.undoStack().size(), undoDepth);

    // Blanks around a number, an exponent and a minus sign are accepted; a comma, a unit and empty
    // text give no value at all, so none of them can pass for 0.
    const struct {
        QString typed;
        std::optional<double> read;
    } parses[] = {{u" 120 "_s, 120},         {u"1e2"_s, 100},       {u"1,5"_s, std::nullopt},
                  {u"12pt"_s, std::nullopt}, {u""_s, std::nullopt}, {u"-3.25"_s, -3.25}};
    for (const auto& p : parses)
        EXPECT_EQ(FMWInspectorNumberField::parse(p.typed), p.read) << p.typed.toStdString();

    x->field()->setText(u"120"_s);
    // setText() clears the modified flag that typing would set, so it is set by hand; without it
    // the field counts as untouched.
    x->field()->setModified(true);
    x->commit();
    EXPECT_EQ(c.placements().first().pdfRect.x(), 120);
    EXPECT_EQ(c.undoStack().size(), undoDepth + 1);
    FMWInspectorNumberField* width = w->inspector()->field(u"Width"_s);
    width->field()->setText(u"9000"_s);
    width->field()->setModified(true);
    width->commit();
    // 9000 is held to the largest side of 6000. The box was 200 by 50, so at 4 to 1 the height
    // follows to 6000 / 4 = 1500.
    EXPECT_EQ(c.placements().first().pdfRect.width(), 6000);
    EXPECT_NEAR(c.placements().first().pdfRect.height(), 1500, 1e-9); // the ratio is locked
}

TEST_F(SignatureEditorTest, ADragOnThePageIsOneUndoStep)
{
    auto view = editorFor(writePdf(u"Drag.pdf"_s, 2));
    FMWSignatureEditorWorkspace* w = view->workspace();
    ASSERT_TRUE(w);
    FMWSignatureEditorController& c = *view->editorController();
    w->placeCreatedSignature(signatureImage());
    QApplication::processEvents();
    FMWPDFKitView* pages = w->pageView();
    // Boxes are kept per page and looked up by the id of their placement; the signature went onto
    // the first page.
    FMWSignatureBoxItem* box = pages->overlay(0)->boxes().value(c.placements().first().id);
    ASSERT_TRUE(box);
    const QRectF before = c.placements().first().pdfRect;
    // The centre of the image is away from the handles, so the press starts a move and not a
    // resize. The point goes from the box to the scene and then to the viewport, which receives
    // the mouse events.
    const QPoint start = pages->mapFromScene(box->mapToScene(box->imageRect().center()));
    const QPoint end = start + QPoint(40, 30);
    QTest::mousePress(pages->viewport(), Qt::LeftButton, {}, start);
    // The drag arrives as two moves, which must still end up as a single undo step.
    QTest::mouseMove(pages->viewport(), start + QPoint(20, 10));
    QTest::mouseMove(pages->viewport(), end);
    EXPECT_EQ(c.placements().first().pdfRect, before); // nothing written while dragging
    QTest::mouseRelease(pages->viewport(), Qt::LeftButton, {}, end);
    const QRectF after = c.placements().first().pdfRect;
    const double scale = pages->scaleFactor();
    // The pointer moves in pixels and the placement in points, hence the division by the scale.
    // Mouse positions are whole pixels, so the result may be off by 1.5 of them.
    EXPECT_NEAR(after.x() - before.x(), 40 / scale, 1.5 / scale);
    // 30 pixels down on the screen is a lower y on the page, so the sign turns.
    EXPECT_NEAR(after.y() - before.y(), -30 / scale, 1.5 / scale);
    EXPECT_EQ(c.undoStack().size(), 2); // the add and the move
    c.undo();
    EXPECT_EQ(c.placements().first().pdfRect, before);
}

TEST_F(SignatureEditorTest, FitsFollowTheModeAndZoomStopsAtItsLimits)
{
    auto view = editorFor(writePdf(u"Fit.pdf"_s, 2));
    FMWSignatureEditorWorkspace* w = view->workspace();
    ASSERT_TRUE(w);
    FMWSignatureEditorController& c = *view->editorController();
    FMWPDFKitView* pages = w->pageView();
    // The fit button is navy while the page fits, slate in every other mode.
    const QColor fitting = kit::colors::ink(), other = kit::colors::slate();
    EXPECT_EQ(c.fitMode(), FMWFitMode::fitPage);
    EXPECT_EQ(w->fitButton()->tint(), fitting);
    EXPECT_NEAR(pages->scaleFactor(), pages->scaleFactorForSizeToFit(), 1e-9);
    w->applyFitMode(FMWFitMode::fitWidth);
    EXPECT_EQ(w->fitButton()->tint(), other);
    // The page is 612 wide, and the fit leaves 60 of the viewport's width free.
    EXPECT_NEAR(pages->scaleFactor(), (pages->viewport()->width() - 60.0) / 612, 1e-9);
    w->applyFitMode(FMWFitMode::fitPage);
    EXPECT_EQ(w->fitButton()->tint(), fitting);
    // More steps than it takes to reach the limit; those past it must leave the scale exactly
    // there. Zooming by hand also ends the fit, so the mode becomes `manual`.
    for (int i = 0; i < 30; ++i)
        w->zoomIn();
    EXPECT_EQ(pages->scaleFactor(), FMWPDFKitView::maximumScale);
    EXPECT_EQ(c.fitMode(), FMWFitMode::manual);
    EXPECT_EQ(w->fitButton()->tint(), other);
    // Ten steps more than on the way in, because the way down starts at the maximum and has to
    // reach the minimum.
    for (int i = 0; i < 40; ++i)
        w->zoomOut();
    EXPECT_EQ(pages->scaleFactor(), FMWPDFKitView::minimumScale);
    w->resetView();
    EXPECT_EQ(c.fitMode(), FMWFitMode::fitPage);
    EXPECT_EQ(w->fitButton()->tint(), fitting);
    EXPECT_EQ(c.currentPageIndex(), 0);
    // The page is changed on the controller alone, and the view has to follow.
    c.goToNextPage();
    EXPECT_EQ(c.currentPageIndex(), 1);
    EXPECT_EQ(pages->currentPageIndex(), 1);
}

TEST_F(SignatureEditorTest, SavingAsksBeforeReplacingTheOpenedFileHoweverItIsNamed)
{
    const QString original = writePdf(u"Contract.pdf"_s, 2);
    // The mode is set explicitly, so that the check at the end can tell whether replacing the file
    // kept its permissions.
    ASSERT_EQ(::chmod(QFile::encodeName(original).constData(), 0640), 0);
    QDir().mkpath(folder + u"/linked"_s);
    // The link has another path than the opened file but leads to the same one, so comparing paths
    // as text would miss that saving there replaces the original.
    ASSERT_TRUE(QFile::link(original, folder + u"/linked/Contract.pdf"_s));
    auto view = editorFor(original);
    FMWSignatureEditorWorkspace* w = view->workspace();
    ASSERT_TRUE(w);
    int asked = 0;
    bool answer = false;
    // Stands in for the question to the user: it counts how often it is asked and gives the answer
    // set by the test.
    w->setReplaceConfirmation([&](QWidget*, const QString&) {
        ++asked;
        return answer;
    });
    w->placeCreatedSignature(signatureImage());

    chooser.enqueue({}); // cancelled
    w->chooseDestination();
    EXPECT_EQ(w->savePhase().kind, SignatureSavePhase::Kind::idle);
    EXPECT_EQ(chooser.requests().back().suggestedName, u"Contract-signed.pdf"_s);

    // The missing suffix must be added before the destination is compared, or this path would not
    // be recognised as the opened file. The answer is still no, so nothing is saved.
    chooser.enqueue({folder + u"/linked/Contract"_s}); // the link, without its suffix
    w->chooseDestination();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(w->savePhase().kind, SignatureSavePhase::Kind::idle);

    answer = true;
    chooser.enqueue({folder + u"/linked/Contract.pdf"_s});
    w->chooseDestination();
    EXPECT_EQ(asked, 2);
    ASSERT_TRUE(saved(*w));
    ASSERT_EQ(w->savePhase().kind, SignatureSavePhase::Kind::success);
    EXPECT_TRUE(QFileInfo(folder + u"/linked/Contract.pdf"_s).isSymLink()); // the link still points at it
    EXPECT_TRUE(qpdfCheck(original));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(original).constData(), &st), 0);
    // The mask keeps only the permission bits and drops the file type that stat() reports with
    // them.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    QByteArray images;
    // pdfimages lists a soft mask as a row of its own. Its presence shows that the soft edges of
    // the signature were kept.
    test::runCommand(u"pdfimages"_s, {u"-list"_s, original}, &images);
    EXPECT_TRUE(images.contains("smask")) << images.constData();
    // The remembered folder is the one that holds the real file, not `linked`, through which it
    // was chosen.
    EXPECT_EQ(Preferences::shared().stringValue(prefkeys::pdfOutputFolderPath), folder);
    ASSERT_FALSE(history->records().isEmpty());
    EXPECT_EQ(history->records().first().inputNames, QStringList{u"Contract.pdf"_s});
}

TEST_F(SignatureEditorTest, AFolderThatIsGoneEndsOnAFailureBarWithItsReport)
{
    auto view = editorFor(writePdf(u"Deed.pdf"_s, 1));
    FMWSignatureEditorWorkspace* w = view->workspace();
    ASSERT_TRUE(w);
    w->placeCreatedSignature(signatureImage());
    // Goes straight to the save, so the path of the missing folder does not have to come from the
    // chooser.
    w->saveSignedPDF(folder + u"/gone/Deed-signed.pdf"_s);
    ASSERT_TRUE(saved(*w));
    ASSERT_EQ(w->savePhase().kind, SignatureSavePhase::Kind::failure);
    // The bar shows only a general sentence; the reason is found in the copied report.
    EXPECT_EQ(w->savePhase().error->message(), u"Vara Vadid Edod failed. Copy error report."_s);
    w->copySaveReport();
    EXPECT_TRUE(clipboard::text().contains(u"The chosen destination folder no longer exists."_s));
    EXPECT_TRUE(clipboard::text().contains(u"Files: Deed.pdf"_s));
    // The save must not create the missing folder on its own.
    EXPECT_FALSE(QFileInfo::exists(folder + u"/gone"_s));
    w->setSavePhase({});
    EXPECT_EQ(w->savePhase().kind, SignatureSavePhase::Kind::idle);
}

TEST_F(SignatureEditorTest, TheCreateSheetImportsDropsAndCleansImages)
{
    QImage created;
    FMWSignatureCreateSheet sheet(SignatureCreateMode::imported, *jobs, [&](const QImage& image) { created = image; });
    EXPECT_FALSE(sheet.canCreate());
    const QString gif = folder + u"/sig.gif"_s;
    QFile(gif).open(QIODevice::WriteOnly);
    // Neither the folder nor the GIF can be imported, so the drop is refused at once and the error
    // can be read without waiting.
    sheet.handleDroppedImages({QUrl::fromLocalFile(folder), QUrl::fromLocalFile(gif)});
    EXPECT_EQ(sheet.importError(), u"This file is not supported yet."_s);
    // A white picture with a black bar: cleaned, the white goes and the trim keeps the bar.
    QImage white(300, 100, QImage::Format_RGB32);
    white.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so the picture is complete before
    // it is saved.
    QPainter(&white).fillRect(QRect(100, 40, 100, 20), Qt::black);
    const QString png = folder + u"/SIG.PNG"_s;
    ASSERT_TRUE(white.save(png, "PNG"));
    // The PDF is passed over and the picture after it is taken. Its suffix is in capitals, so
    // suffixes have to be compared without regard to case.
    sheet.handleDroppedImages({QUrl::fromLocalFile(folder + u"/doc.pdf"_s), QUrl::fromLocalFile(png)});
    EXPECT_FALSE(sheet.canCreate()); // decoding as a job
    ASSERT_TRUE(test::waitFor([&] { return !sheet.isImporting(); }, 10000));
    EXPECT_TRUE(sheet.importError().isEmpty());
    ASSERT_TRUE(sheet.canCreate());
    sheet.setRemoveWhiteBackground(true);
    EXPECT_FALSE(sheet.canCreate()); // cleaning on a worker
    ASSERT_TRUE(test::waitFor([&] { return sheet.canCreate(); }, 10000));
    // This corner was white before, so an alpha of 0 shows that the background was removed.
    EXPECT_EQ(qAlpha(sheet.processedImportedImage().pixel(5, 5)), 0);
    sheet.createSignature();
    // The bar is 100 by 20, and the trim keeps a margin of 4 on each side: 100 + 8 by 20 + 8.
    EXPECT_EQ(created.size(), QSize(108, 28));

    // A new draw canvas starts without ink.
    sheet.setMode(SignatureCreateMode::draw);
    EXPECT_FALSE(sheet.canCreate());

    // Draw and Import Image are one choice: radio buttons, the chosen one checked.
    for (SignatureCreateMode mode : {SignatureCreateMode::draw, SignatureCreateMode::imported}) {
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(sheet.modeButton(mode));
        EXPECT_EQ(read->role(), QAccessible::RadioButton);
        EXPECT_EQ(read->state().checked, mode == SignatureCreateMode::draw);
    }
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(sheet.modeButton(SignatureCreateMode::imported))->text(QAccessible::Name),
        u"Import Image"_s);
}

// The decode of an imported file and the white removal are jobs of the service the sheet is handed: each waits
// while that service's lane is held, and a sheet closed before its decode comes back is handed nothing.
TEST_F(SignatureEditorTest, TheCreateSheetDecodesAndCleansAsJobsOfItsService)
{
    QImage white(300, 100, QImage::Format_RGB32);
    white.fill(Qt::white);
    QPainter(&white).fillRect(QRect(100, 40, 100, 20), Qt::black);
    const QString png = folder + u"/bar.png"_s;
    ASSERT_TRUE(white.save(png, "PNG"));
    JobService service;
    QThreadPool* loads = service.pool(JobService::Lane::loads);
    QThreadPool* runs = service.pool(JobService::Lane::runs);
    // With one thread per lane, a single waiting task is enough to hold the whole lane.
    loads->setMaxThreadCount(1);
    runs->setMaxThreadCount(1);
    // Each lane has its own gate, so that decoding can be let through while cleaning is still
    // held.
    std::binary_semaphore loadsGate(0);
    std::binary_semaphore runsGate(0);
    loads->start([&] { loadsGate.acquire(); }); // holds the only thread of each lane
    runs->start([&] { runsGate.acquire(); });
    // Waits out its whole limit, as the condition is never true. A job that ran on some other
    // thread would have time to finish here and be noticed by the checks that follow.
    const auto held = [] { test::waitFor([] { return false; }, 150); };

    FMWSignatureCreateSheet sheet(SignatureCreateMode::imported, service, [](const QImage&) {});
    sheet.importImage(QUrl::fromLocalFile(png));
    // The tasks that hold the lanes were started on the pools directly and do not count as runs,
    // so the 1 is the decode.
    EXPECT_EQ(service.runsInFlight(), 1);
    held();
    EXPECT_TRUE(sheet.isImporting()) << "decoded off the loads lane";
    EXPECT_FALSE(sheet.canCreate());
    loadsGate.release();
    ASSERT_TRUE(test::waitFor([&] { return !sheet.isImporting(); }, 10000));
    EXPECT_TRUE(sheet.importError().isEmpty());
    // With the white removal off, the picture comes through uncropped, at the size of the file.
    EXPECT_EQ(sheet.processedImportedImage().size(), QSize(300, 100));

    sheet.setRemoveWhiteBackground(true);
    // The decode has ended, so the one run in flight is now the cleaning, which waits on the other
    // lane.
    EXPECT_EQ(service.runsInFlight(), 1);
    held();
    EXPECT_TRUE(sheet.isProcessing()) << "cleaned off the runs lane";
    runsGate.release();
    ASSERT_TRUE(test::waitFor([&] { return !sheet.isProcessing(); }, 10000));
    EXPECT_EQ(qAlpha(sheet.processedImportedImage().pixel(5, 5)), 0);

    // Closed mid-decode: the job ends and nothing comes back to the sheet.
    loads->start([&] { loadsGate.acquire(); });
    // Held by a plain pointer, so that it can be destroyed at an exact point: after the decode is
    // queued and before the gate opens.
    auto* closing = new FMWSignatureCreateSheet(SignatureCreateMode::imported, service, [](const QImage&) {});
    closing->importImage(QUrl::fromLocalFile(png));
    delete closing;
    loadsGate.release();
    ASSERT_TRUE(test::waitFor([&] { return service.runsInFlight() == 0; }, 10000));
}

// The newest import wins: an older decode coming back after it (or after a refused drop) is dropped.
TEST_F(SignatureEditorTest, AnOlderImportNeverOverwritesANewerOne)
{
    // The older file is much larger, so its decode ends well after the newer one's.
    QImage large(4000, 3000, QImage::Format_RGB32);
    // Gives each row its own colour. RGB32 uses 32 bits a pixel, the size of a QRgb, so a row can
    // be filled as an array of width() values.
    for (int y = 0; y < large.height(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(large.scanLine(y)), large.width(), qRgb(y % 256, 40, 90));
    const QString older = folder + u"/older.png"_s;
    ASSERT_TRUE(large.save(older, "PNG"));
    QImage small(40, 20, QImage::Format_RGB32);
    small.fill(Qt::white);
    const QString newer = folder + u"/newer.png"_s;
    ASSERT_TRUE(small.save(newer, "PNG"));

    FMWSignatureCreateSheet sheet(SignatureCreateMode::imported, *jobs, [](const QImage&) {});
    sheet.importImage(QUrl::fromLocalFile(older));
    sheet.importImage(QUrl::fromLocalFile(newer));
    // Waits for both decodes and not just for isImporting(), because the older one may come back
    // after the newer one has been shown.
    ASSERT_TRUE(test::waitFor([&] { return jobs->runsInFlight() == 0; }, 20000));
    EXPECT_FALSE(sheet.isImporting());
    EXPECT_EQ(sheet.processedImportedImage().size(), QSize(40, 20));

    // A drop refused at once is newer than the decode still running: its sentence stays, and the image with it.
    QThreadPool* loads = jobs->pool(JobService::Lane::loads);
    // Starts at 0, so each blocker waits. The bound of 256 has to cover the number of permits
    // released at once below.
    std::counting_semaphore<256> gate(0);
    for (int i = 0; i < loads->maxThreadCount(); ++i)
        loads->start([&] { gate.acquire(); }); // every loads thread held: the decode waits its turn
    // This import is queued behind the blockers, so the refused drop is certain to come while it
    // is still waiting.
    sheet.importImage(QUrl::fromLocalFile(older));
    sheet.handleDroppedImages({QUrl::fromLocalFile(folder + u"/scan.gif"_s)});
    EXPECT_EQ(sheet.importError(), u"This file is not supported yet."_s);
    // One permit for each blocker; with fewer, a thread would stay held and the lane would not
    // become free again.
    gate.release(loads->maxThreadCount());
    ASSERT_TRUE(test::waitFor([&] { return jobs->runsInFlight() == 0; }, 20000));
    EXPECT_FALSE(sheet.isImporting());
    EXPECT_EQ(sheet.importError(), u"This file is not supported yet."_s);
    // Still the small picture from the first half: neither the refused drop nor the late decode
    // has replaced it.
    EXPECT_EQ(sheet.processedImportedImage().size(), QSize(40, 20));
}

// The placed signature is an element of the page view, named and placed, and the arrow keys move it while the
// page view has the focus.
TEST_F(SignatureEditorTest, APlacedSignatureIsAnElementTheArrowKeysMove)
{
    auto view = editorFor(writePdf(u"Lease.pdf"_s, 2));
    FMWSignatureEditorWorkspace* w = view->workspace();
    ASSERT_TRUE(w);
    FMWSignatureEditorController& c = *view->editorController();
    QAccessibleInterface* pages = QAccessible::queryAccessibleInterface(w->pageView());
    // Without a placement the page view has no child elements; each placed signature adds one.
    EXPECT_EQ(pages->childCount(), 0);
    w->placeCreatedSignature(signatureImage());
    ASSERT_EQ(c.placements().size(), 1);
    const QRectF start = c.placements().first().pdfRect;
    ASSERT_EQ(pages->childCount(), 1);
    QAccessibleInterface* signature = pages->child(0);
    EXPECT_EQ(signature->text(QAccessible::Name), u"Signature on page 1"_s);
    EXPECT_EQ(signature->text(QAccessible::Description),
              u"X %1 pt, Y %2 pt"_s.arg(qRound(start.left())).arg(qRound(start.top())));
    EXPECT_TRUE(signature->state().selected);
    // The element may have no area until the view has laid out its pages, so this waits instead of
    // checking once.
    EXPECT_TRUE(test::waitFor([&] { return !signature->rect().isEmpty(); }, 2000)) << "drawn where it stands";

    view->activateWindow();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    w->pageView()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::waitFor([&] { return w->pageView()->hasFocus(); }, 2000));
    EXPECT_TRUE(signature->state().focused);
    // Goes to the focused page view as a real key event, unlike a direct call of the workspace's
    // handler.
    QTest::keyClick(w->pageView(), Qt::Key_Right);
    QTest::keyClick(w->pageView(), Qt::Key_Up, Qt::ShiftModifier);
    // One step of 1 to the right, and one of 10 up with Shift, which raises y on the page.
    EXPECT_EQ(c.placements().first().pdfRect.topLeft(), start.topLeft() + QPointF(1, 10));
    EXPECT_EQ(signature->text(QAccessible::Description),
              u"X %1 pt, Y %2 pt"_s.arg(qRound(start.left() + 1)).arg(qRound(start.top() + 10)));

    // Let go, then reached again from the keyboard: the page's signature is selected for the arrows.
    QTest::keyClick(w->pageView(), Qt::Key_Escape);
    ASSERT_TRUE(c.selectedPlacementID().isNull());
    w->inspector()->field(u"X"_s)->field()->setFocus(Qt::TabFocusReason);
    // Backtab stands for coming back by Shift+Tab. With nothing selected the arrows would have
    // nothing to move, so arriving this way selects the signature.
    w->pageView()->setFocus(Qt::BacktabFocusReason);
    EXPECT_EQ(c.selectedPlacementID(), c.placements().first().id);
    // Its press action selects it too.
    c.selectPlacement(QUuid());
    signature->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(c.selectedPlacementID(), c.placements().first().id);
}

} // namespace

namespace {

TEST_F(SignatureEditorTest, ANewSignatureOnATurnedPageShowsUpright)
{
    QList<pdfSamples::PageSpec> pages(2, pdfSamples::PageSpec{});
    // Only the second page is turned, so the test has to go there first: a new signature is placed
    // on the current page.
    pages[1].rotation = 90;
    auto view = editorFor(writePdf(u"Turned.pdf"_s, pages));
    FMWSignatureEditorWorkspace* w = view->workspace();
    ASSERT_TRUE(w);
    FMWSignatureEditorController& c = *view->editorController();
    w->pageView()->goToPage(1);
    ASSERT_EQ(c.currentPageIndex(), 1);
    w->placeCreatedSignature(signatureImage());
    const SignaturePlacement p = c.placements().first();
    // On a page turned by 90, width and height change places between page and overlay. The ratio
    // is therefore compared as shown; the page rectangle itself would give the inverse.
    const QRectF shown = signatureOverlayMapping::toOverlay(w->pageView()->pages()[1], p.pdfRect);
    const QImage image = c.assets().value(p.assetID).image;
    EXPECT_NEAR(shown.width() / shown.height(), double(image.width()) / image.height(), 0.01);
    // Fitting the signature to the turned page is part of adding it and takes no undo step of its
    // own.
    EXPECT_EQ(c.undoStack().size(), 1);
    // Arrows follow the page as shown: right moves along the shown x axis.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
    w->handleKeyPress(&right);
    const QRectF moved = signatureOverlayMapping::toOverlay(w->pageView()->pages()[1], c.placements().first().pdfRect);
    // The overlay counts in points here as well, so the step of 10 shows up unchanged along the
    // shown x axis, and y stays put.
    EXPECT_NEAR(moved.x() - shown.x(), 10, 1e-6);
    EXPECT_NEAR(moved.y(), shown.y(), 1e-6);
    // Undone and redone, then its size reset: still upright as shown.
    c.undo();
    // The first undo takes back the move and this one the add. The redo then restores the add
    // alone, with its upright shape.
    c.undo();
    c.redo();
    // Reads the placement anew at each call, because undo, redo and the reset replace its
    // rectangle.
    const auto ratioShown = [&] {
        const QRectF r = signatureOverlayMapping::toOverlay(w->pageView()->pages()[1], c.placements().first().pdfRect);
        return r.width() / r.height();
    };
    EXPECT_NEAR(ratioShown(), double(image.width()) / image.height(), 0.01);
    c.resetSelectedPlacementSize();
    EXPECT_NEAR(ratioShown(), double(image.width()) / image.height(), 0.01);
}

} // namespace
