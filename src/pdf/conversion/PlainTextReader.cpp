/*
 * Turns the bytes of a text file into a styled document and writes a loaded document out as pages.
 * Decoding goes from the surest evidence to the weakest: a byte order mark, then UTF-8 without a
 * single error, then Windows-1252, which accepts every byte. The loader gives the decoded text one
 * set of attributes and the default page layout; convertLoaded then takes a loaded document to the
 * output path.
 */
#include "pdf/conversion/DocumentReaders.h"

#include "pdf/conversion/GeneratedPDFCheck.h"

#include <QFile>
#include <QStringDecoder>
#include <cerrno>
#include <system_error>

namespace tolvane::pdfConversionDocumentRenderer {

namespace {

// Windows-1252's characters for the bytes 0x80 to 0x9F (undefined bytes keep their C1 value).
constexpr char16_t kWindows1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Maps one byte to one UTF-16 unit, so the output can be sized up front. Only 0x80 to 0x9F need
// the table: 0x80 takes index 0 and becomes U+20AC, while 0xE9 is already its own code point.
QString decodeWindows1252(const QByteArray& bytes)
{
    QString out;
    out.resize(bytes.size());
    QChar* data = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        data[i] = (b >= 0x80 && b <= 0x9F) ? QChar(kWindows1252High[b - 0x80]) : QChar(b);
    }
    return out;
}

} // namespace

QString decodePlainText(const QByteArray& bytes)
{
    struct Mark {
        QByteArray bom;
        QStringConverter::Encoding encoding;
    };
    // Longest marks first: the UTF-32 LE mark starts with the UTF-16 LE one.
    static const Mark marks[] = {
        {QByteArray("\xFF\xFE\x00\x00", 4), QStringConverter::Utf32LE},
        {QByteArray("\x00\x00\xFE\xFF", 4), QStringConverter::Utf32BE},
        {QByteArray("\xEF\xBB\xBF", 3), QStringConverter::Utf8},
        {QByteArray("\xFF\xFE", 2), QStringConverter::Utf16LE},
        {QByteArray("\xFE\xFF", 2), QStringConverter::Utf16BE},
    };
    for (const Mark& mark : marks) {
        if (bytes.startsWith(mark.bom)) {
            QStringDecoder decoder(mark.encoding, QStringConverter::Flag::Default);
            return decoder.decode(QByteArrayView(bytes).sliced(mark.bom.size()));
        }
    }
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // input. "caf" followed by 0xE9 therefore fails here and becomes "café" through Windows-1252.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return decodeWindows1252(bytes);
}

LoadedDocument loadPlainText(const QString& path)
{
    validateInputFile(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::system_error(EIO, std::generic_category(), file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    // readAll has no failure result of its own and may return part of the file, so the error state
    // decides.
    if (file.error() != QFileDevice::NoError)
        throw std::system_error(EIO, std::generic_category(), file.errorString().toStdString());
    const QString text = decodePlainText(bytes);
    if (text.trimmed().isEmpty())
        fail(QStringLiteral("The text document contains no printable content."));
    TextAttributes attributes;
    attributes.font = textFonts::proportional(12);
    attributes.foreground = QColor(Qt::black);
    ParagraphStyle paragraph;
    paragraph.lineSpacing = 3;
    paragraph.defaultTabInterval = 36;
    attributes.paragraph = paragraph;
    return LoadedDocument{AttributedText(text, attributes), PDFConversionPageLayout::defaultLayout()};
}

std::optional<QString> convertLoaded(const LoadedDocument& document, const QString& outputPath,
                                     const CancelToken& cancel)
{
    // The sample comes from the loaded text, not from the written PDF, so it doesn't depend on
    // what paginate produces.
    const std::optional<QString> sample = expectedTextSample(document.text.string());
    paginate(document.text, document.layout, outputPath, cancel);
    return sample;
}

} // namespace tolvane::pdfConversionDocumentRenderer
