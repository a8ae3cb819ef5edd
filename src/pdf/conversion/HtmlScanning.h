#pragma once

// Scanning and resource checks shared by the HTML sanitiser, the web-view-safe document builder and the
// HTML-to-text renderer: tags, character references, links, hidden content, confined local reads, raster
// checks, inline images and stylesheets with every resource they reference. Pure functions: they read
// the local files they are asked for and touch nothing else.

#include "pdf/core/PdfOperationSupport.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace tolvane::pdfConversionHTMLSanitizer {

// One tag: lowercased name and attribute names; values raw (character references still encoded).
struct ParsedTag {
    QString name;
    bool isClosing = false;
    bool isSelfClosing = false;
    QHash<QString, QString> attributes;

    std::optional<QString> attribute(const QString& name) const;
};

struct RasterAsset {
    QByteArray data;
    qint64 pixelCount = 0;
    bool operator==(const RasterAsset&) const = default;
};

// One event of the tokeniser: a text run (references still encoded), an allowed element's start (with
// the link of an `a`) or end, or an accepted image with its decoded alternative text.
struct Event {
    enum class Kind { text, start, end, image };
    Kind kind = Kind::text;
    QString text; // text: the run; image: the alt text
    QString name; // start, end
    std::optional<QUrl> link; // start of an `a`
    QByteArray data; // image

    static Event makeText(const QString& run) { return {Kind::text, run, {}, {}, {}}; }
    static Event makeStart(const QString& name, std::optional<QUrl> link = {})
    {
        return {Kind::start, {}, name, std::move(link), {}};
    }
    static Event makeEnd(const QString& name) { return {Kind::end, {}, name, {}, {}}; }
    static Event makeImage(const QByteArray& data, const QString& alt) { return {Kind::image, alt, {}, {}, data}; }
    bool operator==(const Event&) const = default;
};

enum class ScanStatus { limitExceeded, needsWebView, unsafeStyleResource, baseChanged, ok };

// The memo of one image source: an asset, or nothing for an invalid source.
using RasterCacheEntry = std::optional<RasterAsset>;

// A resource a stylesheet references, handed to the optional visitor of validateStylesheet.
struct CSSResource {
    enum class Kind { inlineImage, localImage, stylesheet };
    Kind kind = Kind::inlineImage;
    QString name; // localImage, stylesheet
    RasterAsset asset; // inlineImage, localImage
    QByteArray data; // stylesheet
};
using CSSVisitor = std::function<ScanStatus(const CSSResource&)>;

// Limits shared by the sanitiser and the builder.
inline constexpr qint64 maxLocalFileBytes = 26'214'400;
inline constexpr qint64 maxRasterPixels = 100'000'000;

// Element tables (lowercased names).
bool isAllowedElement(const QString& name);
bool isSuppressedElement(const QString& name);
bool isVoidElement(const QString& name);

// Position of the ">" that ends the tag opened by the "<" at `lessThan`, or nothing. A quote opens only
// right after "=" (spaces between allowed), as browsers read attribute values.
std::optional<qsizetype> findTagEnd(const QString& text, qsizetype lessThan);
// The next "<" from p, or the end of the text.
qsizetype nextTagStart(const QString& text, qsizetype p);
// When a comment ("<!--") starts at p: the position after the "-->" that ends it (searched from the "<",
// so "<!-->" is a whole comment), or the end of the text when none does. Nothing otherwise.
std::optional<qsizetype> commentEnd(const QString& text, qsizetype p);
// The text between "<" and ">", parsed; nothing for an empty tag, a declaration ("!"), a processing
// instruction ("?") or no name.
std::optional<ParsedTag> parseTag(QStringView inner);
struct ClosingTagMatch {
    QString content;
    qsizetype after = 0; // position after the closing tag's ">"
};
std::optional<ClosingTagMatch> findClosingTag(const QString& text, const QString& name, qsizetype start);

// Character references: strict (nothing when any is malformed) and lenient (a bad one stays literal;
// a cancelled token ends the decoding early with what was decoded so far).
std::optional<QString> decodeEntitiesStrictly(const QString& text);
QString decodeEntities(const QString& text, const CancelToken& cancel = {});

bool isSelfReference(const QString& value);
// The tokens of a `rel` value (strictly decoded, lowercased, split at whitespace), or nothing when a
// character reference in it is malformed.
std::optional<QStringList> relationTokens(const QString& rel);
std::optional<QUrl> linkURL(const std::optional<QString>& href);
bool styleNeedsReview(const QString& style);
bool isHiddenElement(const ParsedTag& tag);

// A plain file name of the document's own folder and its bytes (the document path empty: none).
struct LocalResource {
    QString name;
    QByteArray data;
};
std::optional<LocalResource> loadLocalResource(const QString& value, const QString& documentPath);
// Reads one regular file (1 byte to 25 MiB) of the document's folder, opened relative to the folder
// without following a symbolic link.
std::optional<QByteArray> readLocalFile(const QString& name, const QString& documentPath);
// The pixel count of a PNG, JPEG, TIFF, GIF, HEIC/HEIF or WebP image judged from its header, or nothing.
std::optional<qint64> validateRaster(const QByteArray& data);
std::optional<RasterAsset> loadImageSource(const QString& value, const QString& documentPath);
ScanStatus validateStylesheet(const QString& css, const QString& documentPath, int depth, const QSet<QString>& visited,
                              const CSSVisitor& visitor = {}, const CancelToken& cancel = {});

// The CSS steps of validateStylesheet, exposed for tests.
QString stripCSSComments(const QString& css);
QString keepDeclarationsAndImports(const QString& css);
QStringList extractCSSReferences(const QString& css);

// Percent-decoding that fails on a malformed escape or bytes that are not UTF-8.
std::optional<QString> percentDecoded(const QString& value);
// The UTF-8 byte length of a text, without encoding it.
qsizetype utf8Length(QStringView text);

} // namespace tolvane::pdfConversionHTMLSanitizer
