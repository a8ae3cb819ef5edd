/*
 * Runs the page operations on generated sample files and reads the results back, through the
 * project's own opener, through qpdf's object model or with command-line programs where they are
 * installed. Each test works in a folder filled anew by the fixture, so it may write there freely.
 * Failures are told apart by their error kind, and cancelling is tried with tokens cancelled
 * beforehand, from inside a drawing callback or from a second thread. Whether a document is moved
 * in or kept by the caller matters throughout, as it decides which model the output is built on.
 */
#include "fixtures/PdfSampleBuilder.h"
#include "pdf/core/PdfPageOperations.h"
#include "pdf/core/PdfPageRenderer.h"
#include "pdf/core/PdfRedraw.h"
#include "pdf/core/VerifiedOutput.h"

#include "PdfTestSupport.h"
#include "TestSupport.h"

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace tolvane;
using Kind = VaraVadidEdodError::Kind;

namespace {

const QString kPassword = QStringLiteral("test-only password");

// Gives each test its own folder with the fixture set and two numbered documents, whose pages
// carry their number as text so that a changed order can be read back. A failed assertion in SetUp
// keeps the test body from running on files that are not there.
class PageOperations : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = test::makeTempFolder(QStringLiteral("pageops"));
        ASSERT_TRUE(pdfSamples::writeFixtureSet(dir, kPassword));
        ASSERT_TRUE(pdfSamples::writeDocument(pdfSamples::numberedDocument(3), dir + "/three.pdf"));
        ASSERT_TRUE(pdfSamples::writeDocument(pdfSamples::numberedDocument(5), dir + "/five.pdf"));
    }
    PdfDocument open(const QString& name) { return openPDF(dir + "/" + name); }
    // The "Page N" numbers of a document's pages, read back from a written copy.
    QStringList texts(const PdfDocument& document)
    {
        // Every call writes to the same path. The copy of an earlier call is removed first, so
        // that a failed save cannot pass off old text as the new result.
        const QString path = dir + "/check.pdf";
        QFile::remove(path);
        EXPECT_TRUE(document.save(path));
        QByteArray output;
        // Without the program the list is empty, which looks the same as a document without text.
        if (!test::haveProgram(QStringLiteral("pdftotext")))
            return {};
        test::runCommand(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}, &output);
        QStringList pages;
        // A form feed ends each page in the program's output. Pages without text are dropped, so
        // positions in the list match page numbers only when every page has text.
        for (const QString& page : QString::fromUtf8(output).split(QLatin1Char('\f'), Qt::SkipEmptyParts))
            if (!page.trimmed().isEmpty())
                pages.append(page.trimmed());
        return pages;
    }
    QString dir;
};

} // namespace

TEST_F(PageOperations, OpenHandlesExtensionPasswordsAndDamage)
{
    // The same bytes open under an upper-case extension and are refused under .txt: the name is
    // judged before the content, and case does not matter.
    QFile::copy(dir + "/three.pdf", dir + "/upper.PDF");
    EXPECT_EQ(openPDF(dir + "/upper.PDF").pageCount(), 3);
    QFile::copy(dir + "/three.pdf", dir + "/three.txt");
    EXPECT_TRUE(test::failsWithKind([&] { openPDF(dir + "/three.txt"); }, Kind::unsupportedFile));
    // A missing and an empty password both ask for one; only a password that was really given can
    // be wrong.
    EXPECT_TRUE(test::failsWithKind([&] { openPDF(dir + "/encrypted.pdf"); }, Kind::passwordRequired));
    EXPECT_TRUE(test::failsWithKind([&] { openPDF(dir + "/encrypted.pdf", QString()); }, Kind::passwordRequired));
    EXPECT_TRUE(
        test::failsWithKind([&] { openPDF(dir + "/encrypted.pdf", QStringLiteral("nope")); }, Kind::wrongPassword));
    const PdfDocument unlocked = openPDF(dir + "/encrypted.pdf", kPassword);
    EXPECT_EQ(unlocked.pageCount(), 3);
    EXPECT_TRUE(unlocked.isEncrypted());
    // A file without pages, an unreadable one and a missing one all come back as damaged, so a
    // caller of openPDF never receives a document with no pages.
    EXPECT_TRUE(test::failsWithKind([&] { openPDF(dir + "/zero-pages.pdf"); }, Kind::damagedPDF));
    EXPECT_TRUE(test::failsWithKind([&] { openPDF(dir + "/damaged.pdf"); }, Kind::damagedPDF));
    EXPECT_TRUE(test::failsWithKind([&] { openPDF(dir + "/missing.pdf"); }, Kind::damagedPDF));

    // Whether a file needs a password is told without reading its pages.
    for (const auto& [name, locked] : std::vector<std::pair<const char*, bool>>{
             {"encrypted.pdf", true}, {"three.pdf", false}, {"damaged.pdf", false}, {"missing.pdf", false}})
        EXPECT_EQ(pdfNeedsPassword(dir + "/" + name), locked) << name;
}

// Several files are opened at once; the documents come in the order given, and the failure is the first
// file's in that order that fails, whichever thread met it first.
TEST_F(PageOperations, SeveralFilesOpenInTheirOrderAndFailAsTheFirstBadOne)
{
    // One file is named twice, and each mention must yield a document in its own place.
    const QStringList names{QStringLiteral("three.pdf"), QStringLiteral("five.pdf"), QStringLiteral("sizes.pdf"),
                            QStringLiteral("three.pdf"), QStringLiteral("rotated.pdf")};
    QStringList paths;
    for (const QString& name : names)
        paths.append(dir + "/" + name);
    const QList<PdfDocument> documents = openPDFs(paths);
    ASSERT_EQ(documents.size(), paths.size());
    for (int i = 0; i < paths.size(); ++i) {
        // The page counts alone would not prove the order, since only five.pdf has a count that
        // differs from the others.
        EXPECT_EQ(documents[i].sourcePath(), paths[i]);
        EXPECT_EQ(documents[i].pageCount(), openPDF(paths[i]).pageCount()) << names[i].toStdString();
    }
    EXPECT_TRUE(openPDFs({}).isEmpty());

    QFile::copy(dir + "/three.pdf", dir + "/three.txt");
    // Each row mixes several kinds of failure, and the kind expected is that of the first bad
    // name. In the third row four good files come before the one without pages, and the wrong
    // extension after it must not win, although it can be told without reading the file.
    const struct {
        QStringList names;
        Kind kind;
    } failures[] = {
        {{"three.pdf", "damaged.pdf", "encrypted.pdf", "three.txt"}, Kind::damagedPDF},
        {{"encrypted.pdf", "five.pdf", "damaged.pdf"}, Kind::passwordRequired},
        {{"five.pdf", "three.pdf", "sizes.pdf", "rotated.pdf", "zero-pages.pdf", "three.txt"}, Kind::damagedPDF},
        {{"three.txt", "damaged.pdf"}, Kind::unsupportedFile},
    };
    for (const auto& [failing, kind] : failures) {
        QStringList failingPaths;
        for (const QString& name : failing)
            failingPaths.append(dir + "/" + name);
        EXPECT_TRUE(test::failsWithKind([&] { openPDFs(failingPaths); }, kind)) << failing.join(", ").toStdString();
    }
}

TEST_F(PageOperations, ExtractRemoveReorder)
{
    const PdfDocument three = open(QStringLiteral("three.pdf"));
    // The list gives the order of the output and may name a page more than once: {2, 0, 2} yields
    // Page 3, Page 1, Page 3.
    const PdfDocument extracted = extractPages(three, {2, 0, 2});
    EXPECT_EQ(extracted.pageCount(), 3);
    if (test::haveProgram(QStringLiteral("pdftotext"))) {
        EXPECT_EQ(texts(extracted),
                  (QStringList{QStringLiteral("Page 3"), QStringLiteral("Page 1"), QStringLiteral("Page 3")}));
    }
    // The index just below the first page, the one just past the last and an empty list are all
    // refused.
    for (const QList<int>& bad : {QList<int>{-1}, QList<int>{3}, QList<int>{}})
        EXPECT_TRUE(test::failsWithKind([&] { extractPages(three, bad); }, Kind::invalidPageRange));
    // Removing every page would leave a document with none. Removing nothing is an error as well,
    // not a plain copy.
    EXPECT_TRUE(test::failsWithKind([&] { removePages(three, {0, 1, 2}); }, Kind::invalidPageRange));
    EXPECT_TRUE(test::failsWithKind([&] { removePages(three, {}); }, Kind::invalidPageRange));
    EXPECT_EQ(removePages(three, {1}).pageCount(), 2);
    // A new order must name each page exactly once. The first list has the right length but
    // repeats 0 and lacks 1; the second is too short.
    EXPECT_TRUE(test::failsWithKind([&] { reorderPages(three, {0, 0, 2}); }, Kind::invalidPageRange));
    EXPECT_TRUE(test::failsWithKind([&] { reorderPages(three, {0, 1}); }, Kind::invalidPageRange));
    if (test::haveProgram(QStringLiteral("pdftotext"))) {
        EXPECT_EQ(texts(reorderPages(three, {1, 2, 0})),
                  (QStringList{QStringLiteral("Page 2"), QStringLiteral("Page 3"), QStringLiteral("Page 1")}));
    }
    // The source is never changed.
    EXPECT_EQ(three.pageCount(), 3);

    const CancelToken token = CancelToken::make();
    // Cancelled before the call, so the token has to be looked at even when there is only one page
    // to take.
    token.cancel();
    EXPECT_TRUE(test::cancels([&] { extractPages(three, {0}, token); }));
}

// A long document is not held twice: handed over (moved in), its own model becomes the output; when the caller
// keeps a copy, the output is built on another model and the copy stays as it was.
TEST_F(PageOperations, HandedOverDocumentsAreBuiltOnTheirOwnModel)
{
    // Every entry takes its document by value, so the caller in the loop below chooses between
    // handing over and keeping, and the same operation runs both ways.
    const std::vector<std::pair<const char*, std::function<PdfDocument(PdfDocument)>>> operations{
        {"extract",
         [](PdfDocument d) {
             return extractPages(std::move(d), {2, 0});
         }},
        {"remove", [](PdfDocument d) { return removePages(std::move(d), {1}); }},
        {"reorder",
         [](PdfDocument d) {
             return reorderPages(std::move(d), {2, 1, 0});
         }},
        {"rotate",
         [](PdfDocument d) {
             return rotatePages(std::move(d), QMap<int, int>{{0, 90}, {2, 270}});
         }},
        {"crop",
         [](PdfDocument d) {
             return cropPages(std::move(d), {{1, QRectF(100, 100, 200, 300)}});
         }},
    };
    for (const auto& [name, operation] : operations) {
        PdfDocument handed = open(QStringLiteral("three.pdf"));
        // Taken before the move, after which `handed` must not be asked for its model. An equal
        // address afterwards means that no second model was built.
        const QPDF* model = &handed.qpdf();
        const PdfDocument changed = operation(std::move(handed));
        EXPECT_EQ(&changed.qpdf(), model) << name;

        const PdfDocument kept = open(QStringLiteral("three.pdf"));
        // Here `kept` still holds the document while the operation works, so changing the model in
        // place would show through it.
        const PdfDocument result = operation(kept);
        EXPECT_NE(&result.qpdf(), &kept.qpdf()) << name;
        EXPECT_EQ(result.pageCount(), changed.pageCount()) << name;
        EXPECT_EQ(kept.pageCount(), 3) << name;
        // Turning and cropping are the changes that could leak into the copy without altering its
        // page count, so both are checked on every page.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(kept.pageGeometry(i).rotation, 0) << name;
            EXPECT_EQ(kept.pageGeometry(i).cropBox, QRectF(0, 0, 612, 792)) << name;
        }
        // Building in place and building on another model must give the same pages, whichever way
        // the caller chose.
        for (int i = 0; i < result.pageCount(); ++i) {
            EXPECT_EQ(result.pageGeometry(i).rotation, changed.pageGeometry(i).rotation) << name;
            EXPECT_EQ(result.pageGeometry(i).cropBox, changed.pageGeometry(i).cropBox) << name;
        }
    }
    // Each page turned by its own amount in one pass.
    const PdfDocument turned = rotatePages(open(QStringLiteral("rotated.pdf")), QMap<int, int>{{0, 270}, {1, 180}});
    EXPECT_EQ(turned.pageGeometry(0).rotation, 270);
    EXPECT_EQ(turned.pageGeometry(1).rotation, 270); // stored at 90
    EXPECT_TRUE(test::failsWithKind(
        [&] {
            rotatePages(open(QStringLiteral("rotated.pdf")), QMap<int, int>{{0, 45}});
        },
        Kind::unknown));
}

TEST_F(PageOperations, MergeKeepsBoxesAndRotation)
{
    // Pages 0 to 2 come from the first file and 3 to 5 from the second, so index 4 is the turned
    // second page of rotated.pdf.
    const PdfDocument merged = mergeDocuments({open(QStringLiteral("sizes.pdf")), open(QStringLiteral("rotated.pdf"))});
    ASSERT_EQ(merged.pageCount(), 6);
    EXPECT_NEAR(merged.pageGeometry(0).mediaBox.width(), 595.2755905511812, 1e-5); // not rounded to 595
    EXPECT_NEAR(merged.pageGeometry(0).mediaBox.height(), 841.8897637795276, 1e-5);
    EXPECT_EQ(merged.pageGeometry(2).mediaBox, QRectF(0, 0, 400, 300));
    EXPECT_EQ(merged.pageGeometry(4).rotation, 90);
    // With nothing to merge the error is the one for a damaged file, not the one for a bad page
    // range.
    EXPECT_TRUE(test::failsWithKind([&] { mergeDocuments({}); }, Kind::damagedPDF));
}

TEST_F(PageOperations, RotateAddsInStepsOfNinety)
{
    const PdfDocument rotated = open(QStringLiteral("rotated.pdf")); // page 2 at 90
    // The turn is added to the one already stored and kept within a full circle: 90 + 180 is 270,
    // another 90 makes 360 and is stored as 0, and 0 - 90 becomes 270.
    const PdfDocument once = rotatePages(rotated, {1}, 180);
    EXPECT_EQ(once.pageGeometry(1).rotation, 270);
    const PdfDocument twice = rotatePages(once, {1}, 90);
    EXPECT_EQ(twice.pageGeometry(1).rotation, 0);
    const PdfDocument back = rotatePages(twice, {0}, -90);
    EXPECT_EQ(back.pageGeometry(0).rotation, 270);
    // An empty list is accepted here and changes nothing, unlike in extracting, removing and
    // cropping, where it is an error.
    EXPECT_EQ(rotatePages(rotated, {}, 90).pageGeometry(1).rotation, 90);
    EXPECT_TRUE(test::failsWithKind([&] { rotatePages(rotated, {3}, 90); }, Kind::invalidPageRange));
    // The kind tells the two mistakes apart: a page that does not exist is a bad range, an angle
    // that is not a multiple of 90 is not.
    EXPECT_TRUE(test::failsWithKind([&] { rotatePages(rotated, {0}, 45); }, Kind::unknown));
}

TEST_F(PageOperations, CropValidatesRectangles)
{
    const PdfDocument five = open(QStringLiteral("five.pdf"));
    EXPECT_TRUE(test::failsWithKind([&] { cropPages(five, {}); }, Kind::invalidPageRange));
    EXPECT_TRUE(test::failsWithKind([&] { cropPages(five, {{5, QRectF(0, 0, 100, 100)}}); }, Kind::invalidPageRange));
    // The first is just under the smallest width of 50. The second ends at 563 + 50 = 613, past
    // the page's right edge at 612. The third holds a NaN, for which every comparison is false, so
    // it has to be caught on purpose.
    for (const QRectF& bad : {QRectF(0, 0, 49.9, 300), QRectF(563, 0, 50, 50), QRectF(0, 0, qQNaN(), 100)})
        EXPECT_TRUE(test::failsWithKind([&] { cropPages(five, {{2, bad}}); }, Kind::invalidCropArea));
    // Exactly 50 by 50 is still allowed, which fixes the limit as inclusive.
    EXPECT_EQ(cropPages(five, {{2, QRectF(0, 0, 50, 50)}}).pageGeometry(2).cropBox, QRectF(0, 0, 50, 50));
    // A negative width runs to the left: from 300 back by 200 gives 100 to 300, and it is stored
    // as x 100 with width 200.
    const PdfDocument cropped = cropPages(five, {{2, QRectF(300, 100, -200, 300)}});
    ASSERT_EQ(cropped.pageCount(), 5);
    EXPECT_EQ(cropped.pageGeometry(2).cropBox, QRectF(100, 100, 200, 300));
    // Only the page named in the map changes; the others keep the full page as their crop box.
    for (int i : {0, 1, 3, 4})
        EXPECT_EQ(cropped.pageGeometry(i).cropBox, QRectF(0, 0, 612, 792));
    EXPECT_EQ(five.pageGeometry(2).cropBox, QRectF(0, 0, 612, 792));
}

TEST_F(PageOperations, ProtectAndUnlock)
{
    const PdfDocument three = open(QStringLiteral("three.pdf"));
    // A single space is a password like any other and must reach the file untrimmed. Counting the
    // pages without it gives no value.
    writePasswordProtectedPDF(three, QStringLiteral(" "), dir + "/space.pdf");
    EXPECT_EQ(countPdfPages(dir + "/space.pdf", QStringLiteral(" ")), 3);
    EXPECT_FALSE(countPdfPages(dir + "/space.pdf"));
    if (test::haveProgram(QStringLiteral("qpdf"))) {
        QByteArray output;
        test::runCommand(QStringLiteral("qpdf"),
                         {QStringLiteral("--show-encryption"), QStringLiteral("--password= "), dir + "/space.pdf"},
                         &output);
        // Revision 6 of the standard security handler is the one that uses 256-bit AES.
        EXPECT_TRUE(output.contains("R = 6")) << output.toStdString();
    }
    // Compared as a whole error, detail included, because the kind unknown alone would fit many
    // other failures.
    EXPECT_TRUE(test::failsWith([&] { writePasswordProtectedPDF(three, QString(), dir + "/none.pdf"); },
                                VaraVadidEdodError::unknown(QStringLiteral("Enter a password."))));
    // A document that was never encrypted has nothing to unlock, and this is reported instead of
    // writing a plain copy.
    EXPECT_TRUE(test::failsWithKind([&] { writeUnlockedPDF(three, dir + "/u.pdf"); }, Kind::notPasswordProtected));
    writeUnlockedPDF(openPDF(dir + "/encrypted.pdf", kPassword), dir + "/unlocked.pdf"); // handed over
    const PdfDocument unlocked = openPDF(dir + "/unlocked.pdf");
    EXPECT_FALSE(unlocked.isEncrypted());
    EXPECT_EQ(unlocked.pageCount(), 3);

    // A document handed over is written from its own model; a copy kept by the caller stays as it was.
    PdfDocument handed = open(QStringLiteral("three.pdf"));
    // Copied before the move below, so the document being protected is still held here and the
    // encryption must not reach it.
    const PdfDocument kept = handed;
    writePasswordProtectedPDF(std::move(handed), kPassword, dir + "/kept.pdf");
    writePasswordProtectedPDF(open(QStringLiteral("three.pdf")), kPassword, dir + "/handed.pdf");
    for (const char* name : {"/kept.pdf", "/handed.pdf"}) {
        const PdfDocument reread = openPDF(dir + name, kPassword);
        EXPECT_TRUE(reread.isEncrypted()) << name;
        EXPECT_EQ(reread.pageCount(), 3) << name;
    }
    EXPECT_EQ(kept.pageCount(), 3);
    EXPECT_FALSE(kept.isEncrypted());
}

// A file that opens without a password but whose owner keeps printing to himself (RC4, 40 bits), as some
// writers leave it, linearised: protect takes it as the other page tools do.
TEST_F(PageOperations, ProtectTakesAnOwnerRestrictedRc4File)
{
    // The restricted files are made with the qpdf program, so there is nothing to test without it.
    if (!test::haveProgram(QStringLiteral("qpdf")))
        GTEST_SKIP() << "needs qpdf";
    for (const bool linearized : {false, true}) {
        SCOPED_TRACE(linearized ? "linearised" : "plain");
        const QString restricted = dir + (linearized ? "/rc4-linearized.pdf" : "/rc4.pdf");
        // The empty string is the user password, which lets the file open without one, and the
        // next is the owner password. The qpdf program wants explicit leave for weak encryption,
        // and the last entry closes the group of encryption options, after which the file names
        // follow.
        QStringList arguments = {QStringLiteral("--allow-weak-crypto"),
                                 QStringLiteral("--encrypt"),
                                 QString(),
                                 QStringLiteral("owner"),
                                 QStringLiteral("40"),
                                 QStringLiteral("--print=n"),
                                 QStringLiteral("--")};
        // Put in front so that it stands outside the group of encryption options.
        if (linearized)
            arguments.prepend(QStringLiteral("--linearize"));
        arguments << dir + "/three.pdf" << restricted;
        ASSERT_EQ(test::runCommand(QStringLiteral("qpdf"), arguments), 0);
        const QString protectedCopy = dir + (linearized ? "/protected-linearized.pdf" : "/protected.pdf");
        writePasswordProtectedPDF(openPDF(restricted), kPassword, protectedCopy);
        // Opening with the new password shows that the old encryption was replaced and not carried
        // along; the text shows that the content was decrypted before it was encrypted again.
        const PdfDocument reread = openPDF(protectedCopy, kPassword);
        EXPECT_TRUE(reread.isEncrypted());
        EXPECT_EQ(texts(reread), QStringList({"Page 1", "Page 2", "Page 3"}));
    }
}

TEST_F(PageOperations, SaveTellsWhyItFailed)
{
    const PdfDocument three = open(QStringLiteral("three.pdf"));
    ASSERT_TRUE(three.save(dir + "/copy.pdf"));
    EXPECT_EQ(countPdfPages(dir + "/copy.pdf"), 3);
    auto inMemory = three.saveToMemory();
    ASSERT_TRUE(inMemory);
    EXPECT_TRUE(inMemory->startsWith("%PDF-"));

    // A failed save is handed back as a value and not thrown. The kind says little here, so the
    // text has to carry the reason.
    const auto unwritable = three.save(dir + "/no-such-folder/copy.pdf");
    ASSERT_FALSE(unwritable);
    EXPECT_EQ(unwritable.error().kind(), Kind::unknown);
    EXPECT_FALSE(unwritable.error().text().isEmpty());
    // A default-made document has no model behind it, which is not the same as one made empty with
    // no pages. Saving it must fail before a file is created.
    const auto nothing = PdfDocument().save(dir + "/empty.pdf");
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error().kind(), Kind::unknown);
    EXPECT_FALSE(QFile::exists(dir + "/empty.pdf"));
    EXPECT_FALSE(PdfDocument().saveToMemory());
}

TEST_F(PageOperations, RedrawKeepsPagesUprightAndNumbersThem)
{
    // Page 2 of rotated.pdf is a portrait page shown turned by 90 degrees.
    const PdfDocument rotated = open(QStringLiteral("rotated.pdf"));
    writePageNumberedPDF(rotated, VaraVadidEdodCorner::bottomRight, 5, dir + "/numbered.pdf");
    const PdfDocument numbered = openPDF(dir + "/numbered.pdf");
    ASSERT_EQ(numbered.pageCount(), 3);
    // The turn is drawn into the page: 612 by 792 shown at 90 degrees becomes 792 by 612 with no
    // rotation left to apply.
    EXPECT_EQ(numbered.pageGeometry(1).mediaBox, QRectF(0, 0, 792, 612));
    EXPECT_EQ(numbered.pageGeometry(1).rotation, 0);
    if (test::haveProgram(QStringLiteral("pdftotext"))) {
        const QStringList pages = texts(numbered);
        ASSERT_EQ(pages.size(), 3);
        // Counting starts at 5, so the pages carry 5, 6 and 7. None of these occurs in the texts
        // Page 1 to Page 3, so a match can only come from the drawn number.
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(pages[i].contains(QStringLiteral("Page %1").arg(i + 1))) << pages[i].toStdString();
            EXPECT_TRUE(pages[i].contains(QString::number(i + 5))) << pages[i].toStdString();
        }
    }

    // The drawer sees every page upright; the visible area (crop box) is kept; cancellation stops it.
    QList<QRectF> seen;
    // The drawer is called once for each page with that page's area, and what it paints is laid
    // over the page.
    writeRedrawnPDF(open(QStringLiteral("cropbox.pdf")), dir + "/redrawn.pdf",
                    [&](int, QPainter& painter, const QRectF& page) {
                        seen.append(page);
                        painter.fillRect(QRectF(0, 0, 10, 10), Qt::red);
                    });
    // The area handed over is the full page even though the crop box is smaller, so a drawer that
    // places things by the visible area has to look that up itself.
    EXPECT_EQ(seen, (QList<QRectF>{QRectF(0, 0, 612, 792), QRectF(0, 0, 612, 792)}));
    EXPECT_EQ(openPDF(dir + "/redrawn.pdf").pageGeometry(0).cropBox, QRectF(100, 100, 300, 400));
    const CancelToken token = CancelToken::make();
    token.cancel();
    EXPECT_TRUE(test::cancels([&] { writeRedrawnPDF(rotated, dir + "/c.pdf", {}, token); }));
    // A document with no pages is refused as damaged and not written out as an empty file.
    EXPECT_TRUE(
        test::failsWithKind([&] { writeRedrawnPDF(PdfDocument::makeEmpty(), dir + "/e.pdf", {}); }, Kind::damagedPDF));
}

TEST_F(PageOperations, LongDocumentsAreRedrawnInPartsAndCancelledMidway)
{
    // More pages than the overlays are drawn for at a time (a thousand): the numbers run on across parts.
    const QString path = dir + "/long.pdf";
    // With a thousand pages to a part, indexes 0 to 999 fall in the first part and 1000 and 1001
    // in the second.
    ASSERT_TRUE(pdfSamples::writeDocument(pdfSamples::numberedDocument(1002), path));
    const PdfDocument source = openPDF(path);
    const QString numbered = dir + "/long-numbered.pdf";
    writePageNumberedPDF(source, VaraVadidEdodCorner::bottomCenter, 5, numbered);
    EXPECT_EQ(readBackPdf(numbered, 1002), PdfReadBack::matches);
    if (test::haveProgram(QStringLiteral("pdftotext"))) {
        QByteArray output;
        // These three pages lie across the border between the parts: page 1000 is the last of the
        // first. Counting from 5 puts the number four above the page, so 1004, 1005 and 1006 are
        // expected; a count begun again in the second part would show here.
        test::runCommand(QStringLiteral("pdftotext"),
                         {QStringLiteral("-f"), QStringLiteral("1000"), QStringLiteral("-l"), QStringLiteral("1002"),
                          numbered, QStringLiteral("-")},
                         &output);
        const QStringList pages = QString::fromUtf8(output).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        ASSERT_GE(pages.size(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(pages[i].contains(QStringLiteral("Page %1").arg(1000 + i))) << pages[i].toStdString();
            EXPECT_TRUE(pages[i].contains(QString::number(1004 + i))) << pages[i].toStdString();
        }
    }

    // An image every overlay draws is written once, whichever part its pages are drawn in.
    QImage mark(64, 32, QImage::Format_RGB32);
    // Made once outside the drawer, so every page draws the very same image and not an equal copy.
    mark.fill(Qt::red);
    const QString stamped = dir + "/long-stamped.pdf";
    writeRedrawnPDF(source, stamped,
                    [&](int, QPainter& painter, const QRectF&) { painter.drawImage(QRectF(10, 10, 64, 32), mark); });
    QPDF written;
    written.processFile(QFile::encodeName(stamped).constData());
    ASSERT_EQ(written.getAllPages().size(), 1002u);
    int images = 0;
    // The list holds each object of the file once, however many pages refer to it, so an image
    // written again for the second part would raise the count.
    for (QPDFObjectHandle object : written.getAllObjects())
        if (object.isStream() && object.getDict().getKey("/Subtype").isNameAndEquals("/Image"))
            ++images;
    EXPECT_EQ(images, 1);

    // A cancel in the second part ends the run before the next page.
    const CancelToken token = CancelToken::make();
    int drawn = 0;
    EXPECT_TRUE(test::cancels([&] {
        writeRedrawnPDF(
            source, dir + "/long-cancelled.pdf",
            [&](int index, QPainter&, const QRectF&) {
                // Counted before the cancel, so the page that cancels is included: indexes 0 to
                // 1000 make 1001 calls, and the last page, index 1001, is never drawn.
                ++drawn;
                if (index == 1000)
                    token.cancel();
            },
            token);
    }));
    EXPECT_EQ(drawn, 1001);
}

// Values kept as objects of their own — a font's name, its first character, a width — stay values in a redrawn
// file (some printers to PDF write every number of a font that way); written as references to themselves the
// font was lost and the page's text with it.
TEST_F(PageOperations, ValuesThatAreObjectsOfTheirOwnStayValues)
{
    PdfDocument document = pdfSamples::numberedDocument(2);
    QPDF& qpdf = document.qpdf();
    // The handle refers to the font inside the document, so the replacements below change the
    // document itself.
    QPDFObjectHandle font = QPDFPageObjectHelper(qpdf.getAllPages().front())
                                .getObjectHandle()
                                .getKey("/Resources")
                                .getKey("/Font")
                                .getKey("/F1");
    // The value becomes an object with a number of its own, and the font then holds a reference to
    // it.
    font.replaceKey("/BaseFont", qpdf.makeIndirectObject(QPDFObjectHandle::newName("/Helvetica")));
    font.replaceKey("/FirstChar", qpdf.makeIndirectObject(QPDFObjectHandle::newInteger(32)));
    // The array stays inside the font and only its entry is a reference, so the copying has to
    // follow references below the first level too.
    font.replaceKey("/Widths",
                    QPDFObjectHandle::newArray({qpdf.makeIndirectObject(QPDFObjectHandle::newInteger(278))}));
    const QString path = dir + "/indirect.pdf";
    // Written and opened again, so that the redraw meets the references as they come from a file.
    ASSERT_TRUE(pdfSamples::writeDocument(document, path));
    const PdfDocument source = openPDF(path);
    for (const bool numbers : {true, false}) {
        SCOPED_TRACE(numbers ? "page numbers" : "watermark-like overlay");
        const QString out = dir + (numbers ? "/indirect-numbered.pdf" : "/indirect-stamped.pdf");
        if (numbers)
            writePageNumberedPDF(source, VaraVadidEdodCorner::bottomCenter, 1, out);
        else
            writeRedrawnPDF(source, out, [](int, QPainter& painter, const QRectF& rect) {
                painter.fillRect(QRectF(rect.topLeft(), QSizeF(20, 20)), Qt::red);
            });
        QPDF written;
        written.processFile(QFile::encodeName(out).constData());
        // qpdf repairs many faults and only warns about them, so a file that merely opens is not
        // enough.
        EXPECT_FALSE(written.anyWarnings());
        bool found = false;
        for (QPDFObjectHandle font : written.getAllObjects()) {
            // Objects are listed without their role, so the font is recognised by a key that it
            // carries.
            if (!font.isDictionary() || !font.hasKey("/FirstChar"))
                continue;
            found = true;
            // Reading a key follows a reference to its value, so these checks hold whether the
            // output keeps the values apart or inside the font. A reference to itself would give
            // no value.
            EXPECT_TRUE(font.getKey("/BaseFont").isNameAndEquals("/Helvetica"));
            EXPECT_EQ(font.getKey("/FirstChar").getIntValue(), 32);
            EXPECT_EQ(font.getKey("/Widths").getArrayItem(0).getIntValue(), 278);
        }
        // Without this the loop could pass by finding no font at all.
        EXPECT_TRUE(found);
    }
}

namespace {

// Compresses in memory by passing the data through a deflating stage into a buffer. The size is
// given along with the bytes because compressed data may contain zero bytes, at which a plain C
// string would end.
std::string deflated(const std::string& data)
{
    Pl_Buffer out("deflated");
    Pl_Flate deflate("deflate", &out, Pl_Flate::a_deflate);
    deflate.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    // Must come before the buffer is fetched: the last compressed bytes are let out only here, and
    // the buffer cannot be read until it is finished.
    deflate.finish();
    auto buffer = out.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// One page on a media box away from the origin, turned by `rotation`, drawing `parts` (the first stored
// deflated) as one content stream or as one stream each. The squares reach past the media box.
PdfDocument pageOfContents(const QStringList& parts, int rotation, bool oneStream)
{
    PdfDocument document = PdfDocument::makeEmpty();
    QPDF& qpdf = document.qpdf();
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    // The box runs from 50 to 450 across and from 30 to 530 upwards, so code that takes the origin
    // to be 0, 0 puts things in the wrong place.
    page.replaceKey("/MediaBox", pdfRectangle(QRectF(50, 30, 400, 500)));
    page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotation));
    page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    if (oneStream) {
        // Joined with a line break because the parts may end and begin with numbers: 400 and 300
        // set side by side would read as 400300.
        page.replaceKey("/Contents", qpdf.newStream(parts.join(QLatin1Char('\n')).toStdString()));
    } else {
        QPDFObjectHandle contents = QPDFObjectHandle::newArray();
        for (qsizetype i = 0; i < parts.size(); ++i) {
            QPDFObjectHandle stream = qpdf.newStream();
            // The first part is handed over already compressed, together with the name of its
            // filter, so a later check can see whether these very bytes survive. The others are
            // plain, hence the null filter.
            if (i == 0)
                stream.replaceStreamData(deflated(parts[i].toStdString()), QPDFObjectHandle::newName("/FlateDecode"),
                                         QPDFObjectHandle::newNull());
            else
                stream.replaceStreamData(parts[i].toStdString(), QPDFObjectHandle::newNull(),
                                         QPDFObjectHandle::newNull());
            contents.appendItem(stream);
        }
        page.replaceKey("/Contents", contents);
    }
    // A page has to be an object of its own to hang in the page tree; the false adds it after the
    // existing pages.
    QPDFPageDocumentHelper(qpdf).addPage(QPDFPageObjectHelper(qpdf.makeIndirectObject(page)), false);
    return document;
}

QImage drawnFirstPage(const QString& path)
{
    const PdfDocument document = openPDF(path);
    const PdfPageRenderer renderer(document, 1);
    return renderer.render(0, 0.5).value_or(QImage());
}

} // namespace

TEST_F(PageOperations, RedrawKeepsSeveralContentStreamsAsStoredAndLooksAsWithOne)
{
    // A square reaching past the lower left corner, and one begun in the first stream and filled in the
    // second (a path may run on across streams).
    const QStringList parts{QStringLiteral("0 0 1 rg 20 10 200 200 re f 1 0 0 rg 300 400"),
                            QStringLiteral("300 300 re f")};
    // The first square goes from 20, 10 to 220, 210 and so starts outside the box; the second goes
    // from 300, 400 to 600, 700 and ends outside it. The first part stops after the numbers 300
    // 400 and the second supplies the rest of the rectangle, so anything put between the two
    // streams would spoil it.
    for (const int rotation : {0, 90, 270}) {
        SCOPED_TRACE(rotation);
        const QString one = dir + QStringLiteral("/one-%1.pdf").arg(rotation);
        const QString several = dir + QStringLiteral("/several-%1.pdf").arg(rotation);
        writePageNumberedPDF(pageOfContents(parts, rotation, true), VaraVadidEdodCorner::topRight, 1, one);
        writePageNumberedPDF(pageOfContents(parts, rotation, false), VaraVadidEdodCorner::topRight, 1, several);
        const QImage expected = drawnFirstPage(one);
        // Two images that both failed to draw would compare equal, so one of them is checked
        // first.
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(drawnFirstPage(several), expected);

        // The deflated stream is in the output as it was stored.
        QPDF written;
        written.processFile(QFile::encodeName(several).constData());
        // Other streams of the page may be deflated as well, so the filter alone does not identify
        // the stored one. Its raw size is compared with that of the same text compressed again by
        // the same function.
        int kept = 0;
        QPDFObjectHandle first = written.getAllPages().front();
        for (QPDFObjectHandle stream : first.getKey("/Contents").aitems())
            if (stream.getDict().getKey("/Filter").isNameAndEquals("/FlateDecode")
                && stream.getRawStreamData()->getSize() == deflated(parts[0].toStdString()).size())
                ++kept;
        EXPECT_EQ(kept, 1);
    }
}

TEST_F(PageOperations, CancelStopsTheWriteOfAnyDocument)
{
    const CancelToken token = CancelToken::make();
    token.cancel();
    // A cancel is thrown even here, where other failures come back as the result, so a caller that
    // looks only at the result still needs to let the exception pass.
    EXPECT_TRUE(test::cancels([&] { (void)open(QStringLiteral("three.pdf")).save(dir + "/saved.pdf", token); }));
    EXPECT_TRUE(test::cancels([&] {
        saveDocumentOrThrow(open(QStringLiteral("three.pdf")), dir + "/saved.pdf", QStringLiteral("x"), token);
    }));
    // Page numbers: cancelled while the overlays are drawn, and while the file is written.
    EXPECT_TRUE(test::cancels([&] {
        writePageNumberedPDF(open(QStringLiteral("five.pdf")), VaraVadidEdodCorner::topRight, 1, dir + "/n.pdf", token);
    }));
    const CancelToken late = CancelToken::make();
    int drawn = 0;
    EXPECT_TRUE(test::cancels([&] {
        writeRedrawnPDF(
            open(QStringLiteral("five.pdf")), dir + "/r.pdf",
            [&](int, QPainter&, const QRectF&) {
                // The fifth page is the last, so the drawing is complete when the token is
                // cancelled. Only the steps that follow can notice it, and they must still end the
                // run.
                if (++drawn == 5)
                    late.cancel();
            },
            late);
    }));
    EXPECT_EQ(drawn, 5);
}

TEST_F(PageOperations, ProtectAndUnlockStopMidwayWhenCancelledAndLeaveNothing)
{
    // A long document whose protected copy is many times what a pipe holds. The writer writes into a pipe
    // read here: the token is cancelled once the first bytes have come through, and the reader keeps
    // draining, so the write can only stop by seeing the cancel.
    const PdfDocument source = pdfSamples::numberedDocument(3000);
    const QString full = dir + "/full.pdf";
    // The complete copy serves twice: its size is the measure for how early the cancelled runs
    // stopped, and the file itself is the locked input for the unlocking run.
    writePasswordProtectedPDF(source, kPassword, full);
    const qint64 fullSize = QFileInfo(full).size();
    const PdfDocument locked = openPDF(full, kPassword);
    const QString fifo = dir + "/pipe";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString out = dir + "/out";
    ASSERT_TRUE(QDir().mkpath(out));

    // Runs one writer and cancels it midway. The path offered by writeVerifiedPDF is ignored and
    // the pipe is written instead, so its clearing up after a cancel is tested together with the
    // writer's stopping.
    const auto cancelMidway = [&](const std::function<void(const QString&, const CancelToken&)>& write) {
        const CancelToken cancel = CancelToken::make();
        qint64 passed = 0;
        // Opening a pipe for reading waits for a writer and the other way round, so the two ends
        // cannot be served by one thread.
        std::thread reader([&] {
            QFile pipe(fifo);
            if (!pipe.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
                return;
            char buffer[16 * 1024];
            // The read gives 0 once the writer has closed its end, which ends the loop.
            for (qint64 n; (n = pipe.read(buffer, sizeof buffer)) > 0;) {
                passed += n;
                if (passed >= 64 * 1024)
                    cancel.cancel();
            }
        });
        const bool cancelled = test::cancels([&] {
            writeVerifiedPDF(
                out + "/result.pdf", 3000, [&](const QString&) { write(fifo, cancel); }, cancel);
        });
        // A reader still waiting for a writer is let go.
        if (const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
            ::close(fd);
        // The counter is read only after the join, since the reader changes it without a lock. If
        // the reader has already finished, the non-blocking open above simply fails and nobody is
        // left waiting.
        reader.join();
        EXPECT_TRUE(cancelled);
        // The lower bound shows that writing was under way when the cancel came; the upper one,
        // half of the complete copy, that it did not run on to the end.
        EXPECT_GE(passed, 64 * 1024);
        EXPECT_LT(passed, fullSize / 2);
        // Neither the result nor any working file may stay behind in the output folder.
        EXPECT_EQ(test::entriesOf(out), QStringList());
    };
    cancelMidway([&](const QString& path, const CancelToken& cancel) {
        writePasswordProtectedPDF(source, kPassword, path, cancel);
    });
    cancelMidway([&](const QString& path, const CancelToken& cancel) { writeUnlockedPDF(locked, path, cancel); });

    // Cancelled while the file is opened, before the writing, while the file is read again for the working
    // copy, and while a written file is read back.
    const CancelToken early = CancelToken::make();
    early.cancel();
    // Cancelled from the start, so each call below has to look at the token by itself. The call
    // without this token inside the protect case opens normally, which leaves the cancel to the
    // write.
    EXPECT_TRUE(test::cancels([&] { (void)openPDF(full, kPassword, early); }));
    EXPECT_TRUE(
        test::cancels([&] { writePasswordProtectedPDF(openPDF(full, kPassword), kPassword, out + "/e.pdf", early); }));
    EXPECT_TRUE(test::cancels([&] { writeUnlockedPDF(locked, out + "/early.pdf", early); }));
    // The read-back normally answers with a result, but a cancel must not be mistaken for a file
    // that does not match.
    EXPECT_TRUE(test::cancels([&] { (void)readBackPdf(full, 3000, kPassword, early); }));
    EXPECT_EQ(test::entriesOf(out), QStringList());
}
