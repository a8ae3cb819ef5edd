/*
 * Parses RTF bytes in one pass into attributed text and page attributes. A stack of groups holds
 * the current formatting and destination: an opening brace copies the top, a closing brace drops
 * it, and control words change it in between. Plain bytes gather in a buffer until something ends
 * the run, then are decoded with the code page of the current font and go wherever the destination
 * sends them: the text, a font name, a color, a graphic's name or nowhere. Tables therefore have
 * to appear before the text that refers to them.
 */
#include "pdf/conversion/RtfReader.h"

#include "pdf/conversion/RtfSafety.h"

#include <QHash>
#include <QSet>
#include <iconv.h>

namespace tolvane::pdfConversionDocumentRenderer {

// Converts to UTF-8 first and then to QString. A code page that iconv doesn't know falls back to
// CP1252, and if that is missing too, to Latin-1, so the caller gets text in any case.
QString decodeCodePage(const QByteArray& bytes, int codePage)
{
    if (bytes.isEmpty())
        return {};
    const QByteArray name = codePage == 65001 ? QByteArray("UTF-8") : "CP" + QByteArray::number(codePage);
    iconv_t converter = ::iconv_open("UTF-8", name.constData());
    if (converter == iconv_t(-1))
        converter = ::iconv_open("UTF-8", "CP1252");
    if (converter == iconv_t(-1))
        return QString::fromLatin1(bytes);
    QByteArray input = bytes;
    // Four output bytes per input byte leave room for the three-byte replacement character that a
    // single bad byte can turn into.
    QByteArray output(bytes.size() * 4 + 16, Qt::Uninitialized);
    char* in = input.data();
    size_t inLeft = size_t(input.size());
    char* out = output.data();
    size_t outLeft = size_t(output.size());
    while (inLeft > 0) {
        // On failure iconv leaves `in` at the offending byte, with everything before it already
        // converted. Stepping over that one byte lets the rest of the run still be decoded.
        if (::iconv(converter, &in, &inLeft, &out, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG)
            break;
        // An undecodable byte becomes the replacement character.
        ++in;
        --inLeft;
        if (outLeft >= 3) {
            *out++ = char(0xEF);
            *out++ = char(0xBF);
            *out++ = char(0xBD);
            outLeft -= 3;
        }
    }
    ::iconv_close(converter);
    return QString::fromUtf8(output.constData(), qsizetype(output.size() - qsizetype(outLeft)));
}

namespace {

// The code page of an RTF character set (\fcharset).
int codePageForCharset(int charset)
{
    static const QHash<int, int> table = {{0, 1252},   {77, 10000}, {128, 932},  {129, 949},  {134, 936},
                                          {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255},
                                          {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}};
    // Zero means that the charset names no code page; currentCodePage then uses the document's
    // own.
    return table.value(charset, 0);
}

struct FontEntry {
    QString family;
    bool fixedPitch = false;
    int codePage = 0;
};

// These defaults are also what \plain returns to. A font number of -1 stands for no choice yet,
// and color 0 leaves the text's or background's color unset.
struct CharState {
    int font = -1;
    double size = 12;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int foreground = 0;
    int background = 0;
    double baseline = 0;
};

// Tells where the characters of a group go. fontEntry is a group nested in the font table, and
// alternative is dropped like skip, except that its source bytes are reported to the caller.
enum class Destination { text, fontTable, fontEntry, colorTable, skip, alternative, graphic };

// Everything that ends with a closing brace. New groups start as a copy of their parent, which is
// how RTF formatting is inherited and restored.
struct Group {
    CharState chars;
    ParagraphStyle paragraph;
    Destination destination = Destination::text;
    int unicodeSkip = 1;
    qsizetype start = 0;
};

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Serves a single parse. It keeps references to the bytes and the options, so both must outlive
// it.
class Reader {
public:
    Reader(const QByteArray& bytes, const RTFReadOptions& options) : m_bytes(bytes), m_options(options) {}

    RTFReadResult read()
    {
        // The base group catches text outside all braces and is never popped, so state() always
        // has an element to return.
        m_stack.append(Group{});
        const qsizetype n = m_bytes.size();
        qsizetype i = 0;
        int polled = 0;
        while (i < n) {
            // Polled every 4096 steps rather than on each one, to keep the check cheap on long
            // documents.
            if (++polled % 4096 == 0)
                throwIfCancelled(m_options.cancel);
            const char c = m_bytes[i];
            if (c == '{') {
                // Must run before the stack changes: the waiting bytes belong to the outer group
                // and need its font and destination.
                flushBytes();
                Group inner = m_stack.last();
                inner.start = i;
                if (inner.destination == Destination::fontTable)
                    inner.destination = Destination::fontEntry;
                m_stack.append(inner);
                ++i;
            } else if (c == '}') {
                flushBytes();
                closeGroup(i);
                ++i;
            } else if (c == '\\') {
                i = controlWord(i);
            } else if (c == '\r' || c == '\n') {
                // Line breaks in the source carry no meaning in RTF. They don't end a run of bytes
                // either, so a multi-byte character may continue after one.
                ++i;
            } else {
                m_pendingBytes.append(c);
                ++i;
            }
        }
        flushBytes();
        m_result.text = m_text;
        return m_result;
    }

private:
    Group& state() { return m_stack.last(); }

    void closeGroup(qsizetype at)
    {
        // A surplus closing brace is ignored instead of emptying the stack.
        if (m_stack.size() <= 1)
            return;
        const Group closing = m_stack.takeLast();
        // Only the outermost alternative group is recorded, with both of its braces. Nested ones
        // are already inside those bytes.
        if (closing.destination == Destination::alternative && state().destination != Destination::alternative)
            m_result.skippedAlternatives += m_bytes.mid(closing.start, at - closing.start + 1);
        // Catches an entry that lacks its closing semicolon. After a regular one the name and
        // number are already reset, so it isn't stored twice.
        if (closing.destination == Destination::fontEntry && state().destination == Destination::fontTable
            && (m_fontNumber >= 0 || !m_fontName.trimmed().isEmpty()))
            finishFontEntry();
        if (closing.destination == Destination::graphic && state().destination != Destination::graphic)
            finishGraphic(closing);
    }

    bool isFontTable() const
    {
        return m_stack.last().destination == Destination::fontEntry
            || m_stack.last().destination == Destination::fontTable;
    }

    // Resolves the numbers held in the current group through the font and color tables as read so
    // far. An unknown font gives the system family, and an unknown or automatic color is left
    // unset.
    TextAttributes attributes()
    {
        const CharState& c = state().chars;
        TextAttributes a;
        const FontEntry* entry = m_fonts.contains(c.font) ? &m_fonts[c.font] : nullptr;
        TextFont font;
        font.family = entry && !entry->family.isEmpty() ? entry->family : textFonts::systemUIFamily();
        font.fixedPitch = entry && entry->fixedPitch;
        font.pointSize = c.size;
        font.bold = c.bold;
        font.italic = c.italic;
        a.font = font;
        if (c.foreground > 0 && c.foreground < m_colors.size() && m_colors[c.foreground].isValid())
            a.foreground = m_colors[c.foreground];
        if (c.background > 0 && c.background < m_colors.size() && m_colors[c.background].isValid())
            a.background = m_colors[c.background];
        a.underline = c.underline;
        a.strikethrough = c.strike;
        a.baselineOffset = c.baseline;
        a.paragraph = state().paragraph;
        return a;
    }

    void appendText(const QString& text)
    {
        const Destination d = state().destination;
        if (d == Destination::fontEntry || d == Destination::fontTable) {
            // Entries end at ";" (with or without a group of their own).
            for (const QChar ch : text) {
                if (ch == u';')
                    finishFontEntry();
                else
                    m_fontName += ch;
            }
            return;
        }
        // The file name may arrive in several pieces, as each control word ends a run, so it is
        // gathered until the group closes.
        if (d == Destination::graphic) {
            m_graphicName += text;
            return;
        }
        if (d != Destination::text || text.isEmpty())
            return;
        QString piece = text;
        // The reader has just placed a graphic, and the "¬" that follows its group in the source
        // only marks its position. The flag lasts for one piece of text, so a later "¬" is kept.
        if (m_dropNotSign) {
            m_dropNotSign = false;
            if (piece.startsWith(QChar(0x00AC)))
                piece.remove(0, 1);
        }
        m_text.append(piece, attributes());
    }

    int currentCodePage()
    {
        // The font's charset wins over \ansicpg. With \ansicpg1251 and a font of \fcharset238, the
        // bytes are read as 1250.
        const int font = state().chars.font;
        if (m_fonts.contains(font) && m_fonts[font].codePage > 0)
            return m_fonts[font].codePage;
        return m_codePage;
    }

    void flushBytes()
    {
        if (m_pendingBytes.isEmpty())
            return;
        const QByteArray bytes = m_pendingBytes;
        m_pendingBytes.clear();
        if (state().destination == Destination::colorTable) {
            // Only the semicolons matter here, since the components came in through control words.
            // In "\colortbl;\red255\green0\blue0;" the first one has no components before it and
            // stores an invalid color at index 0; the second stores red at index 1.
            for (const char c : bytes) {
                if (c == ';') {
                    m_colors.append(m_colorSet ? m_color : QColor());
                    m_color = QColor(0, 0, 0);
                    m_colorSet = false;
                }
            }
            return;
        }
        appendText(decodeCodePage(bytes, currentCodePage()));
    }

    // Skips the fallback characters after \u: `count` of them, stopping at a group edge.
    qsizetype skipFallback(qsizetype i, int count)
    {
        const qsizetype n = m_bytes.size();
        while (count > 0 && i < n) {
            const char c = m_bytes[i];
            // A brace ends the fallback even when characters are still owed; consuming it would
            // put the group stack out of step.
            if (c == '{' || c == '}')
                break;
            if (c == '\\') {
                if (i + 1 < n && m_bytes[i + 1] == '\'')
                    i += 4;
                else
                    i = std::max(i + 1, readRTFControlWord(m_bytes, i).end);
            } else if (c == '\r' || c == '\n') {
                ++i;
                continue;
            } else {
                ++i;
            }
            --count;
        }
        // The jump of four may overshoot a truncated file.
        return std::min(i, n);
    }

    // Affects only the current group, so the former destination returns when that group closes.
    void startDestination(Destination destination)
    {
        flushBytes();
        state().destination = destination;
    }

    qsizetype controlWord(qsizetype i)
    {
        // Handles the escape at `i` and returns the position to go on from.
        const qsizetype n = m_bytes.size();
        if (i + 1 < n && m_bytes[i + 1] == '\'') {
            // A byte by its hexadecimal value: decoded with the bytes around it (multi-byte code pages).
            bool ok = false;
            const int value = m_bytes.mid(i + 2, 2).toInt(&ok, 16);
            // No flush here: "\'82\'a0" must reach the decoder as one run to become a single
            // character in code page 932. An escape with invalid digits adds nothing but is still
            // passed over.
            if (ok)
                m_pendingBytes.append(char(value));
            return std::min(n, i + 4);
        }
        const RTFControlWord control = readRTFControlWord(m_bytes, i);
        // At least one step forward, so that the main loop can't stall on a stray backslash.
        const qsizetype next = std::max(i + 1, control.end);
        if (control.word.size() == 1 && !isLetter(control.word.at(0).toLatin1())) {
            symbol(control.word.at(0));
            return next;
        }
        // The bytes before the word were written under the old formatting, so they have to go out
        // before the word changes it.
        flushBytes();
        const QString& w = control.word;
        // The word after \* names the destination. Unless it is one of these three, the rest of
        // its group is skipped.
        if (m_ignorablePending) {
            m_ignorablePending = false;
            if (w != u"shppict" && w != u"fonttbl" && w != u"colortbl") {
                startDestination(Destination::skip);
                return next;
            }
        }
        // A missing number counts as 1, while `on` tells \b and \b1 from \b0. Most lengths are in
        // twips, so they are divided by 20: \li720 is 36 points. Font sizes are in half points:
        // \fs24 is 12.
        const qint64 p = control.parameter.value_or(1);
        const bool on = !control.parameter || *control.parameter != 0;
        if (w == u"u") {
            qint64 value = control.parameter.value_or(0);
            if (value < 0)
                value += 65536;
            appendText(QString(QChar(char16_t(value & 0xFFFF))));
            return skipFallback(next, state().unicodeSkip);
        }
        if (wordIsDestination(w, next))
            return next;
        CharState& c = state().chars;
        ParagraphStyle& para = state().paragraph;
        if (w == u"par" || w == u"sect")
            appendText(QStringLiteral("\n"));
        else if (w == u"line")
            appendText(QString(QChar(0x2028)));
        else if (w == u"page")
            appendText(QString(QChar(kPageBreakCharacter)));
        else if (w == u"tab" || w == u"cell")
            appendText(QStringLiteral("\t"));
        else if (w == u"row")
            appendText(QStringLiteral("\n"));
        else if (w == u"emdash")
            appendText(QStringLiteral("\u2014"));
        else if (w == u"endash")
            appendText(QStringLiteral("\u2013"));
        else if (w == u"bullet")
            appendText(QStringLiteral("\u2022"));
        else if (w == u"lquote")
            appendText(QStringLiteral("\u2018"));
        else if (w == u"rquote")
            appendText(QStringLiteral("\u2019"));
        else if (w == u"ldblquote")
            appendText(QStringLiteral("\u201C"));
        else if (w == u"rdblquote")
            appendText(QStringLiteral("\u201D"));
        else if (w == u"pard")
            para = ParagraphStyle{};
        else if (w == u"plain")
            c = CharState{};
        else if (w == u"b")
            c.bold = on;
        else if (w == u"i")
            c.italic = on;
        else if (w == u"ul")
            c.underline = on;
        else if (w == u"ulnone")
            c.underline = false;
        else if (w == u"strike")
            c.strike = on;
        else if (w == u"fs")
            c.size = p > 0 ? double(p) / 2 : 12;
        else if (w == u"f") {
            // In the font table \f announces the number being defined; elsewhere it selects a
            // font.
            if (state().destination == Destination::fontEntry || state().destination == Destination::fontTable)
                m_fontNumber = int(p);
            else
                c.font = int(p);
        } else if (w == u"cf")
            c.foreground = int(p);
        else if (w == u"cb" || w == u"highlight")
            c.background = int(p);
        else if (w == u"super" || w == u"up")
            c.baseline = 3;
        else if (w == u"sub" || w == u"dn")
            c.baseline = -3;
        else if (w == u"nosupersub")
            c.baseline = 0;
        else if (w == u"uc")
            state().unicodeSkip = int(std::clamp<qint64>(p, 0, 10));
        else if (w == u"ql")
            para.alignment = ParagraphStyle::Alignment::left;
        else if (w == u"qr")
            para.alignment = ParagraphStyle::Alignment::right;
        else if (w == u"qc")
            para.alignment = ParagraphStyle::Alignment::center;
        else if (w == u"qj")
            para.alignment = ParagraphStyle::Alignment::justified;
        else if (w == u"li") {
            // The first line is stored as an absolute position but given relative to the left
            // indent, so the distance is kept when that indent moves. After \li720\fi-360 the
            // values are 36 and 18; a further \li1440 makes them 72 and 54.
            const double offset = para.firstLineHeadIndent - para.headIndent;
            para.headIndent = std::max(0.0, double(p) / 20);
            para.firstLineHeadIndent = std::max(0.0, para.headIndent + offset);
        } else if (w == u"fi")
            para.firstLineHeadIndent = std::max(0.0, para.headIndent + double(p) / 20);
        else if (w == u"ri")
            para.tailIndent = std::max(0.0, double(p) / 20);
        else if (w == u"sb")
            para.paragraphSpacingBefore = std::max(0.0, double(p) / 20);
        else if (w == u"sa")
            para.paragraphSpacing = std::max(0.0, double(p) / 20);
        else if (w == u"tx")
            para.tabStops.append(double(p) / 20);
        else if (w == u"ansicpg")
            m_codePage = int(p);
        else if (w == u"fcharset" && isFontTable())
            m_fontCodePage = codePageForCharset(int(p));
        else if (w == u"fmodern" && isFontTable())
            m_fontFixed = true;
        else if (w == u"red" && state().destination == Destination::colorTable) {
            // Marks the entry as a real color, even where all components are 0; otherwise black
            // couldn't be told from an automatic one.
            m_color.setRed(int(std::clamp<qint64>(p, 0, 255)));
            m_colorSet = true;
        } else if (w == u"green" && state().destination == Destination::colorTable) {
            m_color.setGreen(int(std::clamp<qint64>(p, 0, 255)));
            m_colorSet = true;
        } else if (w == u"blue" && state().destination == Destination::colorTable) {
            m_color.setBlue(int(std::clamp<qint64>(p, 0, 255)));
            m_colorSet = true;
        } else if (w == u"paperw")
            m_result.attributes.insert(documentAttributes::paperSize, QSizeF(double(p) / 20, paperHeight()));
        else if (w == u"paperh")
            m_result.attributes.insert(documentAttributes::paperSize, QSizeF(paperWidth(), double(p) / 20));
        else if (w == u"margl")
            m_result.attributes.insert(documentAttributes::leftMargin, double(p) / 20);
        else if (w == u"margr")
            m_result.attributes.insert(documentAttributes::rightMargin, double(p) / 20);
        else if (w == u"margt")
            m_result.attributes.insert(documentAttributes::topMargin, double(p) / 20);
        else if (w == u"margb")
            m_result.attributes.insert(documentAttributes::bottomMargin, double(p) / 20);
        else if (w == u"width" && state().destination == Destination::graphic)
            m_graphicSize.setWidth(double(p) / 20);
        else if (w == u"height" && state().destination == Destination::graphic)
            m_graphicSize.setHeight(double(p) / 20);
        return next;
    }

    // Width and height arrive as separate words but share one stored size. Each word keeps the
    // other side as it was, starting from 612 by 792: \paperw11900 alone gives 595 by 792.
    double paperWidth() const
    {
        return m_result.attributes.value(documentAttributes::paperSize, QSizeF(612, 792)).toSizeF().width();
    }
    double paperHeight() const
    {
        return m_result.attributes.value(documentAttributes::paperSize, QSizeF(612, 792)).toSizeF().height();
    }

    // Words that open a destination; true when handled.
    bool wordIsDestination(const QString& w, qsizetype next)
    {
        // Groups whose content doesn't belong in the running text. Pictures are among them: \pict
        // data would otherwise be read as characters.
        static const QSet<QString> skipped = {
            QStringLiteral("stylesheet"), QStringLiteral("info"),
            QStringLiteral("header"),     QStringLiteral("headerl"),
            QStringLiteral("headerr"),    QStringLiteral("headerf"),
            QStringLiteral("footer"),     QStringLiteral("footerl"),
            QStringLiteral("footerr"),    QStringLiteral("footerf"),
            QStringLiteral("footnote"),   QStringLiteral("annotation"),
            QStringLiteral("xe"),         QStringLiteral("tc"),
            QStringLiteral("listtable"),  QStringLiteral("listoverridetable"),
            QStringLiteral("rsidtbl"),    QStringLiteral("pict"),
            QStringLiteral("shp"),        QStringLiteral("shpinst"),
            QStringLiteral("do"),         QStringLiteral("revtbl"),
            QStringLiteral("author"),     QStringLiteral("operator"),
            QStringLiteral("title"),      QStringLiteral("subject"),
            QStringLiteral("keywords"),   QStringLiteral("comment"),
            QStringLiteral("doccomm"),    QStringLiteral("fldrslt"),
            QStringLiteral("pn"),         QStringLiteral("latentstyles"),
            QStringLiteral("themedata"),  QStringLiteral("colorschememapping"),
            QStringLiteral("datastore"),  QStringLiteral("xmlnstbl"),
            QStringLiteral("generator"),  QStringLiteral("mmathPr"),
            QStringLiteral("ftnsep"),     QStringLiteral("ftnsepc"),
            QStringLiteral("aftnsep"),    QStringLiteral("aftnsepc"),
        };
        if (w == u"fonttbl") {
            startDestination(Destination::fontTable);
            return true;
        }
        if (w == u"colortbl") {
            startDestination(Destination::colorTable);
            m_color = QColor(0, 0, 0);
            m_colorSet = false;
            return true;
        }
        if (w == u"nonshppict") {
            startDestination(Destination::alternative);
            return true;
        }
        if (w == u"NeXTGraphic") {
            startDestination(Destination::graphic);
            // Cleared so that neither a name nor a size carries over from an earlier graphic. An
            // empty QSizeF is -1 by -1, which finishGraphic doesn't take as a size.
            m_graphicName.clear();
            m_graphicSize = QSizeF();
            return true;
        }
        if (w == u"shppict")
            return true; // read: it holds the picture itself
        if (skipped.contains(w)) {
            // Other destinations are kept. A \pict inside \nonshppict, for example, must leave the
            // group an alternative, or closeGroup wouldn't report it.
            if (state().destination == Destination::text || state().destination == Destination::graphic)
                startDestination(Destination::skip);
            return true;
        }
        Q_UNUSED(next);
        return false;
    }

    void symbol(QChar s)
    {
        // Escaped braces and backslashes are ordinary characters and join the run of bytes around
        // them.
        if (s == u'\\' || s == u'{' || s == u'}') {
            m_pendingBytes.append(char(s.unicode()));
            return;
        }
        flushBytes();
        if (s == u'~')
            appendText(QString(QChar(0x00A0)));
        else if (s == u'_')
            appendText(QString(QChar(0x2011)));
        else if (s == u'*') {
            // An ignorable destination: skipped unless it is one this reader reads (the next word says).
            m_ignorablePending = true;
        } else if (s == u'\n' || s == u'\r')
            appendText(QStringLiteral("\n"));
    }

    // Stores the gathered entry and resets all its parts, so that nothing leaks into the next
    // font. An entry without a number is dropped, as no text could select it; a repeated number
    // replaces the earlier entry.
    void finishFontEntry()
    {
        FontEntry entry;
        entry.family = m_fontName.trimmed();
        entry.fixedPitch = m_fontFixed || entry.family.contains(QLatin1String("Mono"), Qt::CaseInsensitive)
            || entry.family == u"Menlo" || entry.family == u"Courier" || entry.family == u"Courier New";
        entry.codePage = m_fontCodePage;
        if (m_fontNumber >= 0)
            m_fonts.insert(m_fontNumber, entry);
        m_fontName.clear();
        m_fontNumber = -1;
        m_fontFixed = false;
        m_fontCodePage = 0;
    }

    // Runs after the group has been popped, so attributes() gives the formatting of the text
    // around the graphic. Without a provider, a name or an image, nothing is inserted.
    void finishGraphic(const Group& closing)
    {
        Q_UNUSED(closing);
        QString name = m_graphicName.trimmed();
        if (!m_options.graphic || name.isEmpty())
            return;
        const QImage image = m_options.graphic(name);
        if (image.isNull())
            return;
        auto attachment = std::make_shared<TextAttachment>();
        attachment->image = image;
        // Both sides must be stated; otherwise the attachment's bounds stay at their default.
        if (m_graphicSize.width() > 0 && m_graphicSize.height() > 0)
            attachment->bounds = m_graphicSize;
        m_text.append(AttributedText::attachment(attachment, attributes()));
        m_dropNotSign = true;
    }

    const QByteArray& m_bytes;
    const RTFReadOptions& m_options;
    RTFReadResult m_result;
    AttributedText m_text;
    QList<Group> m_stack;
    // Raw bytes not decoded yet. They must be flushed before the font, the destination or the
    // group changes.
    QByteArray m_pendingBytes;
    // The document's code page, 1252 until \ansicpg states another.
    int m_codePage = 1252;
    QHash<int, FontEntry> m_fonts;
    QString m_fontName;
    int m_fontNumber = -1;
    bool m_fontFixed = false;
    int m_fontCodePage = 0;
    // Indexed by color number. Invalid entries stand for automatic colors and must stay in the
    // list to keep the numbering.
    QList<QColor> m_colors;
    QColor m_color{0, 0, 0};
    bool m_colorSet = false;
    QString m_graphicName;
    QSizeF m_graphicSize;
    bool m_dropNotSign = false;
    // Set by \* and used up by the next control word.
    bool m_ignorablePending = false;
};

} // namespace

RTFReadResult readRTF(const QByteArray& bytes, const RTFReadOptions& options) { return Reader(bytes, options).read(); }

} // namespace tolvane::pdfConversionDocumentRenderer
