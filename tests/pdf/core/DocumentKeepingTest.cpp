// Page operations keep what the document holds beside its pages, and what they write reads back sound.

#include "fixtures/PdfSampleBuilder.h"
#include "fixtures/PdfStructureSamples.h"
#include "pdf/core/PdfPageOperations.h"
#include "pdf/core/PdfRedraw.h"
#include "pdf/core/VerifiedOutput.h"

#include "PdfTestSupport.h"
#include "TestSupport.h"

#include <QImage>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>

using namespace tolvane;
using Kind = VaraVadidEdodError::Kind;

namespace {

QString roman(int value)
{
    static const std::pair<int, const char*> parts[] = {{10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"}};
    QString result;
    for (const auto& [amount, letters] : parts)
        for (; value >= amount; value -= amount)
            result += QLatin1String(letters);
    return result;
}

// Every page's label as a viewer shows it (decimal and lower-case roman labels only).
std::string labelsOf(QPDF& qpdf)
{
    QPDFPageLabelDocumentHelper labels(qpdf);
    QStringList result;
    if (!labels.hasPageLabels())
        return {};
    for (size_t i = 0; i < qpdf.getAllPages().size(); ++i) {
        QPDFObjectHandle label = labels.getLabelForPage(static_cast<long long>(i));
        const int number = label.getKey("/St").isInteger() ? static_cast<int>(label.getKey("/St").getIntValue()) : 1;
        const std::string style = label.getKey("/S").isName() ? label.getKey("/S").getName() : "";
        result.append(style == "/r" ? roman(number) : QString::number(number));
    }
    return result.join(QLatin1Char(' ')).toStdString();
}

void describe(QPDFOutlineObjectHelper& item, const std::map<QPDFObjGen, int>& pages, QStringList& out)
{
    QString line = QString::fromStdString(item.getTitle());
    QPDFObjectHandle page = item.getDestPage();
    if (page.isIndirect()) {
        const auto found = pages.find(page.getObjGen());
        line += found == pages.end() ? QStringLiteral("→?") : QStringLiteral("→%1").arg(found->second + 1);
    }
    auto kids = item.getKids();
    if (!kids.empty()) {
        QStringList inner;
        for (auto& kid : kids)
            describe(kid, pages, inner);
        line += (item.getCount() < 0 ? QStringLiteral(" -[") : QStringLiteral(" [")) + inner.join(QStringLiteral(", "))
            + QLatin1Char(']');
    }
    out.append(line);
}

// The outline as "Title→page [children]" ("-[" for a closed entry), pages counted from 1.
std::string outlineOf(QPDF& qpdf)
{
    std::map<QPDFObjGen, int> pages;
    const auto& all = qpdf.getAllPages();
    for (size_t i = 0; i < all.size(); ++i)
        pages.emplace(all[i].getObjGen(), static_cast<int>(i));
    QPDFOutlineDocumentHelper outlines(qpdf);
    QStringList top;
    for (auto& item : outlines.getTopLevelOutlines())
        describe(item, pages, top);
    return top.join(QStringLiteral(", ")).toStdString();
}

// Page objects anywhere in the file (in its page tree or not).
int pageObjectsIn(QPDF& qpdf)
{
    int count = 0;
    for (QPDFObjectHandle object : qpdf.getAllObjects())
        if (object.isDictionary() && object.getKey("/Type").isNameAndEquals("/Page"))
            ++count;
    return count;
}

// The form's fields as "name=value", sorted.
std::string fieldsOf(QPDF& qpdf)
{
    QStringList result;
    for (QPDFObjectHandle field : qpdf.getRoot().getKey("/AcroForm").getKey("/Fields").aitems()) {
        QPDFObjectHandle value = field.getKey("/V");
        result.append(QString::fromStdString(field.getKey("/T").getUTF8Value()) + QLatin1Char('=')
                      + QString::fromStdString(value.isName() ? value.getName() : value.getUTF8Value()));
    }
    result.sort();
    return result.join(QLatin1Char(' ')).toStdString();
}

class DocumentKeeping : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = test::makeTempFolder(QStringLiteral("keeping"));
        ASSERT_TRUE(pdfSamples::writeStructureFixtures(dir));
    }
    // Writes `document` through the verified path and opens the file with qpdf.
    std::shared_ptr<QPDF> written(const PdfDocument& document, const QString& name)
    {
        const QString path = dir + "/" + name;
        writeVerifiedPDF(path, document.pageCount(), [&](const QString& temporary) {
            saveDocumentOrThrow(document, temporary, QStringLiteral("Could not save."));
        });
        return reopen(path);
    }
    std::shared_ptr<QPDF> reopen(const QString& path)
    {
        auto qpdf = openPdfModel(path, {});
        EXPECT_TRUE(qpdf) << path.toStdString();
        return qpdf ? *qpdf : QPDF::create();
    }
    // Page `page` (from 1) drawn by Poppler's pdftoppm at 40 dpi.
    QImage rendered(const QString& path, int page)
    {
        const QString stem = dir + QStringLiteral("/render-%1").arg(++renders);
        test::runCommand(QStringLiteral("pdftoppm"),
                         {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-f"), QString::number(page),
                          QStringLiteral("-l"), QString::number(page), QStringLiteral("-png"),
                          QStringLiteral("-singlefile"), path, stem});
        return QImage(stem + QStringLiteral(".png"));
    }
    QString text(const QString& path)
    {
        QByteArray output;
        test::runCommand(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")}, &output);
        return QString::fromUtf8(output).simplified();
    }
    QString dir;
    int renders = 0;
};

} // namespace

TEST_F(DocumentKeeping, PageOperationsKeepBookmarksLabelsAndDescription)
{
    const PdfDocument source = openPDF(dir + "/outlined.pdf");
    const std::string full = "Chapter 1→1 [Section 1.1→2, Section 1.2→3], Chapter 2→4 -[Section 2.1→5], Website";
    ASSERT_EQ(outlineOf(source.qpdf()), full);
    struct Case {
        const char* name;
        std::function<PdfDocument()> run;
        std::string outline;
        std::string labels;
    };
    const QList<Case> cases{
        {"rotate",
         [&] {
             return rotatePages(source, {0, 4}, 90);
         },
         full, "i ii 1 2 3 4"},
        {"crop",
         [&] {
             return cropPages(source, {{1, QRectF(50, 50, 300, 300)}});
         },
         full, "i ii 1 2 3 4"},
        {"remove", [&] { return removePages(source, {2}); },
         "Chapter 1→1 [Section 1.1→2], Chapter 2→3 -[Section 2.1→4], Website", "i ii 2 3 4"},
        {"reorder",
         [&] {
             return reorderPages(source, {5, 4, 3, 2, 1, 0});
         },
         "Chapter 1→6 [Section 1.1→5, Section 1.2→4], Chapter 2→3 -[Section 2.1→2], Website", "4 3 2 1 ii i"},
        {"extract",
         [&] {
             return extractPages(source, {3, 4, 3});
         },
         "Chapter 2→1 -[Section 2.1→2], Website", "2 3 2"},
        {"split part",
         [&] {
             return extractSplitPart(source, {3, 4});
         },
         "Chapter 2→1 -[Section 2.1→2], Website", "2 3"},
        {"merge",
         [&] {
             return mergeDocuments({source, openPDF(dir + "/outlined.pdf")});
         },
         full + ", Chapter 1→7 [Section 1.1→8, Section 1.2→9], Chapter 2→10 -[Section 2.1→11], Website",
         "i ii 1 2 3 4 i ii 1 2 3 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto output = written(c.run(), QStringLiteral("%1.pdf").arg(QLatin1String(c.name)));
        EXPECT_EQ(outlineOf(*output), c.outline);
        EXPECT_EQ(labelsOf(*output), c.labels);
        EXPECT_EQ(output->getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Keeping Sample");
        EXPECT_EQ(output->getRoot().getKey("/Lang").getUTF8Value(), "en-GB");
        ASSERT_TRUE(output->getRoot().getKey("/Metadata").isStream());
        EXPECT_NE(output->getRoot().getKey("/Metadata").getStreamData()->getSize(), 0u);
        // Nothing leads to, or carries, a page that did not come along.
        EXPECT_EQ(pageObjectsIn(*output), static_cast<int>(output->getAllPages().size()));
    }
    // The source document is left as it was.
    EXPECT_EQ(source.pageCount(), 6);
    EXPECT_EQ(outlineOf(source.qpdf()), full);

    // Redrawn pages keep them too, each bookmark leading to the redrawn page.
    writePageNumberedPDF(source, VaraVadidEdodCorner::bottomCenter, 1, dir + "/numbered.pdf");
    const auto numbered = reopen(dir + "/numbered.pdf");
    EXPECT_EQ(outlineOf(*numbered), full);
    EXPECT_EQ(labelsOf(*numbered), "i ii 1 2 3 4");
    EXPECT_EQ(numbered->getTrailer().getKey("/Info").getKey("/Author").getUTF8Value(), "Tolvane");
    EXPECT_EQ(numbered->getRoot().getKey("/Lang").getUTF8Value(), "en-GB");
    EXPECT_TRUE(numbered->getRoot().getKey("/Metadata").isStream());
}

TEST_F(DocumentKeeping, FormsKeepTheirFieldsAndLook)
{
    if (!test::haveProgram(QStringLiteral("pdftoppm")) || !test::haveProgram(QStringLiteral("pdftotext")))
        GTEST_SKIP() << "needs poppler-utils";
    const QString input = dir + "/form.pdf";
    const PdfDocument source = openPDF(input);
    const std::string allFields = "choice=/one city=Oslo name=Hello World";
    ASSERT_EQ(fieldsOf(source.qpdf()), allFields);
    const QImage first = rendered(input, 1);
    const QImage second = rendered(input, 2);
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(text(input).contains(QStringLiteral("Hello World")));

    // Turning page 2 leaves page 1 as it was, fields and all.
    auto rotated = written(rotatePages(source, {1}, 90), QStringLiteral("rotated.pdf"));
    EXPECT_EQ(fieldsOf(*rotated), allFields);
    QPDFObjectHandle form = rotated->getRoot().getKey("/AcroForm");
    EXPECT_TRUE(form.getKey("/NeedAppearances").isBool());
    EXPECT_TRUE(form.getKey("/DR").getKey("/Font").getKey("/Helv").isDictionary());
    EXPECT_EQ(form.getKey("/DA").getUTF8Value(), "/Helv 0 Tf 0 g");
    EXPECT_EQ(rendered(dir + "/rotated.pdf", 1), first);
    EXPECT_EQ(text(dir + "/rotated.pdf"), text(input));

    // Removing page 2 drops its field, keeps the others and their look.
    auto removed = written(removePages(source, {1}), QStringLiteral("removed.pdf"));
    EXPECT_EQ(fieldsOf(*removed), "choice=/one name=Hello World");
    EXPECT_EQ(rendered(dir + "/removed.pdf", 1), first);

    // A split part built on a new document still brings its page's fields and their look.
    auto part = written(extractSplitPart(source, {0}), QStringLiteral("part.pdf"));
    EXPECT_EQ(fieldsOf(*part), "choice=/one name=Hello World");
    EXPECT_EQ(rendered(dir + "/part.pdf", 1), first);

    // Page numbers draw the fields into the pages, their text included.
    writePageNumberedPDF(source, VaraVadidEdodCorner::bottomRight, 1, dir + "/numbered.pdf");
    const QString numbered = text(dir + "/numbered.pdf");
    EXPECT_TRUE(numbered.contains(QStringLiteral("Hello World"))) << numbered.toStdString();
    EXPECT_TRUE(numbered.contains(QStringLiteral("Oslo"))) << numbered.toStdString();

    // Merging two form files keeps both sets of fields (clashing names renamed) and both looks.
    auto merged = written(mergeDocuments({source, openPDF(input)}), QStringLiteral("merged.pdf"));
    EXPECT_EQ(fieldsOf(*merged), "choice+1=/one choice=/one city+1=Oslo city=Oslo name+1=Hello World name=Hello World");
    EXPECT_EQ(rendered(dir + "/merged.pdf", 3), first);
    EXPECT_EQ(rendered(dir + "/merged.pdf", 4), second);
    EXPECT_EQ(text(dir + "/merged.pdf").count(QStringLiteral("Hello World")), 2 * text(input).count("Hello World"));
}

TEST_F(DocumentKeeping, OutputReadableOnlyAfterRepairIsDamaged)
{
    const QString damaged = dir + "/damaged-trailer.pdf";
    // The input opens (qpdf repairs it); page operations write a sound file from it.
    const PdfDocument source = openPDF(damaged);
    ASSERT_EQ(source.pageCount(), 2);
    EXPECT_EQ(readBackPdf(damaged, 2), PdfReadBack::damaged);
    written(rotatePages(source, {0}, 90), QStringLiteral("rotated.pdf"));
    EXPECT_EQ(readBackPdf(dir + "/rotated.pdf", 2), PdfReadBack::matches);
    EXPECT_EQ(readBackPdf(dir + "/rotated.pdf", 3), PdfReadBack::differs);

    // An output that only opens after repair is never a success; nothing is left behind.
    const QString out = dir + "/out";
    QDir().mkpath(out);
    const QByteArray bytes = [&] {
        QFile file(damaged);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    EXPECT_TRUE(test::failsWithKind(
        [&] {
            writeVerifiedPDF(out + "/copy.pdf", 2,
                             [&](const QString& temporary) { test::writeBytes(temporary, bytes); });
        },
        Kind::damagedPDF));
    EXPECT_TRUE(test::failsWithKind(
        [&] {
            writeVerifiedPDF(
                out + "/protected.pdf", 2,
                [&](const QString& temporary) {
                    writePasswordProtectedPDF(source, QStringLiteral("secret"), temporary);
                },
                {}, QStringLiteral("secret"));
        },
        Kind::damagedPDF));
    EXPECT_TRUE(test::entriesOf(out).isEmpty()) << test::entriesOf(out).join(' ').toStdString();
}
