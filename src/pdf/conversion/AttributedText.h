#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace tolvane {

// The character that stands for an attachment in an attributed text's string.
inline constexpr char16_t kAttachmentCharacter = u'\uFFFC';
// A form feed in the text starts a new page when it is drawn.
inline constexpr char16_t kPageBreakCharacter = u'\u000C';

// The font of a run: a family as the readers name it, the size in points and the traits. The family
// `textFonts::systemUIFamily` is the marker the readers and the Markdown renderer emit for "the system
// font"; `preparedForRendering` replaces it with the proportional or monospaced text face.
struct TextFont {
    QString family;
    double pointSize = 12;
    bool bold = false;
    bool italic = false;
    // The font is monospaced (for the system marker: the monospaced system font).
    bool fixedPitch = false;
    bool operator==(const TextFont&) const = default;
};

namespace textFonts {
// The marker family of the system font (never drawn as such).
const QString& systemUIFamily();
// The proportional text face ("Helvetica" of the documents) and the monospaced one.
const QString& proportionalFamily();
const QString& monospacedFamily();
// Whether a family of that name can be drawn on this system.
bool isAvailable(const QString& family);
// The installed faces that cover the world's major scripts, tried in order character by character when a
// run's own face has no glyph for a character (before the system's own fallbacks).
const QStringList& fallbackFamilies();
// The proportional face at the size, or the system font's marker when that face is missing.
TextFont proportional(double pointSize, bool bold = false, bool italic = false);
// The monospaced face at the size, or the monospaced system font's marker when that face is missing.
TextFont monospaced(double pointSize, bool bold = false, bool italic = false);
} // namespace textFonts

// A list that paragraphs belong to: the marker format and the number its first item shows. Lists are
// told apart by identity (the same shared object), as counters are kept per list.
struct TextList {
    enum class Marker { disc, circle, square, hyphen, decimal, lowerAlpha, upperAlpha, lowerRoman, upperRoman };
    Marker marker = Marker::disc;
    int startingItemNumber = 1;
    // Text around a numbered marker ("" and "." give "3.").
    QString prefix;
    QString suffix = QStringLiteral(".");
    // The marker text for item number n ("•", "3.", "c.", "iv.").
    QString markerForItemNumber(int n) const;
};
using TextListRef = std::shared_ptr<const TextList>;

// How a paragraph is set. Values in points.
struct ParagraphStyle {
    enum class Alignment { natural, left, right, center, justified };
    Alignment alignment = Alignment::natural;
    double lineSpacing = 0; // extra space between lines
    double paragraphSpacing = 0; // after the paragraph
    double paragraphSpacingBefore = 0;
    double headIndent = 0; // lines after the first
    double firstLineHeadIndent = 0; // the first line
    double tailIndent = 0; // from the right edge of the content, ≥ 0
    double defaultTabInterval = 36;
    QList<double> tabStops; // explicit stops, ascending
    // The lists the paragraph belongs to, outermost first (the last one is the innermost).
    QList<TextListRef> textLists;
    bool operator==(const ParagraphStyle&) const = default;
};

// An inline picture. `bounds` is the drawn size in points (empty: the image's own size at 72 dpi).
struct TextAttachment {
    QImage image;
    QSizeF bounds;
    // The image's natural size in points: pixels × 72 / dots per inch.
    QSizeF imageSize() const;
};
using TextAttachmentRef = std::shared_ptr<TextAttachment>;

// The attributes of one run. An absent value means "not set" (the renderer's default applies).
struct TextAttributes {
    std::optional<TextFont> font;
    std::optional<QColor> foreground;
    std::optional<QColor> background;
    bool underline = false;
    bool strikethrough = false;
    std::optional<QUrl> link;
    std::optional<ParagraphStyle> paragraph;
    // Set on the U+FFFC character that stands for the attachment.
    TextAttachmentRef attachment;
    // Vertical offset in points (positive raises: superscript).
    double baselineOffset = 0;
    bool operator==(const TextAttributes&) const = default;
};

// Text with attributes by runs: the platform-neutral form every reader produces, which the paginator
// lays out. Runs cover the string without gaps; adjacent runs with equal attributes are merged.
class AttributedText {
public:
    struct Run {
        int start = 0;
        int length = 0;
        TextAttributes attributes;
    };

    AttributedText() = default;
    explicit AttributedText(const QString& text, const TextAttributes& attributes = {});
    // Text holding only the attachment (U+FFFC), with the attributes.
    static AttributedText attachment(TextAttachmentRef attachment, const TextAttributes& attributes = {});

    const QString& string() const { return m_text; }
    int length() const { return int(m_text.size()); }
    bool isEmpty() const { return m_text.isEmpty(); }
    const QList<Run>& runs() const { return m_runs; }

    void append(const QString& text, const TextAttributes& attributes);
    void append(const AttributedText& other);
    void insert(int position, const QString& text, const TextAttributes& attributes);
    // Replaces the characters [start, start + length) with `replacement`.
    void replace(int start, int length, const AttributedText& replacement);
    void remove(int start, int length) { replace(start, length, {}); }

    // The attributes at a character (those of the last character when past the end; none when empty).
    TextAttributes attributesAt(int position) const;
    // The index of the run holding the character (the last run when past the end; -1 when empty).
    int runIndexAt(int position) const;
    // The text of [start, start + length).
    AttributedText mid(int start, int length) const;

    // Changes the attributes of every run overlapping [start, start + length), splitting runs at the edges.
    void modify(int start, int length, const std::function<void(TextAttributes&)>& change);
    // Changes every run in order (`start` and `length` are the run's), then merges equal neighbours once.
    void modifyRuns(const std::function<void(int start, int length, TextAttributes&)>& change);
    // Visits maximal ranges over which `key` of the attributes is equal (as the platform's attribute
    // enumeration does): `key` maps attributes to a comparable value.
    template <typename Key>
    void forEachRange(const Key& key, const std::function<void(int start, int length)>& visit) const
    {
        int i = 0;
        while (i < m_runs.size()) {
            int j = i + 1;
            while (j < m_runs.size() && key(m_runs[j].attributes) == key(m_runs[i].attributes))
                ++j;
            const int start = m_runs[i].start;
            visit(start, m_runs[j - 1].start + m_runs[j - 1].length - start);
            i = j;
        }
    }

    // The range of the paragraph holding the position, with its terminator (line feed, U+2029).
    std::pair<int, int> paragraphRange(int position) const;

    bool operator==(const AttributedText& other) const;

private:
    void normalize();
    int splitAt(int position); // index of the run starting at position
    QString m_text;
    QList<Run> m_runs;
};

} // namespace tolvane
