// Word (DOCX) and OpenDocument text (ODT) readers: styles, headings, lists, tabs, breaks, tables as lines
// and page set-up; pictures, shapes, headers and notes are not read. External relationships are never
// followed (a link keeps its address only for http, https and mailto).
#include "pdf/conversion/DocumentReaders.h"
#include "pdf/conversion/OfficeArchive.h"
#include "pdf/conversion/OfficeDocumentText.h"
#include "pdf/conversion/ZipInspection.h"

namespace tolvane::pdfConversionDocumentRenderer {

namespace {

// ---- Word ------------------------------------------------------------------------------------------

struct WordRunProperties {
    // An unset optional means "not stated here", which differs from false: w:b with w:val="0"
    // stores false and so switches off a bold that a base style would supply.
    std::optional<bool> bold, italic, underline, strike;
    std::optional<double> size;
    std::optional<QColor> color;
    std::optional<QString> family;
    // Fills only the gaps. The conditions test whether a value is held, not whether it is true, so
    // a held false survives. Callers therefore merge from the most specific source to the most
    // general one.
    void mergeOver(const WordRunProperties& base)
    {
        bold = bold ? bold : base.bold;
        italic = italic ? italic : base.italic;
        underline = underline ? underline : base.underline;
        strike = strike ? strike : base.strike;
        size = size ? size : base.size;
        color = color ? color : base.color;
        family = family ? family : base.family;
    }
};

struct WordParagraphProperties {
    std::optional<ParagraphStyle::Alignment> alignment;
    // Lengths in points. The first line's offset is relative to `left` and negative for a hanging
    // indent.
    std::optional<double> left, firstLineOffset, before, after;
    // Kept as text because it serves only as a key. "0" is stored like any other value, since it
    // has to override a list that comes from a style.
    std::optional<QString> numId;
    std::optional<int> level;
    // Zero-based as in the document; attributes() adds one to get the heading level.
    std::optional<int> outlineLevel;
    void mergeOver(const WordParagraphProperties& base)
    {
        alignment = alignment ? alignment : base.alignment;
        left = left ? left : base.left;
        firstLineOffset = firstLineOffset ? firstLineOffset : base.firstLineOffset;
        before = before ? before : base.before;
        after = after ? after : base.after;
        numId = numId ? numId : base.numId;
        level = level ? level : base.level;
        outlineLevel = outlineLevel ? outlineLevel : base.outlineLevel;
    }
};

// One style as the document states it, before its bases are applied. resolvedStyle returns the
// same type for the flattened result, where `basedOn` stays empty.
struct WordStyle {
    QString basedOn;
    QString name;
    WordRunProperties run;
    WordParagraphProperties paragraph;
};

// An element without w:val, such as a bare w:b, means on. "none" is there for w:u; other underline
// kinds such as "double" count as on.
bool wordOn(const XmlNode& node)
{
    const QString value = node.attributes.value(QStringLiteral("w:val"));
    return value.isEmpty() || (value != u"0" && value != u"false" && value != u"none");
}

// A twip is a twentieth of a point, so "1440" gives 72. Text that is not a number gives 0.
double twips(const QString& value) { return value.toDouble() / 20; }

// Reads the run and paragraph property elements of a style or of document content.
bool readWordProperty(const XmlNode& node, WordRunProperties& run, WordParagraphProperties& paragraph)
{
    // Sets only what the element states and leaves the rest open for mergeOver. The result is
    // false for an element it does not take, so callers can pass whatever they meet, containers
    // such as w:rPr included.
    const QString& n = node.name;
    const auto attr = [&](const char* name) { return node.attributes.value(QString::fromLatin1(name)); };
    if (n == u"w:b")
        run.bold = wordOn(node);
    else if (n == u"w:i")
        run.italic = wordOn(node);
    else if (n == u"w:u")
        run.underline = wordOn(node);
    else if (n == u"w:strike" || n == u"w:dstrike")
        run.strike = wordOn(node);
    else if (n == u"w:sz")
        run.size = attr("w:val").toDouble() / 2;
    else if (n == u"w:color" && attr("w:val") != u"auto")
        run.color = QColor(QLatin1Char('#') + attr("w:val"));
    else if (n == u"w:rFonts" && !attr("w:ascii").isEmpty())
        run.family = attr("w:ascii");
    else if (n == u"w:jc") {
        // An unknown value ends up as left, whereas a paragraph without any w:jc keeps the
        // alignment unset and becomes natural in attributes().
        const QString v = attr("w:val");
        paragraph.alignment = v == u"center"       ? ParagraphStyle::Alignment::center
            : (v == u"right" || v == u"end")       ? ParagraphStyle::Alignment::right
            : (v == u"both" || v == u"distribute") ? ParagraphStyle::Alignment::justified
                                                   : ParagraphStyle::Alignment::left;
    } else if (n == u"w:ind") {
        // w:start is another name for the same indent and is consulted only when w:left is missing
        // or empty.
        const QString left = !attr("w:left").isEmpty() ? attr("w:left") : attr("w:start");
        if (!left.isEmpty())
            paragraph.left = twips(left);
        // Hanging wins when both attributes are given. A w:left of "720" with a w:hanging of "360"
        // gives left 36 and offset -18, so the first line begins at 18.
        if (!attr("w:hanging").isEmpty())
            paragraph.firstLineOffset = -twips(attr("w:hanging"));
        else if (!attr("w:firstLine").isEmpty())
            paragraph.firstLineOffset = twips(attr("w:firstLine"));
    } else if (n == u"w:spacing") {
        // The w:spacing of run properties sets letter spacing through w:val and has neither of
        // these attributes, so it changes nothing here.
        if (!attr("w:before").isEmpty())
            paragraph.before = twips(attr("w:before"));
        if (!attr("w:after").isEmpty())
            paragraph.after = twips(attr("w:after"));
    } else if (n == u"w:ilvl")
        paragraph.level = attr("w:val").toInt();
    else if (n == u"w:numId")
        paragraph.numId = attr("w:val");
    else if (n == u"w:outlineLvl")
        paragraph.outlineLevel = attr("w:val").toInt();
    else
        return false;
    return true;
}

// Reads one DOCX package into attributed text and a page layout. The side parts fill lookup
// tables; one walk over the body then tracks the current paragraph, run, link, fields and table
// and hands the text to `m_builder`. The archive and the cancel token are held by reference and
// must outlive the reader. Builder and tables only accumulate, so use a new reader for each
// document.
class WordReader {
public:
    WordReader(OfficeArchive& archive, const CancelToken& cancel) : m_archive(archive), m_cancel(cancel) {}

    // Styles, numbering and relationships must be loaded before the body, because attributes() and
    // the link lookup use them while the body is being walked. Each of these parts may be absent;
    // its table then stays empty and the defaults apply.
    LoadedDocument read()
    {
        const QString limit = m_archive.limitSentence();
        const QString unreadable = QStringLiteral("This Word document could not be read.");
        if (const auto styles = m_archive.part(QStringLiteral("word/styles.xml")))
            readStyles(*styles, limit, unreadable);
        if (const auto numbering = m_archive.part(QStringLiteral("word/numbering.xml")))
            readNumbering(*numbering, limit, unreadable);
        if (const auto rels = m_archive.part(QStringLiteral("word/_rels/document.xml.rels")))
            readRelationships(*rels, limit, unreadable);
        const auto document = m_archive.part(QStringLiteral("word/document.xml"));
        // The body is the one part that is required. It is dereferenced right after this check,
        // which relies on fail() throwing.
        if (!document)
            fail(unreadable);
        readDocument(*document, limit, unreadable);
        return LoadedDocument{m_builder.text(), pageLayout(m_page)};
    }

private:
    // `current` and `inDefaults` decide whose properties an element belongs to; elements outside
    // both are ignored. Style names are lowercased here because attributes() compares them with
    // lowercase text.
    void readStyles(const QByteArray& xml, const QString& limit, const QString& unreadable)
    {
        QString current;
        bool inDefaults = false;
        walkXml(xml, limit, unreadable, [&](const XmlNode& node) {
            if (node.kind == XmlNode::Kind::start) {
                if (node.name == u"w:docDefaults")
                    inDefaults = true;
                else if (node.name == u"w:style")
                    current = node.attributes.value(QStringLiteral("w:styleId"));
                else if (node.name == u"w:basedOn" && !current.isEmpty())
                    m_styles[current].basedOn = node.attributes.value(QStringLiteral("w:val"));
                else if (node.name == u"w:name" && !current.isEmpty())
                    m_styles[current].name = node.attributes.value(QStringLiteral("w:val")).toLower();
                else if (!current.isEmpty())
                    readWordProperty(node, m_styles[current].run, m_styles[current].paragraph);
                else if (inDefaults)
                    readWordProperty(node, m_defaults.run, m_defaults.paragraph);
            } else if (node.kind == XmlNode::Kind::end) {
                // Without this, elements between two styles would be added to the style that has
                // just ended.
                if (node.name == u"w:style")
                    current.clear();
                else if (node.name == u"w:docDefaults")
                    inDefaults = false;
            }
        });
    }

    // Flattens a style by walking from it to its bases, nearest first, so that the closer style
    // wins. A style of size 14 based on one that is bold and of size 11 gives bold at 14. The
    // document defaults fill what is left, and an unknown id yields just those defaults.
    WordStyle resolvedStyle(const QString& id) const
    {
        WordStyle out;
        QString next = id;
        // The step limit ends a circular chain, such as A based on B and B based on A. Going round
        // again changes nothing, since values already held are kept. Bases beyond 32 steps are not
        // considered.
        for (int guard = 0; guard < 32 && !next.isEmpty() && m_styles.contains(next); ++guard) {
            const WordStyle& style = m_styles[next];
            // The nearest name wins. A style with its own name that is based on "heading 1" is
            // thus no heading by name, though it can still inherit the outline level.
            if (out.name.isEmpty())
                out.name = style.name;
            out.run.mergeOver(style.run);
            out.paragraph.mergeOver(style.paragraph);
            next = style.basedOn;
        }
        out.run.mergeOver(m_defaults.run);
        out.paragraph.mergeOver(m_defaults.paragraph);
        return out;
    }

    // Numbering comes in two steps: w:abstractNum describes the levels, and w:num, which
    // paragraphs refer to, points to one of those descriptions and may override start values. The
    // tables are joined only in listFor, so the order of the two kinds of element does not matter.
    void readNumbering(const QByteArray& xml, const QString& limit, const QString& unreadable)
    {
        QString abstractId;
        QString numId;
        int level = -1;
        ListLevelFormat format;
        walkXml(xml, limit, unreadable, [&](const XmlNode& node) {
            const QString val = node.attributes.value(QStringLiteral("w:val"));
            if (node.kind == XmlNode::Kind::start) {
                if (node.name == u"w:abstractNum")
                    abstractId = node.attributes.value(QStringLiteral("w:abstractNumId"));
                else if (node.name == u"w:num")
                    numId = node.attributes.value(QStringLiteral("w:numId"));
                else if (node.name == u"w:abstractNumId" && !numId.isEmpty())
                    m_numToAbstract[numId] = val;
                else if (node.name == u"w:lvl" || node.name == u"w:lvlOverride") {
                    level = node.attributes.value(QStringLiteral("w:ilvl")).toInt();
                    // Starts each level from the defaults, so one without w:start or w:numFmt does
                    // not take over the values of the level before it.
                    format = ListLevelFormat{};
                } else if (node.name == u"w:start" && level >= 0)
                    format.start = val.toInt();
                else if (node.name == u"w:startOverride" && !numId.isEmpty() && level >= 0)
                    m_startOverrides[{numId, level}] = val.toInt();
                else if (node.name == u"w:numFmt" && level >= 0)
                    format.format = val;
                else if (node.name == u"w:lvlText" && level >= 0)
                    format.levelText = val;
            } else if (node.kind == XmlNode::Kind::end) {
                // Stored at the end tag, because the format is complete only after the level's
                // child elements have been read.
                if (node.name == u"w:lvl" && !abstractId.isEmpty() && level >= 0)
                    m_levels[{abstractId, level}] = format;
                // -1 means "outside a level" and makes the handlers above ignore a w:start or
                // w:numFmt met there.
                if (node.name == u"w:lvl" || node.name == u"w:lvlOverride")
                    level = -1;
                else if (node.name == u"w:abstractNum")
                    abstractId.clear();
                else if (node.name == u"w:num")
                    numId.clear();
            }
        });
    }

    // Keeps external targets only. A hyperlink whose id is not in the table, such as one to a
    // place within the document, gets an empty target, which safeLink turns into no link; its text
    // is still shown.
    void readRelationships(const QByteArray& xml, const QString& limit, const QString& unreadable)
    {
        walkXml(xml, limit, unreadable, [&](const XmlNode& node) {
            if (node.kind == XmlNode::Kind::start && node.name == u"Relationship"
                && node.attributes.value(QStringLiteral("TargetMode")) == u"External")
                m_externalTargets.insert(node.attributes.value(QStringLiteral("Id")),
                                         node.attributes.value(QStringLiteral("Target")));
        });
    }

    // Returns the same TextList for the same numId and level throughout the document.
    // insertListMarkers counts by list object, so a new object for each paragraph would give every
    // item the start number.
    TextListRef listFor(const QString& numId, int level)
    {
        const auto key = std::pair{numId, level};
        if (const auto found = m_lists.constFind(key); found != m_lists.constEnd())
            return *found;
        // A numId or level that is not in the tables yields the default format: decimal, starting
        // at 1.
        ListLevelFormat format = m_levels.value({m_numToAbstract.value(numId), level});
        // If list "7" points to a description that starts at 1 but overrides level 0 with 5, its
        // first item at that level gets number 5.
        if (const auto start = m_startOverrides.constFind(key); start != m_startOverrides.constEnd())
            format.start = *start;
        const TextListRef list = makeTextList(format, level);
        m_lists.insert(key, list);
        return list;
    }

    void readDocument(const QByteArray& xml, const QString& limit, const QString& unreadable)
    {
        WordRunProperties run;
        WordParagraphProperties paragraph;
        QString paragraphStyle;
        QString runStyle;
        bool inParagraphProperties = false;
        bool inRunProperties = false;
        bool inText = false;
        int skipDepth = 0;
        int tableDepth = 0;
        // True once a paragraph of the current cell has ended. The next one then gets a space in
        // front, because the paragraphs of a cell share a line.
        bool cellHasContent = false;
        std::optional<QUrl> link;
        // The fields open at this point, each with whether its result has begun: a field's code (begin …
        // separate) is never shown, its stored result (separate … end) is.
        QList<bool> fields;
        // Counts the false entries in `fields`. When an outer field already shows its result and
        // an inner one begins, the list is true, false and the count is 1, so text stays hidden
        // until the inner result starts.
        int fieldsInCode = 0;
        int polled = 0;
        walkXml(xml, limit, unreadable, [&](const XmlNode& node) {
            // Counted ahead of the early returns, so a long skipped stretch can be cancelled as
            // well.
            if (++polled % 4096 == 0)
                throwIfCancelled(m_cancel);
            const QString& n = node.name;
            if (skipping(skipDepth, node))
                return;
            if (node.kind == XmlNode::Kind::start && n == u"w:fldChar") {
                const QString type = node.attributes.value(QStringLiteral("w:fldCharType"));
                if (type == u"begin") {
                    fields.append(false);
                    ++fieldsInCode;
                } else if (type == u"separate" && !fields.isEmpty() && !fields.last()) {
                    // The check of the last entry makes a second "separate" for the same field
                    // harmless: the count goes down once per field.
                    fields.last() = true;
                    --fieldsInCode;
                } else if (type == u"end" && !fields.isEmpty()) {
                    // A field that ends without a "separate" is still counted as code, so it is
                    // taken off here. One with a result was taken off at its "separate".
                    if (!fields.takeLast())
                        --fieldsInCode;
                }
                return;
            }
            // Holds back only what would add characters. Paragraphs, runs, properties and the ends
            // of w:t still pass, so the state stays right when a field spans several of them.
            if (fieldsInCode > 0
                && (node.kind == XmlNode::Kind::text || n == u"w:tab" || n == u"w:br" || n == u"w:cr"
                    || n == u"w:noBreakHyphen"))
                return;
            if (node.kind == XmlNode::Kind::text) {
                // Text outside w:t, such as the whitespace between elements, arrives here too and
                // is dropped.
                if (inText)
                    m_builder.appendText(node.text, attributes(paragraphStyle, runStyle, run, paragraph, link));
                return;
            }
            const bool start = node.kind == XmlNode::Kind::start;
            if (start) {
                // Content never shown: deleted text, field codes, pictures, shapes, notes and comments.
                static const QStringList skipped = {QStringLiteral("w:del"),
                                                    QStringLiteral("w:instrText"),
                                                    QStringLiteral("w:drawing"),
                                                    QStringLiteral("w:pict"),
                                                    QStringLiteral("w:object"),
                                                    QStringLiteral("mc:Fallback"),
                                                    QStringLiteral("w:footnoteReference"),
                                                    QStringLiteral("w:endnoteReference"),
                                                    QStringLiteral("w:commentReference")};
                // mc:Fallback is on the list because it offers a substitute for content that
                // mc:Choice already gives; reading both would show it twice.
                if (skipped.contains(n)) {
                    // An element without content has nothing inside to skip, so the depth stays at
                    // 0 and reading goes on with the next node.
                    skipDepth = node.empty ? 0 : 1;
                    return;
                }
                if (n == u"w:p") {
                    // Nothing carries over from the paragraph before. `run` is left alone: a w:rPr
                    // inside w:pPr describes the paragraph mark and may write to it, but the next
                    // w:r clears it before any of its text is added.
                    paragraph = {};
                    paragraphStyle.clear();
                    if (tableDepth > 0 && cellHasContent)
                        m_builder.appendText(QStringLiteral(" "), {});
                } else if (n == u"w:pPr")
                    inParagraphProperties = true;
                else if (n == u"w:rPr")
                    inRunProperties = true;
                else if (n == u"w:r")
                    run = {}, runStyle.clear();
                else if (n == u"w:pStyle")
                    paragraphStyle = node.attributes.value(QStringLiteral("w:val"));
                else if (n == u"w:rStyle")
                    runStyle = node.attributes.value(QStringLiteral("w:val"));
                else if (n == u"w:t")
                    inText = true;
                else if (n == u"w:tab" && !inParagraphProperties)
                    m_builder.appendText(QStringLiteral("\t"),
                                         attributes(paragraphStyle, runStyle, run, paragraph, link));
                else if (n == u"w:br" || n == u"w:cr") {
                    // U+2028 is the Unicode line separator: it breaks the line without ending the
                    // paragraph. A w:br without a type, or with a type other than "page", becomes
                    // one as well.
                    const bool page = node.attributes.value(QStringLiteral("w:type")) == u"page";
                    m_builder.appendText(page ? QString(QChar(kPageBreakCharacter)) : QString(QChar(0x2028)),
                                         attributes(paragraphStyle, runStyle, run, paragraph, link));
                } else if (n == u"w:noBreakHyphen")
                    m_builder.appendText(QString(QChar(0x2011)),
                                         attributes(paragraphStyle, runStyle, run, paragraph, link));
                else if (n == u"w:hyperlink") {
                    link = safeLink(m_externalTargets.value(node.attributes.value(QStringLiteral("r:id"))));
                } else if (n == u"w:tbl")
                    ++tableDepth;
                else if (n == u"w:tc")
                    cellHasContent = false;
                else if (n == u"w:pgSz") {
                    // A size of 12240 by 15840 twips gives 612 by 792 points. A missing or
                    // unreadable side comes out as 0, and the size is then not recorded.
                    const double w = twips(node.attributes.value(QStringLiteral("w:w")));
                    const double h = twips(node.attributes.value(QStringLiteral("w:h")));
                    if (w > 0 && h > 0)
                        m_page.insert(documentAttributes::paperSize, QSizeF(w, h));
                } else if (n == u"w:pgMar") {
                    // An absent attribute records nothing for that side. Word allows negative
                    // margins; the sign is dropped, so "-1440" gives 72.
                    const auto margin = [&](const char* key, const QString& attribute) {
                        const QString value = node.attributes.value(QString::fromLatin1(key));
                        if (!value.isEmpty())
                            m_page.insert(attribute, std::abs(twips(value)));
                    };
                    margin("w:top", documentAttributes::topMargin);
                    margin("w:left", documentAttributes::leftMargin);
                    margin("w:bottom", documentAttributes::bottomMargin);
                    margin("w:right", documentAttributes::rightMargin);
                } else if (inRunProperties || inParagraphProperties) {
                    // Reached only by elements that no branch above handles, such as w:b or w:jc.
                    // Outside a property block they are ignored.
                    readWordProperty(node, run, paragraph);
                }
                return;
            }
            // End of an element.
            if (n == u"w:t")
                inText = false;
            else if (n == u"w:pPr")
                inParagraphProperties = false;
            else if (n == u"w:rPr")
                inRunProperties = false;
            else if (n == u"w:hyperlink")
                link.reset();
            else if (n == u"w:p") {
                // A table row is written as a single line, so a paragraph in a cell adds no line
                // feed; endTableCell and endTableRow supply the separators.
                if (tableDepth > 0) {
                    cellHasContent = true;
                } else {
                    // The line feed takes the paragraph's style and properties but neither direct
                    // run formatting nor the link, so a link's underline does not run on into it.
                    m_builder.endParagraph(attributes(paragraphStyle, runStyle, {}, paragraph, {}));
                }
            } else if (n == u"w:tc") {
                m_builder.endTableCell();
            } else if (n == u"w:tr") {
                // The empty style id makes attributes() use "Normal", so the row's line feed does
                // not depend on the styles used in the cells.
                m_builder.endTableRow(attributes(QString(), QString(), {}, {}, {}));
            } else if (n == u"w:tbl")
                --tableDepth;
        });
    }

    // Works out the final attributes of a piece of text or a line feed. Direct formatting comes
    // first, styles fill its gaps, and the fallback values below cover what no source states.
    // Styles are resolved anew on each call, so nothing has to be refreshed between runs.
    TextAttributes attributes(const QString& paragraphStyleId, const QString& runStyleId,
                              const WordRunProperties& direct, const WordParagraphProperties& directParagraph,
                              const std::optional<QUrl>& link)
    {
        // A paragraph without w:pStyle uses the style with the id "Normal". If the document
        // defines none, only its defaults apply.
        WordStyle style = resolvedStyle(paragraphStyleId.isEmpty() ? QStringLiteral("Normal") : paragraphStyleId);
        WordRunProperties run = direct;
        if (!runStyleId.isEmpty())
            run.mergeOver(resolvedStyle(runStyleId).run);
        run.mergeOver(style.run);
        WordParagraphProperties paragraph = directParagraph;
        paragraph.mergeOver(style.paragraph);

        // An outline level of 0 becomes heading level 1. When it is stated, the style's name is
        // not consulted.
        std::optional<int> headingLevel = paragraph.outlineLevel ? std::optional<int>(*paragraph.outlineLevel + 1)
                                                                 : std::nullopt;
        if (!headingLevel && style.name.startsWith(QLatin1String("heading ")))
            headingLevel = style.name.mid(8).toInt();
        if (!headingLevel && style.name == u"title")
            headingLevel = 1;

        TextFont font;
        font.family = run.family.value_or(textFonts::systemUIFamily());
        // Heading values are fallbacks only: a stated size replaces headingSize, and a bold stated
        // as off keeps the heading light.
        font.pointSize = run.size.value_or(headingLevel ? headingSize(*headingLevel) : 12);
        font.bold = run.bold.value_or(headingLevel.has_value());
        font.italic = run.italic.value_or(false);
        font.fixedPitch = isMonospacedFamily(font.family);
        TextAttributes a;
        a.font = font;
        a.foreground = run.color;
        // A link is underlined even where the run states that underline is off.
        a.underline = run.underline.value_or(false) || link.has_value();
        a.strikethrough = run.strike.value_or(false);
        a.link = link;
        ParagraphStyle p;
        p.alignment = paragraph.alignment.value_or(ParagraphStyle::Alignment::natural);
        p.headIndent = std::max(0.0, paragraph.left.value_or(0));
        // With a left indent of 36 and an offset of -18 the first line starts at 18. A hanging
        // indent larger than the left indent stops at 0 and does not reach into the margin.
        p.firstLineHeadIndent = std::max(0.0, p.headIndent + paragraph.firstLineOffset.value_or(0));
        p.paragraphSpacingBefore = std::max(0.0, paragraph.before.value_or(headingLevel ? 6 : 0));
        p.paragraphSpacing = std::max(0.0, paragraph.after.value_or(headingLevel ? 4 : 0));
        // "0" means no list, so a paragraph can drop the numbering that its style brings.
        if (paragraph.numId && *paragraph.numId != u"0") {
            const int level = std::clamp(paragraph.level.value_or(0), 0, 8);
            // Adds one list for each level from the outermost down to this one; level 2 gives
            // three. insertListMarkers takes the last, so the order matters.
            for (int l = 0; l <= level; ++l)
                p.textLists.append(listFor(*paragraph.numId, l));
            // Applies only where neither the paragraph nor its styles state a left indent: level 0
            // gets 18, level 1 gets 36. A first-line offset is replaced along with it.
            if (!paragraph.left)
                p.headIndent = p.firstLineHeadIndent = 18.0 * (level + 1);
        }
        a.paragraph = p;
        return a;
    }

    OfficeArchive& m_archive;
    const CancelToken& m_cancel;
    OfficeTextBuilder m_builder;
    QHash<QString, WordStyle> m_styles;
    WordStyle m_defaults;
    QHash<QString, QString> m_numToAbstract;
    // The key is the description's id and the level, whereas the two tables after it use the numId
    // that paragraphs refer to. `m_numToAbstract` leads from one to the other.
    QHash<std::pair<QString, int>, ListLevelFormat> m_levels;
    QHash<std::pair<QString, int>, int> m_startOverrides;
    QHash<std::pair<QString, int>, TextListRef> m_lists;
    QHash<QString, QString> m_externalTargets;
    // Holds only the page size and margins that the document states, in points; pageLayout() turns
    // them into the layout at the end of read().
    DocumentAttributes m_page;
};

} // namespace

// Common entry point for the three office formats. Each reader returns text whose list items are
// still unmarked, so the last steps are the same for all of them. Any other type is refused with
// an exception.
LoadedDocument loadOfficeDocument(const QString& path, PDFConversionType type, const CancelToken& cancel)
{
    validateInputFile(path);
    LoadedDocument loaded;
    switch (type) {
    case PDFConversionType::docx: {
        const QString limit = QStringLiteral("This Word document exceeds safe local conversion limits.");
        // Must run before the archive is opened, since OfficeArchive expects a package that has
        // passed this inspection.
        checkOfficePackage(path, "word/document.xml", limit, QStringLiteral("This Word document could not be read."));
        OfficeArchive archive(path, limit, QStringLiteral("This Word document could not be read."));
        loaded = WordReader(archive, cancel).read();
        break;
    }
    case PDFConversionType::odt:
        loaded = readOpenDocumentText(path, cancel);
        break;
    case PDFConversionType::doc:
        loaded = readWordBinaryDocument(path, cancel);
        break;
    default:
        throw VaraVadidEdodError(VaraVadidEdodError::Kind::unsupportedConversionFileType);
    }
    // Markers become real characters before preparedForRendering gets the text and the content
    // size, so what it prepares already includes them.
    AttributedText text = insertListMarkers(loaded.text);
    return LoadedDocument{preparedForRendering(text, loaded.layout.contentWidth(), loaded.layout.contentHeight()),
                          loaded.layout};
}

} // namespace tolvane::pdfConversionDocumentRenderer
