/*
 * Pins down the plain values and helpers behind the PDF tools: raw names and texts, error values,
 * page ranges, editor values and conversion inputs. Many checks are rows of input and expected
 * result run through one loop, so a new case is a new row. There is no shared fixture. The
 * conversion test writes its own files and installs an archive check that it has to take out
 * again, because the check is set through a free function and not held by an object.
 */
#include "pdf/core/FMWEditorValues.h"
#include "pdf/core/PDFConversionModels.h"
#include "pdf/core/PageRanges.h"
#include "pdf/core/VaraVadidEdodModels.h"

#include "PdfTestSupport.h"
#include "TestSupport.h"

#include <vector>

using namespace tolvane;

TEST(PdfToolModel, CasesRawValuesAndTexts)
{
    // The list is checked by position as well as by size, so a tool added, removed or moved in it
    // has to be reflected here.
    const auto& all = varaVadidEdodTool::allCases();
    ASSERT_EQ(all.size(), 15);
    EXPECT_EQ(all.first(), VaraVadidEdodTool::convertToPDF);
    EXPECT_EQ(all[1], VaraVadidEdodTool::merge);
    EXPECT_EQ(all[2], VaraVadidEdodTool::compress);
    EXPECT_EQ(all.last(), VaraVadidEdodTool::cropPages);
    EXPECT_EQ(varaVadidEdodTool::fromRaw(QStringLiteral("merge")), VaraVadidEdodTool::merge);
    // Raw names are matched exactly: another case, a leading space or the shown title all fail to
    // find the tool.
    for (const QString& bad : {QStringLiteral("Merge"), QStringLiteral(" merge"), QStringLiteral("Merge PDFs")})
        EXPECT_FALSE(varaVadidEdodTool::fromRaw(bad)) << bad.toStdString();
    EXPECT_EQ(varaVadidEdodTool::title(VaraVadidEdodTool::merge), QStringLiteral("Merge PDFs"));
    EXPECT_EQ(varaVadidEdodTool::title(VaraVadidEdodTool::compress), QStringLiteral("Compress PDF"));
    EXPECT_EQ(varaVadidEdodTool::systemImage(VaraVadidEdodTool::pageNumbers), QStringLiteral("number"));
    EXPECT_EQ(varaVadidEdodTool::systemImage(VaraVadidEdodTool::watermark), QStringLiteral("drop.fill"));
    for (VaraVadidEdodTool tool : all)
        EXPECT_EQ(varaVadidEdodTool::fromRaw(varaVadidEdodTool::toRaw(tool)), tool);
    EXPECT_FALSE(compressionLevel::fromRaw(QStringLiteral("Balanced")));
    EXPECT_EQ(compressionLevel::fromRaw(QStringLiteral("balanced")), CompressionLevel::balanced);
    EXPECT_EQ(compressionLevel::resolution(CompressionLevel::strong), 72);
    EXPECT_DOUBLE_EQ(compressionLevel::jpegQuality(CompressionLevel::light), 0.82);
}

TEST(PdfToolModel, ErrorMessagesAndEquality)
{
    using E = VaraVadidEdodError;
    // Only a blocked conversion shows its own text, even when that is empty. Failed and unknown
    // errors keep their detail out of the message and show a fixed sentence.
    EXPECT_EQ(E::conversionBlocked(QString()).message(), QString());
    EXPECT_EQ(E::conversionBlocked(QStringLiteral("No.")).message(), QStringLiteral("No."));
    EXPECT_EQ(E::conversionFailed(QStringLiteral("detail")).message(),
              QStringLiteral("Could not convert this file to PDF."));
    EXPECT_EQ(E::unknown(QStringLiteral("detail")).message(),
              QStringLiteral("Vara Vadid Edod failed. Copy error report."));
    EXPECT_EQ(E::conversionFailed(QStringLiteral("a")), E::conversionFailed(QStringLiteral("a")));
    // Both halves count for equality: the same kind with another detail differs, and so does the
    // same detail under another kind.
    EXPECT_NE(E::conversionFailed(QStringLiteral("a")), E::conversionFailed(QStringLiteral("b")));
    EXPECT_NE(E::conversionFailed(QStringLiteral("a")), E::unknown(QStringLiteral("a")));
    EXPECT_EQ(E(E::Kind::damagedPDF), E(E::Kind::damagedPDF));
    EXPECT_EQ(E(E::Kind::damagedPDF).reportDetail(), QStringLiteral("none"));
    EXPECT_EQ(E(E::Kind::invalidCropArea).message(), QStringLiteral("Choose a valid crop area."));
}

TEST(PageRanges, ParsesTheDocumentedCases)
{
    // Texts count pages from 1 and results from 0. No value means the whole text is refused, even
    // if some of its pieces are good.
    struct Case {
        const char* text;
        int pages;
        std::optional<QList<int>> expected;
    };
    // Results are sorted and hold no page twice: "3-5, 4" gives 2, 3, 4 and "7,1" gives 0, 6. An
    // empty piece between commas is passed over, but a piece of one space is refused, and so is a
    // text that names no page. A number too large for any integer type used here is refused and
    // does not wrap round to a valid page.
    const std::vector<Case> cases{
        {"1, 3, 5-7", 10, QList<int>{0, 2, 4, 5, 6}},
        {"3-5, 4", 10, QList<int>{2, 3, 4}},
        {"7,1", 10, QList<int>{0, 6}},
        {" 2 ", 10, QList<int>{1}},
        {"+2", 10, QList<int>{1}},
        {"2 - 4", 10, QList<int>{1, 2, 3}},
        {"1,,2", 10, QList<int>{0, 1}},
        {"1,3,", 10, QList<int>{0, 2}},
        {"\n 1-2\t", 10, QList<int>{0, 1}},
        {"0", 10, std::nullopt},
        {"11", 10, std::nullopt},
        {"5-3", 10, std::nullopt},
        {"-3", 10, std::nullopt},
        {"3-", 10, std::nullopt},
        {"1-2-3", 10, std::nullopt},
        {"a", 10, std::nullopt},
        {"3\u20135", 10, std::nullopt},
        {"1, ,2", 10, std::nullopt},
        {",,,", 10, std::nullopt},
        {"", 10, std::nullopt},
        {"1", 0, std::nullopt},
        {"99999999999999999999", 10, std::nullopt},
        {"\u0661", 10, std::nullopt}, // Arabic-Indic digit one: ASCII digits only
    };
    for (const Case& c : cases)
        EXPECT_EQ(parsePageRanges(QString::fromUtf8(c.text), c.pages), c.expected) << c.text;
}

TEST(EditorValues, SplitGroupsAndPageSizes)
{
    auto group = [](QList<int> pages) {
        FMWSplitGroup g;
        g.pageIndices = pages;
        return g;
    };
    EXPECT_EQ(group({3, 4, 5}).contiguousRange(), std::make_pair(3, 5));
    EXPECT_EQ(group({5}).contiguousRange(), std::make_pair(5, 5));
    // A range needs each page to be exactly one above the page before it, so an empty group, a
    // falling pair, a gap and a repeat all give none.
    for (const QList<int>& bad : {QList<int>{}, {5, 4}, {3, 5}, {3, 3, 4}, {3, 5, 4}})
        EXPECT_FALSE(group(bad).contiguousRange());
    // The groups must run through the pages from 0 to the count less one, in order. With five
    // pages, {0, 1} and {3, 4} leave out page 2; with four, {0, 1} and {2} stop before page 3.
    // Swapped groups, a shared page, no groups and a count of 0 fail too.
    EXPECT_TRUE(FMWSplitGroup::isContiguousPartition({group({0, 1}), group({2, 3, 4})}, 5));
    EXPECT_FALSE(FMWSplitGroup::isContiguousPartition({group({0, 1}), group({3, 4})}, 5));
    EXPECT_FALSE(FMWSplitGroup::isContiguousPartition({group({2, 3, 4}), group({0, 1})}, 5));
    EXPECT_FALSE(FMWSplitGroup::isContiguousPartition({group({0, 1, 2}), group({2, 3, 4})}, 5));
    EXPECT_FALSE(FMWSplitGroup::isContiguousPartition({group({0})}, 0));
    EXPECT_FALSE(FMWSplitGroup::isContiguousPartition({}, 3));
    EXPECT_FALSE(FMWSplitGroup::isContiguousPartition({group({0, 1}), group({2})}, 4));

    // The two zeros compare equal but differ in their sign bit. A hash taken from the raw bits
    // would break the rule that equal keys have equal hashes.
    const auto zero = FMWImagePageSize::custom(0.0, 10);
    const auto negativeZero = FMWImagePageSize::custom(-0.0, 10);
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(qHash(zero), qHash(negativeZero));

    SignatureAsset a;
    // The two assets share an id and differ in their image, yet they are equal: the pixels take no
    // part in the comparison.
    SignatureAsset b{a.id, QImage(4, 4, QImage::Format_RGB32)};
    EXPECT_EQ(a, b);
    SignaturePlacement p;
    SignaturePlacement q = p;
    q.rotationDegrees = 5;
    EXPECT_NE(p, q);
    // No rotation and a rotation of 0 are kept apart, so the optional must not be flattened to a
    // number before comparing.
    FMWWatermarkPlacement absent{QRectF(0, 0, 10, 10), std::nullopt};
    FMWWatermarkPlacement zeroRotation{QRectF(0, 0, 10, 10), 0.0};
    EXPECT_NE(absent, zeroRotation);
}

TEST(ConversionInput, DetectsKindsAndRefusesWhatItCannotConvert)
{
    const QString dir = test::makeTempFolder(QStringLiteral("conversion"));
    // The last extension decides, in any case, and the bytes do not: the text saved as photo.JPEG
    // still counts as a JPEG image.
    test::writeBytes(dir + "/notes.v2.TXT", "hello");
    test::writeBytes(dir + "/photo.JPEG", "not really a jpeg");
    test::writeBytes(dir + "/scan.tif", "II*\0");
    test::writeBytes(dir + "/anim.gif", "GIF89a");
    test::writeBytes(dir + "/readme.markdown", "# Title");
    test::writeBytes(dir + "/report.docx", "not a zip");
    // Both are folders, but only the first is accepted, since an .rtfd document is a folder by
    // nature and a Word document is a file.
    QDir().mkpath(dir + "/bundle.rtfd");
    QDir().mkpath(dir + "/folder.docx");

    const auto input = [&](const QString& name) {
        return PDFConversionInput::make(QUrl::fromLocalFile(dir + "/" + name));
    };
    EXPECT_EQ(input(QStringLiteral("notes.v2.TXT"))->type, PDFConversionType::plainText);
    EXPECT_EQ(input(QStringLiteral("photo.JPEG"))->kindName(), QStringLiteral("JPEG image"));
    EXPECT_EQ(input(QStringLiteral("scan.tif"))->kindName(), QStringLiteral("TIFF image"));
    EXPECT_EQ(input(QStringLiteral("readme.markdown"))->type, PDFConversionType::markdown);
    EXPECT_EQ(input(QStringLiteral("bundle.rtfd"))->kindName(), QStringLiteral("Rich Text Format with attachments"));
    // A refusal comes back as the error, its sentence the one the sheet shows.
    const auto unsupported = VaraVadidEdodError(VaraVadidEdodError::Kind::unsupportedConversionFileType);
    // The last entry names a good text file but hands in a type nobody knows: the given type wins
    // over the extension.
    const std::vector<Expected<PDFConversionInput, VaraVadidEdodError>> refused{
        input(QStringLiteral("anim.gif")), input(QStringLiteral("folder.docx")), input(QStringLiteral("missing.txt")),
        PDFConversionInput::make(QUrl::fromLocalFile(dir + "/notes.v2.TXT"),
                                 QStringLiteral("application/x-unknown-kind"))};
    for (const auto& made : refused) {
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error(), unsupported);
        EXPECT_EQ(made.error().message(), QStringLiteral("This file type isn't supported yet."));
    }

    // Without the archive check installed a Word file counts as holding pictures (never converted blindly).
    EXPECT_TRUE(input(QStringLiteral("report.docx"))
                    ->unavailableReason.value_or(QString())
                    .startsWith(QStringLiteral("This Microsoft Word document contains embedded images")));
    // This check answers no for every archive, so the reason for refusing the Word file goes away.
    setArchiveEntryCheck([](const QByteArray&, const QString&) { return false; });
    EXPECT_FALSE(input(QStringLiteral("report.docx"))->unavailableReason);
    // Taken out again, or later tests in the same process would run with this check.
    setArchiveEntryCheck({});
}

TEST(PageRanges, CutsPagesIntoParts)
{
    using Parts = QList<QList<int>>;
    // The last part takes what is left over. A size of 0 is treated as 1, and a size above the
    // page count gives a single part.
    EXPECT_EQ(pagesInParts(5, 2), (Parts{{0, 1}, {2, 3}, {4}}));
    EXPECT_EQ(pagesInParts(3, 0), (Parts{{0}, {1}, {2}}));
    EXPECT_EQ(pagesInParts(2, 9), (Parts{{0, 1}}));
    EXPECT_EQ(pagesInParts(0, 2), Parts{});
}
