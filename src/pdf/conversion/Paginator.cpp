#include "pdf/conversion/DocumentRenderer.h"

#include "pdf/core/VaraVadidEdodModels.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <cmath>
#include <limits>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace tolvane::pdfConversionDocumentRenderer {

namespace {

// Text is laid out in batches of about this many characters; the page cap is checked after each.
constexpr int kBatchCharacters = 64 * 1024;
// The longest paragraph laid out as one block (a few pages of text).
constexpr int kLongestBlock = 16 * 1024;

// Families documents name that have a face here by another name (fontconfig would give Menlo a
// proportional face).
QString documentFamily(const QString& family)
{
    if (family.compare(QLatin1String("Helvetica"), Qt::CaseInsensitive) == 0
        || family.compare(QLatin1String("Helvetica Neue"), Qt::CaseInsensitive) == 0)
        return textFonts::proportionalFamily();
    if (family.compare(QLatin1String("Menlo"), Qt::CaseInsensitive) == 0
        || family.compare(QLatin1String("Monaco"), Qt::CaseInsensitive) == 0)
        return textFonts::monospacedFamily();
    return family;
}

QFont qtFont(const TextFont& font)
{
    QFont out;
    if (font.family.startsWith(textFonts::systemUIFamily()))
        out = QFontDatabase::systemFont(font.fixedPitch ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    else
        out.setFamilies({documentFamily(font.family)});
    out.setPointSizeF(font.pointSize > 0 ? font.pointSize : 12);
    out.setBold(font.bold);
    out.setItalic(font.italic);
    out.setKerning(true);
    out.setStyleStrategy(QFont::PreferOutline);
    return out;
}

QTextCharFormat charFormat(const TextAttributes& attributes)
{
    QTextCharFormat format;
    if (attributes.font)
        format.setFont(qtFont(*attributes.font), QTextCharFormat::FontPropertiesAll);
    format.setForeground(attributes.foreground.value_or(QColor(Qt::black)));
    if (attributes.background)
        format.setBackground(*attributes.background);
    format.setFontUnderline(attributes.underline);
    format.setFontStrikeOut(attributes.strikethrough);
    if (attributes.link) {
        format.setAnchor(true);
        format.setAnchorHref(attributes.link->toString(QUrl::FullyEncoded));
    }
    if (attributes.baselineOffset != 0 && attributes.font)
        format.setVerticalAlignment(attributes.baselineOffset > 0 ? QTextCharFormat::AlignSuperScript
                                                                  : QTextCharFormat::AlignSubScript);
    return format;
}

QTextBlockFormat blockFormat(const std::optional<ParagraphStyle>& style, bool pageBreakBefore)
{
    QTextBlockFormat format;
    format.setLineHeight(0, QTextBlockFormat::LineDistanceHeight);
    if (style) {
        switch (style->alignment) {
        case ParagraphStyle::Alignment::natural:
        case ParagraphStyle::Alignment::left:
            format.setAlignment(Qt::AlignLeft);
            break;
        case ParagraphStyle::Alignment::right:
            format.setAlignment(Qt::AlignRight);
            break;
        case ParagraphStyle::Alignment::center:
            format.setAlignment(Qt::AlignHCenter);
            break;
        case ParagraphStyle::Alignment::justified:
            format.setAlignment(Qt::AlignJustify);
            break;
        }
        format.setLineHeight(std::max(0.0, style->lineSpacing), QTextBlockFormat::LineDistanceHeight);
        format.setBottomMargin(std::max(0.0, style->paragraphSpacing));
        format.setTopMargin(std::max(0.0, style->paragraphSpacingBefore));
        format.setLeftMargin(std::max(0.0, style->headIndent));
        format.setTextIndent(style->firstLineHeadIndent - style->headIndent);
        format.setRightMargin(std::max(0.0, style->tailIndent));
        QList<QTextOption::Tab> tabs;
        for (const double stop : style->tabStops)
            tabs.append(QTextOption::Tab(stop, QTextOption::LeftTab));
        if (!tabs.isEmpty())
            format.setTabPositions(tabs);
    }
    if (pageBreakBefore)
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    return format;
}

bool isParagraphEnd(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(kPageBreakCharacter);
}

// Builds the document paragraph by paragraph; `flush` is called after every batch.
class DocumentBuilder {
public:
    DocumentBuilder(QTextDocument& document, const AttributedText& text) : m_document(document), m_text(text)
    {
        m_cursor = QTextCursor(&m_document);
    }

    // Adds paragraphs until about `budget` characters went in; false when the text is exhausted.
    bool addBatch(int budget)
    {
        const QString& s = m_text.string();
        const int end = std::min(int(s.size()), m_position + budget);
        while (m_position < s.size()) {
            int stop = m_position;
            while (stop < s.size() && !isParagraphEnd(s.at(stop)) && stop - m_position < kLongestBlock)
                ++stop;
            if (stop < s.size() && !isParagraphEnd(s.at(stop))) {
                // A paragraph of many pages is set as several, cut after a space where there is one, so the
                // layout of one block stays small.
                const int space = int(s.lastIndexOf(u' ', stop - 1));
                if (space > m_position + kLongestBlock / 2)
                    stop = space + 1;
                startParagraph(m_position);
                addCharacters(m_position, stop);
                m_position = stop;
                m_continuing = true;
                if (m_position >= end)
                    break;
                continue;
            }
            startParagraph(m_position);
            addCharacters(m_position, stop);
            m_continuing = false;
            bool pageBreak = false;
            int next = stop;
            if (stop < s.size()) {
                pageBreak = s.at(stop) == QChar(kPageBreakCharacter);
                next = stop + 1;
                if (s.at(stop) == u'\r' && next < s.size() && s.at(next) == u'\n')
                    ++next;
            }
            m_position = next;
            m_pageBreakPending = pageBreak;
            m_trailingTerminator = stop < s.size();
            if (m_position >= end)
                break;
        }
        if (m_position >= s.size() && m_trailingTerminator) {
            // The text ended with a paragraph end: one more (empty) paragraph, as the text system shows.
            m_trailingTerminator = false;
            startParagraph(int(s.size()));
        }
        return m_position < s.size();
    }

private:
    void startParagraph(int position)
    {
        if (m_continuing) {
            // The rest of a cut paragraph: its first line is not indented again.
            TextAttributes attributes = m_text.attributesAt(position);
            if (attributes.paragraph)
                attributes.paragraph->firstLineHeadIndent = attributes.paragraph->headIndent;
            m_cursor.insertBlock(blockFormat(attributes.paragraph, false), charFormat(attributes));
            return;
        }
        const TextAttributes attributes = m_text.attributesAt(position);
        const QTextBlockFormat format = blockFormat(attributes.paragraph, m_pageBreakPending);
        if (m_first) {
            m_cursor.setBlockFormat(format);
            m_cursor.setBlockCharFormat(charFormat(attributes));
            m_first = false;
        } else {
            m_cursor.insertBlock(format, charFormat(attributes));
        }
        m_pageBreakPending = false;
    }

    void addCharacters(int from, int to)
    {
        const QString& s = m_text.string();
        const auto& runs = m_text.runs();
        for (int index = m_text.runIndexAt(from); index >= 0 && index < runs.size() && from < to; ++index) {
            const auto& run = runs[index];
            const int runEnd = std::min(to, run.start + run.length);
            if (runEnd <= from)
                continue;
            const QTextCharFormat format = charFormat(run.attributes);
            const bool drawsImage = run.attributes.attachment && !run.attributes.attachment->image.isNull();
            QString piece = s.mid(from, runEnd - from);
            piece.replace(QChar(0x2028), QChar::LineSeparator);
            if (drawsImage) {
                for (const QChar c : std::as_const(piece)) {
                    if (c == QChar(kAttachmentCharacter))
                        insertImage(*run.attributes.attachment, format);
                    else
                        m_cursor.insertText(QString(c), format);
                }
            } else {
                piece.remove(QChar(kAttachmentCharacter));
                if (!piece.isEmpty())
                    m_cursor.insertText(piece, format);
            }
            from = runEnd;
        }
    }

    void insertImage(const TextAttachment& attachment, const QTextCharFormat& base)
    {
        const QString name = QStringLiteral("attachment-%1").arg(++m_images);
        m_document.addResource(QTextDocument::ImageResource, QUrl(name), attachment.image);
        QSizeF size = attachment.bounds;
        if (!(size.width() > 0 && size.height() > 0))
            size = attachment.imageSize();
        QTextImageFormat format;
        format.merge(base);
        format.setName(name);
        // The text layout sizes images in pixels of a 96 dpi screen and scales them to the device's dpi
        // (72 here): points are given in those pixels.
        constexpr double kScreenPixelsPerPoint = 96.0 / 72.0;
        format.setWidth(size.width() * kScreenPixelsPerPoint);
        format.setHeight(size.height() * kScreenPixelsPerPoint);
        m_cursor.insertImage(format);
    }

    QTextDocument& m_document;
    const AttributedText& m_text;
    QTextCursor m_cursor;
    int m_position = 0;
    int m_images = 0;
    bool m_first = true;
    bool m_pageBreakPending = false;
    bool m_trailingTerminator = false;
    bool m_continuing = false;
};

// QPdfWriter rounds page sizes to whole points: set the exact media box afterwards.
void setExactMediaBox(const QString& path, const QSizeF& pageSize)
{
    const double w = pageSize.width();
    const double h = pageSize.height();
    if (w == std::round(w) && h == std::round(h))
        return;
    const QByteArray file = QFile::encodeName(path);
    QPDF pdf;
    pdf.processFile(file.constData());
    for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        QPDFObjectHandle box = QPDFObjectHandle::newArray(
            std::vector<QPDFObjectHandle>{QPDFObjectHandle::newReal(0.0, 0), QPDFObjectHandle::newReal(0.0, 0),
                                          QPDFObjectHandle::newReal(w, 4), QPDFObjectHandle::newReal(h, 4)});
        page.getObjectHandle().replaceKey("/MediaBox", box);
    }
    // Rewritten in place: the path may be an unnamed partial file, which has no folder to put a sibling in.
    QPDFWriter writer(pdf);
    writer.setStaticID(false);
    writer.setOutputMemory();
    writer.write();
    const std::shared_ptr<Buffer> rewritten = writer.getBufferSharedPointer();
    QFile out(path);
    if (!rewritten || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || out.write(reinterpret_cast<const char*>(rewritten->getBuffer()), qint64(rewritten->getSize()))
            != qint64(rewritten->getSize())
        || !out.flush())
        fail(QStringLiteral("Could not create the PDF output stream."));
}

// A lower bound of the pages the text needs: every paragraph and line break takes at least one line, and
// no line is lower than the smallest font's height (with its paragraph's line spacing).
qint64 minimumPageCount(const AttributedText& text, QPaintDevice* device, double contentHeight)
{
    double lowest = std::numeric_limits<double>::infinity();
    text.forEachRange(
        [](const TextAttributes& a) {
            return std::pair{a.font, a.paragraph ? a.paragraph->lineSpacing : 0.0};
        },
        [&](int start, int) {
            const TextAttributes a = text.attributesAt(start);
            if (a.attachment)
                return;
            const QFontMetricsF metrics(qtFont(a.font.value_or(textFonts::proportional(12))), device);
            lowest = std::min(lowest, metrics.height() + std::max(0.0, a.paragraph ? a.paragraph->lineSpacing : 0.0));
        });
    if (!std::isfinite(lowest) || lowest <= 0)
        return 1;
    qint64 lines = 1;
    for (const QChar c : text.string()) {
        if (isParagraphEnd(c) || c == QChar(0x2028))
            ++lines;
    }
    // Generous: a tenth more lines per page than could fit.
    const qint64 linesPerPage = std::max<qint64>(1, qint64(contentHeight / lowest * 1.1) + 1);
    return (lines + linesPerPage - 1) / linesPerPage;
}

} // namespace

int paginate(const AttributedText& text, const PDFConversionPageLayout& layout, const QString& outputPath,
             const CancelToken& cancel, const PaginateOptions& options)
{
    const double contentWidth = layout.contentWidth();
    const double contentHeight = layout.contentHeight();
    if (!(contentWidth > 0) || !(contentHeight > 0))
        fail(QStringLiteral("The document has invalid page margins."));
    if (!hasPrintableContent(text))
        fail(QStringLiteral("The document contains no printable content."));
    const AttributedText prepared = preparedForRendering(text, contentWidth, contentHeight);

    // Layout happens in points: a 72 dpi device stands in for the PDF while the text is laid out.
    QImage layoutDevice(1, 1, QImage::Format_ARGB32_Premultiplied);
    layoutDevice.setDotsPerMeterX(2835);
    layoutDevice.setDotsPerMeterY(2835);
    QTextDocument document;
    document.setUndoRedoEnabled(false);
    document.setUseDesignMetrics(true);
    document.documentLayout()->setPaintDevice(&layoutDevice);
    document.setDocumentMargin(0);
    document.setPageSize(QSizeF(contentWidth, contentHeight));
    QTextOption option = document.defaultTextOption();
    option.setTabStopDistance(36);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    document.setDefaultFont(qtFont(textFonts::proportional(12)));

    throwIfCancelled(cancel);
    // A text that cannot fit whatever the layout does is refused before it is laid out.
    if (minimumPageCount(prepared, &layoutDevice, contentHeight) > options.maximumPages)
        fail(QStringLiteral("The document exceeds the maximum supported page count."));
    DocumentBuilder builder(document, prepared);
    bool more = true;
    while (more) {
        more = builder.addBatch(kBatchCharacters);
        if (document.pageCount() > options.maximumPages)
            fail(QStringLiteral("The document exceeds the maximum supported page count."));
        throwIfCancelled(cancel);
    }
    const int pageCount = std::max(1, document.pageCount());

    {
        QFile probe(outputPath);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail(QStringLiteral("Could not create the PDF output stream."));
    }
    QPdfWriter writer(outputPath);
    writer.setResolution(72);
    writer.setCreator(QStringLiteral("Tolvane"));
    writer.setPageLayout(QPageLayout(QPageSize(layout.pageSize, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter;
    if (!painter.begin(&writer))
        fail(QStringLiteral("Could not create the PDF rendering context."));
    for (int page = 0; page < pageCount; ++page) {
        if (cancel.isCancelled()) {
            painter.end();
            throw OperationCancelled{};
        }
        if (page > 0)
            writer.newPage();
        painter.save();
        painter.translate(layout.leftMargin, layout.topMargin);
        painter.setClipRect(QRectF(0, 0, contentWidth, contentHeight));
        painter.translate(0, -page * contentHeight);
        QAbstractTextDocumentLayout::PaintContext context;
        // The text layout draws lines that only touch the clip: keep half a point off each edge so that a
        // line is drawn (and its text put) on its own page only.
        context.clip = QRectF(0, page * contentHeight + 0.5, contentWidth, contentHeight - 1);
        context.palette.setColor(QPalette::Text, Qt::black);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
    }
    if (!painter.end())
        fail(QStringLiteral("Could not create the PDF rendering context."));
    setExactMediaBox(outputPath, layout.pageSize);
    return pageCount;
}

} // namespace tolvane::pdfConversionDocumentRenderer
