/*
 * Runs the real watermark sheet from its empty state to a written file by clicking its controls,
 * and checks after each step which sections show and what they say. Settings pass from the
 * controls to the model and come back as visibility, enabled buttons and summary text. The steps
 * share one sheet, so each starts from the state left by the one before.
 */
#include "pdf/ui/annotate/FMWWatermarkPreview.h"
#include "pdf/ui/annotate/FMWWatermarkSheet.h"
#include "pdf/ui/home/FMWColorControl.h"
#include "pdf/ui/home/FMWEditorKit.h"
#include "pdf/ui/home/FMWVisualEditorContainer.h"

#include "AnnotateTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>

using namespace tolvane;
using namespace Qt::StringLiterals;

namespace {

class WatermarkSheetTest : public annotateTest::SheetFixture {
protected:
    FMWThumbnailRenderer renderer{1};
};

TEST_F(WatermarkSheetTest, TheEditorFollowsTheSheetsState)
{
    bool dismissed = false;
    FMWWatermarkSheet sheet([&] { dismissed = true; }, renderer, *history, *jobs, outputs);
    sheet.resize(1100, 760);
    sheet.show();
    EXPECT_FALSE(sheet.showsEditor());
    EXPECT_FALSE(sheet.exportButton()->isEnabled());
    EXPECT_EQ(sheet.summaryChip()->text(), u"No pages selected"_s);

    ASSERT_TRUE(load(sheet.model().loader(), writePdf(u"Report.pdf"_s, 4)));
    ASSERT_TRUE(sheet.showsEditor());
    // The sheet prepares the document by itself after a load; the test makes no such call.
    EXPECT_EQ(sheet.model().selection().focusedPage(), 0);
    EXPECT_TRUE(sheet.positionSection()->isVisible());
    EXPECT_FALSE(sheet.tilingSection()->isVisible());
    EXPECT_FALSE(sheet.customRangeRow()->isVisible());
    EXPECT_FALSE(sheet.copyPlacementButton()->isVisible());

    sheet.modePicker()->segment(2)->click();
    EXPECT_TRUE(sheet.tilingSection()->isVisible());
    EXPECT_EQ(sheet.rotationRow()->valueText(), u"30°"_s);
    // With three repetitions across, 12 tiles make four rows.
    EXPECT_EQ(sheet.canvas()->overlay()->tileRects().size(), 12);
    sheet.modePicker()->segment(0)->click();
    EXPECT_FALSE(sheet.tilingSection()->isVisible());
    EXPECT_EQ(sheet.model().horizontalRepetitions(), 3);

    sheet.scopePicker()->segment(3)->click(); // Custom
    EXPECT_TRUE(sheet.customRangeRow()->isVisible());
    EXPECT_TRUE(sheet.copyPlacementButton()->isVisible());
    sheet.scopePicker()->segment(1)->click(); // Selected
    sheet.model().selection().setSelected({});
    EXPECT_TRUE(sheet.emptySelectionMessage()->isVisible());
    EXPECT_FALSE(sheet.copyPlacementButton()->isEnabled());
    // Undoes the empty selection; the export button and the "All 4 pages" summary below depend on
    // it.
    sheet.scopePicker()->segment(2)->click(); // All

    // The colour panel closes when the content turns to an image.
    sheet.colorPanelSession().present(Qt::red, [](const QColor&) {});
    ASSERT_TRUE(sheet.colorPanelSession().isPresented());
    sheet.contentPicker()->segment(1)->click();
    EXPECT_FALSE(sheet.colorPanelSession().isPresented());
    // Turning back to text must not reopen the panel that the image content closed.
    sheet.contentPicker()->segment(0)->click();
    EXPECT_FALSE(sheet.colorPanelSession().isPresented());

    sheet.textField()->setText(u"Draft"_s);
    // QLineEdit emits textEdited only for typing, not for setText, so the signal is sent by hand.
    emit sheet.textField()->textEdited(u"Draft"_s);
    ASSERT_TRUE(sheet.exportButton()->isEnabled());
    EXPECT_EQ(sheet.summaryChip()->text(), u"All 4 pages"_s);
    sheet.exportButton()->click();
    ASSERT_TRUE(test::waitFor(
        [&] { return std::holds_alternative<VaraVadidEdodSuccess>(sheet.container()->phase().value); }, 20000));
    EXPECT_TRUE(qpdfCheck(outputs + u"/Report-watermarked.pdf"_s));
    // A successful export keeps the sheet open to show its result.
    EXPECT_FALSE(dismissed);
}

} // namespace
