/*
 * Builds styled text from the list of events that the HTML scan produced. One TextBuilder walks
 * the events in order and keeps a stack of open elements, from which the font, indent and
 * decoration of each appended piece are worked out anew. Separate stacks follow links and lists,
 * because they carry data beyond a name. Line breaks are topped up to a wanted number instead of
 * being added, so adjoining blocks do not pile up blank lines. The order of breaks and stack
 * changes in start and end decides which style a break or marker gets.
 */
#include "pdf/conversion/HtmlSanitizer.h"

#include "pdf/conversion/PictureDecoding.h"

#include <QBuffer>
#include <QImageReader>

namespace tolvane::pdfConversionHTMLSanitizer {

namespace {

using pdfConversionDocumentRenderer::fail;

// Lists, items and table rows are absent because start treats them separately.
bool isBlock(const QString& name)
{
    static const QSet<QString> names{"p",          "div", "h1", "h2", "h3", "h4",    "h5",     "h6",
                                     "blockquote", "pre", "dl", "dt", "dd", "table", "caption"};
    return names.contains(name);
}

// The heading level of the innermost open heading, or 0.
int headingLevel(const QStringList& stack)
{
    // Searches from the top of the stack, so with nested headings the inner one sets the level.
    for (qsizetype i = stack.size() - 1; i >= 0; --i) {
        const QString& name = stack[i];
        if (name.size() == 2 && name[0] == u'h' && name[1] >= u'1' && name[1] <= u'6')
            return name[1].digitValue();
    }
    return 0;
}

QImage decodeImage(const QByteArray& bytes)
{
    // GIF data goes to Qt's own reader, of which a single read gives the first frame; all other
    // data goes to decodePicture.
    if (bytes.startsWith("GIF8")) {
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer, "gif");
        // The limit is in megabytes: the permitted pixels at four bytes each.
        reader.setAllocationLimit(int(pdfConversionDocumentRenderer::maximumPicturePixels * 4 / (1024 * 1024)));
        QImage image = reader.read();
        image.setDotsPerMeterX(2835); // 72 dpi: a pixel is a point
        image.setDotsPerMeterY(2835);
        return image;
    }
    return pdfConversionDocumentRenderer::decodePicture(bytes);
}

// Serves a single run, as its stacks and output are never reset. It keeps a reference to the
// cancel token, which must therefore outlive it.
class TextBuilder {
public:
    TextBuilder(double maxImageWidth, const CancelToken& cancel) : m_maxImageWidth(maxImageWidth), m_cancel(cancel) {}

    AttributedText run(const QList<Event>& events)
    {
        for (const Event& event : events) {
            throwIfCancelled(m_cancel);
            switch (event.kind) {
            case Event::Kind::text:
                appendStyledText(decodeEntities(event.text, m_cancel), currentLink());
                break;
            case Event::Kind::start:
                start(event);
                break;
            case Event::Kind::end:
                end(event.name);
                break;
            case Event::Kind::image:
                image(event);
                break;
            }
        }
        throwIfCancelled(m_cancel);
        // The breaks that closing blocks leave at the end are cut off, so a document made only of
        // empty blocks counts as empty and fails.
        int end = m_output.length();
        while (end > 0 && m_output.string()[end - 1] == u'\n')
            --end;
        m_output.remove(end, m_output.length() - end);
        if (m_output.isEmpty())
            fail(QStringLiteral("The HTML document contains no printable content."));
        return m_output;
    }

    TextAttributes textAttributes(const std::optional<QUrl>& link, const QString& text) const
    {
        const int level = headingLevel(m_stack);
        const bool code = m_stack.contains(u"code") || m_stack.contains(u"pre");
        const bool bold = level > 0 || m_stack.contains(u"strong") || m_stack.contains(u"b") || m_stack.contains(u"th");
        const bool italic = m_stack.contains(u"em") || m_stack.contains(u"i");
        // Each level is 2.5 points smaller: h1 gives 28, h2 25.5 and h6 15.5; other text is 12.
        const double size = level > 0 ? 28 - 2.5 * (level - 1) : 12;
        TextAttributes attributes;
        // The text is passed in for this choice alone: code with any non-ASCII character is set in
        // the proportional face.
        attributes.font = code && !pdfConversionDocumentRenderer::containsNonASCII(text)
            ? textFonts::monospaced(size, bold, italic)
            : textFonts::proportional(size, bold, italic);
        attributes.foreground = QColor(Qt::black);
        ParagraphStyle paragraph;
        paragraph.lineSpacing = code ? 2 : 3;
        paragraph.paragraphSpacing = level > 0 ? 4 : 0;
        // Each open list adds 18 and each open quote 16, so a list inside a list inside a quote is
        // indented by 52.
        const double indent = 18.0 * (m_stack.count(u"ul") + m_stack.count(u"ol"))
            + 16.0 * m_stack.count(u"blockquote");
        paragraph.headIndent = indent;
        paragraph.firstLineHeadIndent = indent;
        attributes.paragraph = paragraph;
        attributes.underline = m_stack.contains(u"u");
        attributes.strikethrough = m_stack.contains(u"s") || m_stack.contains(u"strike");
        attributes.link = link;
        if (code)
            attributes.background = QColor(255, 255, 255, 191);
        return attributes;
    }

private:
    std::optional<QUrl> currentLink() const { return m_links.isEmpty() ? std::nullopt : m_links.last(); }

    // Adds only the breaks that are missing: with one newline at the end and a count of 2, one
    // more is written. Empty output gets none, so the text never begins with blank lines.
    void ensureTrailingNewlines(int count)
    {
        if (m_output.isEmpty())
            return;
        const QString& text = m_output.string();
        int have = 0;
        while (have < count && have < text.size() && text[text.size() - 1 - have] == u'\n')
            ++have;
        if (have < count)
            m_output.append(QString(count - have, u'\n'), textAttributes(std::nullopt, {}));
    }

    bool outputEndsWithSpaceOrNewline() const
    {
        const QString& text = m_output.string();
        return !text.isEmpty() && (text.back() == u' ' || text.back() == u'\n');
    }

    void appendStyledText(const QString& text, const std::optional<QUrl>& link)
    {
        if (text.isEmpty())
            return;
        // Inside pre, spaces and line breaks are kept exactly as they came.
        if (m_stack.contains(u"pre")) {
            m_output.append(text, textAttributes(link, text));
            return;
        }
        // simplified also strips both ends, so a space that separates this piece from its
        // neighbours has to be put back below.
        QString collapsed = text.simplified();
        if (collapsed.isEmpty()) {
            // White space between elements becomes one space, but not at the start of the output
            // or after a space or newline.
            if (!m_output.isEmpty() && !outputEndsWithSpaceOrNewline())
                m_output.append(QStringLiteral(" "), textAttributes(link, QStringLiteral(" ")));
            return;
        }
        // "a" followed by " b" gives "a b", while the same piece at the start of a line loses its
        // leading space.
        if (!m_output.isEmpty() && !outputEndsWithSpaceOrNewline() && text.front().isSpace())
            collapsed.prepend(u' ');
        if (text.back().isSpace() && !collapsed.endsWith(u' '))
            collapsed.append(u' ');
        m_output.append(collapsed, textAttributes(link, collapsed));
    }

    void start(const Event& event)
    {
        // Bounds the stack, which is searched several times for each piece of text.
        if (m_stack.size() >= 1024)
            fail(QStringLiteral("The HTML document is nested too deeply."));
        const QString& name = event.name;
        // br and hr return before the push below, so they need no end event to leave the stack.
        if (name == u"br") {
            ensureTrailingNewlines(1);
            return;
        }
        if (name == u"hr") {
            ensureTrailingNewlines(2);
            appendStyledText(QString(24, QChar(0x2500)), std::nullopt);
            ensureTrailingNewlines(2);
            return;
        }
        // The breaks come before the push, so they carry the style of the surrounding elements and
        // not that of the new one.
        if (isBlock(name)) {
            ensureTrailingNewlines(2);
        } else if (name == u"ul" || name == u"ol") {
            ensureTrailingNewlines(2);
            m_lists.append({name == u"ol", 1});
        } else if (name == u"li") {
            ensureTrailingNewlines(1);
        } else if (name == u"tr") {
            ensureTrailingNewlines(1);
            m_cells = 0;
        } else if (name == u"th" || name == u"td") {
            // The separator goes in front of the second and later cells only, so a row reads "a |
            // b" with none at its ends.
            if (m_cells > 0)
                m_output.append(QStringLiteral(" | "), textAttributes(std::nullopt, QStringLiteral(" | ")));
            ++m_cells;
        }
        m_stack.append(name);
        // Every a element adds an entry, even one without a link, so that its end removes its own
        // entry and not an outer one.
        if (name == u"a")
            m_links.append(event.link);
        // Quote mark and item marker follow the push, so that they get the indent of the element
        // they open.
        if (name == u"blockquote")
            m_output.append(QStringLiteral("> "), textAttributes(std::nullopt, QStringLiteral("> ")));
        if (name == u"li")
            appendMarker();
    }

    void appendMarker()
    {
        // This bullet also serves an item that stands outside any list.
        QString marker = QStringLiteral("• ");
        const qsizetype depth = m_lists.size();
        if (!m_lists.isEmpty()) {
            ListState& list = m_lists.last();
            if (list.ordered)
                marker = QString::number(list.nextNumber) + QStringLiteral(". ");
            // Advances for unordered lists too, where the number is not shown.
            ++list.nextNumber;
        }
        // Nested markers get two more spaces for each level beyond the first, on top of the
        // paragraph indent: depth 3 gives four.
        if (depth > 1)
            marker.prepend(QString(2 * (depth - 1), u' '));
        m_output.append(marker, textAttributes(std::nullopt, marker));
    }

    void end(const QString& name)
    {
        static const QSet<QString> twoLines{"p",   "div", "h1", "h2", "h3",      "h4", "h5", "h6",   "blockquote",
                                            "pre", "dl",  "dt", "dd", "caption", "ul", "ol", "table"};
        // Breaks are written while the element is still on the stack, so they keep its style.
        if (twoLines.contains(name))
            ensureTrailingNewlines(2);
        else if (name == u"li" || name == u"tr")
            ensureTrailingNewlines(1);
        if (name == u"a" && !m_links.isEmpty())
            m_links.removeLast();
        // Removes the innermost element of that name, not simply the top, so overlapping tags
        // work: with b and i open, ending b leaves i in force. An end without a start changes
        // nothing here.
        const qsizetype at = m_stack.lastIndexOf(name);
        if (at >= 0)
            m_stack.removeAt(at);
        if ((name == u"ul" || name == u"ol") && !m_lists.isEmpty())
            m_lists.removeLast();
    }

    void image(const Event& event)
    {
        // Keyed by the picture's bytes, so a picture used repeatedly is decoded once. Only usable
        // pictures are stored; a broken one is tried again each time.
        auto cached = m_images.constFind(event.data);
        QImage decoded = cached != m_images.constEnd() ? *cached : decodeImage(event.data);
        const QSizeF size = decoded.isNull() ? QSizeF() : TextAttachment{decoded, {}}.imageSize();
        if (decoded.isNull() || !(size.width() > 0) || !(size.height() > 0)) {
            // A picture that cannot be decoded is replaced by the event's text, which may be empty
            // and then adds nothing.
            appendStyledText(event.text, std::nullopt);
            return;
        }
        m_images.insert(event.data, decoded);
        // Limits the width only and never enlarges: at a maximum of 504, a picture 1008 wide is
        // halved in both directions.
        const double scale = std::min(m_maxImageWidth / size.width(), 1.0);
        auto attachment = std::make_shared<TextAttachment>(TextAttachment{decoded, size * scale});
        m_output.append(AttributedText::attachment(attachment));
    }

    struct ListState {
        bool ordered = false;
        int nextNumber = 1;
    };

    const double m_maxImageWidth;
    const CancelToken& m_cancel;
    AttributedText m_output;
    QStringList m_stack;
    // One entry for each open a element; the last is the link in force.
    QList<std::optional<QUrl>> m_links;
    QList<ListState> m_lists;
    QHash<QByteArray, QImage> m_images;
    // Cells begun so far in the current row; each tr sets it back to 0.
    int m_cells = 0;
};

} // namespace

AttributedText renderAttributedText(const QList<Event>& events, ScanStatus status, double maxImageWidth,
                                    const CancelToken& cancel)
{
    // A scan that did not finish normally is refused outright, so no partial text is returned.
    if (status != ScanStatus::ok)
        fail(QStringLiteral("The HTML document exceeds safe local conversion limits."));
    // The finite test is needed for NaN, which would pass the comparison with 0.
    if (!std::isfinite(maxImageWidth) || maxImageWidth <= 0)
        fail(QStringLiteral("The HTML image layout is invalid."));
    return TextBuilder(maxImageWidth, cancel).run(events);
}

} // namespace tolvane::pdfConversionHTMLSanitizer
