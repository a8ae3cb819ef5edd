/*
 * Runs the document-to-PDF path against real files in temporary folders: the input check, page
 * layout from document attributes, text helpers, preparation of fonts and images, pagination, and
 * the check of the finished PDF. The tests share no state, because those that need files make
 * their own folder. Where a PDF is needed, paginate writes it first and validateGeneratedPDF or
 * the Poppler helpers then read it back from the same path. Refusals are compared by their full
 * sentence, so a change of wording in the renderer has to be repeated here.
 */
#include "pdf/conversion/DocumentRenderer.h"

#include "pdf/conversion/GeneratedPDFCheck.h"
#include "pdf/core/VaraVadidEdodModels.h"

#include "ConversionTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>
#include <system_error>

using namespace tolvane;
using namespace tolvane::test;
namespace dr = tolvane::pdfConversionDocumentRenderer;

namespace {

TEST(ConversionGuard, SizeLimitAndFileKinds)
{
    // The folder also serves as an input further down, where a directory must be refused as an
    // unsupported file type.
    const QString folder = makeTempFolder(QStringLiteral("Guard"));
    const QString exact = folder + QStringLiteral("/exact.txt");
    const QString over = folder + QStringLiteral("/over.txt");
    // The two sizes sit on either side of the limit: a file of exactly maximumInputBytes passes,
    // and one byte more is refused.
    for (const auto& [path, size] :
         {std::pair{exact, dr::maximumInputBytes}, std::pair{over, dr::maximumInputBytes + 1}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size)); // sparse: no disk used
    }
    EXPECT_NO_THROW(dr::validateInputFile(exact));
    expectConversionFailed([&] { dr::validateInputFile(over); },
                           "This file is larger than the 100 MB local conversion limit.");
    try {
        dr::validateInputFile(folder);
        ADD_FAILURE() << "a folder passed";
    } catch (const VaraVadidEdodError& error) {
        EXPECT_EQ(error.kind(), VaraVadidEdodError::Kind::unsupportedConversionFileType);
    }
    // A missing file surfaces as std::system_error, a different type from the conversion errors
    // above, so callers have to handle both.
    EXPECT_THROW(dr::validateInputFile(folder + QStringLiteral("/missing.txt")), std::system_error);
}

TEST(ConversionLayout, FromDocumentAttributes)
{
    const auto defaults = PDFConversionPageLayout::defaultLayout();
    // A Letter page of 612 by 792 points with 54 points on every side leaves 612 - 108 = 504 by
    // 792 - 108 = 684. The preparation test below passes the same two numbers as its content size.
    EXPECT_EQ(defaults.contentWidth(), 504);
    EXPECT_EQ(defaults.contentHeight(), 684);
    EXPECT_EQ(dr::pageLayout(std::nullopt), defaults);

    // Puts one value on all four margins, so a case can shrink the content area evenly.
    const auto margins = [](QVariant all) {
        DocumentAttributes a;
        for (const auto& key : {documentAttributes::topMargin, documentAttributes::leftMargin,
                                documentAttributes::bottomMargin, documentAttributes::rightMargin})
            a.insert(key, all);
        return a;
    };
    // 287 points is one less than the 288 accepted below, and the whole paper size is then given
    // up for the default layout instead of being clamped.
    DocumentAttributes narrow;
    narrow.insert(documentAttributes::paperSize, QSizeF(287, 792));
    EXPECT_EQ(dr::pageLayout(narrow), defaults);

    // Smallest accepted square in this test: 288 - 2 × 108 leaves exactly 72 points of content.
    DocumentAttributes square = margins(108.0);
    square.insert(documentAttributes::paperSize, QSizeF(288, 288));
    const auto squareLayout = dr::pageLayout(square);
    EXPECT_EQ(squareLayout.pageSize, QSizeF(288, 288));
    EXPECT_EQ(squareLayout.contentWidth(), 72);

    // Half a point more on each margin leaves 288 - 217 = 71 points, and the result is the full
    // default layout, not the same paper with smaller margins.
    DocumentAttributes tooWide = margins(108.5);
    tooWide.insert(documentAttributes::paperSize, QSizeF(288, 288));
    EXPECT_EQ(dr::pageLayout(tooWide), defaults);

    // Margins without paper keep their values on a Letter page; a negative margin is 0; text is ignored.
    DocumentAttributes odd;
    // Each margin is judged separately, so one bad value doesn't spoil the others. The text "30"
    // and the infinity both fall back to 54, while the integer 20 is accepted alongside doubles.
    odd.insert(documentAttributes::topMargin, -10.0);
    odd.insert(documentAttributes::leftMargin, QStringLiteral("30"));
    odd.insert(documentAttributes::rightMargin, std::numeric_limits<double>::infinity());
    odd.insert(documentAttributes::bottomMargin, 20);
    const auto oddLayout = dr::pageLayout(odd);
    EXPECT_EQ(oddLayout.pageSize, QSizeF(612, 792));
    EXPECT_EQ(oddLayout.topMargin, 0);
    EXPECT_EQ(oddLayout.leftMargin, 54);
    EXPECT_EQ(oddLayout.rightMargin, 54);
    EXPECT_EQ(oddLayout.bottomMargin, 20);
}

TEST(ConversionText, Helpers)
{
    // A tab counts as a control character here, although the whitespace helpers below treat it as
    // ordinary space.
    EXPECT_TRUE(dr::containsControlCharacters(QStringLiteral("a\tb")));
    EXPECT_TRUE(dr::containsControlCharacters(QStringLiteral("a\u200Eb"))); // a format character
    EXPECT_FALSE(dr::containsControlCharacters(QStringLiteral("plain words é")));
    EXPECT_TRUE(dr::containsNonASCII(QStringLiteral("caf\u00E9")));
    // The tilde is 0x7E, the last printable ASCII character, so this guards the upper edge of the
    // range.
    EXPECT_FALSE(dr::containsNonASCII(QStringLiteral("cafe~")));
    // The no-break space U+00A0 has to go as well, not just ASCII spaces, tabs and newlines.
    EXPECT_EQ(dr::removingWhitespace(QStringLiteral(" a\tb\n c\u00A0d ")), QStringLiteral("abcd"));
    EXPECT_EQ(dr::normalizedWhitespace(QStringLiteral("  a \t\n b  c \n")), QStringLiteral("a b c"));
    // Text made up of whitespace alone collapses to an empty string, not to a single space.
    EXPECT_EQ(dr::normalizedWhitespace(QStringLiteral(" \n\t ")), QString());
}

TEST(ConversionPreparation, FontsColoursAndAttachments)
{
    // The last field marks a fixed-pitch font, and the two before it are the style flags, both set
    // in systemBold.
    const TextFont systemRegular{textFonts::systemUIFamily(), 14, false, false, false};
    const TextFont systemMono{textFonts::systemUIFamily(), 11, false, false, true};
    const TextFont systemBold{textFonts::systemUIFamily(), 12, true, true, false};
    EXPECT_EQ(dr::replacementFont(systemRegular, false)->family, textFonts::proportionalFamily());
    EXPECT_EQ(dr::replacementFont(systemMono, false)->family, textFonts::monospacedFamily());
    // With the second argument true, even the fixed-pitch system font goes to the proportional
    // family.
    EXPECT_EQ(dr::replacementFont(systemMono, true)->family, textFonts::proportionalFamily());
    // Replacement changes the family but has to carry over style and size, or headings and
    // emphasis would be lost.
    const auto bold = dr::replacementFont(systemBold, false);
    EXPECT_TRUE(bold->bold && bold->italic);
    EXPECT_EQ(bold->pointSize, 12);
    // A font outside the system family yields no replacement, which tells the caller to keep it.
    EXPECT_FALSE(dr::replacementFont(TextFont{QStringLiteral("Liberation Serif"), 12}, false));

    AttributedText text;
    TextAttributes mono;
    mono.font = systemMono;
    // "code " fills positions 0 to 4 and "plain " 5 to 10, so the lookups at 0 and 6 below land in
    // different runs, and the three attachments follow at 11, 12 and 13.
    text.append(QStringLiteral("code "), mono);
    text.append(QStringLiteral("plain "), {});
    const auto wide = std::make_shared<TextAttachment>();
    wide->image = QImage(20, 5, QImage::Format_RGB32);
    // Width is the tighter limit: 504 / 2000 = 0.252, and 500 × 0.252 = 126 keeps the proportions.
    wide->bounds = QSizeF(2000, 500);
    text.append(AttributedText::attachment(wide));
    const auto tall = std::make_shared<TextAttachment>();
    tall->image = QImage(1, 20, QImage::Format_RGB32);
    // Here height is the tighter limit: 684 / 2000 = 0.342, which brings the width of 100 down to
    // 34.2.
    tall->bounds = QSizeF(100, 2000);
    text.append(AttributedText::attachment(tall));
    // This attachment sets no bounds, so its size has to come from the image. 2835 dots per metre
    // is about 72 dpi (2835 × 0.0254 = 72.009), and 50 pixels become 50 points.
    const auto small = std::make_shared<TextAttachment>();
    small->image = QImage(50, 50, QImage::Format_RGB32);
    small->image.setDotsPerMeterX(2835);
    small->image.setDotsPerMeterY(2835);
    text.append(AttributedText::attachment(small));

    const AttributedText prepared = dr::preparedForRendering(text, 504, 684);
    EXPECT_EQ(prepared.attributesAt(0).font->family, textFonts::monospacedFamily());
    // The run was appended without attributes, so preparation has to fill in family, size and
    // colour itself.
    EXPECT_EQ(prepared.attributesAt(6).font->family, textFonts::proportionalFamily());
    EXPECT_EQ(prepared.attributesAt(6).font->pointSize, 12);
    EXPECT_EQ(*prepared.attributesAt(6).foreground, QColor(Qt::black));
    const int at = int(prepared.string().indexOf(QChar(kAttachmentCharacter)));
    const QSizeF wideSize = prepared.attributesAt(at).attachment->bounds;
    EXPECT_NEAR(wideSize.width(), 504, 1e-9);
    EXPECT_NEAR(wideSize.height(), 126, 1e-9);
    const QSizeF tallSize = prepared.attributesAt(at + 1).attachment->bounds;
    EXPECT_NEAR(tallSize.height(), 684, 1e-9);
    EXPECT_NEAR(tallSize.width(), 34.2, 1e-9);
    EXPECT_EQ(prepared.attributesAt(at + 2).attachment->bounds, QSizeF(50, 50)) << "72 dpi: one pixel per point";
    EXPECT_EQ(wide->bounds, QSizeF(2000, 500)) << "the source text is not changed";
    // A second pass with the same content size leaves the text as it is.
    EXPECT_EQ(dr::preparedForRendering(prepared, 504, 684), prepared);

    // U+FFFC is the attachment placeholder. Without an attachment behind it there is nothing to
    // draw, so it counts as blank, whereas the real attachment on the next line counts as content.
    EXPECT_FALSE(dr::hasPrintableContent(AttributedText(QStringLiteral(" \uFFFC\n \uFFFC"))));
    EXPECT_TRUE(dr::hasPrintableContent(AttributedText::attachment(small)));
}

TEST(ConversionPaginator, RefusesBadInputBeforeWriting)
{
    const QString folder = makeTempFolder(QStringLiteral("Paginate"));
    const QString out = folder + QStringLiteral("/out.pdf");
    PDFConversionPageLayout thin;
    thin.pageSize = QSizeF(100, 792);
    // The margins use up the page exactly: 100 - 50 - 50 = 0 points of width. The text "x" is
    // printable, so the margins are the sole reason for refusal.
    thin.leftMargin = thin.rightMargin = 50;
    expectConversionFailed([&] { dr::paginate(AttributedText(QStringLiteral("x")), thin, out); },
                           "The document has invalid page margins.");
    expectConversionFailed(
        [&] { dr::paginate(AttributedText(QStringLiteral(" \uFFFC\n")), PDFConversionPageLayout{}, out); },
        "The document contains no printable content.");
    // Checked after both refusals, since a failed call must not leave a partial file at the output
    // path.
    EXPECT_FALSE(QFile::exists(out));
}

TEST(ConversionPaginator, WritesSelectableTextPagesAndBreaks)
{
    const QString folder = makeTempFolder(QStringLiteral("Paginate"));
    const QString out = folder + QStringLiteral("/out.pdf");
    QString body = QStringLiteral("First page words\f");
    for (int i = 0; i < 120; ++i)
        body += QStringLiteral("Line %1 of the long text\n").arg(i);
    const int pages = dr::paginate(AttributedText(body), PDFConversionPageLayout{}, out);
    EXPECT_GE(pages, 3); // the form feed, then 120 lines over two pages at least
    // Reopens the written file and looks for the last line, so a truncated document would fail
    // even if its page count were right.
    const auto report = dr::validateGeneratedPDF(out, QStringLiteral("Line 119 of the long text"));
    EXPECT_EQ(report.pageCount, pages);
    const QString firstPage = pdfPageText(out, 1);
    EXPECT_TRUE(firstPage.contains(QStringLiteral("First page words")));
    EXPECT_FALSE(firstPage.contains(QStringLiteral("Line 0"))) << "the form feed starts a new page";
    EXPECT_EQ(pdfPageText(out).count(QStringLiteral("Line 119 ")), 1) << "each line drawn on one page only";
    EXPECT_EQ(pdfPageSize(out, 1), QSizeF(612, 792));
    EXPECT_TRUE(pdfFontsEmbedded(out));

    // An A4 page keeps its exact size (the writer rounds to whole points).
    PDFConversionPageLayout a4;
    // Rounding to 595 by 842 would be off by 0.28 and 0.11 points, well outside the 0.01 tolerance
    // used below. The call reuses the output path and replaces the longer document.
    a4.pageSize = QSizeF(595.28, 841.89);
    EXPECT_EQ(dr::paginate(AttributedText(QStringLiteral("A4")), a4, out), 1);
    const QSizeF size = pdfPageSize(out, 1);
    EXPECT_NEAR(size.width(), 595.28, 0.01);
    EXPECT_NEAR(size.height(), 841.89, 0.01);
}

TEST(ConversionPaginator, PageCapAndCancellation)
{
    const QString folder = makeTempFolder(QStringLiteral("Paginate"));
    const QString out = folder + QStringLiteral("/out.pdf");
    const AttributedText three(QStringLiteral("one\ftwo\fthree"));
    dr::PaginateOptions cap;
    // The two form feeds make three pages, and the cap is inclusive: three pages pass with a cap
    // of 3 and fail with a cap of 2.
    cap.maximumPages = 3;
    EXPECT_EQ(dr::paginate(three, PDFConversionPageLayout{}, out, {}, cap), 3);
    cap.maximumPages = 2;
    expectConversionFailed([&] { dr::paginate(three, PDFConversionPageLayout{}, out, {}, cap); },
                           "The document exceeds the maximum supported page count.");
    const CancelToken cancel = CancelToken::make();
    // The token is cancelled before the call, so the result doesn't depend on timing. Cancellation
    // has its own exception type and is not reported as a conversion failure.
    cancel.cancel();
    EXPECT_THROW(dr::paginate(three, PDFConversionPageLayout{}, out, cancel), OperationCancelled);
}

TEST(GeneratedPDFCheck, RefusesBrokenOutputsInOrder)
{
    const QString folder = makeTempFolder(QStringLiteral("Check"));
    // The file is closed when the lambda returns, so its bytes are on disk before the validator
    // opens the path. EXPECT_TRUE is needed because a googletest ASSERT can't be used in a
    // function that returns a value.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        const QString path = folder + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    };
    const QString notCreated = QStringLiteral("The converter did not create a non-empty output file.");
    // A missing file and an empty one share a sentence, and both are caught before the header is
    // looked at.
    expectConversionFailed([&] { dr::validateGeneratedPDF(folder + QStringLiteral("/missing.pdf"), {}); }, notCreated);
    expectConversionFailed([&] { dr::validateGeneratedPDF(write(QStringLiteral("empty.pdf"), {}), {}); }, notCreated);
    // The four bytes "%PDF" fall short of a header, while "%PDF-1.4" in the next case gets past
    // that check and fails when Poppler opens it.
    expectConversionFailed([&] { dr::validateGeneratedPDF(write(QStringLiteral("four.pdf"), "%PDF"), {}); },
                           "The generated file does not have a valid PDF header.");
    expectConversionFailed(
        [&] { dr::validateGeneratedPDF(write(QStringLiteral("junk.pdf"), "%PDF-1.4\nnot a pdf at all"), {}); },
        "Poppler could not open any pages in the generated PDF.");

    const QString zeroWide = folder + QStringLiteral("/zero.pdf");
    // The box runs from x = 0 to x = 0, so its width is 0 although its height of 792 is valid.
    writeTwoPagePdfWithSecondMediaBox(zeroWide, "[0 0 0 792]");
    expectConversionFailed([&] { dr::validateGeneratedPDF(zeroWide, {}); },
                           "The generated PDF has invalid page dimensions.");

    const QString out = folder + QStringLiteral("/text.pdf");
    dr::paginate(AttributedText(QStringLiteral("Hello   WORLD caf\u00E9")), PDFConversionPageLayout{}, out);
    // The comparison disregards case and repeated spaces. The lines after it add that "CAFE"
    // matches the accented word and that a blank sample asks for nothing.
    EXPECT_EQ(dr::validateGeneratedPDF(out, QStringLiteral("hello world")).pageCount, 1);
    EXPECT_NO_THROW(dr::validateGeneratedPDF(out, QStringLiteral("CAFE")));
    EXPECT_NO_THROW(dr::validateGeneratedPDF(out, QStringLiteral("  \n ")));
    EXPECT_NO_THROW(dr::validateGeneratedPDF(out, QStringLiteral("DLROW"))) << "reversed text is accepted";
    // The negative case shows that this leniency still rejects words that aren't there.
    expectConversionFailed([&] { dr::validateGeneratedPDF(out, QStringLiteral("absent words")); },
                           "Expected selectable text was not present in the generated PDF.");
}

TEST(GeneratedPDFCheck, OneLetterWordsMatchWhateverSpacingPopplerReturns)
{
    // Poppler gives the spaces between one-letter words back inconsistently ("x y z" may read "xyz").
    const QString folder = makeTempFolder(QStringLiteral("Check"));
    const QString out = folder + QStringLiteral("/letters.pdf");
    const QString source = QStringLiteral("x y z\na\tb\nplain line\n");
    dr::paginate(AttributedText(source), PDFConversionPageLayout{}, out);
    const std::optional<QString> sample = dr::expectedTextSample(source);
    // The sample is the first line of the source, with its spaces kept, so the match itself has to
    // cope with spaces Poppler leaves out.
    ASSERT_EQ(sample, QStringLiteral("x y z"));
    EXPECT_NO_THROW(dr::validateGeneratedPDF(out, sample)) << pdfPageText(out).toStdString();
    EXPECT_NO_THROW(dr::validateGeneratedPDF(out, QStringLiteral("a b")));
    EXPECT_NO_THROW(dr::validateGeneratedPDF(out, QStringLiteral("xyz")));
    // Two of the three letters are present, but the run "xyq" is not, so loose spacing doesn't
    // turn into a match on single letters.
    expectConversionFailed([&] { dr::validateGeneratedPDF(out, QStringLiteral("x y q")); },
                           "Expected selectable text was not present in the generated PDF.");
}

TEST(GeneratedPDFCheck, SampleChoice)
{
    // Seven short words are cut to six. Three 12-letter words take 38 characters and are kept,
    // while a fourth would make 51. A line holding one 41-letter word is passed over for the next.
    // Plain ASCII words are preferred, so the accented word is skipped. The Cyrillic line has no
    // ASCII words, and its 25 characters are cut to 24, in the middle of the last word.
    // Placeholders alone give no sample.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {QStringLiteral("Hello  there\n"), QStringLiteral("Hello there")},
        {QString(41, QLatin1Char('x')) + QStringLiteral("\nthree short words"), QStringLiteral("three short words")},
        {QStringLiteral("a b c d e f g"), QStringLiteral("a b c d e f")},
        {QStringLiteral("abcdefghijkl abcdefghijkl abcdefghijkl abcdefghijkl"),
         QStringLiteral("abcdefghijkl abcdefghijkl abcdefghijkl")},
        {QStringLiteral("Caf\u00E9 plain words"), QStringLiteral("plain words")},
        {QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440 \u0438 \u0432\u0441\u0435\u043C "
                        "\u0434\u0440\u0443\u0437\u044C\u044F\u043C"),
         QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440 \u0438 \u0432\u0441\u0435\u043C "
                        "\u0434\u0440\u0443\u0437\u044C\u044F")},
        {QStringLiteral(" \uFFFC \n\uFFFC"), std::nullopt},
    };
    for (const auto& [source, sample] : cases)
        EXPECT_EQ(dr::expectedTextSample(source), sample) << source.toStdString();
}

} // namespace
