// OpenDocument text: styles (with parents and percentages), headings, lists with their numbering and
// start values, tabs, spaces, breaks, tables as lines, links, and the page set-up of the master page.
#include "pdf/conversion/OfficeArchive.h"
#include "pdf/conversion/OfficeDocumentText.h"

#include <QHash>

namespace tolvane::pdfConversionDocumentRenderer {

namespace {

// The optional fields keep "not set" apart from "set to off": attributes() takes the first value
// that is set, and a false counts as set. The size stays text because a percentage has no value
// until the styles it builds on are known.
struct OdtStyle {
    QString parent;
    std::optional<bool> bold, italic, underline, strike;
    std::optional<QString> size; // "12pt" or "130%"
    std::optional<QColor> color;
    std::optional<QString> family;
    std::optional<ParagraphStyle::Alignment> alignment;
    std::optional<double> left, textIndent, before, after;
    QString listStyle;
    bool breakBefore = false;
};

struct ListLevel {
    ListLevelFormat format;
};

// Both sentences are also handed to the package check, the archive and walkXml, so a failure found
// there is reported in the words of this format.
const QString kLimit = QStringLiteral("This OpenDocument text exceeds safe local conversion limits.");
const QString kUnreadable = QStringLiteral("This OpenDocument text could not be read.");
// The name the default paragraph style is kept under (no document style can have it).
const QString kDefaultStyle = QStringLiteral("<default>");

// Made for one read() per object: the text builder, the style tables and the list counters are
// filled as the walk goes and never reset. It borrows the archive and the cancel token by
// reference, so both must outlive it.
class OdtReader {
public:
    OdtReader(OfficeArchive& archive, const CancelToken& cancel) : m_archive(archive), m_cancel(cancel) {}

    // The order matters: both style passes must be finished before readBody, which only looks
    // styles up. styles.xml may be absent, and the text then relies on the styles in content.xml;
    // content.xml itself is required.
    LoadedDocument read()
    {
        if (const auto styles = m_archive.part(QStringLiteral("styles.xml")))
            readStyles(*styles, true);
        const auto content = m_archive.part(QStringLiteral("content.xml"));
        // fail() must not return here, since the pointer-like optional is dereferenced right
        // after.
        if (!content)
            fail(kUnreadable);
        // The second pass writes into the same tables. A style name met again keeps the properties
        // it had, except for the parent and list style, which are overwritten, and whatever the
        // new definition sets.
        readStyles(*content, false);
        readBody(*content);
        return LoadedDocument{m_builder.text(), pageLayout(m_page)};
    }

private:
    // Styles, list styles and (in styles.xml) the page layout of the master page.
    void readStyles(const QByteArray& xml, bool pageSetUp)
    {
        // These locals remember which style, list style or page layout is open, because walkXml
        // reports flat nodes and a properties element does not name its owner. Each is set by the
        // owner's start node and cleared by its end node, so properties outside an owner are
        // ignored.
        QString current;
        QString listStyle;
        int listLevel = 0;
        QString pageLayout;
        QHash<QString, DocumentAttributes> layouts;
        QString masterLayout;
        walkXml(xml, kLimit, kUnreadable, [&](const XmlNode& node) {
            const auto attr = [&](const char* name) { return node.attributes.value(QString::fromLatin1(name)); };
            if (node.kind == XmlNode::Kind::end) {
                if (node.name == u"style:style" || node.name == u"style:default-style")
                    current.clear();
                else if (node.name == u"text:list-style")
                    listStyle.clear();
                else if (node.name == u"style:page-layout")
                    pageLayout.clear();
                return;
            }
            if (node.kind != XmlNode::Kind::start)
                return;
            const QString& n = node.name;
            if (n == u"office:body")
                return;
            if (n == u"style:style") {
                current = attr("style:name");
                // The entry is made at once, even for a style without any properties, so that
                // chain() can still pass through it to its parent.
                OdtStyle& style = m_styles[current];
                style.parent = attr("style:parent-style-name");
                style.listStyle = attr("style:list-style-name");
            } else if (n == u"style:default-style" && attr("style:family") == u"paragraph") {
                // Only the paragraph family gets here. The default style of another family leaves
                // `current` empty, and its properties are then dropped by the checks below.
                current = kDefaultStyle;
            } else if (n == u"text:list-style") {
                listStyle = attr("style:name");
            } else if ((n == u"text:list-level-style-number" || n == u"text:list-level-style-bullet")
                       && !listStyle.isEmpty()) {
                // Stored levels count from 1, and a missing or unreadable level becomes 1. listFor
                // counts its levels from 0 and adds 1 for the lookup.
                listLevel = std::max(1, attr("text:level").toInt());
                ListLevelFormat format;
                if (n == u"text:list-level-style-bullet") {
                    format.format = QStringLiteral("bullet");
                } else {
                    format.format = attr("style:num-format");
                    // An empty number format means a level that shows no number, which is recorded
                    // as "none" to keep it apart from a bullet.
                    if (format.format.isEmpty())
                        format.format = QStringLiteral("none");
                    format.start = attr("text:start-value").isEmpty() ? 1 : attr("text:start-value").toInt();
                    format.prefix = attr("style:num-prefix");
                    format.suffix = attr("style:num-suffix");
                }
                m_listLevels[{listStyle, listLevel}] = format;
            } else if (n == u"style:page-layout") {
                pageLayout = attr("style:name");
            } else if (n == u"style:page-layout-properties" && !pageLayout.isEmpty()) {
                DocumentAttributes& a = layouts[pageLayout];
                const auto width = pointsFromLength(attr("fo:page-width"));
                const auto height = pointsFromLength(attr("fo:page-height"));
                // A paper size needs both sides; with one missing or unreadable, no size is stored
                // at all. The margins below are independent of each other.
                if (width && height)
                    a.insert(documentAttributes::paperSize, QSizeF(*width, *height));
                const auto margin = [&](const char* key, const QString& attribute) {
                    if (const auto value = pointsFromLength(attr(key)))
                        a.insert(attribute, *value);
                };
                margin("fo:margin-top", documentAttributes::topMargin);
                margin("fo:margin-left", documentAttributes::leftMargin);
                margin("fo:margin-bottom", documentAttributes::bottomMargin);
                margin("fo:margin-right", documentAttributes::rightMargin);
            } else if (n == u"style:master-page") {
                // The first master page that names a layout is taken, until one called Standard
                // replaces it. With the masters "Landscape" and then "Standard", the layout of
                // "Standard" is used.
                if (masterLayout.isEmpty() || attr("style:name") == u"Standard")
                    masterLayout = attr("style:page-layout-name");
            } else if (n == u"style:text-properties" && !current.isEmpty()) {
                OdtStyle& style = m_styles[current];
                // Weights come as words or numbers: "bold" and "700" give true, while "normal"
                // converts to 0 and gives an explicit false, which overrides a bold parent.
                if (!attr("fo:font-weight").isEmpty())
                    style.bold = attr("fo:font-weight") == u"bold" || attr("fo:font-weight").toInt() >= 600;
                if (!attr("fo:font-style").isEmpty())
                    style.italic = attr("fo:font-style") == u"italic" || attr("fo:font-style") == u"oblique";
                if (!attr("style:text-underline-style").isEmpty())
                    style.underline = attr("style:text-underline-style") != u"none";
                if (!attr("style:text-line-through-style").isEmpty())
                    style.strike = attr("style:text-line-through-style") != u"none";
                if (!attr("fo:font-size").isEmpty())
                    style.size = attr("fo:font-size");
                if (attr("fo:color").startsWith(u'#'))
                    style.color = QColor(attr("fo:color"));
                // style:font-name wins over fo:font-family. The latter may carry quotes, so
                // 'Liberation Serif' loses its apostrophes before it is stored.
                if (!attr("style:font-name").isEmpty())
                    style.family = attr("style:font-name");
                else if (!attr("fo:font-family").isEmpty())
                    style.family = attr("fo:font-family").remove(u'\'');
            } else if (n == u"style:paragraph-properties" && !current.isEmpty()) {
                OdtStyle& style = m_styles[current];
                const QString align = attr("fo:text-align");
                if (!align.isEmpty())
                    style.alignment = align == u"center"         ? ParagraphStyle::Alignment::center
                        : (align == u"end" || align == u"right") ? ParagraphStyle::Alignment::right
                        : align == u"justify"                    ? ParagraphStyle::Alignment::justified
                                                                 : ParagraphStyle::Alignment::left;
                // A length that pointsFromLength cannot read, such as "50%", leaves the field
                // unset, so the value of a style further along the chain applies instead.
                if (const auto v = pointsFromLength(attr("fo:margin-left")))
                    style.left = *v;
                if (const auto v = pointsFromLength(attr("fo:text-indent")))
                    style.textIndent = *v;
                if (const auto v = pointsFromLength(attr("fo:margin-top")))
                    style.before = *v;
                if (const auto v = pointsFromLength(attr("fo:margin-bottom")))
                    style.after = *v;
                if (attr("fo:break-before") == u"page")
                    style.breakBefore = true;
            }
        });
        // The layout is picked only after the walk, when both the layouts and the master pages are
        // known whatever their order in the file. Without a match m_page stays empty.
        if (pageSetUp && layouts.contains(masterLayout))
            m_page = layouts.value(masterLayout);
    }

    // The style's chain, nearest first (the default paragraph style last).
    QList<const OdtStyle*> chain(const QString& name) const
    {
        // The result points into m_styles, so it is valid only as long as that table is not
        // changed. This holds because chain() is used while the body is read, after the last style
        // was stored.
        QList<const OdtStyle*> out;
        QString next = name;
        // The limit of 32 steps also ends a loop of parents, such as A naming B and B naming A. An
        // unknown name ends the chain early without an error.
        for (int guard = 0; guard < 32 && !next.isEmpty(); ++guard) {
            const auto found = m_styles.constFind(next);
            if (found == m_styles.constEnd())
                break;
            out.append(&*found);
            next = found->parent;
        }
        if (const auto found = m_styles.constFind(kDefaultStyle); found != m_styles.constEnd())
            out.append(&*found);
        return out;
    }

    // What surrounds the current piece of text. A new paragraph or heading replaces it as a whole,
    // spans push and pop their style names on it, and a link saves a copy that its end node
    // restores.
    struct Context {
        QString paragraphStyle;
        QStringList spanStyles;
        std::optional<int> heading;
        std::optional<QUrl> link;
    };

    // Works out the look of text at the current position from the open spans, the paragraph style,
    // the heading level, the link and the open lists. It can create list objects through listFor,
    // so it is not a plain lookup.
    TextAttributes attributes(const Context& context)
    {
        QList<const OdtStyle*> styles;
        // spanStyles runs from the outermost span to the innermost, so it is read backwards to put
        // the innermost one first.
        for (auto it = context.spanStyles.crbegin(); it != context.spanStyles.crend(); ++it)
            styles += chain(*it);
        styles += chain(context.paragraphStyle);
        OdtStyle merged;
        // Sizes: the furthest absolute size, then each nearer percentage or size over it.
        double size = context.heading ? headingSize(*context.heading) : 12;
        // Sizes are resolved from the far end, since a percentage needs the size beneath it. For a
        // paragraph without spans, a default of 12pt, a parent of 14pt and an own size of "150%"
        // give 12, then 14, then 14 * 150 / 100 = 21. An unreadable size leaves the running value
        // alone.
        for (auto it = styles.crbegin(); it != styles.crend(); ++it) {
            const OdtStyle& s = **it;
            if (s.size) {
                if (s.size->endsWith(u'%'))
                    size = size * s.size->chopped(1).toDouble() / 100;
                else if (const auto points = pointsFromLength(*s.size))
                    size = *points;
            }
        }
        for (const OdtStyle* s : std::as_const(styles)) {
            // The first style that sets a field decides it, even with false: a span of normal
            // weight stays regular inside a bold paragraph.
            const auto take = [](auto& into, const auto& from) {
                if (!into && from)
                    into = from;
            };
            take(merged.bold, s->bold);
            take(merged.italic, s->italic);
            take(merged.underline, s->underline);
            take(merged.strike, s->strike);
            take(merged.color, s->color);
            take(merged.family, s->family);
            take(merged.alignment, s->alignment);
            take(merged.left, s->left);
            take(merged.textIndent, s->textIndent);
            take(merged.before, s->before);
            take(merged.after, s->after);
        }
        TextAttributes a;
        TextFont font;
        font.family = merged.family.value_or(textFonts::systemUIFamily());
        // A size of zero or less, for instance from "0%", falls back to 12 points.
        font.pointSize = size > 0 ? size : 12;
        // A heading is bold unless one of its styles says otherwise.
        font.bold = merged.bold.value_or(context.heading.has_value());
        font.italic = merged.italic.value_or(false);
        font.fixedPitch = isMonospacedFamily(font.family);
        a.font = font;
        a.foreground = merged.color;
        // A link is underlined even where the style turns underlining off.
        a.underline = merged.underline.value_or(false) || context.link.has_value();
        a.strikethrough = merged.strike.value_or(false);
        a.link = context.link;
        ParagraphStyle p;
        p.alignment = merged.alignment.value_or(ParagraphStyle::Alignment::natural);
        p.headIndent = std::max(0.0, merged.left.value_or(0));
        // The first line is stored as a distance from the margin, while the document gives it
        // relative to the left indent: a left of 36 and an indent of -18 give 18. A hanging indent
        // larger than the left one stops at 0.
        p.firstLineHeadIndent = std::max(0.0, p.headIndent + merged.textIndent.value_or(0));
        p.paragraphSpacingBefore = std::max(0.0, merged.before.value_or(0));
        p.paragraphSpacing = std::max(0.0, merged.after.value_or(0));
        // Only the first paragraph of an item carries the lists, one for each open level from the
        // outermost inwards. Later paragraphs are held back by the `header` flag, which readBody
        // sets when a paragraph ends.
        if (!m_listStack.isEmpty() && m_listStack.last().inItem && !m_listStack.last().header) {
            for (int level = 0; level < m_listStack.size(); ++level)
                p.textLists.append(listFor(level));
            // Without a left margin from any style, each level adds 18 points, so the second level
            // starts at 36. A margin of 0 counts as given and keeps the text at the edge.
            if (!merged.left)
                p.headIndent = p.firstLineHeadIndent = 18.0 * m_listStack.size();
        }
        a.paragraph = p;
        return a;
    }

    // One entry for each text:list that is open, outermost first. Only the outermost gets an
    // instance number; nested ones keep 0, and listFor reads the number from the first entry.
    struct OpenList {
        QString style;
        int instance = 0;
        bool inItem = false;
        bool header = false;
        std::optional<int> startValue;
    };

    // Returns the one list object for this level of the current outermost list, making it on first
    // use. Items must share that object to belong to the same list, hence the cache. The format
    // and start value are fixed at that moment, so later changes to them have no effect. The level
    // must lie within m_listStack.
    TextListRef listFor(int level)
    {
        const OpenList& open = m_listStack[level];
        const auto key = std::pair{m_listStack.first().instance, level};
        if (const auto found = m_lists.constFind(key); found != m_lists.constEnd())
            return *found;
        QString style;
        // A nested list often names no style and then takes that of the nearest enclosing list
        // that has one.
        for (int l = level; l >= 0 && style.isEmpty(); --l)
            style = m_listStack[l].style;
        // The second list on the stack has index 1 and therefore uses level 2 of the style. A
        // style or level that was never defined is shown as a bullet.
        ListLevelFormat format = m_listLevels.value({style, level + 1});
        if (!m_listLevels.contains({style, level + 1}))
            format.format = QStringLiteral("bullet");
        if (open.startValue)
            format.start = *open.startValue;
        const TextListRef list = makeTextList(format, level);
        m_lists.insert(key, list);
        return list;
    }

    // Turns the node stream into builder calls. Text is added as it arrives, with the attributes
    // valid at that moment; end nodes close paragraphs, cells and rows. Nodes before office:text
    // only count towards the cancel check.
    void readBody(const QByteArray& xml)
    {
        bool inBody = false;
        int skipDepth = 0;
        int tableDepth = 0;
        bool inParagraph = false;
        Context context;
        QList<Context> saved;
        int polled = 0;
        walkXml(xml, kLimit, kUnreadable, [&](const XmlNode& node) {
            if (++polled % 4096 == 0)
                throwIfCancelled(m_cancel);
            const QString& n = node.name;
            const auto attr = [&](const char* name) { return node.attributes.value(QString::fromLatin1(name)); };
            if (!inBody) {
                if (node.kind == XmlNode::Kind::start && n == u"office:text")
                    inBody = true;
                return;
            }
            if (skipping(skipDepth, node))
                return;
            if (node.kind == XmlNode::Kind::text) {
                // walkXml also reports the white space between elements. Outside a paragraph it is
                // only indentation of the XML and must not reach the text.
                if (inParagraph) {
                    QString text = node.text;
                    // A newline in the XML is ordinary white space; real breaks come as
                    // text:line-break.
                    text.replace(u'\n', u' ');
                    m_builder.appendText(text, attributes(context));
                }
                return;
            }
            if (node.kind == XmlNode::Kind::start) {
                static const QStringList skipped = {QStringLiteral("text:note"),
                                                    QStringLiteral("office:annotation"),
                                                    QStringLiteral("draw:frame"),
                                                    QStringLiteral("draw:custom-shape"),
                                                    QStringLiteral("text:tracked-changes"),
                                                    QStringLiteral("text:sequence-decls"),
                                                    QStringLiteral("office:forms"),
                                                    QStringLiteral("text:table-of-content-source"),
                                                    QStringLiteral("draw:g")};
                if (skipped.contains(n)) {
                    // An open element still has its end to come, so the depth starts at 1. An
                    // empty one has no content to skip, and the end node that follows it matches
                    // no branch below.
                    skipDepth = node.empty ? 0 : 1;
                    return;
                }
                if (n == u"text:p" || n == u"text:h") {
                    inParagraph = true;
                    if (tableDepth > 0 && m_cellParagraphs > 0)
                        m_builder.appendText(QStringLiteral(" "), {}); // paragraphs of one cell share its line
                    context = Context{};
                    context.paragraphStyle = attr("text:style-name");
                    // A missing outline level counts as 1, and a level of 9 becomes 6.
                    if (n == u"text:h")
                        context.heading = std::clamp(
                            attr("text:outline-level").isEmpty() ? 1 : attr("text:outline-level").toInt(), 1, 6);
                    // No break is added while the text is still empty, as it would put a blank
                    // page first.
                    const auto style = m_styles.constFind(context.paragraphStyle);
                    if (style != m_styles.constEnd() && style->breakBefore && m_builder.text().length() > 0)
                        m_builder.appendText(QString(QChar(kPageBreakCharacter)), attributes(context));
                } else if (n == u"text:span") {
                    // Pushed even without a style name, so that each end of a span removes exactly
                    // its own entry.
                    context.spanStyles.append(attr("text:style-name"));
                } else if (n == u"text:a") {
                    saved.append(context);
                    context.link = safeLink(attr("xlink:href"));
                } else if (n == u"text:s") {
                    // One element stands for several spaces. The count is held between 1 and 1000,
                    // so a huge number in the file cannot produce a huge string.
                    const int count = std::clamp(attr("text:c").isEmpty() ? 1 : attr("text:c").toInt(), 1, 1000);
                    m_builder.appendText(QString(count, u' '), attributes(context));
                } else if (n == u"text:tab") {
                    m_builder.appendText(QStringLiteral("\t"), attributes(context));
                } else if (n == u"text:line-break") {
                    // U+2028 starts a new line without ending the paragraph, which keeps the
                    // paragraph's style and list item in one piece.
                    m_builder.appendText(QString(QChar(0x2028)), attributes(context));
                } else if (n == u"text:list") {
                    OpenList open;
                    open.style = attr("text:style-name");
                    if (m_listStack.isEmpty()) {
                        // A continued list reuses the number of the last outermost list, so
                        // listFor finds the same list objects again. After list 1, a continuing
                        // list is 1 again and any other is 2. With no earlier list, a new number
                        // is given.
                        const bool continues = attr("text:continue-numbering") == u"true"
                            || !attr("text:continue-list").isEmpty();
                        open.instance = continues && m_lastInstance > 0 ? m_lastInstance : ++m_instances;
                        m_lastInstance = open.instance;
                    }
                    m_listStack.append(open);
                } else if ((n == u"text:list-item" || n == u"text:list-header") && !m_listStack.isEmpty()) {
                    m_listStack.last().inItem = true;
                    m_listStack.last().header = n == u"text:list-header";
                    // The start value matters only until listFor has built the list of this level,
                    // so it is taken from an item only while that list does not exist. The key
                    // must match the one in listFor.
                    if (!attr("text:start-value").isEmpty()
                        && !m_lists.contains({m_listStack.first().instance, int(m_listStack.size()) - 1}))
                        m_listStack.last().startValue = attr("text:start-value").toInt();
                } else if (n == u"table:table") {
                    ++tableDepth;
                } else if (n == u"table:table-cell" || n == u"table:covered-table-cell") {
                    m_cellParagraphs = 0;
                }
                if (node.empty)
                    return; // its end follows at once
                return;
            }
            // End of an element.
            if (n == u"text:p" || n == u"text:h") {
                inParagraph = false;
                // Inside a table, a paragraph does not end the line. It is only counted, so that a
                // further paragraph in the same cell is set off by a space.
                if (tableDepth > 0) {
                    ++m_cellParagraphs;
                } else {
                    // The attributes must be taken before `header` is set below; otherwise the end
                    // of an item's first paragraph would lose its lists.
                    m_builder.endParagraph(attributes(context));
                }
                // The next paragraph of the same item is not a new item.
                if (!m_listStack.isEmpty())
                    m_listStack.last().header = true;
            } else if (n == u"text:span") {
                if (!context.spanStyles.isEmpty())
                    context.spanStyles.removeLast();
            } else if (n == u"text:a") {
                if (!saved.isEmpty())
                    context = saved.takeLast();
            } else if (n == u"text:list") {
                if (!m_listStack.isEmpty())
                    m_listStack.removeLast();
            } else if ((n == u"text:list-item" || n == u"text:list-header") && !m_listStack.isEmpty()) {
                m_listStack.last().inItem = false;
                m_listStack.last().header = false;
            } else if (n == u"table:table-cell" || n == u"table:covered-table-cell") {
                m_builder.endTableCell();
            } else if (n == u"table:table-row") {
                m_builder.endTableRow({});
            } else if (n == u"table:table") {
                --tableDepth;
            } else if (n == u"office:text") {
                inBody = false;
            }
        });
    }

    OfficeArchive& m_archive;
    const CancelToken& m_cancel;
    OfficeTextBuilder m_builder;
    QHash<QString, OdtStyle> m_styles;
    // Keyed by list style name and level counted from 1, unlike m_lists, which is keyed by
    // outermost instance and level counted from 0.
    QHash<std::pair<QString, int>, ListLevelFormat> m_listLevels;
    QHash<std::pair<int, int>, TextListRef> m_lists;
    QList<OpenList> m_listStack;
    int m_instances = 0;
    // 0 means that no list has been opened yet; instance numbers start at 1.
    int m_lastInstance = 0;
    int m_cellParagraphs = 0;
    DocumentAttributes m_page;
};

} // namespace

// The archive is a local that lives until read() has returned, as the reader only borrows it.
LoadedDocument readOpenDocumentText(const QString& path, const CancelToken& cancel)
{
    checkOfficePackage(path, "content.xml", kLimit, kUnreadable);
    OfficeArchive archive(path, kLimit, kUnreadable);
    return OdtReader(archive, cancel).read();
}

} // namespace tolvane::pdfConversionDocumentRenderer
