/*
 * Builds the sheets as real widgets and checks that they follow their models. The tests show a
 * sheet, change it through its model or through a control, and compare the visible rows, labels
 * and buttons with the model's state. Loading, previews and the first page selection finish later,
 * so the tests wait for them before reading the widgets. The router test covers the way from a
 * tool to its sheet.
 */
#include "pdf/ui/layout/LayoutSheets.h"
#include "kit/KitLabel.h"
#include "kit/SheetKeys.h"
#include "pdf/ui/home/FMWEditorKit.h"
#include "pdf/ui/home/FMWKit.h"
#include "pdf/ui/home/FMWPageThumbnails.h"
#include "pdf/ui/home/VaraVadidEdodView.h"
#include "pdf/ui/layout/FMWCompressSheet.h"
#include "pdf/ui/layout/FMWConvertToPDFSheet.h"
#include "pdf/ui/layout/FMWCropCanvas.h"
#include "pdf/ui/layout/FMWCropPagesSheet.h"
#include "pdf/ui/layout/FMWImagePages.h"
#include "pdf/ui/layout/FMWImagesToPDFSheet.h"
#include "pdf/ui/layout/FMWLayoutFields.h"
#include "pdf/ui/layout/FMWPDFToImagesSheet.h"
#include "pdf/ui/pages/FMWPageSelectionGrid.h"

#include "LayoutTestSupport.h"

#include <QAccessible>
#include <QComboBox>

using namespace tolvane;

namespace {

class LayoutSheetsTest : public test::LayoutSheetTest {};

TEST_F(LayoutSheetsTest, TheRouterBuildsEveryLayoutSheet)
{
    // The router can only build what has been registered, so this comes before the lookups.
    registerLayoutSheets();
    for (VaraVadidEdodTool tool :
         {VaraVadidEdodTool::compress, VaraVadidEdodTool::convertToPDF, VaraVadidEdodTool::cropPages,
          VaraVadidEdodTool::imagesToPDF, VaraVadidEdodTool::pdfToImages}) {
        ASSERT_TRUE(varaVadidEdodToolRouter::hasSheet(tool));
        // The sheet has no parent, so the unique_ptr owns it. The empty callback stands where the
        // host's own would go.
        std::unique_ptr<QWidget> sheet(varaVadidEdodToolRouter::buildSheet(tool, {*history, *jobs, renderer}, [] {}));
        ASSERT_TRUE(sheet);
    }
    std::unique_ptr<QWidget> compress(
        varaVadidEdodToolRouter::buildSheet(VaraVadidEdodTool::compress, {*history, *jobs, renderer}, [] {}));
    // The loop above accepts any widget; this confirms the concrete type for one tool.
    EXPECT_TRUE(qobject_cast<FMWCompressSheet*>(compress.get()));
}

TEST_F(LayoutSheetsTest, CompressShowsTheLevelsOnceAPdfIsOpen)
{
    FMWCompressSheet sheet(*history, *jobs, [] {});
    // isVisible() is false for children of a window that is not shown, so without this the rows
    // would look hidden in either state.
    sheet.show();
    EXPECT_FALSE(sheet.levelRows().first()->isVisible());
    EXPECT_FALSE(sheet.compressButton()->isEnabled());
    ASSERT_TRUE(load(sheet.model().loader(), writePdf(QStringLiteral("a.pdf"), pdfSamples::numberedDocument(2))));
    EXPECT_TRUE(sheet.levelRows().first()->isVisible());
    EXPECT_TRUE(sheet.levelRows().at(1)->isSelected()); // Balanced
    // A click on the row has to reach the model, and the model's change has to come back as the
    // row's selected mark.
    sheet.levelRows().at(2)->click();
    EXPECT_EQ(sheet.model().level(), CompressionLevel::strong);
    EXPECT_TRUE(sheet.levelRows().at(2)->isSelected());
    EXPECT_TRUE(sheet.compressButton()->isEnabled());
}

TEST_F(LayoutSheetsTest, PdfToImagesMarksEveryPageWhenTheGridShows)
{
    FMWPDFToImagesSheet sheet(*history, *jobs, renderer, [] {});
    sheet.resize(560, 640);
    sheet.show();
    ASSERT_TRUE(load(sheet.model().loader(), writePdf(QStringLiteral("five.pdf"), pdfSamples::numberedDocument(5))));
    // The pages are marked some time after the load, so the test waits for all five instead of
    // reading the count at once.
    ASSERT_TRUE(test::waitFor([&] { return sheet.model().selected().size() == 5; }));
    EXPECT_EQ(sheet.countLine()->text(), QStringLiteral("5 of 5 pages selected"));
    EXPECT_TRUE(sheet.exportButton()->isEnabled());
    // Indices start at 0, so this takes page 1 out of the selection, and the line below must be up
    // to date when toggle() returns.
    sheet.grid()->toggle(0);
    EXPECT_EQ(sheet.countLine()->text(), QStringLiteral("4 of 5 pages selected"));
}

TEST_F(LayoutSheetsTest, ConvertShowsTheSourceAndBlocksWhatCannotBeConverted)
{
    // The replacement check accepts any archive entry, so the stub written below gets through as a
    // .docx without real content.
    setArchiveEntryCheck([](const QByteArray&, const QString&) { return true; });
    FMWConvertToPDFSheet sheet(*history, *jobs, [] {});
    sheet.show();
    EXPECT_FALSE(sheet.showsSource());
    test::writeBytes(path(QStringLiteral("report.docx")), "PK\x03\x04");
    sheet.model().acceptFile(url(QStringLiteral("report.docx")));
    // acceptFile() returns before the input is known.
    ASSERT_TRUE(test::waitFor([&] { return sheet.model().input().has_value(); }));
    EXPECT_TRUE(sheet.showsSource());
    // A file can be shown as the source and still be unfit for conversion: the card has no check
    // mark, the button is off and the chip says why.
    EXPECT_FALSE(sheet.typeCard()->showsCheck());
    EXPECT_FALSE(sheet.convertButton()->isEnabled());
    EXPECT_EQ(sheet.statusChip()->text(), QStringLiteral("File needs attention"));
    sheet.model().clearFile();
    EXPECT_FALSE(sheet.showsSource());
}

TEST_F(LayoutSheetsTest, CropShowsTheEditorWithTheCropInItsFields)
{
    FMWCropPagesSheet sheet(*history, *jobs, renderer, [] {});
    sheet.resize(1100, 760);
    sheet.show();
    EXPECT_FALSE(sheet.showsEditor());
    ASSERT_TRUE(load(sheet.model().loader(), writePdf(QStringLiteral("c.pdf"), pdfSamples::numberedDocument(3))));
    EXPECT_TRUE(sheet.showsEditor());
    EXPECT_TRUE(sheet.exportButton()->isEnabled());
    sheet.model().setCurrentCropRect(QRectF(10, 20, 300, 400));
    // Field 2 is the width. The expected text goes through the field's own format(), so the test
    // does not depend on how decimals are written.
    EXPECT_EQ(sheet.fields()->field(2)->text(), FMWNumberField::format(300));
    // The spoken page number counts from 1, the model's index from 0.
    EXPECT_EQ(sheet.canvas()->overlay()->accessibleName(), QStringLiteral("Crop area on page 1"));
    // 30 is below the minimum width of 50, and the button must follow without a further step.
    sheet.model().setCurrentCropRect(QRectF(10, 20, 30, 400));
    EXPECT_FALSE(sheet.exportButton()->isEnabled());
}

TEST_F(LayoutSheetsTest, ImagesShowsThePagesTheCompositionAndItsNote)
{
    FMWImagesToPDFSheet sheet(*history, *jobs, [] {});
    sheet.resize(1100, 760);
    sheet.show();
    EXPECT_FALSE(sheet.showsEditor());
    ASSERT_TRUE(pdfSamples::writeSamplePng(path(QStringLiteral("wide.png")), 400, 200));
    sheet.model().addImages({url(QStringLiteral("wide.png"))});
    EXPECT_TRUE(sheet.showsEditor());
    EXPECT_EQ(sheet.pageList()->cards().size(), 1);
    const QUuid id = sheet.model().items().first().id;
    sheet.model().setSetting(id, &FMWImagePDFSettings::fitMode, FMWImageFitMode::fill);
    // Layout and note need the image's size, which arrives with the preview.
    ASSERT_TRUE(
        test::waitFor([&] { return sheet.model().previews().record(url(QStringLiteral("wide.png"))).has_value(); }));
    EXPECT_TRUE(sheet.preview()->hasLayout());
    EXPECT_EQ(sheet.layoutNote()->message(),
              QStringLiteral("Fill may crop image edges. The preview shows the exact clipped area."));
    sheet.pageSizeBox()->setCurrentIndex(3);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a user's choice, so the test
    // emits it. Index 3 is the custom size, which starts at 612 × 792.
    emit sheet.pageSizeBox()->activated(3);
    EXPECT_EQ(sheet.model().items().first().settings.pageSize, FMWImagePageSize::custom(612, 792));
    EXPECT_TRUE(sheet.createButton()->isEnabled());

    // An output page's card is pressed as a click presses it (it becomes the page the settings are for), and
    // the keyboard reaches it before "Create PDF".
    ASSERT_TRUE(pdfSamples::writeSamplePng(path(QStringLiteral("tall.png")), 200, 400));
    sheet.model().addImages({url(QStringLiteral("tall.png"))});
    ASSERT_EQ(sheet.pageList()->cards().size(), 2);
    FMWImageSourceCard* first = sheet.pageList()->cards().first();
    // Selecting the last page first makes the press on the first card a visible change.
    sheet.model().selectImage(sheet.model().items().last().id);
    QAccessibleInterface* card = QAccessible::queryAccessibleInterface(first);
    ASSERT_TRUE(card && card->actionInterface());
    EXPECT_EQ(card->role(), QAccessible::Button);
    // Goes through the accessibility interface, as a screen reader would, so the card needs its
    // press action as well as mouse handling.
    card->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(sheet.model().selectedID(), sheet.model().items().first().id);
    EXPECT_TRUE(card->state().selected);
    const QList<QWidget*> stops = kit::sheetTabStops(&sheet);
    // indexOf() gives −1 for a missing widget, which would pass the comparison below, so presence
    // is asserted first.
    ASSERT_TRUE(stops.contains(first));
    EXPECT_LT(stops.indexOf(first), stops.indexOf(sheet.createButton()));
}

} // namespace
