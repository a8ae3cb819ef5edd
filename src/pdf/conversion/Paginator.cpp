#include "pdf/conversion/DocumentRenderer.h"

#include "pdf/core/VaraVadidEdodModels.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <climits>
#include <cmath>
#include <limits>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <vector>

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
    QStringList families;
    if (font.family.startsWith(textFonts::systemUIFamily())) {
        out = QFontDatabase::systemFont(font.fixedPitch ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
        families = out.families().isEmpty() ? QStringList{out.family()} : out.families();
    } else {
        families = {documentFamily(font.family)};
    }
    // A character the face lacks is drawn from the first fallback face that has it.
    families += textFonts::fallbackFamilies();
    out.setFamilies(families);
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

// The character at `i` (a surrogate pair read whole, `i` then left on its second half).
char32_t scalarAt(QStringView text, qsizetype& i)
{
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        ++i;
        return QChar::surrogateToUcs4(text[i - 1], text[i]);
    }
    return text[i].unicode();
}

// Whether text in the character's script is drawn with glyphs the PDF's character map cannot name: the
// conjuncts and reordered vowel signs of the Indic scripts, and the Han characters that share their glyph
// with a radical; and every character past the first 65,536 (emoji, rare Han), which the map does not name
// at all. Such text carries its characters as the replacement text of its glyphs.
bool needsActualText(char32_t c)
{
    if (c < 0x0900) // before the first of these scripts: most text, looked at quickly
        return false;
    if (c > 0xFFFF)
        return true;
    switch (QChar::script(c)) {
    case QChar::Script_Devanagari:
    case QChar::Script_Bengali:
    case QChar::Script_Gurmukhi:
    case QChar::Script_Gujarati:
    case QChar::Script_Oriya:
    case QChar::Script_Tamil:
    case QChar::Script_Telugu:
    case QChar::Script_Kannada:
    case QChar::Script_Malayalam:
    case QChar::Script_Sinhala:
    case QChar::Script_Tibetan:
    case QChar::Script_Myanmar:
    case QChar::Script_Khmer:
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo:
        return true;
    default:
        return false;
    }
}

bool needsActualText(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (needsActualText(scalarAt(text, i)))
            return true;
    }
    return false;
}

// A paint device that draws nothing and notes the text of every text item a page draws, in order: the PDF
// writer puts each item in a text object of its own, in the same order.
class TextItemRecorder : public QPaintDevice {
public:
    explicit TextItemRecorder(const QSizeF& size) : m_size(size.toSize()) { m_engine.items = &items; }
    QPaintEngine* paintEngine() const override { return &m_engine; }
    QStringList items;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return qRound(m_size.width() * 25.4 / 72);
        case PdmHeightMM:
            return qRound(m_size.height() * 25.4 / 72);
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 72;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine {
    public:
        // The features of the PDF writer's engine, so that the painter hands both the same items.
        Engine()
            : QPaintEngine(QPaintEngine::PaintEngineFeatures(QPaintEngine::AllFeatures)
                           & ~QPaintEngine::PaintEngineFeatures(
                               QPaintEngine::PorterDuff | QPaintEngine::PerspectiveTransform
                               | QPaintEngine::ObjectBoundingModeGradients | QPaintEngine::ConicalGradientFill))
        {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { items->append(item.text()); }
        Type type() const override { return QPaintEngine::User; }
        QStringList* items = nullptr;
    };
    mutable Engine m_engine;
    QSize m_size;
};

// The PDF text string of the text: UTF-16 with its byte order mark, in hexadecimal.
QByteArray pdfTextString(const QString& text)
{
    QByteArray bytes("\xFE\xFF", 2);
    for (const QChar c : text) {
        bytes += char(c.unicode() >> 8);
        bytes += char(c.unicode() & 0xFF);
    }
    return '<' + bytes.toHex() + '>';
}

// Marks each text object of the page content whose item needs it with its item's characters as replacement
// text. Nothing changes when the content's text objects do not pair up with the items one to one.
std::optional<QByteArray> withActualText(const QByteArray& content, const QStringList& items)
{
    QList<QByteArray> lines = content.split('\n');
    qsizetype objects = 0;
    for (const QByteArray& line : std::as_const(lines))
        objects += line == "BT";
    if (objects != items.size())
        return std::nullopt;
    QByteArray out;
    out.reserve(content.size() + content.size() / 4);
    qsizetype item = -1;
    bool marked = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line == "BT") {
            marked = needsActualText(items[++item]);
            if (marked)
                out += "/Span <</ActualText " + pdfTextString(items[item]) + ">> BDC\n";
        }
        out += line;
        if (i + 1 < lines.size())
            out += '\n';
        if (line == "ET" && marked) {
            out += "EMC\n";
            marked = false;
        }
    }
    return out;
}

// Finishes the written PDF in one rewrite, when anything needs it: the exact media box (QPdfWriter rounds page
// sizes to whole points) and the replacement text of the pages' text objects (`pageItems`, by page; empty when
// no text needs it).
void finishPdf(const QString& path, const QSizeF& pageSize, const std::vector<QStringList>& pageItems)
{
    const double w = pageSize.width();
    const double h = pageSize.height();
    const bool exactBox = w != std::round(w) || h != std::round(h);
    if (!exactBox && pageItems.empty())
        return;
    const QByteArray file = QFile::encodeName(path);
    QPDF pdf;
    pdf.processFile(file.constData());
    const auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    for (size_t index = 0; index < pages.size(); ++index) {
        QPDFObjectHandle page = pages[index].getObjectHandle();
        if (exactBox) {
            QPDFObjectHandle box = QPDFObjectHandle::newArray(
                std::vector<QPDFObjectHandle>{QPDFObjectHandle::newReal(0.0, 0), QPDFObjectHandle::newReal(0.0, 0),
                                              QPDFObjectHandle::newReal(w, 4), QPDFObjectHandle::newReal(h, 4)});
            page.replaceKey("/MediaBox", box);
        }
        if (index >= pageItems.size() || !needsActualText(pageItems[index].join(QString())))
            continue;
        QPDFObjectHandle contents = page.getKey("/Contents");
        if (!contents.isStream())
            continue;
        const std::shared_ptr<Buffer> data = contents.getStreamData(qpdf_dl_generalized);
        const auto marked = withActualText(
            QByteArray(reinterpret_cast<const char*>(data->getBuffer()), qsizetype(data->getSize())), pageItems[index]);
        if (marked)
            contents.replaceStreamData(marked->toStdString(), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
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

// Whether a character is drawn with a glyph of its own: white space, controls, format characters and
// the selectors that pick a form of the character before them draw none.
bool needsGlyph(char32_t c)
{
    if (c == kAttachmentCharacter)
        return false;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Surrogate: // half of a pair that is not there: no character
        return false;
    default:
        break;
    }
    return !((c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x180B && c <= 0x180F)
             || c == 0x034F);
}

// Refuses a text with a character that neither its run's face nor any fallback face can draw: it would
// be left out of the page, and of the text a reader copies from it.
void requireGlyphs(const AttributedText& text, QPaintDevice* device)
{
    struct Found {
        std::vector<bool> basic = std::vector<bool>(0x10000); // the Basic Multilingual Plane
        QSet<char32_t> supplementary;
    };
    QHash<QString, Found> drawable; // characters already found, by font
    const QString& s = text.string();
    text.forEachRange(
        [](const TextAttributes& a) { return a.font; },
        [&](int start, int length) {
            const QFont font = qtFont(text.attributesAt(start).font.value_or(textFonts::proportional(12)));
            const QFontMetricsF metrics(font, device);
            Found& found = drawable[font.key()];
            const int end = start + length;
            for (qsizetype i = start; i < end; ++i) {
                const char32_t c = scalarAt(QStringView(s).left(end), i);
                if (c < 0x10000 ? bool(found.basic[c]) : found.supplementary.contains(c))
                    continue;
                if (needsGlyph(c) && !metrics.inFontUcs4(c))
                    fail(QStringLiteral("This document contains characters that no installed font can show."));
                if (c < 0x10000)
                    found.basic[c] = true;
                else
                    found.supplementary.insert(c);
            }
        });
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
    requireGlyphs(prepared, &layoutDevice);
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
    // Draws a page's share of the document: the text layout draws lines that only touch the clip, so half a
    // point is kept off each edge, and a line is drawn (and its text put) on its own page only.
    const auto drawPage = [&](QPainter& painter, int page) {
        painter.save();
        painter.translate(layout.leftMargin, layout.topMargin);
        painter.setClipRect(QRectF(0, 0, contentWidth, contentHeight));
        painter.translate(0, -page * contentHeight);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, page * contentHeight + 0.5, contentWidth, contentHeight - 1);
        context.palette.setColor(QPalette::Text, Qt::black);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
    };
    const bool recordItems = needsActualText(prepared.string());
    std::vector<QStringList> pageItems;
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
        drawPage(painter, page);
        if (recordItems) {
            TextItemRecorder recorder(layout.pageSize);
            QPainter recording(&recorder);
            drawPage(recording, page);
            recording.end();
            pageItems.push_back(recorder.items);
        }
    }
    if (!painter.end())
        fail(QStringLiteral("Could not create the PDF rendering context."));
    finishPdf(outputPath, layout.pageSize, pageItems);
    return pageCount;
}

} // namespace tolvane::pdfConversionDocumentRenderer
