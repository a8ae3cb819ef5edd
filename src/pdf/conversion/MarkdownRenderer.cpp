/*
 * Turns CommonMark bytes, with GFM tables and strikethrough, into styled text. attributedString
 * parses them with cmark, and BlockBuilder flattens the tree into a list of leaf blocks, each
 * carrying its own chain of enclosing lists, quotes and table parts, so the tree can be freed
 * before rendering. The list is then walked in order: neighbouring cells of one table go together
 * to renderTable, other blocks go singly to renderBlock, and appendBlockSeparator puts the
 * newlines between them. A set of list item identities is shared across the walk so that an item
 * gets its marker once. Pictures are read only from beneath the document's folder; otherwise their
 * alt text is shown.
 */
#include "pdf/conversion/MarkdownRenderer.h"

#include "pdf/conversion/OfficeDocumentText.h"
#include "pdf/conversion/PictureDecoding.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <linux/openat2.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tolvane::pdfConversionMarkdownRenderer {

namespace {

// Marks a Block that stands for no node, such as the scratch block that collects alt text.
// BlockBuilder numbers nodes from 1 upwards, so this value cannot collide with a real identity.
constexpr qint64 kNoIdentity = std::numeric_limits<qint64>::min();

// Each value is a separate bit, so nested markup combines by OR: strong text inside emphasis
// carries 1 | 2 = 3.
enum InlineBits : quint64 { emphasized = 1, strong = 2, code = 4, strikethrough = 32 };

// A stretch of text with uniform markup. For an image, text holds the alt text, which is drawn
// when the picture cannot be loaded.
struct InlineRun {
    QString text;
    quint64 intent = 0;
    std::optional<QUrl> link;
    std::optional<QString> imageDestination; // raw destination of an image
};

enum class Kind {
    paragraph,
    header,
    codeBlock,
    tableCell,
    thematicBreak,
    orderedList,
    unorderedList,
    listItem,
    blockQuote,
    table,
    tableHeaderRow,
    tableRow
};

// One level of nesting around a block. The identity ties together blocks that come from the same
// list, item, row or table, since the blocks themselves sit in a flat list.
struct Component {
    Kind kind;
    qint64 identity;
    int level = 0; // header level
    int ordinal = 0; // list item ordinal
    QList<char> columns; // table alignments ('l', 'c', 'r' or 0)
};

// A leaf of the document with a copy of its whole ancestry, so rendering never needs the cmark
// tree. The first component is the leaf itself and the last is its outermost container.
struct Block {
    qint64 identity = kNoIdentity;
    std::optional<Kind> kind;
    QList<Component> components; // innermost first
    QList<InlineRun> runs;

    int count(std::initializer_list<Kind> kinds) const
    {
        int n = 0;
        for (const Component& c : components)
            n += std::find(kinds.begin(), kinds.end(), c.kind) != kinds.end() ? 1 : 0;
        return n;
    }
    // Because components run from the inside out, this finds the nearest match: for a nested list
    // it gives the inner item. The pointer goes into components and lasts only while that list is
    // unchanged.
    const Component* first(std::initializer_list<Kind> kinds) const
    {
        for (const Component& c : components) {
            if (std::find(kinds.begin(), kinds.end(), c.kind) != kinds.end())
                return &c;
        }
        return nullptr;
    }
    int listDepth() const { return count({Kind::orderedList, Kind::unorderedList}); }
    int quoteDepth() const { return count({Kind::blockQuote}); }
    const Component* listItem() const { return first({Kind::listItem}); }
    // Holds the lists at every nesting level, so an outer item and an item nested in it still
    // share the outer list's identity.
    QSet<qint64> listIdentities() const
    {
        QSet<qint64> out;
        for (const Component& c : components) {
            if (c.kind == Kind::orderedList || c.kind == Kind::unorderedList)
                out.insert(c.identity);
        }
        return out;
    }
    std::optional<qint64> tableIdentity() const
    {
        const Component* t = first({Kind::table});
        return t ? std::optional<qint64>(t->identity) : std::nullopt;
    }
    std::optional<int> headingLevel() const
    {
        const Component* h = first({Kind::header});
        return h ? std::optional<int>(h->level) : std::nullopt;
    }
    bool isCodeBlock() const { return count({Kind::codeBlock}) > 0; }
    bool isHeaderRow() const { return count({Kind::tableHeaderRow}) > 0; }
};

// The palette of the rendered document.
QColor bodyColor() { return QColor::fromRgbF(0.10f, 0.11f, 0.13f); }
QColor quoteColor() { return QColor::fromRgbF(0.28f, 0.30f, 0.34f); }
QColor secondaryColor() { return QColor::fromRgbF(0.42f, 0.44f, 0.48f); }
QColor linkColor() { return QColor::fromRgbF(0.00f, 0.32f, 0.72f); }
QColor codeBackground() { return QColor::fromRgbF(0.94f, 0.95f, 0.96f); }

// Mind the argument order: monospaced comes before italic here, while TextFont is filled with
// italic first. All are booleans, so a swap would compile silently.
TextFont systemFont(double size, bool bold, bool monospaced = false, bool italic = false)
{
    return TextFont{textFonts::systemUIFamily(), size, bold, italic, monospaced};
}

double blockFontSize(const Block& block)
{
    // Indexed by heading level minus one, so level 3 gives 19. The range test below keeps the
    // index inside the six entries.
    static const double sizes[] = {26, 22, 19, 16, 14, 13};
    if (const auto level = block.headingLevel(); level && *level >= 1 && *level <= 6)
        return sizes[*level - 1];
    return block.isCodeBlock() ? 11 : 12;
}

ParagraphStyle blockParagraphStyle(const Block& block)
{
    ParagraphStyle style;
    style.lineSpacing = block.isCodeBlock() ? 2 : 3;
    const int d = block.listDepth();
    const int q = block.quoteDepth();
    // List indentation wins over quote indentation, so a list inside a quote is indented by its
    // list depth alone. At list depth 2 the wrapped lines start at 36 and the first line at 18,
    // which leaves the marker hanging to the left of the text.
    if (d >= 1) {
        style.headIndent = 18.0 * d;
        style.firstLineHeadIndent = 18.0 * std::max(d - 1, 0);
    } else if (q >= 1) {
        style.headIndent = 14.0 * q;
    }
    return style;
}

TextFont prefixFont(const Block& block)
{
    if (block.isCodeBlock())
        return systemFont(blockFontSize(block), false, true);
    if (block.headingLevel() || block.isHeaderRow())
        return systemFont(blockFontSize(block), true);
    return systemFont(12, false);
}

// Builds the text put before a block: "> " for each quote level, then four spaces for each list
// level beyond the first, then the marker. It changes seen, so it must be called once per block,
// in document order, with the same set for the whole document.
QString blockPrefix(const Block& block, QSet<qint64>& seen)
{
    QString prefix = QStringLiteral("> ").repeated(block.quoteDepth());
    const int d = block.listDepth();
    const Component* item = block.listItem();
    if (d == 0 || !item)
        return prefix;
    prefix += QStringLiteral("    ").repeated(std::max(d - 1, 0));
    // A later block of an item already marked, such as its second paragraph, gets two spaces in
    // place of a second number or bullet.
    if (seen.contains(item->identity))
        return prefix + QStringLiteral("  ");
    seen.insert(item->identity);
    const Component* list = block.first({Kind::orderedList, Kind::unorderedList});
    if (list && list->kind == Kind::orderedList)
        return prefix + QString::number(item->ordinal > 0 ? item->ordinal : 1) + QStringLiteral(". ");
    return prefix + QStringLiteral("\u2022 ");
}

TextAttributes runAttributes(const InlineRun& run, const Block& block, const ParagraphStyle& style)
{
    const bool monospaced = (run.intent & code) || block.isCodeBlock();
    // Headings are bold whatever their inline markup says; header cells are bold too, and other
    // text only where it is marked strong.
    const bool bold = block.headingLevel() ? true : (block.isHeaderRow() || (run.intent & strong));
    TextAttributes a;
    a.font = systemFont(blockFontSize(block), bold, monospaced, run.intent & emphasized);
    a.foreground = block.quoteDepth() >= 1 ? quoteColor() : bodyColor();
    a.paragraph = style;
    if (monospaced)
        a.background = codeBackground();
    if (run.intent & strikethrough)
        a.strikethrough = true;
    // Comes after the quote and body colours are chosen, so that a link keeps the link colour
    // inside a quote as well.
    if (run.link) {
        a.link = run.link;
        a.foreground = linkColor();
        a.underline = true;
    }
    return a;
}

// ---- Images -----------------------------------------------------------------------------------------

// Opens a file beneath the folder, never through a symbolic link (nor ".." out of it).
int openBeneath(int folder, const QByteArray& relative)
{
    // The kernel enforces these limits while it walks the path, so a link swapped in after the
    // textual check is still refused. O_NONBLOCK keeps the open from hanging on a FIFO; the caller
    // then rejects whatever is not a regular file. A negative result means failure, and a valid
    // descriptor belongs to the caller.
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return int(::syscall(SYS_openat2, folder, relative.constData(), &how, sizeof how));
}

// Loads a picture in stages: resolve the destination as a URL, check the path as text, open it
// beneath the folder, read, decode and scale. A failure at any stage returns null, which makes
// appendRuns write the alt text instead.
TextAttachmentRef imageAttachment(const QString& destination, const QString& folder, double maximumWidth)
{
    // The trailing slash makes the folder the base of relative destinations: against "/a/b/",
    // "x.png" becomes "/a/b/x.png", whereas against "/a/b" it would become "/a/x.png".
    const QUrl base = QUrl::fromLocalFile(folder + QLatin1Char('/'));
    const QUrl url = base.resolved(QUrl(destination));
    if (!url.isLocalFile() && url.scheme() != u"file")
        return nullptr;
    if (!url.host().isEmpty() && url.host(QUrl::FullyEncoded) != u"localhost")
        return nullptr;
    // path() decodes percent escapes and cleanPath then folds ".." away, so the prefix test that
    // follows compares the real path text. The folder itself is excluded because it is no picture.
    const QString candidate = QDir::cleanPath(url.path());
    if (!isInsideFolder(candidate, folder) || candidate == folder)
        return nullptr;
    // openat2 needs a path relative to the folder: "/a/b/img/x.png" in "/a/b" gives "img/x.png".
    // The root folder already ends in its slash, so just one character is cut there.
    const QString relative = candidate.mid(folder == u"/" ? 1 : folder.size() + 1);
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return nullptr;
    const int fd = openBeneath(folderFd, QFile::encodeName(relative));
    ::close(folderFd);
    if (fd < 0)
        return nullptr;
    QByteArray bytes;
    struct stat status {};
    // The type and size are taken from the open descriptor rather than the path, so they describe
    // the very file that is read. The size limit is applied before the buffer is allocated.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= maximumImageBytes) {
        bytes.resize(qsizetype(status.st_size));
        qsizetype done = 0;
        // read may deliver less than asked for, hence the loop. If the file shrank or a read
        // failed, the count falls short and the partial bytes are dropped instead of being
        // decoded.
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        if (done != bytes.size())
            bytes.clear();
    }
    ::close(fd);
    if (bytes.isEmpty())
        return nullptr;
    const QImage image = pdfConversionDocumentRenderer::decodePicture(bytes);
    if (image.isNull())
        return nullptr;
    auto attachment = std::make_shared<TextAttachment>();
    attachment->image = image;
    const QSizeF size = attachment->imageSize();
    // The width is a divisor below, so zero, negative and non-finite sizes have to be turned away
    // first.
    if (!(size.width() > 0 && size.height() > 0) || !std::isfinite(size.width()) || !std::isfinite(size.height()))
        return nullptr;
    // Pictures are shrunk but never enlarged: with a maximum width of 500, a width of 1000 gives
    // 0.5, and a width of 200 gives min(2.5, 1) = 1. Height follows by the same factor.
    const double scale = std::min(maximumWidth / size.width(), 1.0);
    attachment->bounds = size * scale;
    return attachment;
}

// ---- Parsing into blocks ----------------------------------------------------------------------------

QString literal(cmark_node* node)
{
    const char* text = cmark_node_get_literal(node);
    return text ? QString::fromUtf8(text) : QString();
}

QString typeName(cmark_node* node) { return QString::fromLatin1(cmark_node_get_type_string(node)); }

// Walks the cmark tree depth first and emits one Block per leaf, in document order. m_context
// mirrors the containers open at the current point, and leaf() copies it into each block.
class BlockBuilder {
public:
    QList<Block> build(cmark_node* document)
    {
        walkBlock(document);
        return m_blocks;
    }

private:
    // Gives a node the same number each time it is asked for. Node addresses are the keys, so the
    // tree must stay alive while the builder is in use.
    qint64 identity(cmark_node* node)
    {
        const auto found = m_identities.constFind(node);
        if (found != m_identities.constEnd())
            return *found;
        const qint64 id = ++m_next;
        m_identities.insert(node, id);
        return id;
    }

    // Leaf kinds append a block and return; containers push a component, visit their children and
    // pop it again. A node matching no case, such as the document root, pushes nothing but its
    // children are still visited.
    void walkBlock(cmark_node* node)
    {
        const cmark_node_type type = cmark_node_get_type(node);
        const QString name = typeName(node);
        if (type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_HEADING || name == u"table_cell") {
            Component c{type == CMARK_NODE_PARAGRAPH     ? Kind::paragraph
                            : type == CMARK_NODE_HEADING ? Kind::header
                                                         : Kind::tableCell,
                        identity(node)};
            if (type == CMARK_NODE_HEADING)
                c.level = cmark_node_get_heading_level(node);
            Block block = leaf(c);
            walkInlines(node, 0, std::nullopt, block);
            m_blocks.append(block);
            return;
        }
        if (type == CMARK_NODE_CODE_BLOCK || type == CMARK_NODE_HTML_BLOCK) {
            Block block = leaf(
                Component{type == CMARK_NODE_CODE_BLOCK ? Kind::codeBlock : Kind::paragraph, identity(node)});
            // The whole literal becomes one run without inline bits; code blocks get their
            // monospaced look from the block kind in runAttributes. Raw HTML is shown as ordinary
            // paragraph text, not interpreted.
            block.runs.append(InlineRun{literal(node), 0, std::nullopt, std::nullopt});
            m_blocks.append(block);
            return;
        }
        if (type == CMARK_NODE_THEMATIC_BREAK) {
            Block block = leaf(Component{Kind::thematicBreak, identity(node)});
            // This text only stands in for the rule within the block; renderBlock draws a line of
            // its own and does not use the runs.
            block.runs.append(InlineRun{QStringLiteral("---"), 0, std::nullopt, std::nullopt});
            m_blocks.append(block);
            return;
        }
        std::optional<Component> container;
        if (type == CMARK_NODE_LIST) {
            container = Component{cmark_node_get_list_type(node) == CMARK_ORDERED_LIST ? Kind::orderedList
                                                                                       : Kind::unorderedList,
                                  identity(node)};
        } else if (type == CMARK_NODE_ITEM) {
            Component item{Kind::listItem, identity(node)};
            cmark_node* list = cmark_node_parent(node);
            // cmark stores the start number on the list, so an item's number is that start plus
            // the count of items before it: in a list starting at 3, the third item has index 2
            // and gets 5.
            if (list && cmark_node_get_list_type(list) == CMARK_ORDERED_LIST) {
                int index = 0;
                for (cmark_node* sibling = cmark_node_first_child(list); sibling && sibling != node;
                     sibling = cmark_node_next(sibling))
                    ++index;
                item.ordinal = cmark_node_get_list_start(list) + index;
            }
            container = item;
        } else if (type == CMARK_NODE_BLOCK_QUOTE) {
            container = Component{Kind::blockQuote, identity(node)};
        } else if (name == u"table") {
            Component table{Kind::table, identity(node)};
            const int columns = cmark_gfm_extensions_get_table_columns(node);
            const uint8_t* alignments = cmark_gfm_extensions_get_table_alignments(node);
            // The alignments are copied because the array belongs to the cmark node, which is
            // freed before the table is rendered. A null array leaves columns empty, a case
            // tableSeparatorRow handles.
            for (int i = 0; i < columns && alignments; ++i)
                table.columns.append(char(alignments[i]));
            container = table;
        } else if (name == u"table_row" || name == u"table_header") {
            const bool header = name == u"table_header" || cmark_gfm_extensions_get_table_row_is_header(node);
            container = Component{header ? Kind::tableHeaderRow : Kind::tableRow, identity(node)};
        }
        // Prepending keeps the innermost container first. The matching removeFirst after the
        // children must be governed by the same condition, or later siblings would inherit wrong
        // ancestors.
        if (container)
            m_context.prepend(*container);
        for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child))
            walkBlock(child);
        if (container)
            m_context.removeFirst();
    }

    Block leaf(const Component& component)
    {
        Block block;
        block.identity = component.identity;
        block.kind = component.kind;
        block.components = QList<Component>{component} + m_context;
        return block;
    }

    // Flattens nested inline markup into runs: the bits and the link are handed down by recursion,
    // and text nodes record what has accumulated. An unknown inline node adds nothing itself, but
    // its children are kept.
    void walkInlines(cmark_node* node, quint64 intent, const std::optional<QUrl>& link, Block& block)
    {
        for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
            const cmark_node_type type = cmark_node_get_type(child);
            const QString name = typeName(child);
            if (type == CMARK_NODE_TEXT || type == CMARK_NODE_HTML_INLINE) {
                append(block, literal(child), intent, link);
            } else if (type == CMARK_NODE_CODE) {
                append(block, literal(child), intent | code, link);
            } else if (type == CMARK_NODE_SOFTBREAK) {
                append(block, QStringLiteral(" "), intent, link);
            } else if (type == CMARK_NODE_LINEBREAK) {
                // U+2028 breaks the line without ending the paragraph, so the paragraph style
                // continues, and appendBlockSeparator does not count it as a newline.
                append(block, QString(QChar(0x2028)), intent, link);
            } else if (type == CMARK_NODE_EMPH) {
                walkInlines(child, intent | emphasized, link, block);
            } else if (type == CMARK_NODE_STRONG) {
                walkInlines(child, intent | strong, link, block);
            } else if (name == u"strikethrough") {
                walkInlines(child, intent | strikethrough, link, block);
            } else if (type == CMARK_NODE_LINK) {
                // The result of safeLink replaces the enclosing link for the nested text; the raw
                // destination is not used as a link directly.
                walkInlines(child, intent,
                            pdfConversionDocumentRenderer::safeLink(QString::fromUtf8(cmark_node_get_url(child))),
                            block);
            } else if (type == CMARK_NODE_IMAGE) {
                // The alt text may contain markup of its own, so it is walked into a scratch block
                // and only the text of its runs is kept.
                Block alt;
                walkInlines(child, intent, link, alt);
                QString altText;
                for (const InlineRun& run : std::as_const(alt.runs))
                    altText += run.text;
                block.runs.append(InlineRun{altText, intent, link, QString::fromUtf8(cmark_node_get_url(child))});
            } else {
                walkInlines(child, intent, link, block);
            }
        }
    }

    static void append(Block& block, const QString& text, quint64 intent, const std::optional<QUrl>& link)
    {
        // Joins text to the previous run when markup and link are equal. An image run is never
        // extended, because its text is alt text and anything added would vanish once the picture
        // is drawn.
        if (!block.runs.isEmpty() && block.runs.last().intent == intent && block.runs.last().link == link
            && !block.runs.last().imageDestination)
            block.runs.last().text += text;
        else
            block.runs.append(InlineRun{text, intent, link, std::nullopt});
    }

    QList<Block> m_blocks;
    QList<Component> m_context; // innermost first
    QHash<cmark_node*, qint64> m_identities;
    qint64 m_next = 0;
};

// ---- Writing ----------------------------------------------------------------------------------------

void appendBlockSeparator(AttributedText& out, const Block* previous, const Block& block)
{
    if (out.isEmpty() || !previous)
        return;
    int required = 2;
    const Component* a = previous->listItem();
    const Component* b = block.listItem();
    // One newline suffices between different items that share a list at some level, which covers
    // an item followed by its nested item. Two blocks of the same item, or items of unrelated
    // lists, get a blank line between them.
    if (a && b && a->identity != b->identity && previous->listIdentities().intersects(block.listIdentities()))
        required = 1;
    int trailing = 0;
    const QString& s = out.string();
    for (qsizetype i = s.size() - 1; i >= 0 && s.at(i) == u'\n'; --i) {
        if (i > 0 && s.at(i - 1) == u'\r')
            break; // a CR LF pair is one other character
        ++trailing;
    }
    if (required - trailing > 0) {
        TextAttributes a;
        a.font = systemFont(12, false);
        a.foreground = bodyColor();
        out.append(QString(required - trailing, u'\n'), a);
    }
}

void appendRuns(AttributedText& out, const Block& block, const ParagraphStyle& style, const QString& folder,
                double maximumWidth)
{
    // Writes the runs with the style given by the caller, so that table cells can use the table's
    // spacing. An image that cannot be loaded falls through to the text branch.
    for (const InlineRun& run : block.runs) {
        if (run.imageDestination) {
            if (const auto attachment = imageAttachment(*run.imageDestination, folder, maximumWidth)) {
                TextAttributes a;
                a.paragraph = style;
                out.append(AttributedText::attachment(attachment, a));
                continue;
            }
        }
        out.append(run.text, runAttributes(run, block, style));
    }
}

AttributedText renderBlock(const Block& block, const QString& folder, QSet<qint64>& seen, double maximumWidth)
{
    AttributedText out;
    // A thematic break returns before blockPrefix is called, so it shows no quote or list prefix
    // and does not use up the marker of the item it stands in.
    if (block.kind == Kind::thematicBreak) {
        ParagraphStyle style = blockParagraphStyle(block);
        style.alignment = ParagraphStyle::Alignment::center;
        TextAttributes a;
        a.font = systemFont(12, false);
        a.foreground = secondaryColor();
        a.paragraph = style;
        out.append(QString(24, QChar(0x2500)), a);
        return out;
    }
    const ParagraphStyle style = blockParagraphStyle(block);
    const QString prefix = blockPrefix(block, seen);
    if (!prefix.isEmpty()) {
        TextAttributes a;
        a.font = prefixFont(block);
        a.foreground = secondaryColor();
        a.paragraph = style;
        out.append(prefix, a);
    }
    appendRuns(out, block, style, folder, maximumWidth);
    return out;
}

// Writes the row beneath a table header in Markdown notation: alignments 'l', 0 and 'r' give "|
// :--- | --- | ---: |". headerCells counts only when no alignments are known, and then at least
// one entry is written.
QString tableSeparatorRow(const QList<char>& columns, int headerCells)
{
    QStringList entries;
    for (const char alignment : columns) {
        entries.append(alignment == 'l'       ? QStringLiteral(":---")
                           : alignment == 'c' ? QStringLiteral(":---:")
                           : alignment == 'r' ? QStringLiteral("---:")
                                              : QStringLiteral("---"));
    }
    if (columns.isEmpty()) {
        for (int i = 0; i < std::max(headerCells, 1); ++i)
            entries.append(QStringLiteral("---"));
    }
    return QStringLiteral("| ") + entries.join(QStringLiteral(" | ")) + QStringLiteral(" |");
}

// Writes a table as lines of text with "|" between the cells; columns are not padded to a common
// width. Expects the cells of a single table in document order.
AttributedText renderTable(const QList<Block>& cells, const QString& folder, double maximumWidth)
{
    struct Row {
        qint64 identity;
        bool isHeader;
        // Points into the cells argument, so the rows must not outlive it.
        QList<const Block*> cells;
    };
    QList<Row> rows;
    for (const Block& cell : cells) {
        const Component* row = cell.first({Kind::tableRow, Kind::tableHeaderRow});
        const qint64 key = row ? row->identity : cell.identity;
        // Cells of a row follow one another, so comparing with the last row is enough to group
        // them. A cell without a row component uses its own identity as key and forms a row by
        // itself.
        if (!rows.isEmpty() && rows.last().identity == key)
            rows.last().cells.append(&cell);
        else
            rows.append(Row{key, cell.isHeaderRow(), {&cell}});
    }
    const Component* table = cells.isEmpty() ? nullptr : cells.first().first({Kind::table});
    const QList<char> columns = table ? table->columns : QList<char>{};
    ParagraphStyle style;
    style.lineSpacing = 2;
    TextAttributes frame;
    frame.font = systemFont(11, false, true);
    frame.foreground = secondaryColor();
    frame.paragraph = style;
    AttributedText out;
    for (int r = 0; r < rows.size(); ++r) {
        if (r > 0)
            out.append(QStringLiteral("\n"), frame);
        out.append(QStringLiteral("| "), frame);
        for (int c = 0; c < rows[r].cells.size(); ++c) {
            if (c > 0)
                out.append(QStringLiteral(" | "), frame);
            appendRuns(out, *rows[r].cells[c], style, folder, maximumWidth);
        }
        out.append(QStringLiteral(" |"), frame);
        if (rows[r].isHeader) {
            out.append(QStringLiteral("\n"), frame);
            out.append(tableSeparatorRow(columns, int(rows[r].cells.size())), frame);
        }
    }
    return out;
}

} // namespace

// Compares text only and does not resolve "..", so both paths must be cleaned first, and a folder
// other than "/" must have no trailing slash. The folder counts as inside itself.
bool isInsideFolder(const QString& candidate, const QString& folder)
{
    if (folder.isEmpty() || !folder.startsWith(u'/'))
        return false;
    if (folder == u"/")
        return candidate.startsWith(u'/');
    if (!candidate.startsWith(folder))
        return false;
    if (candidate.size() == folder.size())
        return true;
    // The prefix must end at a path boundary: for the folder "/a/b", "/a/b/x" passes, while
    // "/a/bc/x" has 'c' at that position and fails.
    return candidate.at(folder.size()) == u'/';
}

AttributedText attributedString(const QByteArray& markdown, const QString& sourcePath, double maximumImageWidth)
{
    // NaN, infinity, zero and negative widths are refused here because imageAttachment uses the
    // width to compute its scale.
    if (!std::isfinite(maximumImageWidth) || !(maximumImageWidth > 0))
        throw RendererError();
    // canonicalFilePath resolves symbolic links in the folder's own path but returns an empty
    // string if the folder does not exist; the cleaned absolute path then takes its place.
    QString folder = QFileInfo(QFileInfo(sourcePath).absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(QFileInfo(sourcePath).absolutePath());

    static std::once_flag registered;
    // Registration changes state shared by the whole process, so call_once keeps concurrent
    // conversions from running it at the same time. It has to precede the lookup by name, and the
    // extensions must be attached before any text is fed.
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char* name : {"table", "strikethrough"}) {
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    }
    cmark_parser_feed(parser, markdown.constData(), size_t(markdown.size()));
    cmark_node* document = cmark_parser_finish(parser);
    // The blocks own copies of all text and refer to nodes only by number, which is why the tree
    // and the parser can be released right after this.
    const QList<Block> blocks = BlockBuilder().build(document);
    cmark_node_free(document);
    cmark_parser_free(parser);

    AttributedText out;
    QSet<qint64> seen;
    // Points into blocks, which is const and outlives the loop, so the address stays valid from
    // one round to the next.
    const Block* previous = nullptr;
    for (qsizetype i = 0; i < blocks.size();) {
        const Block& block = blocks[i];
        const auto table = block.tableIdentity();
        if (!table) {
            appendBlockSeparator(out, previous, block);
            out.append(renderBlock(block, folder, seen, maximumImageWidth));
            previous = &block;
            ++i;
            continue;
        }
        QList<Block> cells;
        qsizetype j = i;
        // The block at i always matches its own table, so at least one cell is taken and the loop
        // advances. Two tables in succession have different identities and stay separate.
        while (j < blocks.size() && blocks[j].tableIdentity() == table)
            cells.append(blocks[j++]);
        appendBlockSeparator(out, previous, block);
        out.append(renderTable(cells, folder, maximumImageWidth));
        // The last cell, not the first, is what the next separator is measured against.
        previous = &blocks[j - 1];
        i = j;
    }
    return out;
}

} // namespace tolvane::pdfConversionMarkdownRenderer
