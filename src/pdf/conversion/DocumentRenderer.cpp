#include "pdf/conversion/DocumentRenderer.h"

#include "pdf/core/VaraVadidEdodModels.h"

#include <QFile>
#include <QPainter>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>
#include <system_error>

namespace tolvane::pdfConversionDocumentRenderer {

void fail(const QString& sentence) { throw VaraVadidEdodError::conversionFailed(sentence); }

void validateInputFile(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        throw std::system_error(errno, std::generic_category(), path.toStdString());
    if (!S_ISREG(status.st_mode))
        throw VaraVadidEdodError(VaraVadidEdodError::Kind::unsupportedConversionFileType);
    if (status.st_size > maximumInputBytes)
        fail(QStringLiteral("This file is larger than the 100 MB local conversion limit."));
}

namespace {

std::optional<double> numberValue(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

} // namespace

double marginValue(const QString& key, const std::optional<DocumentAttributes>& attributes, double defaultValue)
{
    if (!attributes)
        return defaultValue;
    const auto found = attributes->constFind(key);
    if (found == attributes->constEnd())
        return defaultValue;
    const auto number = numberValue(*found);
    if (!number || !std::isfinite(*number))
        return defaultValue;
    return std::max(*number, 0.0);
}

PDFConversionPageLayout pageLayout(const std::optional<DocumentAttributes>& attributes)
{
    if (!attributes)
        return PDFConversionPageLayout::defaultLayout();
    QSizeF paper(612, 792);
    const QVariant value = attributes->value(documentAttributes::paperSize);
    if (value.metaType().id() == QMetaType::QSizeF)
        paper = value.toSizeF();
    else if (value.metaType().id() == QMetaType::QSize)
        paper = QSizeF(value.toSize());
    const double width = paper.width();
    const double height = paper.height();
    if (!std::isfinite(width) || !std::isfinite(height))
        return PDFConversionPageLayout::defaultLayout();
    const auto inRange = [](double side) { return side >= 288 && side <= 2880; };
    if (!inRange(width) || !inRange(height))
        return PDFConversionPageLayout::defaultLayout();
    PDFConversionPageLayout layout;
    layout.pageSize = QSizeF(width, height);
    layout.topMargin = marginValue(documentAttributes::topMargin, attributes, 54);
    layout.leftMargin = marginValue(documentAttributes::leftMargin, attributes, 54);
    layout.bottomMargin = marginValue(documentAttributes::bottomMargin, attributes, 54);
    layout.rightMargin = marginValue(documentAttributes::rightMargin, attributes, 54);
    if (layout.contentWidth() >= 72 && layout.contentHeight() >= 72)
        return layout;
    return PDFConversionPageLayout::defaultLayout();
}

std::optional<TextFont> replacementFont(const TextFont& font, bool textContainsNonASCII)
{
    if (!font.family.startsWith(textFonts::systemUIFamily()))
        return std::nullopt;
    const bool monospaced = font.fixedPitch && !textContainsNonASCII;
    const QString& family = monospaced ? textFonts::monospacedFamily() : textFonts::proportionalFamily();
    if (!textFonts::isAvailable(family))
        return std::nullopt;
    return TextFont{family, font.pointSize, font.bold, font.italic, monospaced};
}

AttributedText preparedForRendering(const AttributedText& text, double contentWidth, double contentHeight)
{
    AttributedText prepared = text;
    // 1. Fonts, over ranges of equal font.
    QList<std::pair<int, int>> fontRanges;
    text.forEachRange([](const TextAttributes& a) { return a.font; },
                      [&](int start, int length) {
                          fontRanges.append({start, length});
                      });
    for (const auto& [start, length] : std::as_const(fontRanges)) {
        const auto font = text.attributesAt(start).font;
        if (font) {
            const auto replacement = replacementFont(*font, containsNonASCII(text.string().mid(start, length)));
            if (replacement)
                prepared.modify(start, length, [&](TextAttributes& a) { a.font = replacement; });
        } else {
            prepared.modify(start, length, [](TextAttributes& a) { a.font = textFonts::proportional(12); });
        }
    }
    // 2. Colours: black where none is set.
    prepared.modify(0, prepared.length(), [](TextAttributes& a) {
        if (!a.foreground)
            a.foreground = QColor(Qt::black);
    });
    // 3. Attachments shrink to the content area, never grow.
    prepared.modify(0, prepared.length(), [&](TextAttributes& a) {
        if (!a.attachment || a.attachment->image.isNull())
            return;
        const QSizeF bounds = a.attachment->bounds;
        const QSizeF size = bounds.width() > 0 && bounds.height() > 0 ? bounds : a.attachment->imageSize();
        if (!(size.width() > 0 && size.height() > 0))
            return;
        const double scale = std::min(std::min(contentWidth / size.width(), 1.0), contentHeight / size.height());
        if (a.attachment->bounds == size * scale)
            return;
        auto scaled = std::make_shared<TextAttachment>(*a.attachment);
        scaled->bounds = size * scale;
        a.attachment = std::move(scaled);
    });
    return prepared;
}

bool hasPrintableContent(const AttributedText& text)
{
    QString plain = text.string();
    plain.remove(QChar(kAttachmentCharacter));
    if (!plain.trimmed().isEmpty())
        return true;
    for (const auto& run : text.runs()) {
        if (run.attributes.attachment)
            return true;
    }
    return false;
}

void drawImage(QPainter& painter, const QImage& image, const QRectF& destination)
{
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setOpacity(1.0);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(destination, image);
    painter.restore();
}

namespace {

template <typename Test>
bool anyScalar(const QString& text, const Test& test)
{
    for (const char32_t scalar : text.toUcs4()) {
        if (test(scalar))
            return true;
    }
    return false;
}

} // namespace

bool containsControlCharacters(const QString& text)
{
    return anyScalar(text, [](char32_t c) {
        const auto category = QChar::category(c);
        return category == QChar::Other_Control || category == QChar::Other_Format;
    });
}

bool containsNonASCII(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 128)
            return true;
    }
    return false;
}

QString removingWhitespace(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace())
            out += c;
    }
    return out;
}

QString normalizedWhitespace(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace)
            out += QLatin1Char(' ');
        pendingSpace = false;
        out += c;
    }
    return out;
}

} // namespace tolvane::pdfConversionDocumentRenderer
