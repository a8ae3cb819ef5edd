// Text in every major script comes out of Convert to PDF as selectable text, or the conversion fails; it
// never succeeds with characters left out.
#include "fixtures/DocumentFixtures.h"
#include "pdf/conversion/DocumentConversion.h"
#include "pdf/conversion/DocumentReaders.h"
#include "pdf/core/ConvertToPDF.h"

#include "ConversionTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::test;
namespace dr = tolvane::pdfConversionDocumentRenderer;
namespace fx = tolvane::documentFixtures;

namespace {

const QString kNoFont = QStringLiteral("This document contains characters that no installed font can show.");

struct Script {
    const char* name;
    const char* text; // UTF-8
    // Right-to-left text comes back from the text layer in an order of its own: compare the characters only.
    bool orderless = false;
};

const Script kScripts[] = {
    {"cjk", "中文段落 日本語のかな 한국어"},
    {"devanagari", "हिन्दी भाषा"},
    {"bengali", "বাংলা ভাষা"},
    {"tamil", "தமிழ் மொழி"},
    {"arabic", "اللغة العربية", true},
    {"hebrew", "שפה עברית", true},
    {"thai", "ภาษาไทย"},
    {"greek", "Ελληνική γλώσσα"},
    {"cyrillic", "Русский язык"},
    {"emoji", "Notes ✅ launch 🚀 done 🎉 idea 💡"},
};

enum class Form { text, markdown, html, docx };
const std::pair<Form, const char*> kForms[] = {
    {Form::text, "txt"}, {Form::markdown, "md"}, {Form::html, "html"}, {Form::docx, "docx"}};

QString xmlEscaped(const QString& text) { return text.toHtmlEscaped(); }

// Writes the paragraph as a document of the form; returns its path.
QString writeDocument(const QString& folder, const QString& stem, Form form, const QString& paragraph)
{
    const auto write = [&](const char* suffix, const QByteArray& bytes) {
        const QString path = folder + QLatin1Char('/') + stem + QLatin1Char('.') + QLatin1String(suffix);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    };
    switch (form) {
    case Form::text:
        return write("txt", paragraph.toUtf8() + "\n");
    case Form::markdown:
        return write("md", "# " + paragraph.toUtf8() + "\n\n" + paragraph.toUtf8() + "\n");
    case Form::html:
        return write("html",
                     "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><p>"
                         + xmlEscaped(paragraph).toUtf8() + "</p></body></html>");
    case Form::docx: {
        fx::OfficeOptions options;
        options.body = "<w:p><w:r><w:t xml:space=\"preserve\">" + xmlEscaped(paragraph).toUtf8() + "</w:t></w:r></w:p>";
        const QString path = folder + QLatin1Char('/') + stem + QStringLiteral(".docx");
        EXPECT_TRUE(fx::writeZip(path, fx::docxEntries(options)));
        return path;
    }
    }
    return {};
}

// The characters of the text that are not white space, in compatibility form (so the presentation forms
// of Arabic letters count as the letters).
QString visibleCharacters(const QString& text)
{
    return dr::removingWhitespace(text.normalized(QString::NormalizationForm_KC));
}

QSet<char32_t> characterSet(const QString& text)
{
    QSet<char32_t> set;
    for (const char32_t c : text.toUcs4())
        set.insert(c);
    return set;
}

class ScriptCoverage : public ::testing::TestWithParam<Script> {
protected:
    void SetUp() override { installDocumentConversion(); }
    QString folder = makeTempFolder(QStringLiteral("Scripts"));
};

TEST_P(ScriptCoverage, EveryCharacterReadsBackAloneAndNextToLatin)
{
    const Script& script = GetParam();
    const QString text = QString::fromUtf8(script.text);
    for (const bool withLatin : {false, true}) {
        const QString paragraph = withLatin ? text + QStringLiteral(" and English") : text;
        for (const auto& [form, suffix] : kForms) {
            SCOPED_TRACE(std::string(suffix) + (withLatin ? " next to Latin" : " alone"));
            const QString stem = QLatin1String(script.name) + (withLatin ? QStringLiteral("-mixed") : QString());
            const QString input = writeDocument(folder, stem, form, paragraph);
            const QString output = folder + QLatin1Char('/') + stem + QLatin1Char('-') + QLatin1String(suffix)
                + QStringLiteral(".pdf");
            try {
                convertToPDF(test::conversionInput(input), output);
            } catch (const VaraVadidEdodError& error) {
                // The one acceptable failure says why; with the declared fonts installed there is none.
                ADD_FAILURE() << error.text().toStdString();
                continue;
            }
            const QString read = visibleCharacters(pdfPageText(output));
            const QString expected = visibleCharacters(paragraph);
            if (script.orderless) {
                const QSet<char32_t> missing = characterSet(expected) - characterSet(read);
                EXPECT_TRUE(missing.isEmpty()) << "read back: " << read.toStdString();
            } else {
                EXPECT_TRUE(read.contains(expected)) << "read back: " << read.toStdString();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(MajorScripts, ScriptCoverage, ::testing::ValuesIn(kScripts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptCoverageLongText, EveryPageKeepsItsCharacters)
{
    // Lines of Devanagari and Chinese over several pages, with a Latin line between: the characters of each
    // page's text are carried by that page's own text.
    installDocumentConversion();
    const QString folder = makeTempFolder(QStringLiteral("LongScripts"));
    QStringList lines;
    for (int i = 1; i <= 180; ++i)
        lines << QStringLiteral("%1 हिन्दी 中文 line").arg(i) << QStringLiteral("Latin line %1").arg(i);
    const QString input = writeDocument(folder, QStringLiteral("long"), Form::text, lines.join(QLatin1Char('\n')));
    const QString output = folder + QStringLiteral("/long.pdf");
    const auto result = convertToPDF(test::conversionInput(input), output);
    ASSERT_GE(result.pageCount, 3);
    const QString read = visibleCharacters(pdfPageText(output));
    for (const QString& line : std::as_const(lines))
        EXPECT_TRUE(read.contains(visibleCharacters(line))) << line.toStdString();
}

TEST(ScriptCoverageRefusal, ACharacterNoFontHasFailsTheConversion)
{
    installDocumentConversion();
    const QString folder = makeTempFolder(QStringLiteral("NoGlyph"));
    // A private-use character of plane 15, an unassigned one, and a symbol font's private-use code in a text
    // face: no installed face draws any of them.
    const QString characters[] = {QString::fromUcs4(U"\U000F0001"), QString(QChar(0x0378)), QString(QChar(0xF0B7))};
    int n = 0;
    for (const QString& character : characters) {
        for (const auto& [form, suffix] : kForms) {
            SCOPED_TRACE(std::string(suffix) + " U+" + QString::number(character.toUcs4().first(), 16).toStdString());
            const QString input = writeDocument(folder, QStringLiteral("missing%1").arg(++n), form,
                                                QStringLiteral("Latin text and ") + character);
            const QString output = folder + QStringLiteral("/missing%1.pdf").arg(n);
            expectConversionFailed([&] { convertToPDF(test::conversionInput(input), output); }, kNoFont);
            EXPECT_FALSE(QFile::exists(output));
        }
    }
    // Characters that draw nothing themselves (a joiner, a variation selector, a no-break space, a soft
    // hyphen) need no glyph.
    const QString input = writeDocument(folder, QStringLiteral("invisible"), Form::text,
                                        QStringLiteral("Joined\u200Dtext \u2764\uFE0F no\u00A0break soft\u00ADhyphen"));
    EXPECT_NO_THROW(convertToPDF(test::conversionInput(input), folder + "/invisible.pdf"));
}

} // namespace
