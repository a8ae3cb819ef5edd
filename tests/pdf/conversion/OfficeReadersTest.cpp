/*
 * Builds small Word and OpenDocument archives, writes them as zip files and reads them back with
 * loadOfficeDocument, so that both readers must turn like content into like attributed text. The
 * parameterised tests run once per format; two of them go on through convertToPDF, called after
 * installDocumentConversion, and look at the finished PDF. The last two tests cover stored field
 * results in each format and list numbering, the latter on text put together by hand without an
 * archive.
 */
#include "fixtures/DocumentFixtures.h"
#include "pdf/conversion/DocumentConversion.h"
#include "pdf/conversion/DocumentReaders.h"
#include "pdf/core/ConvertToPDF.h"

#include "ConversionTestSupport.h"
#include "TestSupport.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::test;
namespace dr = tolvane::pdfConversionDocumentRenderer;
namespace fx = tolvane::documentFixtures;

namespace {

// One format under test: entries builds its archive from the options, and nestedMarker is the
// marker that the first item of the inner list must show.
struct OfficeCase {
    const char* name;
    PDFConversionType type;
    std::function<QList<fx::ZipEntry>(const fx::OfficeOptions&)> entries;
    const char* nestedMarker;
};

class OfficeReaders : public ::testing::TestWithParam<OfficeCase> {
protected:
    QString folder = makeTempFolder(QStringLiteral("Office"));
    QString write(const QString& name, const QList<fx::ZipEntry>& entries)
    {
        const QString path = folder + QLatin1Char('/') + name;
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(fx::writeZip(path, entries));
        return path;
    }
};

TEST_P(OfficeReaders, HeadingsListsTablesAndPageSetUp)
{
    const OfficeCase& c = GetParam();
    fx::OfficeOptions a4;
    a4.a4 = true;
    const QString path = write(QString::fromLatin1(c.name), c.entries(a4));
    const LoadedDocument loaded = dr::loadOfficeDocument(path, c.type);
    const QString s = loaded.text.string();
    // Lists from 3, nested lists with the inner list's marker, a second list with its own counter.
    EXPECT_TRUE(s.contains(QStringLiteral("3.\tThird step"))) << s.toStdString();
    EXPECT_TRUE(s.contains(QStringLiteral("4.\tFourth step")));
    EXPECT_TRUE(s.contains(QStringLiteral("5.\tFifth step")));
    EXPECT_TRUE(s.contains(QString::fromLatin1(c.nestedMarker) + QStringLiteral("\tInner first"))) << s.toStdString();
    EXPECT_TRUE(s.contains(QStringLiteral("\u2022\tBullet two")));
    EXPECT_TRUE(s.contains(QStringLiteral("Region \tTotal\nNorth \t42\n"))) << "a table row is one line";
    EXPECT_TRUE(s.contains(QStringLiteral("Plain, bold and italic\tafter a tab")));
    EXPECT_TRUE(s.contains(QChar(kPageBreakCharacter)));
    // The heading is larger and bold; body text is not.
    const auto heading = loaded.text.attributesAt(int(s.indexOf(QStringLiteral("Quarterly"))));
    const auto body = loaded.text.attributesAt(int(s.indexOf(QStringLiteral("Plain,"))));
    EXPECT_TRUE(heading.font->bold);
    EXPECT_GT(heading.font->pointSize, body.font->pointSize);
    EXPECT_FALSE(body.font->bold);
    EXPECT_TRUE(loaded.text.attributesAt(int(s.indexOf(QStringLiteral("bold")))).font->bold);
    EXPECT_TRUE(loaded.text.attributesAt(int(s.indexOf(QStringLiteral("italic")))).font->italic);
    // A4 with 2 cm margins (56.7 pt; Word's 1134 twips).
    EXPECT_NEAR(loaded.layout.pageSize.width(), 595.3, 0.1);
    // A4 is 210 × 297 mm, or 595.28 × 841.89 points at 72 per inch; the tolerance covers the
    // rounding of sizes stored in the file.
    EXPECT_NEAR(loaded.layout.pageSize.height(), 841.9, 0.1);
    EXPECT_NEAR(loaded.layout.leftMargin, 56.7, 0.1);

    // Through the dispatcher: selectable text with the list markers, on A4 pages.
    installDocumentConversion();
    const QString output = folder + QStringLiteral("/out.pdf");
    const auto result = convertToPDF(test::conversionInput(path), output);
    EXPECT_EQ(result.pageCount, 2);
    const QString text = pdfPageText(output);
    // Marker and text are looked for separately, because the tab between them is layout and need
    // not come back from the PDF as one character.
    EXPECT_TRUE(text.contains(QStringLiteral("3.")) && text.contains(QStringLiteral("Third step")));
    EXPECT_NEAR(pdfPageSize(output, 1).width(), 595.3, 0.1);
}

TEST_P(OfficeReaders, TableCellsStayApartInTheCopiedText)
{
    // Cells of many widths, so that some end just before a tab stop: the next cell must still be a word of its own
    // in the text layer ("mmmmmmmm Next", never "mmmmmmmmNext").
    fx::OfficeOptions options;
    // Four counts of m, six of n, six of t and three of i give 4 × 6 × 6 × 3 = 432 different
    // words. At least one m is present, so none is empty.
    QStringList firsts;
    for (int m = 1; m <= 4; ++m)
        for (int n = 0; n < 6; ++n)
            for (int t = 0; t < 6; ++t)
                for (int i = 0; i < 3; ++i)
                    firsts << QString(m, QLatin1Char('m')) + QString(n, QLatin1Char('n')) + QString(t, QLatin1Char('t'))
                            + QString(i, QLatin1Char('i'));
    for (const QString& first : firsts)
        options.tableRows.append({first, QStringLiteral("Next")});
    const QString path = write(QString::fromLatin1(GetParam().name), GetParam().entries(options));
    installDocumentConversion();
    const QString output = folder + QStringLiteral("/table.pdf");
    convertToPDF(test::conversionInput(path), output);
    // Splitting at whitespace keeps a glued pair as one word: "mmNext" would match neither its
    // first cell nor "Next".
    const QStringList words = pdfPageText(output).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString& first : firsts)
        EXPECT_TRUE(words.contains(first)) << first.toStdString() << " is not a word of its own";
    // Exactly one "Next" per row also catches a row that was lost or drawn twice.
    EXPECT_EQ(words.count(QStringLiteral("Next")), firsts.size()) << words.join(QLatin1Char(' ')).toStdString();
}

TEST_P(OfficeReaders, BombsAndEntitiesAreRefused)
{
    const OfficeCase& c = GetParam();
    const bool word = c.type == PDFConversionType::docx;
    const QString limit = word ? QStringLiteral("This Word document exceeds safe local conversion limits.")
                               : QStringLiteral("This OpenDocument text exceeds safe local conversion limits.");
    // The part that holds the document's body in each format; the other entries of the archive
    // stay as they were built.
    const QByteArray part = word ? "word/document.xml" : "content.xml";
    // The directory claims 1 KiB; the part inflates to 100 MiB.
    QList<fx::ZipEntry> bomb = c.entries({});
    // Qt containers copy on write, so the three lists part as soon as they are changed and each
    // keeps its own bad part.
    QList<fx::ZipEntry> laughs = bomb;
    QList<fx::ZipEntry> deep = bomb;
    for (auto* entries : {&bomb, &laughs, &deep}) {
        for (fx::ZipEntry& entry : *entries) {
            if (entry.name != part)
                continue;
            if (entries == &bomb) {
                entry.data = "<x>" + QByteArray(100 * 1024 * 1024, ' ') + "</x>";
                // With this small claim a check of the stated size would pass; the limit has to
                // hold for the bytes that really come out.
                entry.claimedSize = 1024;
            } else if (entries == &laughs) {
                entry.data = fx::billionLaughsXml();
            } else {
                // Well-formed and only 300 × 3 + 300 × 4 = 2100 bytes, so the nesting depth is
                // what must be refused.
                entry.data = QByteArray("<a>").repeated(300) + QByteArray("</a>").repeated(300);
            }
        }
    }
    const QString name = QString::fromLatin1(c.name);
    expectConversionFailed([&] { dr::loadOfficeDocument(write(QStringLiteral("bomb-") + name, bomb), c.type); }, limit);
    expectConversionFailed([&] { dr::loadOfficeDocument(write(QStringLiteral("laughs-") + name, laughs), c.type); },
                           limit);
    expectConversionFailed([&] { dr::loadOfficeDocument(write(QStringLiteral("deep-") + name, deep), c.type); }, limit);
}

INSTANTIATE_TEST_SUITE_P(WordAndOpenDocument, OfficeReaders,
                         ::testing::Values(OfficeCase{"report.docx", PDFConversionType::docx, fx::docxEntries, "a)"},
                                           OfficeCase{"report.odt", PDFConversionType::odt, fx::odtEntries, "a)"}),
                         [](const auto& info) {
                             // GoogleTest allows letters, digits and underscores in these names,
                             // so the file name with its dot cannot serve.
                             return std::string(info.param.type == PDFConversionType::docx ? "docx" : "odt");
                         });

TEST(OfficeFields, StoredResultsOfReferencesAndFieldsAreKept)
{
    const QString folder = makeTempFolder(QStringLiteral("Fields"));
    // OpenDocument: each kind of reference keeps the text the file stores for it.
    fx::OfficeOptions odt;
    // The body defines none of the names these elements point to, so the expected text can come
    // only from inside the elements.
    odt.body = "<text:p>See <text:bookmark-ref text:reference-format=\"text\" text:ref-name=\"b1\">dr3d.Scene"
               "</text:bookmark-ref>, <text:reference-ref text:reference-format=\"page\" text:ref-name=\"r1\">12"
               "</text:reference-ref>, <text:sequence-ref text:reference-format=\"category-and-value\" "
               "text:ref-name=\"s1\">Table 3</text:sequence-ref> and note <text:note-ref text:note-class=\"footnote\" "
               "text:reference-format=\"text\" text:ref-name=\"n1\">4</text:note-ref>.</text:p>";
    const QString odtPath = folder + QStringLiteral("/fields.odt");
    ASSERT_TRUE(fx::writeZip(odtPath, fx::odtEntries(odt)));
    EXPECT_EQ(dr::loadOfficeDocument(odtPath, PDFConversionType::odt).text.string(),
              QStringLiteral("See dr3d.Scene, 12, Table 3 and note 4.\n"));

    // Word: a simple field's result, a complex field's result (its code left out, with a field nested in
    // the code), and a field without a stored result.
    const auto run = [](const char* inner) { return QByteArray("<w:r>") + inner + "</w:r>"; };
    const auto fieldChar = [&](const char* type) {
        // The temporary byte array lives until the full expression ends, so run can read the
        // pointer while it builds its result.
        return run((QByteArray("<w:fldChar w:fldCharType=\"") + type + "\"/>").constData());
    };
    fx::OfficeOptions docx;
    // The second field is nested: PAGEREF begins, then QUOTE begins, separates, gives "code" and
    // ends, all before PAGEREF's own separator. "code" is thus part of the outer field's code and
    // is left out, and the inner end must not close the outer field. What follows the outer
    // separator, "7", a tab and "(seven)", is kept. DATE has no separator and leaves nothing.
    docx.body = "<w:p>" + run("<w:t xml:space=\"preserve\">See </w:t>") + "<w:fldSimple w:instr=\" REF _Ref1 \\h \">"
        + run("<w:t>Figure 2</w:t>") + "</w:fldSimple>" + run("<w:t xml:space=\"preserve\"> on page </w:t>")
        + fieldChar("begin") + run("<w:instrText xml:space=\"preserve\"> PAGEREF </w:instrText>") + fieldChar("begin")
        + run("<w:instrText>QUOTE</w:instrText>") + fieldChar("separate") + run("<w:t>code</w:t>") + fieldChar("end")
        + fieldChar("separate") + run("<w:t>7</w:t>") + run("<w:tab/>") + run("<w:t>(seven)</w:t>") + fieldChar("end")
        + fieldChar("begin") + run("<w:instrText>DATE</w:instrText>") + fieldChar("end") + run("<w:t>.</w:t>")
        + "</w:p>";
    const QString docxPath = folder + QStringLiteral("/fields.docx");
    ASSERT_TRUE(fx::writeZip(docxPath, fx::docxEntries(docx)));
    EXPECT_EQ(dr::loadOfficeDocument(docxPath, PDFConversionType::docx).text.string(),
              QStringLiteral("See Figure 2 on page 7\t(seven).\n"));
}

TEST(OfficeListMarkers, CountersPerListAndStarts)
{
    // Paragraphs belong to the same list when they share this object, so the two pointers stand
    // for two independent counters.
    auto numbered = std::make_shared<TextList>();
    numbered->marker = TextList::Marker::decimal;
    numbered->startingItemNumber = 3;
    auto other = std::make_shared<TextList>();
    other->marker = TextList::Marker::upperRoman;
    const auto item = [](std::initializer_list<TextListRef> lists) {
        TextAttributes a;
        ParagraphStyle p;
        p.textLists = lists;
        a.paragraph = p;
        return a;
    };
    AttributedText text;
    text.append(QStringLiteral("a\n"), item({numbered}));
    text.append(QStringLiteral("b\n"), item({other}));
    text.append(QStringLiteral("plain\n"), {});
    text.append(QStringLiteral("c\n"), item({numbered}));
    // The last paragraph has no line break and still gets its marker.
    text.append(QStringLiteral("d"), item({other}));
    // numbered gives 3 and 4 although another list and a plain paragraph come between; other has
    // no start set and counts I, II.
    EXPECT_EQ(dr::insertListMarkers(text).string(), QStringLiteral("3.\ta\nI.\tb\nplain\n4.\tc\nII.\td"));
}

} // namespace
