/*
 * Walks an HTML text token by token and builds markup for a web view: a span is copied unchanged,
 * left out, or makes the conversion throw. Images and stylesheet files loaded on the way are
 * charged to counters that one Builder shares across the whole document, and the local ones are
 * kept by name in localAssets beside the markup. CSS goes through validateStylesheet, which
 * reports its resources back to the Builder through a visitor. Separately, localIframeTarget scans
 * a document with the same tokenising functions and returns the largest local file its iframes
 * point to.
 */
#include "pdf/conversion/HtmlWebViewSafeDocument.h"

#include "pdf/conversion/DocumentRenderer.h"
#include "pdf/conversion/HtmlSanitizer.h"
#include "pdf/core/VaraVadidEdodModels.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

namespace tolvane::pdfConversionHTMLSanitizer {

namespace {

const QString embeddedMessage = QStringLiteral(
    "This HTML document uses an embedded document element that can't be converted this way.");
const QString resourceMessage = QStringLiteral(
    "This HTML document references a resource that can't be proven safe to load locally.");
const QString imagesMessage = QStringLiteral("This HTML document's images exceed the limit for local conversion.");
const QString stylingMessage = QStringLiteral(
    "This HTML document's styling depends on a resource that can't be proven safe to load locally.");
const QString limitsMessage = QStringLiteral("The HTML document exceeds safe local conversion limits.");

bool isEmbeddedDocumentElement(const QString& name)
{
    static const QSet<QString> names{"iframe", "frame", "frameset", "object", "embed", "applet"};
    return names.contains(name);
}

bool isResourceHint(const QString& rel)
{
    static const QSet<QString> names{"preconnect", "dns-prefetch", "prefetch", "prerender", "modulepreload"};
    return names.contains(rel);
}

bool isURLAttribute(const QString& name)
{
    // Values of these attributes must decode strictly in attributePasses; other names get the
    // lenient decoding and just the search for "data:".
    static const QSet<QString> names{"src",          "srcset",     "imagesrcset", "poster", "href",       "xlink:href",
                                     "data",         "action",     "formaction",  "cite",   "background", "longdesc",
                                     "ping",         "fill",       "stroke",      "mask",   "clip-path",  "filter",
                                     "marker-start", "marker-mid", "marker-end",  "cursor"};
    return names.contains(name);
}

// The two places where attributePasses loads an image and charges it. An inline image in another
// URL attribute is refused.
bool isImageSourceAttribute(const QString& element, const QString& attribute)
{
    return (element == u"img" && attribute == u"src") || (element == u"video" && attribute == u"poster");
}

[[noreturn]] void fail(const QString& message) { throw VaraVadidEdodError::conversionFailed(message); }

class Builder {
public:
    Builder(const QString& text, const QString& documentPath, const CancelToken& cancel)
        : m_text(text), m_documentPath(documentPath), m_cancel(cancel)
    {}

    // Moves the result out, so a Builder is good for a single run. The loop ends because step
    // returns a position beyond p.
    WebViewSafeDocument run()
    {
        qsizetype p = 0;
        while (p < m_text.size()) {
            throwIfCancelled(m_cancel);
            p = step(p);
        }
        throwIfCancelled(m_cancel);
        return std::move(m_document);
    }

private:
    // The half-open range from a up to, but not including, b.
    QStringView from(qsizetype a, qsizetype b) const { return QStringView(m_text).mid(a, b - a); }

    qsizetype step(qsizetype p)
    {
        const qsizetype end = m_text.size();
        if (m_text[p] != u'<') {
            const qsizetype next = nextTagStart(m_text, p);
            m_document.markup.append(from(p, next));
            return next;
        }
        if (const auto comment = commentEnd(m_text, p))
            return *comment; // dropped: browsers may end a comment earlier
        const auto tagEnd = findTagEnd(m_text, p);
        if (!tagEnd) {
            m_document.markup.append(from(p, end));
            return end;
        }
        const qsizetype after = *tagEnd + 1;
        const QStringView whole = from(p, after);
        const auto tag = parseTag(from(p + 1, *tagEnd));
        if (!tag) {
            // Just the plain HTML5 doctype survives, in either case. A longer doctype, a
            // processing instruction or an empty tag is dropped.
            if (from(p + 1, *tagEnd).trimmed().compare(u"!doctype html", Qt::CaseInsensitive) == 0)
                m_document.markup.append(whole);
            return after;
        }
        // Tested before isClosing, so a stray closing iframe tag fails the document too.
        if (isEmbeddedDocumentElement(tag->name))
            fail(embeddedMessage);
        // The body of a style or script isn't markup, so a "<" inside it must not start a tag.
        // Element, body and closing tag are therefore copied in one piece, and a missing closing
        // tag fails the document.
        if ((tag->name == u"style" || tag->name == u"script") && !tag->isClosing && !tag->isSelfClosing) {
            const auto closing = findClosingTag(m_text, tag->name, after);
            if (!closing)
                fail(tag->name == u"style" ? stylingMessage : limitsMessage);
            if (tag->name == u"style" && styleNeedsReview(closing->content))
                checkStyle(validateStylesheet(closing->content, m_documentPath, 0, {}, visitor(), m_cancel));
            m_document.markup.append(from(p, closing->after));
            return closing->after;
        }
        if (tag->isClosing) {
            m_document.markup.append(whole);
            return after;
        }
        if (tag->name == u"link") {
            throwIfCancelled(m_cancel);
            const auto rel = relationTokens(tag->attribute(QStringLiteral("rel")).value_or(QString()));
            if (!rel)
                fail(stylingMessage);
            // One hint token is enough and wins over "stylesheet": a link with rel "stylesheet
            // prefetch" is dropped whole and its sheet is not loaded.
            if (std::any_of(rel->begin(), rel->end(), isResourceHint))
                return after;
            if (rel->contains(QStringLiteral("stylesheet"))) {
                linkStylesheet(tag->attribute(QStringLiteral("href")).value_or(QString()));
                m_document.markup.append(whole);
                return after;
            }
        }
        // A refused void element, such as an img whose file can't be loaded, can simply vanish.
        // Another element would leave its content and closing tag behind, so the whole document
        // fails instead.
        if (attributesPass(*tag))
            m_document.markup.append(whole);
        else if (!isVoidElement(tag->name))
            fail(resourceMessage);
        return after;
    }

    // The callback captures this, so it must not outlive the Builder. It is passed only to
    // validateStylesheet calls made by the Builder's own methods.
    CSSVisitor visitor()
    {
        return [this](const CSSResource& resource) { return recordCSSResource(resource); };
    }

    // The style failures: a budget of the visitor or any other failed check.
    void checkStyle(ScanStatus status)
    {
        if (status == ScanStatus::limitExceeded)
            fail(imagesMessage);
        if (status != ScanStatus::ok)
            fail(stylingMessage);
    }

    void linkStylesheet(const QString& href)
    {
        const auto local = loadLocalResource(href, m_documentPath);
        if (!local)
            fail(stylingMessage);
        // Stateless makes a UTF-8 sequence cut off at the end of the file an error, rather than
        // state held for a next chunk.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode returns a lazy proxy and the conversion to QString does the work, so hasError
        // means something only after this line.
        const QString css = decoder.decode(local->data);
        if (decoder.hasError())
            fail(stylingMessage);
        // Resources the sheet references are charged before the sheet itself, which counts as one
        // more stylesheet below.
        checkStyle(validateStylesheet(css, m_documentPath, 0, {}, visitor(), m_cancel));
        if (!countStylesheet(local->name, local->data))
            fail(imagesMessage);
    }

    // Each reference counts towards maxStylesheets, but bytes are added only for a name not yet in
    // localAssets. A 10,000-byte sheet linked twice costs two of the count and 10,000 bytes.
    bool countStylesheet(const QString& name, const QByteArray& data)
    {
        if (++m_stylesheetCount > maxStylesheets)
            return false;
        if (!m_document.localAssets.contains(name)) {
            m_stylesheetBytes += data.size();
            if (m_stylesheetBytes > maxStylesheetBytes)
                return false;
        }
        m_document.localAssets.insert(name, data);
        return true;
    }

    ScanStatus recordCSSResource(const CSSResource& resource)
    {
        switch (resource.kind) {
        case CSSResource::Kind::inlineImage:
            return spendRaster(resource.asset) ? ScanStatus::ok : ScanStatus::limitExceeded;
        case CSSResource::Kind::localImage:
            if (!spendRaster(resource.asset))
                return ScanStatus::limitExceeded;
            m_document.localAssets.insert(resource.name, resource.asset.data);
            return ScanStatus::ok;
        case CSSResource::Kind::stylesheet:
            return countStylesheet(resource.name, resource.data) ? ScanStatus::ok : ScanStatus::limitExceeded;
        }
        return ScanStatus::ok;
    }

    // Each use costs one reference, while bytes and pixels are charged once per distinct content,
    // even under different file names. A 2,000-byte image of 100 by 50 pixels used three times
    // costs 3 references, 2,000 bytes and 5,000 pixels.
    bool spendRaster(const RasterAsset& asset)
    {
        if (++m_document.consumedImageReferenceCount > maxImageReferences)
            return false;
        if (m_countedImages.contains(asset.data))
            return true;
        // Both sums are tested before either is added, so the consumed totals stay within the
        // limits; reaching a limit exactly is allowed.
        if (m_document.consumedRasterBytes + asset.data.size() > maxRasterBytes
            || m_document.consumedRasterPixels + asset.pixelCount > maxRasterPixels)
            return false;
        m_document.consumedRasterBytes += asset.data.size();
        m_document.consumedRasterPixels += asset.pixelCount;
        m_countedImages.insert(asset.data);
        return true;
    }

    // False when an attribute is refused; a budget failure throws.
    bool attributesPass(const ParsedTag& tag)
    {
        // The braces make the bare declarations the inside of a rule: color:red is checked as
        // {color:red}.
        if (const auto style = tag.attribute(QStringLiteral("style")); style && styleNeedsReview(*style))
            checkStyle(validateStylesheet(u'{' + *style + u'}', m_documentPath, 0, {}, visitor(), m_cancel));
        // QHash has no fixed order, so a check in this loop can't rely on another attribute having
        // been seen first.
        for (auto it = tag.attributes.constBegin(); it != tag.attributes.constEnd(); ++it) {
            throwIfCancelled(m_cancel);
            const QString& name = it.key();
            // Handled above. The general check would refuse a style for containing "data:", even
            // where the stylesheet check accepts its inline image.
            if (name == u"style")
                continue;
            if (!attributePasses(tag.name, name, it.value()))
                return false;
        }
        return true;
    }

    bool attributePasses(const QString& element, const QString& name, const QString& value)
    {
        // Decoding first means that "data:" is also found when some of its letters or its colon
        // are written as character references.
        if (!isURLAttribute(name))
            return !decodeEntities(value, m_cancel).trimmed().toLower().contains(u"data:");
        const auto decoded = decodeEntitiesStrictly(value);
        if (!decoded)
            return false;
        const QString lowered = decoded->trimmed().toLower();
        // Candidate lists are neither loaded nor charged; they are refused only for containing
        // "data:" or a malformed reference.
        if (name == u"srcset" || name == u"imagesrcset")
            return !lowered.contains(u"data:");
        const bool imageSource = isImageSourceAttribute(element, name);
        if (lowered.startsWith(u"data:image/")) {
            if (!imageSource)
                return false;
            // The empty document path rules out a local file, so this can yield nothing but an
            // inline image.
            const auto asset = loadImageSource(value, {});
            if (!asset)
                return false;
            // Going over budget throws instead of returning false, since false would silently drop
            // the img and carry on.
            if (!spendRaster(*asset))
                fail(imagesMessage);
            return true;
        }
        if (lowered.contains(u"data:"))
            return false;
        // Other URLs stay as written and are not loaded, so an ordinary link to a website keeps
        // its href.
        if (!imageSource)
            return true;
        const auto local = loadLocalResource(value, m_documentPath);
        const auto pixels = local ? validateRaster(local->data) : std::nullopt;
        if (!pixels)
            return false;
        if (!spendRaster({local->data, *pixels}))
            fail(imagesMessage);
        // Stored only after the raster check and the budget have passed.
        m_document.localAssets.insert(local->name, local->data);
        return true;
    }

    // These three are references to the caller's objects, which must outlive the Builder.
    const QString& m_text;
    const QString& m_documentPath;
    const CancelToken& m_cancel;
    WebViewSafeDocument m_document;
    int m_stylesheetCount = 0;
    qint64 m_stylesheetBytes = 0;
    QSet<QByteArray> m_countedImages;
};

} // namespace

WebViewSafeDocument makeWebViewSafeDocument(const QString& text, const QString& documentPath, const CancelToken& cancel)
{
    return Builder(text, documentPath, cancel).run();
}

// Turns an iframe's src into the canonical path of an existing file in the document's folder or
// below it. For a document in /a/b, "sub/x.html" can give /a/b/sub/x.html, while "../c.html" leads
// to /a/c.html and is refused.
std::optional<QString> resolveIframeSource(const QString& value, const QString& documentPath)
{
    const auto decoded = decodeEntitiesStrictly(value);
    if (!decoded)
        return std::nullopt;
    const QString v = decoded->trimmed();
    // Runs before percent-decoding, so a bare "#" or "?" is refused as a fragment or query, while
    // "a%23b.html" can still name the file "a#b.html".
    if (v.isEmpty() || v.contains(u'&') || v.contains(u'?') || v.contains(u'#') || v.startsWith(u'~')
        || v.startsWith(u'/'))
        return std::nullopt;
    const auto relative = percentDecoded(v);
    // A "%" that remains after one decoding is refused, so the doubly encoded "%2541", which
    // becomes "%41", doesn't pass.
    if (!relative || relative->contains(u'%') || relative->isEmpty()
        || pdfConversionDocumentRenderer::containsControlCharacters(*relative))
        return std::nullopt;
    // canonicalFilePath resolves symbolic links and is empty for a missing path. With both sides
    // canonical, a link inside the folder that points outside fails the prefix test.
    QString folder = QFileInfo(QFileInfo(documentPath).absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return std::nullopt;
    const QString target = QFileInfo(QDir::cleanPath(folder + u'/' + *relative)).canonicalFilePath();
    // Without the final slash, /a/b would also match /a/bc/x.html. The root folder already ends in
    // one.
    if (!folder.endsWith(u'/'))
        folder += u'/';
    if (target.isEmpty() || !target.startsWith(folder))
        return std::nullopt;
    if (QFileInfo(target).isDir())
        return std::nullopt;
    return target;
}

// Picks by file size, and the first wins a tie: with 300, 900 and 900 bytes the second is
// returned. Iframes inside comments, scripts and styles don't count.
QString localIframeTarget(const QString& documentPath, const CancelToken& cancel)
{
    const QString text = readDocumentText(documentPath);
    QString best;
    qint64 bestSize = 0;
    qsizetype p = 0;
    while (p < text.size()) {
        throwIfCancelled(cancel);
        if (text[p] != u'<') {
            p = nextTagStart(text, p);
            continue;
        }
        if (const auto comment = commentEnd(text, p)) {
            p = *comment;
            continue;
        }
        const auto tagEnd = findTagEnd(text, p);
        if (!tagEnd)
            break;
        const auto tag = parseTag(QStringView(text).mid(p + 1, *tagEnd - p - 1));
        // Moves on before the checks below, because their continue statements would otherwise read
        // the same tag forever.
        p = *tagEnd + 1;
        if (!tag)
            continue;
        if ((tag->name == u"script" || tag->name == u"style") && !tag->isClosing && !tag->isSelfClosing) {
            const auto closing = findClosingTag(text, tag->name, p);
            // Unlike in the Builder, a missing closing tag only ends the search, and the best
            // target so far is still returned.
            if (!closing)
                break;
            p = closing->after;
            continue;
        }
        if (tag->name != u"iframe" || tag->isClosing)
            continue;
        const auto src = tag->attribute(QStringLiteral("src"));
        const auto target = src ? resolveIframeSource(*src, documentPath) : std::nullopt;
        if (!target)
            continue;
        const qint64 size = QFileInfo(*target).size();
        // An empty file is never chosen, so best stays empty exactly when no usable target was
        // found.
        if (size >= 1 && size > bestSize) {
            best = *target;
            bestSize = size;
        }
    }
    if (best.isEmpty())
        throw VaraVadidEdodError::conversionFailed(QStringLiteral("No local iframe target found."));
    return best;
}

} // namespace tolvane::pdfConversionHTMLSanitizer
