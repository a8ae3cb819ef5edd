/*
 * Reads single parts of a ZIP package into memory under size limits, walks XML as a series of
 * start, text and end nodes, and converts lengths to points. A caller opens an archive, fetches a
 * part by name and passes its bytes to walkXml, which calls back for each node it reports. The
 * inflated bytes are counted across all parts fetched from one archive object, so the total limit
 * covers its whole life. Problems end in fail() with one of the two sentences the caller supplied.
 */
#include "pdf/conversion/OfficeArchive.h"

#include "pdf/conversion/DocumentRenderer.h"

#include <QFile>
#include <QRegularExpression>
#include <cstring>
#include <libxml/xmlreader.h>
#include <zip.h>
#include <zlib.h>

namespace tolvane::pdfConversionDocumentRenderer {

// Owns the libzip archive. zip_discard closes it without writing anything back. The pointer is
// still null when opening failed, as the handle is destroyed then too.
struct OfficeArchive::Handle {
    zip_t* archive = nullptr;
    ~Handle()
    {
        if (archive)
            zip_discard(archive);
    }
};

OfficeArchive::OfficeArchive(const QString& path, QString limitSentence, QString unreadableSentence)
    : m_handle(std::make_unique<Handle>()), m_limitSentence(std::move(limitSentence)),
      m_unreadableSentence(std::move(unreadableSentence))
{
    int error = 0;
    m_handle->archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!m_handle->archive)
        fail(m_unreadableSentence);
}

// Defined here because the unique_ptr needs the complete Handle type to delete it.
OfficeArchive::~OfficeArchive() = default;

// A missing part gives nullopt, so the caller decides whether it is required; a part that exists
// but cannot be read fails. Fetching the same part twice counts twice towards the total.
std::optional<QByteArray> OfficeArchive::part(const QString& name)
{
    const QByteArray encoded = name.toUtf8();
    const zip_int64_t index = zip_name_locate(m_handle->archive, encoded.constData(), 0);
    if (index < 0)
        return std::nullopt;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_handle->archive, zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_COMP_METHOD)
        || (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE))
        fail(m_unreadableSentence);
    // The stored bytes are read as they are and inflated here, so the real inflated size counts, not the
    // size the directory claims.
    zip_file_t* file = zip_fopen_index(m_handle->archive, zip_uint64_t(index), ZIP_FL_COMPRESSED);
    if (!file)
        fail(m_unreadableSentence);
    // Closes the file on each way out, including a failure halfway through the data.
    struct FileCloser {
        zip_file_t* f;
        ~FileCloser() { zip_fclose(f); }
    } closer{file};
    z_stream stream{};
    const bool deflated = stat.comp_method == ZIP_CM_DEFLATE;
    // Negative window bits select raw deflate data without a zlib header, which is how ZIP stores
    // it.
    if (deflated && inflateInit2(&stream, -15) != Z_OK)
        fail(m_unreadableSentence);
    // inflateEnd may only follow a successful inflateInit2, so a stored part leaves this inactive.
    struct StreamCloser {
        z_stream* s;
        bool active;
        ~StreamCloser()
        {
            if (active)
                inflateEnd(s);
        }
    } streamCloser{&stream, deflated};
    QByteArray out;
    // Checks both limits before appending, so `out` never grows past the limit for one part. At
    // most one output buffer, 256 KiB, is inflated between two checks.
    const auto grow = [&](const char* bytes, qsizetype count) {
        m_inflated += count;
        if (out.size() + count > maximumPartBytes || m_inflated > maximumTotalBytes)
            fail(m_limitSentence);
        out.append(bytes, count);
    };
    char input[64 * 1024];
    char output[256 * 1024];
    // Stored data has no end mark and counts as ended from the start. Deflated data must reach
    // Z_STREAM_END, or the part is refused as cut short.
    bool ended = !deflated;
    while (true) {
        const zip_int64_t n = zip_fread(file, input, sizeof input);
        if (n < 0)
            fail(m_unreadableSentence);
        if (n == 0)
            break;
        if (!deflated) {
            grow(input, qsizetype(n));
            continue;
        }
        stream.next_in = reinterpret_cast<Bytef*>(input);
        stream.avail_in = uInt(n);
        while (stream.avail_in > 0 && !ended) {
            stream.next_out = reinterpret_cast<Bytef*>(output);
            stream.avail_out = sizeof output;
            const int status = inflate(&stream, Z_NO_FLUSH);
            // Z_BUF_ERROR only says that no progress was possible with these buffers. It is no
            // sign of damaged data, so the loop goes on to read more input.
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                fail(m_unreadableSentence);
            grow(output, qsizetype(sizeof output - stream.avail_out));
            ended = status == Z_STREAM_END;
            if (status == Z_BUF_ERROR)
                break;
        }
    }
    if (!ended)
        fail(m_unreadableSentence);
    // A directory that states another size than the data has lies about the part: refused.
    if ((stat.valid & ZIP_STAT_SIZE) && zip_uint64_t(out.size()) != stat.size)
        fail(m_limitSentence);
    return out;
}

namespace {

QString fromXml(const xmlChar* text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
}

// libxml2 reports its errors through a callback; they are not printed.
void silence(void*, const char*, ...) {}

} // namespace

// Nodes are visited while parsing goes on, so an error near the end comes after many visits; a
// caller must drop what it gathered when this fails.
void walkXml(const QByteArray& xml, const QString& limitSentence, const QString& unreadableSentence,
             const std::function<void(const XmlNode&)>& visit)
{
    constexpr int kMaximumDepth = 200; // below the parser's own limit, so the nesting is what refuses
    // Document types (where entity declarations live) are refused before any parsing.
    if (xml.contains("<!DOCTYPE") || xml.contains("<!ENTITY"))
        fail(limitSentence);
    xmlSetGenericErrorFunc(nullptr, silence);
    xmlTextReaderPtr reader = xmlReaderForMemory(xml.constData(), int(xml.size()), nullptr, nullptr,
                                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!reader)
        fail(unreadableSentence);
    struct Closer {
        xmlTextReaderPtr r;
        ~Closer() { xmlFreeTextReader(r); }
    } closer{reader};
    // The parser's own nesting limit (it reads ahead of the nodes reported) counts as a limit too.
    bool tooDeep = false;
    xmlTextReaderSetStructuredErrorHandler(
        reader,
        [](void* context, xmlErrorPtr error) {
            // This relies on the wording of libxml2's message. If it does not match, the failure
            // is still reported, but as unreadable instead of as a limit.
            if (error && error->message && std::strstr(error->message, "Excessive depth"))
                *static_cast<bool*>(context) = true;
        },
        &tooDeep);
    int status = 0;
    // 1 means a node was read, 0 the end of the document, and a negative value an error, which is
    // sorted out after the loop.
    while ((status = xmlTextReaderRead(reader)) == 1) {
        const int type = xmlTextReaderNodeType(reader);
        const int depth = xmlTextReaderDepth(reader);
        // Also catches a document type in an encoding such as UTF-16, whose bytes the search above
        // does not match.
        if (type == XML_READER_TYPE_DOCUMENT_TYPE || type == XML_READER_TYPE_ENTITY_REFERENCE
            || type == XML_READER_TYPE_ENTITY)
            fail(limitSentence);
        if (depth > kMaximumDepth)
            fail(limitSentence);
        XmlNode node;
        node.depth = depth;
        if (type == XML_READER_TYPE_ELEMENT) {
            node.kind = XmlNode::Kind::start;
            // The name includes its prefix as written, such as "text:p"; namespaces are not
            // resolved.
            node.name = fromXml(xmlTextReaderConstName(reader));
            // Must be asked before moving to the attributes, since libxml2 answers 0 while the
            // reader stands on one.
            node.empty = xmlTextReaderIsEmptyElement(reader) == 1;
            while (xmlTextReaderMoveToNextAttribute(reader) == 1)
                node.attributes.insert(fromXml(xmlTextReaderConstName(reader)),
                                       fromXml(xmlTextReaderConstValue(reader)));
            xmlTextReaderMoveToElement(reader);
            visit(node);
            // The parser reports no end for an empty element. Adding one lets callers close
            // `<text:p/>` just like a paragraph with text.
            if (node.empty) {
                node.kind = XmlNode::Kind::end;
                node.attributes.clear();
                visit(node);
            }
        } else if (type == XML_READER_TYPE_END_ELEMENT) {
            node.kind = XmlNode::Kind::end;
            node.name = fromXml(xmlTextReaderConstName(reader));
            visit(node);
        } else if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA
                   || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE || type == XML_READER_TYPE_WHITESPACE) {
            // White space alone is passed on too, as it may be the space between two spans; the
            // caller has to drop mere indentation.
            node.kind = XmlNode::Kind::text;
            node.text = fromXml(xmlTextReaderConstValue(reader));
            visit(node);
        }
    }
    if (status != 0)
        fail(tooDeep ? limitSentence : unreadableSentence);
}

std::optional<double> pointsFromLength(const QString& text)
{
    // The whole text must be a number with an optional unit, so "50%" and "1.5em" give nullopt. A
    // bare number is taken as points.
    static const QRegularExpression pattern(QStringLiteral("^\\s*(-?[0-9]*\\.?[0-9]+)\\s*(cm|mm|in|pt|pc|px)?\\s*$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const double value = match.captured(1).toDouble();
    const QString unit = match.captured(2);
    // An inch is 72 points or 2.54 cm, so "2.54cm" gives 72; a pixel is 1/96 inch, so "10px" gives
    // 7.5.
    if (unit == u"cm")
        return value * 72 / 2.54;
    if (unit == u"mm")
        return value * 72 / 25.4;
    if (unit == u"in")
        return value * 72;
    if (unit == u"pc")
        return value * 12;
    if (unit == u"px")
        return value * 0.75;
    return value;
}

} // namespace tolvane::pdfConversionDocumentRenderer
