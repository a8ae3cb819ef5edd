/*
 * Checks a freshly written PDF and picks the text sample that the check looks for.
 * expectedTextSample works on the source text before or apart from the PDF; its result goes to
 * validateGeneratedPDF, which compares it with the text extracted from the pages. The check runs
 * from cheap to costly: file size, header bytes, opening with both qpdf and Poppler, page sizes,
 * then text. qpdf supplies the page boxes and Poppler the page count and text, so a file must
 * satisfy both libraries.
 */
#include "pdf/conversion/GeneratedPDFCheck.h"

#include "pdf/conversion/DocumentRenderer.h"
#include "pdf/core/VaraVadidEdodModels.h"

#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>
#include <cerrno>
#include <cmath>
#include <functional>
#include <memory>
#include <poppler-qt6.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <system_error>

namespace tolvane::pdfConversionDocumentRenderer {

namespace {

constexpr qsizetype kLookedAtPerLine = 64 * 1024;
const QString kNotCreated = QStringLiteral("The converter did not create a non-empty output file.");
const QString kNoPages = QStringLiteral("Poppler could not open any pages in the generated PDF.");

// Compatibility-normalised, case-folded text without combining marks.
QString folded(const QString& text)
{
    // KD splits an accented letter into its base and a mark, which the loop then drops: "É"
    // becomes "E" and later "e". It also takes ligatures apart into their letters.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (const char32_t scalar : decomposed.toUcs4()) {
        const auto category = QChar::category(scalar);
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
            || category == QChar::Mark_Enclosing)
            continue;
        out += QString::fromUcs4(&scalar, 1);
    }
    // The closing KC pass puts back together what KD split but the loop kept, such as Hangul
    // syllables.
    return out.toCaseFolded().normalized(QString::NormalizationForm_KC);
}

QStringList graphemes(const QString& text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int start = 0;
    while (finder.toNextBoundary() != -1) {
        const int end = int(finder.position());
        // Pieces are cut at grapheme boundaries, so a base letter and its combining marks stay
        // together when the order is reversed.
        if (end > start)
            out.append(text.mid(start, end - start));
        start = end;
    }
    return out;
}

QString reversedGraphemes(const QString& text)
{
    QStringList pieces = graphemes(text);
    std::reverse(pieces.begin(), pieces.end());
    return pieces.join(QString());
}

bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    // A CR LF pair counts as two breaks; the empty line between them is skipped by the sampling
    // below.
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isPrintableASCII(const QString& word)
{
    for (const QChar c : word) {
        if (c.unicode() < 32 || c.unicode() > 126)
            return false;
    }
    return true;
}

bool validMediaBox(QPDFPageObjectHelper page)
{
    // Finds a box inherited from a parent page node as well; false asks qpdf not to copy a shared
    // one into the page.
    QPDFObjectHandle box = page.getAttribute("/MediaBox", false);
    if (!box.isRectangle())
        return false;
    const auto rect = box.getArrayAsRectangle();
    const double width = std::fabs(rect.urx - rect.llx);
    const double height = std::fabs(rect.ury - rect.lly);
    return std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0;
}

} // namespace

bool localizedStandardContains(const QString& haystack, const QString& needle)
{
    // Both sides are folded alike, and an empty needle is found in any text.
    return folded(haystack).contains(folded(needle));
}

GeneratedPDFReport validateGeneratedPDF(const QString& path, const std::optional<QString>& expectedText)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile() || info.size() < 1)
        fail(kNotCreated);
    const qint64 size = info.size();

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("The generated file could not be opened for validation."));
    // A file shorter than five bytes gives a short header and fails the comparison below; a real
    // read error is reported separately.
    const QByteArray header = file.read(5);
    if (file.error() != QFileDevice::NoError)
        throw std::system_error(EIO, std::generic_category(), file.errorString().toStdString());
    file.close();
    if (header != "%PDF-")
        fail(QStringLiteral("The generated file does not have a valid PDF header."));

    const QByteArray encoded = QFile::encodeName(path);
    std::vector<QPDFPageObjectHelper> pages;
    // Declared outside the try block because the page handles gathered in it are still read in the
    // loop below.
    QPDF pdf;
    try {
        pdf.setSuppressWarnings(true);
        pdf.processFile(encoded.constData());
        pages = QPDFPageDocumentHelper(pdf).getAllPages();
    } catch (const std::exception&) {
        fail(kNoPages);
    }
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document || document->isLocked() || document->numPages() < 1 || pages.empty())
        fail(kNoPages);

    const int pageCount = document->numPages();
    QStringList texts;
    for (int i = 0; i < pageCount; ++i) {
        std::unique_ptr<Poppler::Page> page = document->page(i);
        if (!page || i >= int(pages.size()))
            fail(QStringLiteral("The generated PDF is missing page %1.").arg(i + 1));
        bool valid = false;
        // qpdf resolves objects when they are asked for, so a damaged page may throw only here; it
        // then counts as having no valid size.
        try {
            valid = validMediaBox(pages[size_t(i)]);
        } catch (const std::exception&) {
            valid = false;
        }
        if (!valid)
            fail(QStringLiteral("The generated PDF has invalid page dimensions."));
        // An empty rectangle asks Poppler for the text of the whole page.
        texts.append(page->text(QRectF()));
    }
    const QString text = texts.join(QLatin1Char('\n'));

    if (expectedText) {
        // Poppler leaves out the space between one-letter words ("x y z" comes back as "xyz"), so both sides
        // are compared with their white space removed.
        const QString expected = removingWhitespace(*expectedText).normalized(QString::NormalizationForm_KC);
        const QString actual = removingWhitespace(text).normalized(QString::NormalizationForm_KC);
        // Nothing is compared when the sample is only white space. The reversed form accepts text
        // that comes back in the opposite order, as can happen with right-to-left scripts. As line
        // and page breaks are removed too, a sample that was wrapped in the PDF is still found.
        if (!expected.isEmpty() && !localizedStandardContains(actual, expected)
            && !localizedStandardContains(actual, reversedGraphemes(expected)))
            fail(QStringLiteral("Expected selectable text was not present in the generated PDF."));
    }
    return GeneratedPDFReport{pageCount, size, text};
}

// Makes two passes: the first looks for a line with printable ASCII words, and only if no line has
// one does the second take the start of a line with other characters.
std::optional<QString> expectedTextSample(const QString& text)
{
    // Lines are visited in place (a long text is not copied); U+FFFC counts as a space.
    const auto forEachLine = [&](const std::function<bool(const QString& normalized)>& visit) {
        qsizetype start = 0;
        // Runs one step past the end, so that the last line is visited even without a closing
        // newline.
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i < text.size() && !isNewline(text.at(i)))
                continue;
            // Only a line's beginning is looked at: a sample is at most 40 characters.
            QString line = text.mid(start, std::min<qsizetype>(i - start, kLookedAtPerLine));
            start = i + 1;
            line.replace(QChar(kAttachmentCharacter), QLatin1Char(' '));
            const QString n = normalizedWhitespace(line);
            if (!n.isEmpty() && visit(n))
                return;
        }
    };
    std::optional<QString> answer;
    forEachLine([&](const QString& n) {
        QStringList chosen;
        int running = 0;
        for (const QString& word : n.split(QLatin1Char(' '))) {
            if (!isPrintableASCII(word)) {
                // The chosen words must be neighbours: a non-ASCII word before them is skipped,
                // one after them ends the sample. "Total für 2024" gives "Total".
                if (!chosen.isEmpty())
                    break;
                continue;
            }
            const int added = int(word.size()) + (chosen.isEmpty() ? 0 : 1);
            // The count includes the joining spaces, and at most six words are taken. A first word
            // of 41 characters leaves the line without a sample, and the next line is tried.
            if (running + added > 40 || chosen.size() > 5)
                break;
            chosen.append(word);
            running += added;
        }
        if (!chosen.isEmpty())
            answer = chosen.join(QLatin1Char(' '));
        return answer.has_value();
    });
    if (answer)
        return answer;
    forEachLine([&](const QString& n) {
        // Cutting to 512 first bounds the grapheme search on a long line; the sample is then at
        // most 24 graphemes, never ending inside one of them.
        const QString prefix = graphemes(n.left(512)).mid(0, 24).join(QString());
        // An ASCII-only start is passed over here, such as that of a line whose first word was too
        // long for the first pass.
        if (containsNonASCII(prefix))
            answer = prefix;
        return answer.has_value();
    });
    return answer;
}

} // namespace tolvane::pdfConversionDocumentRenderer
