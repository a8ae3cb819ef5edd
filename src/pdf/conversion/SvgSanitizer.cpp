/*
 * Turns an SVG into a PDF page by first rebuilding it from lists of permitted elements and
 * attributes. sanitizedSVGData checks the encoding and runs libxml2, whose callbacks reach a Parse
 * object that writes accepted markup to its output and sets a rejected flag on the first thing it
 * refuses. Nothing is repaired by leaving out a forbidden element or attribute: the whole document
 * fails. renderSVG hands the rebuilt bytes, not the source, to librsvg and draws them scaled and
 * centred through cairo.
 */
#include "pdf/conversion/SvgSanitizer.h"

#include "pdf/conversion/DocumentRenderer.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cairo-pdf.h>
#include <cmath>
#include <libxml/parser.h>
// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <librsvg/rsvg.h>
#pragma pop_macro("signals")

namespace tolvane {

namespace {

const QString unsafeMessage = QStringLiteral("The SVG could not be rendered safely.");
const char svgNamespace[] = "http://www.w3.org/2000/svg";

// Lowercased name to canonical name.
QHash<QString, QString> canonicalNames(std::initializer_list<const char*> names)
{
    QHash<QString, QString> table;
    for (const char* name : names) {
        const QString canonical = QString::fromLatin1(name);
        table.insert(canonical.toLower(), canonical);
    }
    return table;
}

// clang-format off
const QHash<QString, QString>& elementTable()
{
    // An element missing here makes the document fail. That holds for image, feImage, style,
    // script, a and foreignObject, so a new entry widens what reaches librsvg.
    static const QHash<QString, QString> table = canonicalNames({
        "svg", "g", "defs", "symbol", "use", "path", "rect", "circle", "ellipse", "line", "polyline", "polygon",
        "text", "tspan", "textPath", "linearGradient", "radialGradient", "stop", "clipPath", "mask", "pattern",
        "marker", "title", "desc", "metadata", "filter", "feBlend", "feColorMatrix", "feComponentTransfer",
        "feComposite", "feConvolveMatrix", "feDiffuseLighting", "feDisplacementMap", "feDistantLight",
        "feDropShadow", "feFlood", "feFuncA", "feFuncB", "feFuncG", "feFuncR", "feGaussianBlur", "feMerge",
        "feMergeNode", "feMorphology", "feOffset", "fePointLight", "feSpecularLighting", "feSpotLight", "feTile",
        "feTurbulence"});
    return table;
}

const QHash<QString, QString>& attributeTable()
{
    // The names style and class and the event attributes are absent, so styling has to come
    // through the presentation attributes listed here.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t = canonicalNames({
        "id", "version", "x", "y", "x1", "y1", "x2", "y2", "cx", "cy", "r", "rx", "ry", "width", "height", "viewBox",
        "preserveAspectRatio", "d", "points", "transform", "fill", "fill-opacity", "fill-rule", "stroke",
        "stroke-width", "stroke-linecap", "stroke-linejoin", "stroke-miterlimit", "stroke-dasharray",
        "stroke-dashoffset", "stroke-opacity", "opacity", "stop-color", "stop-opacity", "offset", "clip-path",
        "clip-rule", "mask", "filter", "marker-start", "marker-mid", "marker-end", "font-family", "font-size",
        "font-style", "font-weight", "text-anchor", "dominant-baseline", "letter-spacing", "word-spacing", "dx",
        "dy", "rotate", "lengthAdjust", "textLength", "href", "gradientUnits", "gradientTransform", "spreadMethod",
        "patternUnits", "patternContentUnits", "patternTransform", "markerUnits", "markerWidth", "markerHeight",
        "refX", "refY", "orient", "clipPathUnits", "maskUnits", "maskContentUnits", "filterUnits", "primitiveUnits",
        "in", "in2", "result", "mode", "type", "values", "operator", "k1", "k2", "k3", "k4", "order", "kernelMatrix",
        "divisor", "bias", "targetX", "targetY", "edgeMode", "kernelUnitLength", "preserveAlpha", "surfaceScale",
        "diffuseConstant", "specularConstant", "specularExponent", "scale", "xChannelSelector", "yChannelSelector",
        "stdDeviation", "radius", "baseFrequency", "numOctaves", "seed", "stitchTiles", "azimuth", "elevation",
        "pointsAtX", "pointsAtY", "pointsAtZ", "limitingConeAngle", "flood-color", "flood-opacity", "lighting-color",
        "color-interpolation-filters", "slope", "intercept", "amplitude", "exponent", "tableValues"});
        // The prefixed form is written out as plain href, so the output needs no xlink namespace
        // declaration.
        t.insert(QStringLiteral("xlink:href"), QStringLiteral("href"));
        return t;
    }();
    return table;
}
// clang-format on

QString escaped(QString text, bool quotes)
{
    // The ampersand has to go first; later it would also escape the entities made here and turn
    // "&lt;" into "&amp;lt;".
    text.replace(u'&', QLatin1String("&amp;"))
        .replace(u'<', QLatin1String("&lt;"))
        .replace(u'>', QLatin1String("&gt;"));
    // Attribute values are written between double quotes, so a quote inside would end them early.
    // Element text can keep its quotes.
    if (quotes)
        text.replace(u'"', QLatin1String("&quot;"));
    return text;
}

QString utf8(const xmlChar* text) { return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString(); }
// For text that libxml2 marks by pointers and does not end with a zero, as with attribute values.
QString utf8(const xmlChar* begin, const xmlChar* end)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(begin), qsizetype(end - begin));
}

// The parse: libxml2's SAX2 callbacks feed the sanitiser.
struct Parse {
    PDFConversionSVGSanitizer state;
    // Owned by sanitizedSVGData, which frees it and sets it back to null.
    xmlParserCtxtPtr context = nullptr;
    const CancelToken* cancel = nullptr;

    // The flag stays set for the rest of the parse. Stopping the parser saves work, while the flag
    // keeps a later callback from adding output.
    void reject()
    {
        state.rejected = true;
        if (context)
            xmlStopParser(context);
    }

    void append(const QString& piece)
    {
        if (state.rejected)
            return;
        const QByteArray bytes = piece.toUtf8();
        // Tested before appending and counted in UTF-8 bytes, so the output does not grow past the
        // limit.
        if (state.output.size() + bytes.size() > PDFConversionSVGSanitizer::maxOutputBytes) {
            reject();
            return;
        }
        state.output.append(bytes);
    }

    void startElement(const xmlChar* localName, const xmlChar* uri, int attributeCount, const xmlChar** attributes)
    {
        // Cancelling uses the reject path to stop the parser; sanitizedSVGData tests the token
        // before the flag, so it is reported as a cancellation.
        if (cancel->isCancelled()) {
            reject();
            return;
        }
        if (state.rejected)
            return;
        // An element without a namespace is accepted as well, since the root is written with the
        // SVG namespace.
        if (uri && *uri && xmlStrcmp(uri, reinterpret_cast<const xmlChar*>(svgNamespace)) != 0)
            return reject();
        // The lookup ignores case and the output takes the table's spelling, so "lineargradient"
        // comes out as "linearGradient".
        const auto element = elementTable().constFind(utf8(localName).toLower());
        if (element == elementTable().constEnd())
            return reject();
        const QString& name = *element;
        // The first element must be svg and no later one may be, which also refuses nested svg
        // elements.
        if ((!state.sawRoot && name != u"svg") || (state.sawRoot && name == u"svg"))
            return reject();
        state.sawRoot = true;
        // Counts before comparing, so exactly maxElements elements pass.
        if (++state.elementCount > PDFConversionSVGSanitizer::maxElements)
            return reject();
        QList<std::pair<QString, QString>> pairs;
        for (int i = 0; i < attributeCount; ++i) {
            // Each attribute takes five pointers, so the third one starts at index 10. Namespace
            // declarations arrive in a separate argument that the handler does not pass on, so
            // they are neither checked nor copied.
            const xmlChar** a = attributes + 5 * i; // local name, prefix, URI, value, end
            // The prefix is compared as written in the source, not by its namespace. An attribute
            // such as xml:space has no entry and fails the document.
            const QString key = a[1] ? utf8(a[1]) + u':' + utf8(a[0]) : utf8(a[0]);
            const auto canonical = attributeTable().constFind(key.toLower());
            if (canonical == attributeTable().constEnd())
                return reject();
            // Without entity substitution libxml2 hands an ampersand back as "&#38;"; a raw "&" cannot
            // occur otherwise (an undefined entity is a parse error), so this restores the value exactly.
            const QString value = utf8(a[3], a[4]).replace(QLatin1String("&#38;"), QLatin1String("&"));
            // The name is lowercased because isSafeAttributeValue compares it with "href"; both
            // spellings of the link arrive there as that name.
            if (!PDFConversionSVGSanitizer::isSafeAttributeValue(canonical->toLower(), value))
                return reject();
            pairs.append({*canonical, value});
        }
        // Sorting by name makes the output independent of the attribute order in the source.
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
        QString tag = u'<' + name;
        // The root is the one svg element let through, so the namespace is declared once and
        // inherited by the rest.
        if (name == u"svg")
            tag += QStringLiteral(" xmlns=\"%1\"").arg(QLatin1String(svgNamespace));
        for (const auto& [key, value] : pairs)
            tag += u' ' + key + QStringLiteral("=\"") + escaped(value, true) + u'"';
        // Empty elements are written with a separate end tag too: <g/> becomes <g></g>, the second
        // half coming from endElement.
        append(tag + u'>');
        state.elementStack.append(name);
    }

    void endElement(const xmlChar* localName)
    {
        if (cancel->isCancelled() || state.rejected)
            return reject();
        const auto element = elementTable().constFind(utf8(localName).toLower());
        // The stack holds canonical names, so the end tag is looked up in the same table before
        // the two are compared.
        if (element == elementTable().constEnd() || state.elementStack.isEmpty()
            || state.elementStack.last() != *element)
            return reject();
        state.elementStack.removeLast();
        append(QStringLiteral("</") + *element + u'>');
    }

    void characters(const xmlChar* text, int length)
    {
        if (cancel->isCancelled()) {
            reject();
            return;
        }
        // The text is not zero-terminated, so the length marks its end. One run of text may arrive
        // in several calls, which append in order.
        if (!state.rejected)
            append(escaped(utf8(text, text + length), false));
    }
};

// The pointer is the Parse object given to xmlCreatePushParserCtxt.
Parse* parseOf(void* user) { return static_cast<Parse*>(user); }

// Sets the flag without stopping the parser, so an error that libxml2 can recover from still fails
// the document.
void onError(void* user, const char*, ...) { parseOf(user)->state.rejected = true; }

xmlSAXHandler makeHandler()
{
    // Callbacks left null are not called, so what they would report is dropped without a
    // rejection, as with comments.
    xmlSAXHandler sax{};
    // This value makes libxml2 use the namespace-aware element callbacks set below.
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = [](void* user, const xmlChar* localName, const xmlChar*, const xmlChar* uri, int,
                            const xmlChar**, int attributeCount, int, const xmlChar** attributes) {
        parseOf(user)->startElement(localName, uri, attributeCount, attributes);
    };
    sax.endElementNs = [](void* user, const xmlChar* localName, const xmlChar*, const xmlChar*) {
        parseOf(user)->endElement(localName);
    };
    sax.characters = [](void* user, const xmlChar* text, int length) { parseOf(user)->characters(text, length); };
    // CDATA, comments and ignorable white space are never copied.
    sax.cdataBlock = [](void*, const xmlChar*, int) {};
    sax.processingInstruction = [](void* user, const xmlChar*, const xmlChar*) { parseOf(user)->reject(); };
    // A document type or an entity declaration rejects the document, so entities defined in the
    // file cannot reach the output.
    sax.internalSubset = [](void* user, const xmlChar*, const xmlChar*, const xmlChar*) { parseOf(user)->reject(); };
    sax.externalSubset = [](void* user, const xmlChar*, const xmlChar*, const xmlChar*) { parseOf(user)->reject(); };
    sax.entityDecl = [](void* user, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
        parseOf(user)->reject();
    };
    sax.reference = [](void* user, const xmlChar*) { parseOf(user)->reject(); };
    sax.error = onError;
    sax.fatalError = onError;
    sax.serror = [](void* user, xmlError*) { parseOf(user)->state.rejected = true; };
    return sax;
}

} // namespace

bool PDFConversionSVGSanitizer::isSafeAttributeValue(const QString& name, const QString& value)
{
    // The limit counts UTF-8 bytes, so a value with characters beyond ASCII reaches it with fewer
    // characters.
    if (value.toUtf8().size() > maxAttributeValueBytes)
        return false;
    // CSS escapes and comments can spell a word in a form that the plain text searches below would
    // not find, so their characters are refused outright.
    if (value.contains(u'\\') || value.contains(u'@') || value.contains(QLatin1String("/*"))
        || value.contains(QLatin1String("*/")) || pdfConversionDocumentRenderer::containsControlCharacters(value))
        return false;
    const QString lowered = value.toLower();
    // Found anywhere in the value and in any case; "://" covers web addresses whatever their
    // scheme.
    for (const char* scheme : {"://", "file:", "data:", "javascript:"})
        if (lowered.contains(QLatin1String(scheme)))
            return false;
    // The name after # must start with a letter or underscore: "#grad1" matches, "#1a" does not.
    static const QRegularExpression fragment(QStringLiteral("^#[A-Za-z_][A-Za-z0-9_.:-]*$"));
    // The pattern spans the whole value: "url(#a)" passes, while "url(#a) red" and a quoted
    // reference do not.
    static const QRegularExpression urlFragment(QStringLiteral("^url\\(\\s*#[A-Za-z_][A-Za-z0-9_.:-]*\\s*\\)$"),
                                                QRegularExpression::CaseInsensitiveOption);
    // A link may point to an element of the same document and nowhere else.
    if (name == u"href")
        return fragment.match(value).hasMatch();
    if (lowered.contains(QLatin1String("url")))
        return urlFragment.match(value).hasMatch();
    return true;
}

namespace pdfConversionDocumentRenderer {

QByteArray sanitizedSVGData(const QByteArray& bytes, const CancelToken& cancel)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being kept for a
    // further call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        fail(QStringLiteral("The SVG must use UTF-8 text encoding."));
    // Searches the raw text before parsing, so the word is refused even inside a comment.
    if (text.contains(QLatin1String("<!doctype"), Qt::CaseInsensitive))
        fail(unsafeMessage);

    Parse parse;
    parse.cancel = &cancel;
    xmlSAXHandler sax = makeHandler();
    // Created without data, so that the options below are in force before the first byte is
    // parsed.
    parse.context = xmlCreatePushParserCtxt(&sax, &parse, nullptr, 0, nullptr);
    if (!parse.context)
        fail(unsafeMessage);
    // Entity substitution is left off, and startElement relies on that when it turns "&#38;" back
    // into "&". Adding XML_PARSE_NOENT would change what it receives.
    xmlCtxtUseOptions(parse.context, XML_PARSE_NONET | XML_PARSE_NOWARNING);
    // The last argument marks this chunk as the final one, so a document that breaks off early is
    // reported here.
    const int result = xmlParseChunk(parse.context, bytes.constData(), int(bytes.size()), 1);
    // Read before the context is freed, because the flag lives in it.
    const bool wellFormed = result == 0 && parse.context->wellFormed;
    xmlFreeParserCtxt(parse.context);
    parse.context = nullptr;
    // Has to come before the test below, since cancelling also sets the rejected flag and would
    // otherwise show up as a bad SVG.
    throwIfCancelled(cancel);
    const PDFConversionSVGSanitizer& s = parse.state;
    // Well-formed XML is not enough: the callbacks must also have accepted it, seen a root and
    // closed what they opened.
    if (!wellFormed || s.rejected || !s.sawRoot || !s.elementStack.isEmpty() || s.output.isEmpty())
        fail(unsafeMessage);
    return s.output;
}

int renderSVG(const QString& sourcePath, const QString& outputPath, const CancelToken& cancel)
{
    validateInputFile(sourcePath);
    QFile file(sourcePath);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("The SVG could not be read."));
    const QByteArray clean = sanitizedSVGData(file.readAll(), cancel);

    // librsvg on the clean bytes only: no base file, so nothing can resolve outside them.
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(clean.constData()),
                                                   gsize(clean.size()), &error);
    if (error)
        g_error_free(error);
    if (!handle)
        fail(unsafeMessage);
    std::unique_ptr<RsvgHandle, decltype(&g_object_unref)> owner(handle, g_object_unref);
    // At 72 dpi one SVG pixel equals one PDF point, so it has to be set before the size is read.
    rsvg_handle_set_dpi(handle, 72);
    double width = 0, height = 0;
    // No pixel size can be given when width or height is missing or a percentage. The viewBox then
    // supplies it: "0 0 200 100" gives 200 by 100.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height)) {
        gboolean hasWidth = false, hasHeight = false, hasViewBox = false;
        RsvgLength w{}, h{};
        RsvgRectangle viewBox{};
        rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &w, &hasHeight, &h, &hasViewBox, &viewBox);
        if (hasViewBox) {
            width = viewBox.width;
            height = viewBox.height;
        }
    }
    // Guards the divisions below, and also catches a drawing with neither a usable size nor a
    // viewBox.
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0)
        fail(unsafeMessage);

    // A square drawing counts as portrait. The page is 612 by 792 points, which is 8.5 by 11
    // inches.
    const bool landscape = width > height;
    const double pageWidth = landscape ? 792 : 612;
    const double pageHeight = landscape ? 612 : 792;
    const double margin = 54;
    const double boxWidth = pageWidth - 2 * margin;
    const double boxHeight = pageHeight - 2 * margin;
    // The smaller ratio keeps the proportions and fits both sides; small drawings are enlarged.
    // For 200 by 100 on a landscape page it is min(684 / 200, 504 / 100) = 3.42, so the drawing
    // becomes 684 by 342 and starts at x 54, y 54 + (504 - 342) / 2 = 135.
    const double scale = std::min(boxWidth / width, boxHeight / height);
    const RsvgRectangle drawing{margin + (boxWidth - width * scale) / 2, margin + (boxHeight - height * scale) / 2,
                                width * scale, height * scale};

    cairo_surface_t* surface = cairo_pdf_surface_create(QFile::encodeName(outputPath).constData(), pageWidth,
                                                        pageHeight);
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surfaceOwner(surface, cairo_surface_destroy);
    // On failure cairo returns an object in an error state rather than null, so the status is
    // tested, and the owner above can release it either way.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        fail(QStringLiteral("Could not create the SVG PDF output stream."));
    cairo_t* cr = cairo_create(surface);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> crOwner(cr, cairo_destroy);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
        fail(QStringLiteral("Could not create the SVG PDF rendering context."));
    // The last chance to cancel: the rendering below does not look at the token.
    throwIfCancelled(cancel);
    // Like an image, the drawing shows nothing outside its rectangle.
    cairo_rectangle(cr, drawing.x, drawing.y, drawing.width, drawing.height);
    cairo_clip(cr);
    const gboolean drawn = rsvg_handle_render_document(handle, cr, &drawing, &error);
    if (error)
        g_error_free(error);
    if (!drawn)
        fail(unsafeMessage);
    cairo_show_page(cr);
    // The context is released before the surface it draws on is finished.
    crOwner.reset();
    // Finishing writes out the rest of the PDF, so the status afterwards also covers write errors.
    // The owner still releases the surface later.
    cairo_surface_finish(surface);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        fail(QStringLiteral("Could not write the generated PDF to disk."));
    return 1;
}

} // namespace pdfConversionDocumentRenderer

} // namespace tolvane
