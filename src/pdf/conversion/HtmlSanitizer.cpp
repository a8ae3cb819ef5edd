/*
 * Scans HTML text once and decides whether it becomes native text, goes to the web renderer or is
 * refused. sanitize reads the file, has it tokenized and picks the outcome from the events and the
 * status. That status steers the whole scan: while it is ok, events are collected; needsWebView
 * stops the collecting, but the rest is still policed; other values end the scan. Size counters
 * run alongside the events and turn the status to limitExceeded when a limit is passed.
 */
#include "pdf/conversion/HtmlSanitizer.h"

#include "pdf/core/VaraVadidEdodModels.h"

#include <QFile>
#include <QStringDecoder>

namespace tolvane::pdfConversionHTMLSanitizer {

namespace {

// Zero counts as one digit; 10 goes through the loop once and gives 2.
qsizetype decimalDigits(qsizetype n)
{
    qsizetype digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

// Meant for a single run, since run moves the events out. The text, path and token are held by
// reference and must outlive the object.
class Tokenizer {
public:
    Tokenizer(const QString& text, const QString& documentPath, const CancelToken& cancel)
        : m_text(text), m_documentPath(documentPath), m_cancel(cancel)
    {}

    TokenizeResult run()
    {
        qsizetype p = 0;
        while (p < m_text.size()) {
            if (!scanning())
                break;
            // Cancellation borrows the limitExceeded status, so a caller has to look at the token
            // before it trusts that verdict.
            if (m_cancel.isCancelled()) {
                m_status = ScanStatus::limitExceeded;
                break;
            }
            p = step(p);
        }
        // This last amount can itself push the size over the limit. With the starting 12, an empty
        // document counts 26 bytes.
        if (m_status == ScanStatus::ok)
            growMarkup(14);
        return {std::move(m_events), m_status};
    }

private:
    // needsWebView keeps the scan going because a later base change or unsafe style must still
    // refuse the document.
    bool scanning() const { return m_status == ScanStatus::ok || m_status == ScanStatus::needsWebView; }

    // One step from p; returns where the next one starts (the end of the text ends the scan).
    qsizetype step(qsizetype p)
    {
        const qsizetype end = m_text.size();
        if (m_text[p] != u'<') {
            const qsizetype next = nextTagStart(m_text, p);
            appendTextRun(QStringView(m_text).mid(p, next - p));
            return next;
        }
        if (const auto comment = commentEnd(m_text, p))
            return *comment;
        const auto tagEnd = findTagEnd(m_text, p);
        // With no closing bracket, the rest of the text, including the opening bracket, is kept as
        // literal text and the scan ends.
        if (!tagEnd) {
            if (m_cancel.isCancelled())
                m_status = ScanStatus::limitExceeded;
            else
                appendTextRun(QStringView(m_text).mid(p));
            return end;
        }
        const qsizetype after = *tagEnd + 1;
        const QStringView inner = QStringView(m_text).mid(p + 1, *tagEnd - p - 1);
        if (utf8Length(inner) > maxTagBytes) {
            m_status = ScanStatus::limitExceeded;
            return after;
        }
        const auto tag = parseTag(inner);
        // Declarations and tags without a name vanish here and do not count towards maxTags.
        if (!tag)
            return after;
        if (++m_tagCount > maxTags) {
            m_status = ScanStatus::limitExceeded;
            return after;
        }
        return handleTag(*tag, after);
    }

    // The order matters: base, link and style are policed before suppression is looked at, so they
    // count even inside content that is dropped. Only a tag that passes all of it reaches
    // emitAllowed.
    qsizetype handleTag(const ParsedTag& tag, qsizetype after)
    {
        const bool opening = !tag.isClosing;
        if (tag.name == u"base" && opening) {
            if (const auto href = tag.attribute(QStringLiteral("href")); href && !isSelfReference(*href)) {
                m_status = ScanStatus::baseChanged;
                return after;
            }
        }
        if (tag.name == u"link" && opening) {
            const auto rel = relationTokens(tag.attribute(QStringLiteral("rel")).value_or(QString()));
            if (!rel) {
                m_status = ScanStatus::unsafeStyleResource;
                return after;
            }
            if (rel->contains(QStringLiteral("stylesheet"))) {
                checkLinkedStylesheet(tag.attribute(QStringLiteral("href")).value_or(QString()));
                return after;
            }
        }
        // The content of both is raw text in which a "<" starts no tag, so the scan jumps behind
        // the closing tag. They therefore never enter m_suppressed from here.
        if ((tag.name == u"style" || tag.name == u"script") && opening && !tag.isSelfClosing) {
            const auto closing = findClosingTag(m_text, tag.name, after);
            if (!closing || utf8Length(closing->content) > maxElementContentBytes) {
                m_status = !closing && tag.name == u"style" ? ScanStatus::unsafeStyleResource
                                                            : ScanStatus::limitExceeded;
                return after;
            }
            // A block with nothing to review leaves the status alone, so a plain rule such as p {
            // color: red } does not rule out native text.
            if (tag.name == u"style" && styleNeedsReview(closing->content))
                judgeStyle(validateStylesheet(closing->content, m_documentPath, 0, {}, {}, m_cancel));
            return closing->after;
        }
        if (const auto style = tag.attribute(QStringLiteral("style")); style && styleNeedsReview(*style)) {
            // The braces are needed because validateStylesheet looks only at text inside braces
            // and at imports; bare declarations would be dropped unchecked.
            const ScanStatus s = validateStylesheet(u'{' + *style + u'}', m_documentPath, 0, {}, {}, m_cancel);
            if (s != ScanStatus::ok) {
                m_status = s;
                return after;
            }
        }
        // Only elements that expect an end tag may go on the stack; a void or self-closing one
        // would never be popped.
        const bool container = opening && !tag.isSelfClosing && !isVoidElement(tag.name);
        // Inside dropped content only the nesting is followed. For svg holding a g, the stack
        // grows to svg, g and shrinks again with each matching end tag; an end tag that does not
        // match the innermost name is ignored.
        if (!m_suppressed.isEmpty()) {
            if (tag.isClosing && tag.name == m_suppressed.last())
                m_suppressed.removeLast();
            else if (container)
                m_suppressed.append(tag.name);
            return after;
        }
        if (isSuppressedElement(tag.name) || (opening && isHiddenElement(tag))) {
            if (container)
                m_suppressed.append(tag.name);
            return after;
        }
        // An element that is not allowed loses only its tags; the text inside it still arrives
        // through appendTextRun.
        if (m_status == ScanStatus::ok && isAllowedElement(tag.name))
            emitAllowed(tag);
        return after;
    }

    // A stylesheet's check: ok asks for the web view, anything else refuses the styling.
    void judgeStyle(ScanStatus s) { m_status = s == ScanStatus::ok ? ScanStatus::needsWebView : s; }

    void checkLinkedStylesheet(const QString& href)
    {
        const auto local = loadLocalResource(href, m_documentPath);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString css = local ? decoder.decode(local->data) : QString();
        if (!local || decoder.hasError()) {
            m_status = ScanStatus::unsafeStyleResource;
            return;
        }
        const ScanStatus s = validateStylesheet(css, m_documentPath, 0, {}, {}, m_cancel);
        // A linked sheet that passes asks for the web view even if it holds nothing to review,
        // unlike a style block. Each failure, whatever its kind, becomes unsafeStyleResource.
        m_status = s == ScanStatus::ok ? ScanStatus::needsWebView : ScanStatus::unsafeStyleResource;
    }

    void emitAllowed(const ParsedTag& tag)
    {
        const QString& name = tag.name;
        if (name == u"img") {
            if (!tag.isClosing)
                placeImage(tag);
            return;
        }
        // Used only for the size count, where a link is counted as a span: 2 + 4 = 6 bytes to open
        // and 3 + 4 = 7 to close. The events keep the name a.
        const QString m = name == u"a" ? QStringLiteral("span") : name;
        if (tag.isClosing) {
            if (!isVoidElement(name)) {
                appendEvent(Event::makeEnd(name));
                growMarkup(3 + m.size());
            }
            return;
        }
        if (name == u"br" || name == u"hr") {
            appendEvent(Event::makeStart(name));
            growMarkup(4);
            return;
        }
        appendEvent(Event::makeStart(
            name, name == u"a" ? linkURL(tag.attribute(QStringLiteral("href"))) : std::optional<QUrl>()));
        growMarkup(2 + m.size());
        // A self-closing tag gets its end event at once, so that starts and ends stay balanced.
        if (tag.isSelfClosing) {
            appendEvent(Event::makeEnd(name));
            growMarkup(3 + m.size());
        }
    }

    // Whenever the image cannot be placed, its alternative text takes its place.
    void placeImage(const ParsedTag& tag)
    {
        const QString alt = decodeEntities(tag.attribute(QStringLiteral("alt")).value_or(QString()), m_cancel);
        const auto src = tag.attribute(QStringLiteral("src"));
        if (m_imagesPlaced >= maxPlacedImages || !src) {
            appendTextRun(alt);
            return;
        }
        // Two spellings of one name, such as a%20b.png and a b.png, share a cache entry. A value
        // with a broken percent escape is keyed as it stands.
        const QString key = [&] {
            const QString trimmedKey = decodeEntities(*src, m_cancel).trimmed();
            return percentDecoded(trimmedKey).value_or(trimmedKey);
        }();
        auto cached = m_imageCache.constFind(key);
        // Failed loads are cached as well, so a missing image used many times is looked up once.
        if (cached == m_imageCache.constEnd())
            cached = m_imageCache.insert(key, loadImageSource(*src, m_documentPath));
        if (!*cached) {
            appendTextRun(alt);
            return;
        }
        const RasterAsset& asset = **cached;
        // The byte and pixel budgets are charged by content: the same picture under two names
        // counts once. The limit on placed images counts each placement.
        if (!m_countedImages.contains(asset.data)) {
            if (m_rasterBytes + asset.data.size() > maxRasterBytes
                || m_rasterPixels + asset.pixelCount > maxRasterPixels) {
                appendTextRun(alt);
                return;
            }
            m_rasterBytes += asset.data.size();
            m_rasterPixels += asset.pixelCount;
            m_countedImages.insert(asset.data);
        }
        // The first image has index 0 and adds 48 bytes; the eleventh has index 10 and adds 49.
        growMarkup(47 + decimalDigits(m_imagesPlaced));
        appendEvent(Event::makeImage(asset.data, alt));
        ++m_imagesPlaced;
    }

    void appendTextRun(QStringView run)
    {
        if (m_status != ScanStatus::ok || !m_suppressed.isEmpty() || run.isEmpty())
            return;
        qint64 size = utf8Length(run);
        // Adds what escaping costs: "&" grows from 1 byte to the 5 of its entity, and an angle
        // bracket from 1 to 4. The run "a&b" thus counts 3 + 4 = 7.
        for (QChar c : run)
            size += c == u'&' ? 4 : (c == u'<' || c == u'>') ? 3 : 0;
        if (m_markupSize + size > maxMarkupBytes) {
            m_status = ScanStatus::limitExceeded;
            return;
        }
        m_markupSize += size;
        appendEvent(Event::makeText(run.toString()));
    }

    // Drops the event once the status has left ok. Events collected before that stay in the list,
    // but canRenderNatively refuses them because of the status.
    void appendEvent(Event event)
    {
        if (m_status != ScanStatus::ok)
            return;
        if (m_events.size() >= maxEvents) {
            m_status = ScanStatus::limitExceeded;
            return;
        }
        m_events.append(std::move(event));
    }

    void growMarkup(qint64 bytes)
    {
        m_markupSize += bytes;
        if (m_markupSize > maxMarkupBytes)
            m_status = ScanStatus::limitExceeded;
    }

    const QString& m_text;
    const QString& m_documentPath;
    const CancelToken& m_cancel;
    ScanStatus m_status = ScanStatus::ok;
    QList<Event> m_events;
    // Open elements within the dropped subtree, outermost first. Empty means that output is being
    // collected.
    QStringList m_suppressed;
    int m_tagCount = 0;
    int m_imagesPlaced = 0;
    qint64 m_markupSize = 12;
    qint64 m_rasterBytes = 0;
    qint64 m_rasterPixels = 0;
    QSet<QByteArray> m_countedImages;
    QHash<QString, RasterCacheEntry> m_imageCache;
};

} // namespace

TokenizeResult tokenize(const QString& text, const QString& documentPath, const CancelToken& cancel)
{
    return Tokenizer(text, documentPath, cancel).run();
}

bool canRenderNatively(const QList<Event>& events, ScanStatus status)
{
    if (status != ScanStatus::ok)
        return false;
    for (const Event& event : events) {
        if (event.kind == Event::Kind::image)
            return true;
        // Decoding comes first so that a text of nothing but &nbsp; counts as blank.
        if (event.kind == Event::Kind::text && !decodeEntities(event.text).trimmed().isEmpty())
            return true;
    }
    return false;
}

HTMLRenderOutcome sanitize(const QString& path, const CancelToken& cancel)
{
    pdfConversionDocumentRenderer::validateInputFile(path);
    const QString text = readDocumentText(path);
    const TokenizeResult scan = tokenize(text, path, cancel);
    // Must come before the status is used: a cancelled scan carries limitExceeded and would
    // otherwise be reported as a document that is too large.
    throwIfCancelled(cancel);
    const PDFConversionPageLayout layout = PDFConversionPageLayout::defaultLayout();
    if (canRenderNatively(scan.events, scan.status)) {
        const AttributedText rendered = renderAttributedText(scan.events, scan.status, layout.contentWidth(), cancel);
        return RenderedHTML{pdfConversionDocumentRenderer::preparedForRendering(rendered, layout.contentWidth(),
                                                                                layout.contentHeight()),
                            layout};
    }
    // The refusing cases have no break and rely on fail not returning.
    switch (scan.status) {
    case ScanStatus::limitExceeded:
        pdfConversionDocumentRenderer::fail(QStringLiteral("The HTML document exceeds safe local conversion limits."));
    case ScanStatus::unsafeStyleResource:
        pdfConversionDocumentRenderer::fail(QStringLiteral(
            "This HTML document's styling depends on a resource that can't be proven safe to load locally."));
    case ScanStatus::baseChanged:
        pdfConversionDocumentRenderer::fail(
            QStringLiteral("This HTML document changes how its resources resolve and can't be converted this way."));
    case ScanStatus::needsWebView:
    // An ok status gets this far when the scan found neither an image nor visible text; the web
    // renderer then takes the document.
    case ScanStatus::ok:
        break;
    }
    // Built from the original text, not from the events, which are incomplete once the web view is
    // asked for.
    return WebViewHTML{makeWebViewSafeDocument(text, path, cancel), layout};
}

QString readDocumentText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw VaraVadidEdodError::conversionFailed(QStringLiteral("The HTML document could not be read."));
    const QByteArray bytes = file.readAll();
    // Stateless makes a sequence cut off at the end of the file count as an error instead of
    // waiting for more bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    if (auto declared = QStringConverter::encodingForHtml(bytes)) {
        QStringDecoder decoder(*declared);
        text = decoder.decode(bytes);
        if (!decoder.hasError())
            return text;
    }
    // Latin-1 gives each byte a character, so this last resort cannot fail.
    return QString::fromLatin1(bytes);
}

} // namespace tolvane::pdfConversionHTMLSanitizer
