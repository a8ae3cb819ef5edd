/*
 * Exercises the model that turns a list of images into a PDF: intake, ordering, settings per
 * image, readiness, drag and drop, and the build itself. The tests act on items by id, because
 * positions shift with removals and moves, and read the effect back from items(), the selection or
 * the validation message. Some readiness answers depend on the image's pixel size, which is known
 * only after its preview has loaded, so those tests wait for previews. The build tests start a run
 * and wait for it before opening the result.
 */
#include "pdf/core/PdfPageOperations.h"
#include "pdf/ui/layout/ImagesToPDFSheetModel.h"

#include "LayoutTestSupport.h"

using namespace tolvane;

namespace {

class ImagesToPDFSheetTest : public test::LayoutSheetTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first because the model is built from history and jobs and is
        // given the output folder.
        LayoutSheetTest::SetUp();
        model = std::make_unique<ImagesToPDFSheetModel>(*history, *jobs);
        model->setOutputFolder(output);
    }
    void TearDown() override
    {
        // The model goes before the base fixture is torn down, as it was built on that fixture's
        // history and jobs.
        model.reset();
        LayoutSheetTest::TearDown();
    }
    // Writes a real image and returns its URL, for tests that preview or build. Tests of intake
    // alone can use url() with a name that has no file.
    QUrl png(const QString& name, int width = 120, int height = 80)
    {
        EXPECT_TRUE(pdfSamples::writeSamplePng(path(name), width, height));
        return url(name);
    }
    QList<QString> names() const
    {
        QList<QString> list;
        for (const FMWImagePDFItem& item : model->items())
            list << QFileInfo(item.sourceURL.toLocalFile()).fileName();
        return list;
    }
    // Looks up the present position, so an id needed after a move or a removal has to be stored
    // beforehand.
    QUuid idAt(int index) const { return model->items().at(index).id; }
    // True means that the preview has finished, whether it loaded or failed; a caller who cares
    // which must ask isFailed().
    bool previewed(const QUrl& image)
    {
        model->previews().request(image);
        return test::waitFor([&] { return model->previews().record(image) || model->previews().isFailed(image); });
    }

    std::unique_ptr<ImagesToPDFSheetModel> model;
};

TEST_F(ImagesToPDFSheetTest, IntakeKeepsSupportedImagesOnceAndSaysWhatItSkipped)
{
    const QUrl a = png(QStringLiteral("a.jpg")), b = png(QStringLiteral("b.PNG"));
    // The batch holds both an unsupported file and a repeated one. There is a single message, and
    // the duplicate note wins over the unsupported one.
    model->addImages({a, b, url(QStringLiteral("c.txt")), a});
    EXPECT_EQ(names(), (QList<QString>{QStringLiteral("a.jpg"), QStringLiteral("b.PNG")}));
    EXPECT_EQ(model->selectedID(), idAt(0));
    EXPECT_EQ(model->validationMessage(),
              QStringLiteral("Duplicate images were skipped so page order stays unambiguous."));

    model->addImages({url(QStringLiteral("c.txt")), url(QStringLiteral("d.pdf"))});
    EXPECT_EQ(model->validationMessage(), QStringLiteral("Some files were not supported images and were skipped."));
    // The same file through "..", and a new upper-case HEIF.
    model->addImages(
        {QUrl::fromLocalFile(folder + QStringLiteral("/out/../a.jpg")), url(QStringLiteral("Photo.HEIF"))});
    // Two images plus one: the path through ".." is reduced to a.jpg and dropped as a duplicate.
    // Photo.HEIF was not written to disk, so intake goes by the name and ignores case.
    EXPECT_EQ(names().size(), 3);
    EXPECT_EQ(names().last(), QStringLiteral("Photo.HEIF"));
    EXPECT_EQ(model->validationMessage(),
              QStringLiteral("Duplicate images were skipped so page order stays unambiguous."));
    // A cancelled chooser is an empty batch: it clears the note.
    model->chooseImages();
    EXPECT_FALSE(model->validationMessage());
    EXPECT_EQ(model->statusText(), QStringLiteral("3 output pages"));
}

TEST_F(ImagesToPDFSheetTest, RemoveMoveRotateAndReplaceKeepTheSelectionRules)
{
    QList<QUrl> urls;
    for (int i = 1; i <= 5; ++i)
        urls << png(QStringLiteral("%1.png").arg(i));
    model->addImages(urls);
    // Stored now, because the removals below shift the positions.
    const QUuid third = idAt(2), fourth = idAt(3);
    model->selectImage(third);
    model->removeImage(third);
    // Removing the selected image selects the one that moves into its place, here 4.png at index
    // 2.
    EXPECT_EQ(model->selectedID(), fourth);
    model->selectImage(idAt(3));
    // 5.png is last, so nothing moves up into its place and the selection steps back to 4.png.
    model->removeImage(idAt(3));
    EXPECT_EQ(model->selectedID(), idAt(2)); // the new last item
    EXPECT_EQ(names(), (QList<QString>{QStringLiteral("1.png"), QStringLiteral("2.png"), QStringLiteral("4.png")}));

    // Move: ends are no-ops, the selection stays.
    const QUuid first = idAt(0);
    model->moveItem(first, -1);
    EXPECT_EQ(idAt(0), first);
    // An offset that is too large is clamped to the end rather than refused: 1, 2, 4 becomes 2, 4,
    // 1.
    model->moveItem(first, 5);
    EXPECT_EQ(idAt(2), first);
    model->moveItem(first, 1);
    EXPECT_EQ(idAt(2), first);

    // Rotation cycles and is kept by a replacement; the replacement keeps the page's place.
    for (int expected : {90, 180, 270, 0}) {
        // Adds a quarter turn and wraps, so the fourth call goes from 270 to 0 and not to 360.
        model->rotateImage(first);
        EXPECT_EQ(model->items().at(2).rotationDegrees, expected);
    }
    // Stepping by −90 from 0 is stored as −90, not as 270. The two calls after the check bring it
    // to 0 and then to 90, which gives the replacement a turn to preserve.
    model->rotateItem(first, -90);
    EXPECT_EQ(model->items().at(2).rotationDegrees, -90);
    model->rotateItem(first, 90);
    model->rotateImage(first);
    const QUrl replacement = png(QStringLiteral("new.png"));
    // One answer is queued and the first replaceImage() uses it up, so the second call further
    // down meets a cancelled chooser.
    chooser.enqueue({replacement.toLocalFile()});
    model->replaceImage(first);
    EXPECT_EQ(model->items().at(2).sourceURL, replacement);
    EXPECT_EQ(model->items().at(2).rotationDegrees, 90);
    EXPECT_FALSE(model->validationMessage());

    // Cancelled, unsupported or already used elsewhere: the note, nothing changed.
    const QString refused = QStringLiteral("Choose a supported image that is not already in the page list.");
    model->replaceImage(first);
    EXPECT_EQ(model->validationMessage(), refused);
    // 2.png is still in the list, at index 0, so taking it here would put the same image on two
    // pages.
    model->replaceImageWith(first, url(QStringLiteral("2.png")));
    EXPECT_EQ(model->validationMessage(), refused);
    model->replaceImageWith(first, url(QStringLiteral("x.gif")));
    EXPECT_EQ(model->items().at(2).sourceURL, replacement);
    model->replaceImageWith(first, replacement); // its own file again is fine
    EXPECT_FALSE(model->validationMessage());
    // The file is new and supported, but the id belongs to no item, and that is refused with the
    // same message.
    model->replaceImageWith(QUuid::createUuid(), png(QStringLiteral("z.png")));
    EXPECT_EQ(model->validationMessage(), refused);
}

TEST_F(ImagesToPDFSheetTest, BindingsFollowTheirItemAndClampWhatTheyWrite)
{
    model->addImages({png(QStringLiteral("a.png")), png(QStringLiteral("b.png")), png(QStringLiteral("c.png"))});
    const QUuid a = idAt(0), b = idAt(1);
    // The field is chosen by a pointer to member, so one setter serves all the settings. The
    // checks below confirm that neither the item's other fields nor the other items change.
    model->setSetting(b, &FMWImagePDFSettings::pageSize, FMWImagePageSize::a4());
    EXPECT_EQ(model->items().at(1).settings.pageSize, FMWImagePageSize::a4());
    EXPECT_EQ(model->items().at(1).settings.orientation, FMWImageOrientation::automatic);
    EXPECT_EQ(model->items().at(0).settings.pageSize, FMWImagePageSize::image());
    // While the page size is not custom, the offered custom size is 612 × 792; once it is custom,
    // the stored sides are returned, as further down.
    EXPECT_EQ(model->customChoice(b), FMWImagePageSize::custom(612, 792));
    model->setSetting(b, &FMWImagePDFSettings::pageSize, model->customChoice(b));
    // Horizontal is the width. 20 is raised to the minimum of 50, and the height stays at 792.
    model->setCustomSide(b, Qt::Horizontal, 20);
    EXPECT_EQ(model->items().at(1).settings.pageSize, FMWImagePageSize::custom(50, 792));
    EXPECT_EQ(model->customChoice(b), FMWImagePageSize::custom(50, 792));
    model->setMargin(b, &FMWImageMargins::top, -5);
    // Comparisons with NaN are false, so a plain range check could let it through; it has to end
    // as 0, like the negative margin above.
    model->setMargin(b, &FMWImageMargins::left, std::nan(""));
    model->setMargin(b, &FMWImageMargins::right, 12.5);
    EXPECT_EQ(model->items().at(1).settings.margins, (FMWImageMargins{0, 0, 0, 12.5}));
    model->setSetting(b, &FMWImagePDFSettings::fitMode, FMWImageFitMode::fill);

    // Rotation belongs to the item and not to its settings. Turning image a first shows that
    // copying b's settings to all images leaves that turn at 90.
    model->rotateImage(a);
    model->applySettingsToAll(b);
    for (const FMWImagePDFItem& item : model->items())
        EXPECT_EQ(item.settings, model->items().at(1).settings);
    EXPECT_EQ(model->items().at(0).rotationDegrees, 90);

    // A binding whose item has gone reads the selected item and writes nothing.
    model->selectImage(a);
    // Image a is selected before b goes, so the fallback for b's stale id is known to be a.
    model->removeImage(b);
    const QList<FMWImagePDFItem> before = model->items();
    model->setSetting(b, &FMWImagePDFSettings::fitMode, FMWImageFitMode::actualSize);
    model->setCustomSide(b, Qt::Vertical, 900);
    model->setMargin(b, &FMWImageMargins::top, 40);
    EXPECT_EQ(model->items(), before);
    // fill comes from image a, which received it through applySettingsToAll().
    EXPECT_EQ(model->setting(b, &FMWImagePDFSettings::fitMode), FMWImageFitMode::fill);
    // Image a has a right margin of 12.5, so this 0 shows that margin() does not fall back to the
    // selected item as setting() does.
    EXPECT_EQ(model->margin(b, &FMWImageMargins::right), 0);
}

TEST_F(ImagesToPDFSheetTest, ReadinessBeforeAndAfterThePreview)
{
    const QUrl wide = png(QStringLiteral("wide.png"), 400, 200);
    model->addImages({wide});
    const QUuid id = idAt(0);
    // An automatic page that takes the image's size fits any image, so the run need not wait for
    // the preview.
    EXPECT_TRUE(model->canRun()); // image size, automatic
    model->setSetting(id, &FMWImagePDFSettings::orientation, FMWImageOrientation::portrait);
    EXPECT_FALSE(model->canRun()); // needs the image's size
    model->setSetting(id, &FMWImagePDFSettings::orientation, FMWImageOrientation::automatic);
    model->setSetting(id, &FMWImagePDFSettings::pageSize, FMWImagePageSize::a4());
    // 300 + 300 = 600 exceeds the 595.28 width of upright A4, which is what an automatic page is
    // judged by until the image's shape is known.
    model->setMargin(id, &FMWImageMargins::left, 300);
    model->setMargin(id, &FMWImageMargins::right, 300);
    EXPECT_FALSE(model->canRun()); // 595.28 is not wider than 600
    // 297 + 297 = 594 leaves 1.28 pt of printable width, which is enough.
    model->setMargin(id, &FMWImageMargins::right, 297);
    model->setMargin(id, &FMWImageMargins::left, 297);
    EXPECT_TRUE(model->canRun());
    model->setMargin(id, &FMWImageMargins::right, 300);
    model->setMargin(id, &FMWImageMargins::left, 300);
    // The model now knows that the image is 400 × 200, so the page lies on its side and 841.89 −
    // 600 leaves 241.89 pt.
    ASSERT_TRUE(previewed(wide));
    EXPECT_TRUE(model->canRun()); // a wide image turns the page to 841.89 pt
    // Fixing the orientation takes that turn away, and the width is 595.28 again.
    model->setSetting(id, &FMWImagePDFSettings::orientation, FMWImageOrientation::portrait);
    EXPECT_FALSE(model->canRun());
}

TEST_F(ImagesToPDFSheetTest, AnImageThatFailsItsPreviewBlocksTheRun)
{
    // The name passes intake and the content fails to decode, so the fault shows only in the
    // preview.
    test::writeBytes(path(QStringLiteral("fake.png")), "GIF89a not really");
    model->addImages({url(QStringLiteral("fake.png"))});
    // previewed() is also true for a failure, so the next line has to check which of the two it
    // was.
    ASSERT_TRUE(previewed(url(QStringLiteral("fake.png"))));
    EXPECT_TRUE(model->previews().isFailed(url(QStringLiteral("fake.png"))));
    EXPECT_FALSE(model->canRun());
}

TEST_F(ImagesToPDFSheetTest, LayoutWarningsInTheirOrder)
{
    FMWImagePDFItem item;
    // An absent warning becomes an empty string, which lets the last case compare with QString().
    auto warning = [&](double w, double h) {
        return ImagesToPDFSheetModel::layoutWarning(item, w, h).value_or(QString());
    };
    item.settings.pageSize = FMWImagePageSize::a4();
    // The third and fourth margins are left and right, 600 together. A tall image keeps A4 upright
    // at 595.28, so no width remains.
    item.settings.margins = {0, 0, 300, 300};
    EXPECT_EQ(warning(1000, 2000), QStringLiteral("Choose a valid page size and margins."));
    // Only the size warning is ruled out here; another one may still apply to the turned page.
    EXPECT_NE(warning(2000, 1000), QStringLiteral("Choose a valid page size and margins.")); // the page turns
    item.settings.margins = {};
    item.settings.fitMode = FMWImageFitMode::fill;
    EXPECT_EQ(warning(1000, 800),
              QStringLiteral("Fill may crop image edges. The preview shows the exact clipped area."));
    item.settings.fitMode = FMWImageFitMode::fit;
    item.settings.pageSize = FMWImagePageSize::letter();
    // On the turned Letter page the scale is about 792 / 4000 = 0.2.
    EXPECT_EQ(warning(4000, 3000), QStringLiteral("This image will be heavily downscaled on the selected page size."));
    item.settings.pageSize = FMWImagePageSize::a4();
    item.settings.fitMode = FMWImageFitMode::actualSize;
    // 3000 × 2000 is far larger than A4 on its side, about 842 × 595.
    EXPECT_EQ(warning(3000, 2000),
              QStringLiteral("Actual size exceeds the printable area, so the page will clip the image."));
    item.settings.pageSize = FMWImagePageSize::image();
    // With the page as large as the image, actual size has nothing to clip.
    EXPECT_EQ(warning(3000, 2000), QString());
}

TEST_F(ImagesToPDFSheetTest, CompositionMapsPageSpaceOntoTheView)
{
    // A tall page in a wide area is scaled by its height.
    const auto g = FMWImageCompositionGeometry::fit(QSizeF(600, 800), QSizeF(1000, 440));
    // 440 offered gives 400, so the scale is 400 / 800 = 0.5 and the width follows as 300.
    EXPECT_DOUBLE_EQ(g.drawnSize.height(), 400);
    EXPECT_DOUBLE_EQ(g.drawnSize.width(), 300);
    // y is flipped, (800 − 100 − 300) × 0.5 = 200. The result is relative to the drawn page:
    // nothing is added for centring it in the 1000 wide area.
    EXPECT_EQ(g.map(QRectF(100, 100, 200, 300)), QRectF(50, 200, 100, 150));
    // A small area still fits the page into 220 × 280.
    const auto small = FMWImageCompositionGeometry::fit(QSizeF(612, 792), QSizeF(100, 100));
    EXPECT_LE(small.drawnSize.width(), 220.0 + 1e-9);
    // The height decides: 280 / 792 × 612 is about 216, within the 220 allowed.
    EXPECT_NEAR(small.drawnSize.height(), 280, 1e-9);
}

TEST_F(ImagesToPDFSheetTest, DropsMoveByTheDraggedIdOnly)
{
    model->addImages({png(QStringLiteral("1.png")), png(QStringLiteral("2.png")), png(QStringLiteral("3.png"))});
    auto order = [&] { return names().join(QLatin1Char(',')); };
    const QUuid one = idAt(0), three = idAt(2);
    // The id's text, in upper case and without braces, is what the drag carries; the model also
    // remembers the dragged item itself.
    EXPECT_EQ(model->beginImageDrag(one), one.toString(QUuid::WithoutBraces).toUpper());
    model->cardDropEntered(three);
    EXPECT_EQ(model->dropTargetID(), three);
    // The dragged card lands before the target: 1, 2, 3 becomes 2, 1, 3. A finished drop clears
    // both the dragged id and the target.
    EXPECT_TRUE(model->performCardDrop(three));
    EXPECT_EQ(order(), QStringLiteral("2.png,1.png,3.png"));
    EXPECT_FALSE(model->draggedID());
    EXPECT_FALSE(model->dropTargetID());

    model->beginImageDrag(three);
    // Dragging backwards also inserts before the target: 3 on 2 turns 2, 1, 3 into 3, 2, 1.
    EXPECT_TRUE(model->performCardDrop(idAt(0)));
    EXPECT_EQ(order(), QStringLiteral("3.png,2.png,1.png"));
    model->beginImageDrag(three);
    EXPECT_FALSE(model->performCardDrop(three)); // onto itself
    EXPECT_FALSE(model->performCardDrop(three)); // nothing dragged

    // Enter of B before the exit of A keeps B.
    const QUuid a = idAt(0), b = idAt(1);
    model->cardDropEntered(a);
    model->cardDropEntered(b);
    // Leaving a card clears the target only if that card still is the target.
    model->cardDropExited(a);
    EXPECT_EQ(model->dropTargetID(), b);

    // The end strip: the last item stays, another moves to the end.
    model->beginImageDrag(idAt(2));
    // Card b is still the target from the lines above; entering the strip has to clear it, so that
    // one target at most is marked.
    model->endDropEntered();
    EXPECT_TRUE(model->isEndDropTarget());
    EXPECT_FALSE(model->dropTargetID());
    // Refused, because the item is already last, but the strip's mark is cleared all the same.
    EXPECT_FALSE(model->performEndDrop());
    EXPECT_FALSE(model->isEndDropTarget());
    model->beginImageDrag(idAt(0));
    EXPECT_TRUE(model->performEndDrop());
    EXPECT_EQ(order(), QStringLiteral("2.png,1.png,3.png"));

    // A drag that ends outside every target forgets its item, so a later foreign drop moves nothing.
    model->beginImageDrag(idAt(0));
    model->dragEnded();
    EXPECT_FALSE(model->draggedID());
    EXPECT_FALSE(model->performCardDrop(idAt(2)));
    EXPECT_EQ(order(), QStringLiteral("2.png,1.png,3.png"));
}

TEST_F(ImagesToPDFSheetTest, BuildsOnePagePerImageUnderTheFirstImagesName)
{
    model->addImages({png(QStringLiteral("Scan 1.png"), 400, 200), png(QStringLiteral("tall.png"), 100, 300)});
    model->setSetting(idAt(0), &FMWImagePDFSettings::pageSize, FMWImagePageSize::letter());
    model->startRun();
    // Read straight after startRun(), so the phase is set before any page is built.
    EXPECT_EQ(model->phase(), VaraVadidEdodPhase::running(0.3, QStringLiteral("Building a PDF from 2 images…")));
    ASSERT_TRUE(settle(*model));
    ASSERT_TRUE(success(*model));
    EXPECT_EQ(success(*model)->message, QStringLiteral("Created a PDF from 2 images."));
    // The name comes from the first image, without its extension and with "-images" added.
    const QString written = output + QStringLiteral("/Scan 1-images.pdf");
    const PdfDocument document = openPDF(written);
    ASSERT_EQ(document.pageCount(), 2);
    EXPECT_EQ(document.pageGeometry(0).mediaBox.size(), QSizeF(792, 612)); // the wide image turns Letter
    // This image kept the default page size, so its 100 × 300 pixels become as many points.
    EXPECT_EQ(document.pageGeometry(1).mediaBox.size(), QSizeF(100, 300));
    ASSERT_EQ(history->records().size(), 1);
    // History lists all the images in page order, with their extensions.
    EXPECT_EQ(history->records().first().inputNames,
              (QStringList{QStringLiteral("Scan 1.png"), QStringLiteral("tall.png")}));

    // tryAgain() keeps the images and settings, so a second run can start at once; it finds the
    // first result in place and takes the next free name. runAgain() below empties the list
    // instead.
    model->tryAgain();
    model->startRun();
    ASSERT_TRUE(settle(*model));
    EXPECT_TRUE(QFileInfo::exists(output + QStringLiteral("/Scan 1-images 2.pdf")));

    model->runAgain();
    EXPECT_TRUE(model->items().isEmpty());
    EXPECT_FALSE(model->selectedID());
    EXPECT_EQ(model->outputFolder(), output);
}

TEST_F(ImagesToPDFSheetTest, ClosingDuringTheBuildLeavesNoFileAndNoRecord)
{
    QList<QUrl> urls;
    // Twelve large images keep the build busy long enough for the model to be destroyed in the
    // middle of it.
    for (int i = 0; i < 12; ++i)
        urls << png(QStringLiteral("big %1.png").arg(i), 2400, 1800);
    model->addImages(urls);
    model->startRun();
    // TearDown() resets the pointer once more, which does nothing on an empty one.
    model.reset();
    // Until the jobs have drained, a late file could still appear after the checks.
    test::drainRuns(*jobs);
    EXPECT_TRUE(outputs().isEmpty());
    EXPECT_TRUE(history->records().isEmpty());
}

} // namespace
