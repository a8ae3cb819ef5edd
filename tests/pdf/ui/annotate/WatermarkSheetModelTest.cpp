/*
 * Drives the watermark sheet's model without any widgets, then checks the font lookup on its own.
 * The model tests write a sample PDF, load it through the model's loader, change settings, and
 * read back either placements, as fractions of the crop box, or the state that decides whether an
 * export may start. Page indices count from zero, while typed ranges and summaries use the user's
 * numbering. Exports run on the fixture's job queue, so those tests wait for the phase to leave
 * Running, or for the queue to empty once the model is gone.
 */
#include "fixtures/PdfSampleBuilder.h"
#include "pdf/core/WatermarkFonts.h"
#include "pdf/ui/annotate/FMWWatermarkSheetModel.h"

#include "AnnotateTestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontInfo>
#include <QThreadPool>

using namespace tolvane;
using namespace Qt::StringLiterals;

namespace {

using Scope = FMWWatermarkApplyScope;

class WatermarkSheetModelTest : public annotateTest::SheetFixture {
protected:
    // A failed load is reported, but the model is still returned, so later checks in the test fail
    // as well. prepareLoadedDocument has to come after the load, because the selection and first
    // placement depend on the document's pages.
    std::unique_ptr<FMWWatermarkSheetModel> sheetFor(const QString& path)
    {
        auto model = std::make_unique<FMWWatermarkSheetModel>(renderer, *history, *jobs, outputs);
        EXPECT_TRUE(load(model->loader(), path));
        model->prepareLoadedDocument();
        return model;
    }
    // Goes through placementRect rather than the stored entries, so it also answers for a page
    // that merely follows another one. The index must belong to a loaded page, as the result of
    // page() is dereferenced unchecked.
    QRectF fractionsOf(FMWWatermarkSheetModel& model, int index)
    {
        const PdfPageGeometry page = *model.page(index);
        return pageRectToNormalized(page, PdfDisplayBox::crop, model.placementRect(index, page));
    }
    // True only means that the phase is not Running. That also holds for a failure, or for a run
    // that never began, so callers must look at the phase afterwards.
    bool finished(FMWWatermarkSheetModel& model)
    {
        return test::waitFor([&] { return !std::holds_alternative<VaraVadidEdodPhase::Running>(model.phase().value); },
                             20000);
    }

    // The tests hand this to their models by name; those models are locals of the test bodies and
    // so go away before the fixture does.
    FMWThumbnailRenderer renderer{1};
};

TEST_F(WatermarkSheetModelTest, AFreshSheetSelectsPageOneAndWaitsForText)
{
    FMWWatermarkSheetModel empty(renderer, *history, *jobs, outputs);
    EXPECT_EQ(empty.exportSummary(), u"No pages selected"_s);
    EXPECT_FALSE(empty.canExport());
    EXPECT_FALSE(empty.showsEditor());

    auto model = sheetFor(writePdf(u"Ten.pdf"_s, 10));
    EXPECT_EQ(model->selection().selected(), QSet<int>{0});
    EXPECT_EQ(model->selection().focusedPage(), 0);
    annotateTest::expectRectNear(fractionsOf(*model, 0), FMWWatermarkSheetModel::defaultFractions);
    EXPECT_EQ(model->applyScope(), Scope::allPages);
    EXPECT_EQ(model->exportSummary(), u"All 10 pages"_s);
    EXPECT_EQ(model->fontName(), u"Helvetica Bold"_s);
    EXPECT_FALSE(model->canExport());
    // Spaces and line breaks alone do not count as text, so the export stays shut.
    model->setText(u"  \n "_s);
    EXPECT_FALSE(model->canExport());
    model->setText(u"Draft"_s);
    EXPECT_TRUE(model->canExport());

    model->setApplyScope(Scope::currentPage);
    EXPECT_EQ(model->exportSummary(), u"1 page"_s);
    auto single = sheetFor(writePdf(u"One.pdf"_s, 1));
    single->setApplyScope(Scope::currentPage);
    // In a one-page document the current page is the whole document, so the summary says "All"
    // although the scope is the current page.
    EXPECT_EQ(single->exportSummary(), u"All 1 page"_s);

    // Selected with nothing selected: no pages, no export.
    model->setApplyScope(Scope::selectedPages);
    model->selection().setSelected({});
    EXPECT_EQ(model->exportSummary(), u"No pages selected"_s);
    EXPECT_FALSE(model->canExport());
}

TEST_F(WatermarkSheetModelTest, PagesWithoutAnEntryFollowTheLowestPlacedPage)
{
    QList<pdfSamples::PageSpec> pages(5, pdfSamples::PageSpec{});
    pages[3].size = QSizeF(842, 595);
    // A crop box that is offset and smaller than its page keeps fractions and page points apart. A
    // width of 0.3 becomes 0.3 × 600 = 180 points here, and a left edge of 0.1 becomes 100 + 60 =
    // 160.
    pages[3].cropBox = QRectF(100, 50, 600, 400);
    auto model = sheetFor(writePdf(u"Mixed.pdf"_s, pages));
    model->setCurrentPlacement(normalizedRectToPage(*model->page(0), PdfDisplayBox::crop, QRectF(0.1, 0.2, 0.3, 0.1)));
    model->selection().click(3, 0);
    EXPECT_EQ(model->currentPageIndex(), 3);
    annotateTest::expectRectNear(fractionsOf(*model, 3), QRectF(0.1, 0.2, 0.3, 0.1));
    // Showing an inherited placement must not store it; page 3 gets an entry of its own only when
    // it is written to below.
    EXPECT_FALSE(model->placements().contains(3));

    // Kept to show that writing page 3, which has followed page 0 until now, leaves page 0's entry
    // as it was.
    const QRectF page0 = model->placements().value(0);
    model->setCurrentPlacement(QRectF(120, 60, 100, 40));
    EXPECT_EQ(model->placements().value(3), QRectF(120, 60, 100, 40));
    EXPECT_EQ(model->placements().value(0), page0);

    // Past the crop box: moved back in; larger than it: cut to its size.
    model->setCurrentPlacement(QRectF(650, 400, 100, 100));
    // The crop box ends at x = 700 and y = 450, so a 100 × 100 rectangle can start no further than
    // 600, 350. Its size is kept.
    EXPECT_EQ(model->placements().value(3), QRectF(600, 350, 100, 100));
    model->setCurrentPlacement(QRectF(0, 0, 2000, 2000));
    EXPECT_EQ(model->placements().value(3), QRectF(100, 50, 600, 400));
}

TEST_F(WatermarkSheetModelTest, ModeDefaultsAndPresets)
{
    auto model = sheetFor(writePdf(u"Modes.pdf"_s, 2));
    model->setMode(FMWWatermarkMode::fullPage);
    EXPECT_EQ(model->fontSize(), 120);
    EXPECT_EQ(model->rotation(), 45);
    annotateTest::expectRectNear(fractionsOf(*model, 0), QRectF(0.08, 0.10, 0.84, 0.80));
    // A size of 200 chosen in single mode survives the switch to full page, where the smaller
    // default was replaced by 120 above. The mode therefore does not overwrite a size that is
    // already larger.
    model->setMode(FMWWatermarkMode::single);
    model->setFontSize(200);
    model->setMode(FMWWatermarkMode::fullPage);
    EXPECT_EQ(model->fontSize(), 200);
    model->setMode(FMWWatermarkMode::tiled);
    EXPECT_EQ(model->rotation(), 30);
    annotateTest::expectRectNear(fractionsOf(*model, 0), QRectF(0.08, 0.08, 0.20, 0.07));

    // Coming from tiled mode, the first press switches to single and ends on the default
    // fractions. The second press finds the mode already single and lands in the middle: (1 −
    // 0.38) / 2 = 0.31 and (1 − 0.12) / 2 = 0.44.
    model->applyPlacementPreset(u"Diagonal"_s);
    EXPECT_EQ(model->mode(), FMWWatermarkMode::single);
    EXPECT_EQ(model->rotation(), 45);
    annotateTest::expectRectNear(fractionsOf(*model, 0), FMWWatermarkSheetModel::defaultFractions);
    model->applyPlacementPreset(u"Diagonal"_s);
    annotateTest::expectRectNear(fractionsOf(*model, 0), QRectF(0.31, 0.44, 0.38, 0.12));
    // Fractions count upwards from the bottom edge. Top left has y = 0.82 and height 0.12, which
    // ends at 0.94 and leaves the same 0.06 margin that x has; bottom right ends at 0.56 + 0.38 =
    // 0.94 across.
    const struct {
        QString preset;
        QRectF fractions;
    } presets[] = {{u"Top left"_s, {0.06, 0.82, 0.38, 0.12}},
                   {u"Centre"_s, {0.31, 0.44, 0.38, 0.12}},
                   {u"Bottom right"_s, {0.56, 0.06, 0.38, 0.12}}};
    for (const auto& p : presets) {
        model->applyPlacementPreset(p.preset);
        annotateTest::expectRectNear(fractionsOf(*model, 0), p.fractions);
    }
    EXPECT_FALSE(model->placements().contains(1)); // only the current page changes

    // The font size binding clamps; a committed non-finite size becomes 48.
    for (auto [written, kept] : {std::pair{500.0, 400.0}, {3.0, 8.0}, {72.0, 72.0}}) {
        // The bounds are 8 and 400: 500 comes back as 400 and 3 as 8. The pair 72 stands last on
        // purpose, since the check after the loop relies on that size still being set.
        model->setFontSize(written);
        EXPECT_EQ(model->fontSize(), kept);
    }
    // The clamping setter ignores a value that is not a number and keeps 72. The unclamped one
    // lets it in, and only the commit turns it into 48.
    model->setFontSize(std::nan(""));
    EXPECT_EQ(model->fontSize(), 72);
    model->setFontSizeUnclamped(std::nan(""));
    model->commitFontSize();
    EXPECT_EQ(model->fontSize(), 48);
}

TEST_F(WatermarkSheetModelTest, CopyingAPlacementKeepsItsFractionsOnTurnedAndCroppedPages)
{
    QList<pdfSamples::PageSpec> pages(4, pdfSamples::PageSpec{});
    // Pages 1 and 3 are turned and page 2 is cropped, so copying raw page points from page 0 would
    // give the wrong fractions on these pages.
    pages[1].rotation = 90;
    pages[2].size = QSizeF(842, 595);
    pages[2].cropBox = QRectF(40, 40, 700, 500);
    pages[3].rotation = 270;
    auto model = sheetFor(writePdf(u"Turned.pdf"_s, pages));
    const QRectF fractions(0.1, 0.6, 0.5, 0.2);
    model->setCurrentPlacement(normalizedRectToPage(*model->page(0), PdfDisplayBox::crop, fractions));
    model->selection().setSelected({0, 1, 2, 3});
    model->applyPlacementToSelectedPages();
    // Starts at 1 because page 0 is the source of the copy.
    for (int i = 1; i < 4; ++i) {
        ASSERT_TRUE(model->placements().contains(i));
        annotateTest::expectRectNear(fractionsOf(*model, i), fractions, 1e-3);
    }

    // The export hands the writer each rectangle as displayed: on the page turned by 90 the displayed
    // fractions of the displayed media box are the same as on the upright page.
    model->setText(u"Draft"_s);
    const std::optional<FMWWatermarkConfiguration> c = model->exportConfiguration();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->fontWeight, FMWWatermarkFontWeight::bold);
    EXPECT_EQ(c->affectedPageIndices, (QSet<int>{0, 1, 2, 3}));
    // The rectangle is in points of the page as displayed, so it is divided by the displayed size
    // to get fractions again. Page 1 sets no crop box of its own, which lets media box fractions
    // be compared with the crop box fractions used above.
    const QSizeF displayed1 = model->page(1)->displayedMediaSize();
    const QRectF r1 = c->pagePlacements.value(1).rect;
    annotateTest::expectRectNear(QRectF(r1.x() / displayed1.width(), r1.y() / displayed1.height(),
                                        r1.width() / displayed1.width(), r1.height() / displayed1.height()),
                                 fractions, 1e-3);
}

TEST_F(WatermarkSheetModelTest, CustomRangesAndTheirMistakes)
{
    auto model = sheetFor(writePdf(u"Range.pdf"_s, 8));
    // Ranges count from one and include both ends, so "2-3" covers two pages, indices 1 and 2.
    model->setRangeText(u"2-3"_s);
    model->applyCustomRange();
    EXPECT_EQ(model->applyScope(), Scope::customRange);
    EXPECT_EQ(model->exportSummary(), u"2 pages"_s);
    // Under the custom scope the targets follow the selection. A plain click on index 6 therefore
    // replaces the typed range, and the summary drops to one page.
    model->selection().click(6, 0);
    EXPECT_EQ(model->exportSummary(), u"1 page"_s);
    EXPECT_EQ(model->targetPageIndices(), QSet<int>{6});

    // Each text fails for its own reason: 0 lies before the first page, 5-2 runs backwards, the
    // third is empty and 9 is past the last of 8 pages. A refused range leaves the selection as it
    // was.
    for (const QString& bad : {u"0"_s, u"5-2"_s, u""_s, u"9"_s}) {
        model->setRangeText(bad);
        model->applyCustomRange();
        EXPECT_TRUE(model->customRangeIsInvalid()) << bad.toStdString();
        EXPECT_EQ(model->selection().selected(), QSet<int>{6});
    }
    model->setApplyScope(Scope::allPages);
    // A valid range clears the error, moves the scope from all pages back to custom, and makes its
    // first page current: page 3 is index 2.
    model->setRangeText(u"3-5"_s);
    model->applyCustomRange();
    EXPECT_FALSE(model->customRangeIsInvalid());
    EXPECT_EQ(model->applyScope(), Scope::customRange);
    EXPECT_EQ(model->currentPageIndex(), 2);

    EXPECT_EQ(fmwWatermarkApplyScope::fromRaw(u"customRange"_s), Scope::customRange);
    // Raw names are matched with their case, so a capital C gives no value at all.
    EXPECT_FALSE(fmwWatermarkApplyScope::fromRaw(u"CustomRange"_s));
}

TEST_F(WatermarkSheetModelTest, ImageContentWaitsForItsPreview)
{
    auto model = sheetFor(writePdf(u"Image.pdf"_s, 1));
    model->setContentKind(FMWWatermarkEditorContentKind::image);
    EXPECT_FALSE(model->canExport());
    // Both files come from the PNG sample writer, so the refusal of this one rests on its name.
    // The capitals in .PNG below show that the extension is compared without regard to case.
    const QString gif = folder + u"/logo.GIF"_s;
    ASSERT_TRUE(pdfSamples::writeSamplePng(gif, 40, 20));
    model->setWatermarkImage(QUrl::fromLocalFile(gif));
    EXPECT_FALSE(model->imageURL());
    const QString png = folder + u"/logo.PNG"_s;
    ASSERT_TRUE(pdfSamples::writeSamplePng(png, 40, 20, true));
    model->setWatermarkImage(QUrl::fromLocalFile(png));
    ASSERT_TRUE(model->imageURL());
    // The URL is set at once, but the preview is made asynchronously. Until it arrives the sheet
    // must not export.
    EXPECT_FALSE(model->canExport());
    ASSERT_TRUE(test::waitFor([&] { return model->canExport(); }, 10000));
}

TEST_F(WatermarkSheetModelTest, ExportWritesAFreeNameRecordsTheBaseNameAndRunAgainResets)
{
    const QString source = writePdf(u"  Q3 report  .pdf"_s, 3);
    {
        // An empty file takes the first choice of name, which pushes the export to the one ending
        // in " 2". The inner block closes the file before the export looks at the folder.
        QFile taken(outputs + u"/Q3 report-watermarked.pdf"_s);
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    }
    auto model = sheetFor(source);
    int panelClosed = 0;
    model->setColorPanelCloser([&] { ++panelClosed; });
    model->setText(u"  CONFIDENTIAL "_s);
    model->setFontName(u"Courier"_s);
    model->setRotation(0); // level text reads back whole
    model->setOutputFolder(outputs);
    model->startExport();
    // At least once, since the count may be higher; what matters is that the panel does not stay
    // open over a run.
    EXPECT_GE(panelClosed, 1);
    ASSERT_TRUE(finished(*model));
    const auto* success = std::get_if<VaraVadidEdodSuccess>(&model->phase().value);
    ASSERT_TRUE(success)
        << (std::get_if<VaraVadidEdodPhase::Failure>(&model->phase().value)
                ? std::get<VaraVadidEdodPhase::Failure>(model->phase().value).error.text().toStdString()
                : "");
    const QString output = outputs + u"/Q3 report-watermarked 2.pdf"_s;
    EXPECT_EQ(success->outputURLs, QList<QUrl>{QUrl::fromLocalFile(output)});
    EXPECT_EQ(success->message, u"Added a watermark to 3 pages."_s);
    EXPECT_TRUE(qpdfCheck(output));
    // One hit on each of the three pages. The spaces typed around the word do not matter to this
    // count.
    EXPECT_EQ(pdfText(output).count(u"CONFIDENTIAL"_s), 3);
    QByteArray fonts;
    test::runCommand(u"pdffonts"_s, {output}, &fonts);
    // Reads the font from the finished file, which shows that the menu's Courier is really written
    // as Nimbus Mono PS.
    EXPECT_TRUE(fonts.contains("NimbusMonoPS")) << fonts.constData();
    ASSERT_EQ(history->records().size(), 1);
    // History keeps the source's name without its extension and without the spaces around it.
    EXPECT_EQ(history->records().first().inputNames, QStringList{u"Q3 report"_s});

    // One page: the singular.
    model->setPhase(VaraVadidEdodPhase::configuring());
    model->setApplyScope(Scope::currentPage);
    model->startExport();
    ASSERT_TRUE(finished(*model));
    ASSERT_TRUE(std::get_if<VaraVadidEdodSuccess>(&model->phase().value));
    EXPECT_EQ(std::get<VaraVadidEdodSuccess>(model->phase().value).message, u"Added a watermark to 1 page."_s);

    // Moves the size off its default, so that finding 48 after the reset proves something.
    model->setFontSize(90);
    // The document, text, placements and styling are dropped, while the output folder stays for
    // the next run.
    model->resetForNewRun();
    EXPECT_FALSE(model->loader().hasDocument());
    EXPECT_EQ(model->fontSize(), 48);
    EXPECT_EQ(model->text(), QString());
    EXPECT_TRUE(model->placements().isEmpty());
    EXPECT_EQ(model->outputFolder(), outputs);
    EXPECT_TRUE(std::holds_alternative<VaraVadidEdodPhase::Configuring>(model->phase().value));
}

TEST_F(WatermarkSheetModelTest, ClosingDuringAnExportLeavesNothing)
{
    // The page count makes it likely that closing lands while the write is still going on, though
    // the checks below accept either order.
    auto model = sheetFor(writePdf(u"Long.pdf"_s, 300));
    model->setText(u"Draft"_s);
    model->startExport();
    model->closeSheet({});
    model.reset();
    // The model is already destroyed, so the job queue is the only place left to learn when the
    // run has ended.
    ASSERT_TRUE(test::waitFor([this] { return jobs->runsInFlight() == 0; }, 30000));
    // Either the write saw the cancellation (nothing written, nothing recorded) or it had finished.
    const QStringList files = outputFiles();
    EXPECT_TRUE(files.isEmpty() || (files.size() == 1 && history->records().size() == 1))
        << files.join(u", "_s).toStdString();
    for (const QString& name : files)
        EXPECT_FALSE(name.endsWith(u".partial"_s));
}

TEST(WatermarkFontsTest, MenuNamesDrawWithTheirLookAlikes)
{
    // "Helvetica Bold" is bold although a regular weight is passed, so the menu name decides
    // there. The spaces around Times New Roman check that names are trimmed first.
    const struct {
        QString name;
        QString family;
        QFont::Weight weight;
    } cases[] = {{u"Helvetica"_s, u"Nimbus Sans"_s, QFont::Normal},
                 {u"Helvetica Bold"_s, u"Nimbus Sans"_s, QFont::Bold},
                 {u" Times New Roman "_s, u"Nimbus Roman"_s, QFont::Normal},
                 {u"Courier"_s, u"Nimbus Mono PS"_s, QFont::Normal}};
    for (const auto& c : cases) {
        const QFont font = watermarkFonts::resolve(c.name, FMWWatermarkFontWeight::regular);
        // QFontInfo reports the font that was actually matched, where QFont would only repeat the
        // family asked for.
        EXPECT_TRUE(QFontInfo(font).family().startsWith(c.family)) << c.name.toStdString();
        EXPECT_EQ(font.weight(), c.weight);
    }
    // A name outside the menu takes its weight from the argument and is not drawn with one of the
    // Nimbus families.
    const QFont other = watermarkFonts::resolve(u"Comic Sans"_s, FMWWatermarkFontWeight::bold);
    EXPECT_EQ(other.weight(), QFont::Bold);
    EXPECT_FALSE(QFontInfo(other).family().startsWith(u"Nimbus"_s));
    EXPECT_EQ(watermarkFonts::menuNames().size(), 4);
}

} // namespace
