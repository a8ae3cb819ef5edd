/*
 * Builds sample documents in many formats, both well-formed ones and ones a converter has to
 * refuse, and writes them to a folder with a table of expected outcomes. The office builders
 * return lists of archive entries without touching the disk, and writeZip turns such a list into a
 * file. Between the two steps a caller can swap a part, add an entry or give a false size, which
 * is how writeAll derives its refused archives from ordinary ones. writeAll also depends on order:
 * linked.docx must exist before it is converted to the older Word format, and cases.tsv comes last
 * because it lists the earlier results.
 */
#include "pdf/conversion/DocumentFixtures.h"

#include "pdf/conversion/OfficeSandbox.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QUrl>
#include <zlib.h>

namespace tolvane::documentFixtures {

namespace {

// Writes the low byte first, as ZIP requires, so 0x0800 becomes 00 08. Bits above the sixteenth
// are dropped without notice, so callers must limit their values beforehand.
void put16(QByteArray& out, quint32 v) { out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); }

// Low half first, then high half: 0x04034b50 comes out as 50 4B 03 04, the "PK" signature at the
// start of an archive entry.
void put32(QByteArray& out, quint32 v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Compresses everything in one call. The negative window size asks zlib for a bare deflate stream
// without its own header and checksum, which is what ZIP method 8 holds; with a positive value
// unzipping would fail.
QByteArray rawDeflate(const QByteArray& data)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest size the result can have, so a single call with Z_FINISH has
    // enough room. The buffer starts uninitialized and has to be cut to total_out afterwards, or
    // stray bytes would follow the stream.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// Replaces an existing file and reports success only when every byte was accepted. The parent
// folder has to exist already, as opening a file does not create it.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Escapes ampersands, angle brackets and double quotes, so the result fits element text and
// attributes in double quotes. Apostrophes stay as they are, so it must not be put in an attribute
// with single quotes.
QByteArray xmlText(const QString& text) { return text.toHtmlEscaped().toUtf8(); }

// Plain ASCII without markup, backslashes, braces or percent signs. It is pasted unescaped into
// RTF and passed through QString::arg, so a replacement sentence has to keep to the same
// characters.
const char* kFiller =
    "The quick brown fox jumps over the lazy dog while the report explains every step in plain words.";

} // namespace

// Writes each entry's header and data straight to the file while collecting the central directory
// in memory, then appends the directory and the end record. A claimed size replaces the
// uncompressed size in both headers, and a claimed total replaces the entry count; checksum,
// compressed size and offsets stay true. On a failed write it returns false and leaves the partial
// file behind.
bool writeZip(const QString& path, const QList<ZipEntry>& entries, std::optional<quint16> claimedTotal)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray directory;
    // Position of the current entry's local header, which the directory must point to. A stored
    // "mimetype" entry of 39 bytes takes 30 for the fixed header, 8 for the name and 39 for the
    // data, so the next entry begins at 77.
    quint32 offset = 0;
    for (const ZipEntry& entry : entries) {
        // The checksum covers the uncompressed data, whether or not the entry is deflated, because
        // a reader checks it after unpacking.
        const quint32 crc = quint32(
            crc32(0, reinterpret_cast<const Bytef*>(entry.data.constData()), uInt(entry.data.size())));
        const QByteArray stored = entry.deflate ? rawDeflate(entry.data) : entry.data;
        const quint32 method = entry.deflate ? 8 : 0;
        QByteArray local;
        put32(local, 0x04034b50);
        put16(local, 20);
        put16(local, 0x0800); // names in UTF-8
        put16(local, method);
        // Time and date, two 16-bit fields written as one zero. The headers thus do not depend on
        // the clock.
        put32(local, 0);
        put32(local, crc);
        put32(local, quint32(stored.size()));
        put32(local, entry.claimedSize.value_or(quint32(entry.data.size())));
        put16(local, quint32(entry.name.size()));
        put16(local, 0);
        local += entry.name;
        if (file.write(local) != local.size() || file.write(stored) != stored.size())
            return false;
        // The directory record repeats the local header's values with an extra leading version
        // field. Both must agree on flags, method, checksum and sizes, so a field changed above
        // has to be changed here too.
        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0x0800);
        put16(directory, method);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, quint32(stored.size()));
        put32(directory, entry.claimedSize.value_or(quint32(entry.data.size())));
        put16(directory, quint32(entry.name.size()));
        // Five empty fields follow the name length: extra data, comment, disk number, internal
        // attributes and external attributes, the last one 32 bits wide. The offset must come
        // right after them.
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory += entry.name;
        offset += quint32(local.size() + stored.size());
    }
    QByteArray end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    // The end record has 16 bits for the count, so larger lists are capped at 65535 instead of
    // wrapping round: 100,012 entries would otherwise show as 34,476. No ZIP64 record is written.
    // The count appears twice, for this disk and for the whole archive, and here they are equal.
    const quint32 total = claimedTotal.value_or(quint16(std::min<qsizetype>(entries.size(), 0xFFFF)));
    put16(end, total);
    put16(end, total);
    put32(end, quint32(directory.size()));
    // After the loop the offset is the total size of all entries, which is where the directory
    // begins.
    put32(end, offset);
    put16(end, 0);
    return file.write(directory) == directory.size() && file.write(end) == end.size();
}

// Fills a single-colour image and encodes it into memory. The colour is read as 0xRRGGBB, so
// 0xCC3333 is red 204, green 51 and blue 51; fromRgb ignores any alpha bits.
QByteArray pngBytes(int width, int height, quint32 rgb)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(rgb));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Lines are numbered from 1, so a missing or misplaced line can be seen in the converted output.
// Zero or fewer lines give empty text.
QByteArray plainText(int lines)
{
    QByteArray out;
    for (int i = 1; i <= lines; ++i)
        out += "Line " + QByteArray::number(i) + ": " + kFiller + "\n";
    return out;
}

// ---- Word ---------------------------------------------------------------------------------------------

QList<ZipEntry> docxEntries(const OfficeOptions& options)
{
    // Paragraph properties have to come before the runs in the element, and the wrapper is left
    // out when there are none. Both arguments are finished markup and are not escaped here.
    const auto p = [](const QByteArray& inner, const QByteArray& props = {}) {
        return "<w:p>" + (props.isEmpty() ? QByteArray() : "<w:pPr>" + props + "</w:pPr>") + inner + "</w:p>";
    };
    // The text is escaped here, while the properties are raw markup. Without xml:space="preserve"
    // a reader may drop the outer blanks of "Plain, " and " and ", and the words would run
    // together.
    const auto r = [](const QString& text, const QByteArray& props = {}) {
        return "<w:r>" + (props.isEmpty() ? QByteArray() : "<w:rPr>" + props + "</w:rPr>")
            + "<w:t xml:space=\"preserve\">" + xmlText(text) + "</w:t></w:r>";
    };
    // The paragraph names just a list and a level. The visible number appears nowhere in the text,
    // so a reader has to work it out from the numbering part.
    const auto item = [&](const QString& text, int numId, int level) {
        return p(r(text),
                 "<w:numPr><w:ilvl w:val=\"" + QByteArray::number(level) + "\"/><w:numId w:val=\""
                     + QByteArray::number(numId) + "\"/></w:numPr>");
    };
    QByteArray body;
    body += p(r(QStringLiteral("Quarterly Report")), "<w:pStyle w:val=\"Title\"/>");
    body += p(r(QStringLiteral("Introduction")), "<w:pStyle w:val=\"Heading1\"/>");
    body += p(r(QStringLiteral("Plain, ")) + r(QStringLiteral("bold"), "<w:b/>") + r(QStringLiteral(" and "))
              + r(QStringLiteral("italic"), "<w:i/>") + "<w:r><w:tab/><w:t>after a tab</w:t></w:r>");
    // The chained arg calls depend on the filler holding no percent placeholders, since the second
    // call searches the result of the first.
    for (int i = 0; i < options.paragraphs; ++i)
        body += p(r(QStringLiteral("Paragraph %1. %2").arg(i + 1).arg(QString::fromLatin1(kFiller))));
    body += p(r(QStringLiteral("Steps")), "<w:pStyle w:val=\"Heading2\"/>");
    // With the numbering part below, these five items should show 3., 4., a), b) and 5. The outer
    // level starts at 3, the inner level uses its own letters, and the outer count carries on
    // after the inner items.
    body += item(QStringLiteral("Third step"), 1, 0) + item(QStringLiteral("Fourth step"), 1, 0)
        + item(QStringLiteral("Inner first"), 1, 1) + item(QStringLiteral("Inner second"), 1, 1)
        + item(QStringLiteral("Fifth step"), 1, 0);
    body += item(QStringLiteral("Bullet one"), 2, 0) + item(QStringLiteral("Bullet two"), 2, 0);
    // A table cell must hold at least one paragraph, so even a single word is wrapped in one.
    const auto cell = [&](const QString& text) { return "<w:tc>" + p(r(text)) + "</w:tc>"; };
    body += "<w:tbl><w:tr>" + cell(QStringLiteral("Region")) + cell(QStringLiteral("Total")) + "</w:tr><w:tr>"
        + cell(QStringLiteral("North")) + cell(QStringLiteral("42")) + "</w:tr></w:tbl>";
    // The identifier in the markup, the relationship and the media entry all hang on the same
    // option. If one of the three conditions changes, the picture refers to something that does
    // not exist.
    if (options.withMedia)
        body += p(
            "<w:r><w:drawing><wp:inline><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=\"rIdImage\"/>"
            "</pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>");
    // Uses r:link instead of r:embed: the relationship is marked external and its target is an
    // address, so the picture's bytes are not in the archive.
    if (!options.externalImage.isEmpty())
        body += p(
            "<w:r><w:drawing><wp:inline><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:link=\"rIdRemote\"/>"
            "</pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>");
    // A second external picture with its own relationship, so that one document can carry a remote
    // target and, as writeAll uses it, the URL of a local file.
    if (!options.canaryText.isEmpty())
        body += p(
            "<w:r><w:drawing><wp:inline><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:link=\"rIdCanary\"/>"
            "</pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>");
    // The break comes before the text within the same paragraph, so the closing words land on a
    // new page.
    body += p("<w:r><w:br w:type=\"page\"/></w:r>" + r(QStringLiteral("Closing page text.")));
    // Sizes are in twentieths of a point. A4 is 11906 by 16838, about 595.3 by 841.9 points, with
    // margins of 1134, or 2 cm. Letter is 12240 by 15840, which is 612 by 792 points, with margins
    // of 1440, or one inch.
    const QByteArray page = options.a4
        ? "<w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1134\" w:right=\"1134\" "
          "w:bottom=\"1134\" w:left=\"1134\"/>"
        : "<w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
          "w:bottom=\"1440\" w:left=\"1440\"/>";
    // Shared by the document, styles and numbering parts. A prefix used in the body has to be
    // declared here, or the XML is not well formed.
    const QByteArray ns = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                          "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
                          "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                          "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"";
    const QByteArray document = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document " + ns
        + "><w:body>" + body + "<w:sectPr>" + page + "</w:sectPr></w:body></w:document>";
    // Font sizes are stored in half points, so 24 is written as 48. Outline levels count from
    // zero: size 20 gives level 1, and sizes 28 and 24 give level 0.
    const auto heading = [](const char* id, const char* name, int size) {
        return QByteArray("<w:style w:type=\"paragraph\" w:styleId=\"") + id + "\"><w:name w:val=\"" + name
            + "\"/><w:basedOn w:val=\"Normal\"/><w:pPr><w:outlineLvl w:val=\""
            + QByteArray::number(size == 28       ? 0
                                     : size == 20 ? 1
                                                  : 0)
            + "\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"" + QByteArray::number(size * 2) + "\"/></w:rPr></w:style>";
    };
    // The style identifiers must match the pStyle values used in the body. Text without a size of
    // its own takes the default of 22 half points, which is 11 points.
    const QByteArray styles = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles " + ns
        + "><w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"22\"/></w:rPr></w:rPrDefault></w:docDefaults>"
          "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
        + heading("Title", "Title", 28) + heading("Heading1", "heading 1", 24) + heading("Heading2", "heading 2", 20)
        + "</w:styles>";
    // List 1 points to definition 10 and list 2 to definition 20; the body uses the list numbers,
    // not the definitions. In "%2)" the digit selects the level whose counter is shown. A left
    // indent of 720 with 360 hanging puts the marker at 18 points and the text at 36.
    const QByteArray numbering = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:numbering " + ns
        + "><w:abstractNum w:abstractNumId=\"10\">"
          "<w:lvl w:ilvl=\"0\"><w:start w:val=\"3\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/>"
          "<w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr></w:lvl>"
          "<w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"lowerLetter\"/><w:lvlText w:val=\"%2)\"/>"
          "<w:pPr><w:ind w:left=\"1440\" w:hanging=\"360\"/></w:pPr></w:lvl></w:abstractNum>"
          "<w:abstractNum w:abstractNumId=\"20\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"bullet\"/>"
          "<w:lvlText w:val=\"\xE2\x80\xA2\"/></w:lvl></w:abstractNum>"
          "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"10\"/></w:num>"
          "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"20\"/></w:num></w:numbering>";
    // The closing tag is added further down, after the optional picture relationships, so new
    // relationships belong before that point.
    QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rIdStyles\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/styles\" Target=\"styles.xml\"/>"
                      "<Relationship Id=\"rIdNumbering\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/numbering\" Target=\"numbering.xml\"/>";
    const QByteArray imageType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
    if (options.withMedia)
        rels += "<Relationship Id=\"rIdImage\" Type=\"" + imageType + "\" Target=\"media/image1.png\"/>";
    if (!options.externalImage.isEmpty())
        rels += "<Relationship Id=\"rIdRemote\" Type=\"" + imageType + "\" Target=\"" + xmlText(options.externalImage)
            + "\" TargetMode=\"External\"/>";
    if (!options.canaryText.isEmpty())
        rels += "<Relationship Id=\"rIdCanary\" Type=\"" + imageType + "\" Target=\"" + xmlText(options.canaryText)
            + "\" TargetMode=\"External\"/>";
    rels += "</Relationships>";
    QList<ZipEntry> entries = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
         "content-types\"><Default Extension=\"rels\" ContentType=\"application/"
         "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Default Extension=\"png\" ContentType=\"image/png\"/>"
         "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
         "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
         "<Override PartName=\"/word/styles.xml\" ContentType=\"application/"
         "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
         "<Override PartName=\"/word/numbering.xml\" ContentType=\"application/"
         "vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/></Types>"},
        {"_rels/.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
         "2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
         "2006/relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
        {"word/document.xml", document},
        {"word/styles.xml", styles},
        {"word/numbering.xml", numbering},
        {"word/_rels/document.xml.rels", rels},
    };
    // The path has to match the relationship target "media/image1.png", which is relative to the
    // word folder. PNG data is already compressed, so the entry is stored as it is.
    if (options.withMedia)
        entries.append(ZipEntry{"word/media/image1.png", pngBytes(60, 40), false});
    return entries;
}

// ---- OpenDocument text ----------------------------------------------------------------------------------

QList<ZipEntry> odtEntries(const OfficeOptions& options)
{
    // Escapes the text but not the style name, which must therefore be plain and must match a
    // style defined in one of the two parts below.
    const auto para = [](const QString& text, const char* style = "Body") {
        return QByteArray("<text:p text:style-name=\"") + style + "\">" + xmlText(text) + "</text:p>";
    };
    QByteArray body;
    body += "<text:h text:outline-level=\"1\" text:style-name=\"Heading_20_1\">Quarterly Report</text:h>";
    body += "<text:p text:style-name=\"Body\">Plain, <text:span text:style-name=\"B\">bold</text:span> and "
            "<text:span text:style-name=\"I\">italic</text:span><text:tab/>after a tab</text:p>";
    for (int i = 0; i < options.paragraphs; ++i)
        body += para(QStringLiteral("Paragraph %1. %2").arg(i + 1).arg(QString::fromLatin1(kFiller)));
    body += "<text:h text:outline-level=\"2\" text:style-name=\"Heading_20_2\">Steps</text:h>";
    // The inner list sits inside the item "Fourth step", since OpenDocument expresses levels by
    // nesting. The start value on the first item and the formats of the "Numbers" style should
    // give 3., 4., a), b) and 5., the same sequence as in the Word sample.
    body += "<text:list text:style-name=\"Numbers\"><text:list-item text:start-value=\"3\">"
        + para(QStringLiteral("Third step")) + "</text:list-item><text:list-item>" + para(QStringLiteral("Fourth step"))
        + "<text:list><text:list-item>" + para(QStringLiteral("Inner first")) + "</text:list-item><text:list-item>"
        + para(QStringLiteral("Inner second")) + "</text:list-item></text:list></text:list-item><text:list-item>"
        + para(QStringLiteral("Fifth step")) + "</text:list-item></text:list>";
    body += "<text:list text:style-name=\"Bullets\"><text:list-item>" + para(QStringLiteral("Bullet one"))
        + "</text:list-item><text:list-item>" + para(QStringLiteral("Bullet two")) + "</text:list-item></text:list>";
    const auto cell = [&](const QString& text) { return "<table:table-cell>" + para(text) + "</table:table-cell>"; };
    body += "<table:table><table:table-column table:number-columns-repeated=\"2\"/><table:table-row>"
        + cell(QStringLiteral("Region")) + cell(QStringLiteral("Total")) + "</table:table-row><table:table-row>"
        + cell(QStringLiteral("North")) + cell(QStringLiteral("42")) + "</table:table-row></table:table>";
    // OpenDocument has no relationship table: the same href attribute names a part of the package
    // here and an outside address in the next block. The path must equal the name of the entry
    // added at the end.
    if (options.withMedia)
        body += "<text:p><draw:frame><draw:image xlink:href=\"Pictures/image1.png\"/></draw:frame></text:p>";
    if (!options.externalImage.isEmpty())
        body += "<text:p><draw:frame><draw:image xlink:href=\"" + xmlText(options.externalImage)
            + "\"/></draw:frame></text:p>";
    // The page break comes from the "Break" paragraph style with its break-before property, not
    // from a character in the text as in the Word sample.
    body += "<text:p text:style-name=\"Break\">Closing page text.</text:p>";
    // Goes on the root element of both parts, which is why it also carries the office:version
    // attribute and not just namespaces.
    const QByteArray ns = "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                          "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
                          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                          "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                          "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
                          "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
                          "xmlns:xlink=\"http://www.w3.org/1999/xlink\" office:version=\"1.3\"";
    // The styles for bold, italic, the page break and the lists live in this part. "Break"
    // inherits from "Body", which is defined in styles.xml, so a reader needs both parts to
    // resolve it.
    const QByteArray content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content " + ns
        + "><office:automatic-styles>"
          "<style:style style:name=\"B\" style:family=\"text\"><style:text-properties "
          "fo:font-weight=\"bold\"/></style:style>"
          "<style:style style:name=\"I\" style:family=\"text\"><style:text-properties "
          "fo:font-style=\"italic\"/></style:style>"
          "<style:style style:name=\"Break\" style:family=\"paragraph\" style:parent-style-name=\"Body\">"
          "<style:paragraph-properties fo:break-before=\"page\"/></style:style>"
          "<text:list-style style:name=\"Numbers\"><text:list-level-style-number text:level=\"1\" "
          "style:num-format=\"1\" "
          "style:num-suffix=\".\"/><text:list-level-style-number text:level=\"2\" style:num-format=\"a\" "
          "style:num-suffix=\")\"/></text:list-style>"
          "<text:list-style style:name=\"Bullets\"><text:list-level-style-bullet text:level=\"1\" "
          "text:bullet-char=\"\xE2\x80\xA2\"/></text:list-style>"
          "</office:automatic-styles><office:body><office:text>"
        + body + "</office:text></office:body></office:document-content>";
    // The same page choices as in the Word sample, in centimetres or inches: A4 with 2 cm margins,
    // or Letter with one inch.
    const QByteArray page = options.a4 ? "fo:page-width=\"21cm\" fo:page-height=\"29.7cm\" fo:margin-top=\"2cm\" "
                                         "fo:margin-bottom=\"2cm\" fo:margin-left=\"2cm\" fo:margin-right=\"2cm\""
                                       : "fo:page-width=\"8.5in\" fo:page-height=\"11in\" fo:margin-top=\"1in\" "
                                         "fo:margin-bottom=\"1in\" fo:margin-left=\"1in\" fo:margin-right=\"1in\"";
    // Heading sizes are percentages of the parent style. With "Heading" at 14 points, 130% gives
    // 18.2 and 115% gives 16.1, so a reader that ignores inheritance shows the wrong size. The
    // page size is reached through the master page "Standard", which refers to the layout "pm1".
    const QByteArray styles = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-styles " + ns
        + "><office:styles><style:default-style style:family=\"paragraph\"><style:text-properties "
          "fo:font-size=\"11pt\"/>"
          "</style:default-style><style:style style:name=\"Body\" style:family=\"paragraph\"/>"
          "<style:style style:name=\"Heading\" style:family=\"paragraph\"><style:text-properties fo:font-size=\"14pt\" "
          "fo:font-weight=\"bold\"/></style:style>"
          "<style:style style:name=\"Heading_20_1\" style:family=\"paragraph\" style:parent-style-name=\"Heading\">"
          "<style:text-properties fo:font-size=\"130%\"/></style:style>"
          "<style:style style:name=\"Heading_20_2\" style:family=\"paragraph\" style:parent-style-name=\"Heading\">"
          "<style:text-properties fo:font-size=\"115%\"/></style:style></office:styles>"
          "<office:automatic-styles><style:page-layout style:name=\"pm1\"><style:page-layout-properties "
        + page
        + "/></style:page-layout></office:automatic-styles><office:master-styles><style:master-page "
          "style:name=\"Standard\" style:page-layout-name=\"pm1\"/></office:master-styles></office:document-styles>";
    // The mimetype entry has to be first and stored uncompressed, so that its text sits at a fixed
    // place: 30 header bytes plus 8 for the name put it at byte 38. Reordering this list or
    // deflating that entry would break this.
    QList<ZipEntry> entries = {
        {"mimetype", "application/vnd.oasis.opendocument.text", false},
        {"META-INF/manifest.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest "
         "xmlns:manifest=\"urn:oasis:names:tc:opendocument:"
         "xmlns:manifest:1.0\" manifest:version=\"1.3\"><manifest:file-entry manifest:full-path=\"/\" "
         "manifest:media-type=\"application/vnd.oasis.opendocument.text\"/><manifest:file-entry "
         "manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/><manifest:file-entry "
         "manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/></manifest:manifest>"},
        {"content.xml", content},
        {"styles.xml", styles},
    };
    if (options.withMedia)
        entries.append(ZipEntry{"Pictures/image1.png", pngBytes(60, 40), false});
    return entries;
}

// ---- PowerPoint -----------------------------------------------------------------------------------------

QList<ZipEntry> pptxEntries(int slides, const OfficeOptions& options)
{
    // Namespaces for the presentation, master, layout and slide parts. Of the options, this
    // builder reads just the external image; page size, paragraph count, media and canary text
    // have no effect on slides.
    const QByteArray p = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                         "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
    const QByteArray relNs = "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"";
    const QByteArray relType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // A shape tree with its required group properties and no shapes. The master and the layout
    // share it, so whatever is visible on a slide comes from the slide itself.
    const QByteArray emptyTree = "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/>"
                                 "</p:nvGrpSpPr><p:grpSpPr/></p:spTree></p:cSld>";
    QByteArray types = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/"
                       "package/2006/content-types\"><Default Extension=\"rels\" ContentType=\"application/"
                       "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
                       "ContentType=\"application/xml\"/>"
                       "<Override PartName=\"/ppt/presentation.xml\" ContentType=\"application/"
                       "vnd.openxmlformats-officedocument.presentationml.presentation.main+xml\"/>"
                       "<Override PartName=\"/ppt/slideMasters/slideMaster1.xml\" ContentType=\"application/"
                       "vnd.openxmlformats-officedocument.presentationml.slideMaster+xml\"/>"
                       "<Override PartName=\"/ppt/slideLayouts/slideLayout1.xml\" ContentType=\"application/"
                       "vnd.openxmlformats-officedocument.presentationml.slideLayout+xml\"/>"
                       "<Override PartName=\"/ppt/theme/theme1.xml\" ContentType=\"application/"
                       "vnd.openxmlformats-officedocument.theme+xml\"/>";
    QByteArray slideList;
    QByteArray presentationRels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships " + relNs
        + "><Relationship Id=\"rIdMaster\" Type=\"" + relType
        + "slideMaster\" Target=\"slideMasters/slideMaster1.xml\"/>" + "<Relationship Id=\"rIdTheme\" Type=\"" + relType
        + "theme\" Target=\"theme/theme1.xml\"/>";
    QList<ZipEntry> entries;
    // Every slide must be announced in three places besides its own part: the content types, the
    // slide list and the presentation's relationships. They are filled together under the same
    // number and closed after the loop. With zero slides the lists stay empty.
    for (int i = 1; i <= slides; ++i) {
        const QByteArray n = QByteArray::number(i);
        types += "<Override PartName=\"/ppt/slides/slide" + n
            + ".xml\" ContentType=\"application/"
              "vnd.openxmlformats-officedocument.presentationml.slide+xml\"/>";
        // Slide identifiers have to be at least 256, so the first slide gets 255 + 1.
        slideList += "<p:sldId id=\"" + QByteArray::number(255 + i) + "\" r:id=\"rIdSlide" + n + "\"/>";
        presentationRels += "<Relationship Id=\"rIdSlide" + n + "\" Type=\"" + relType + "slide\" Target=\"slides/slide"
            + n + ".xml\"/>";
        QByteArray extra;
        // The external picture goes on the first slide alone, and the relationship below repeats
        // the same condition. Lengths are in EMU, 914400 to the inch, so the picture is one inch
        // square.
        if (i == 1 && !options.externalImage.isEmpty())
            extra =
                "<p:pic><p:nvPicPr><p:cNvPr id=\"3\" name=\"Remote\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
                "<a:blip r:link=\"rIdRemote\"/></p:blipFill><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext "
                "cx=\"914400\" cy=\"914400\"/></a:xfrm><a:prstGeom prst=\"rect\"/></p:spPr></p:pic>";
        // The title box starts one inch from the left and top and measures 8 by 1.5 inches, on a
        // slide of 10 by 7.5 inches. The font size is in hundredths of a point, so 3600 means 36
        // points.
        const QByteArray slide = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><p:sld " + p
            + "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
              "<p:grpSpPr/><p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Title\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>"
              "<a:xfrm><a:off x=\"914400\" y=\"914400\"/><a:ext cx=\"7315200\" cy=\"1371600\"/></a:xfrm>"
              "<a:prstGeom prst=\"rect\"/></p:spPr><p:txBody><a:bodyPr/><a:p><a:r><a:rPr lang=\"en-US\" sz=\"3600\"/>"
              "<a:t>Slide "
            + n + " title</a:t></a:r></a:p></p:txBody></p:sp>" + extra + "</p:spTree></p:cSld></p:sld>";
        QByteArray slideRels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships " + relNs
            + "><Relationship Id=\"rIdLayout\" Type=\"" + relType
            + "slideLayout\" Target=\"../slideLayouts/slideLayout1.xml\"/>";
        if (i == 1 && !options.externalImage.isEmpty())
            slideRels += "<Relationship Id=\"rIdRemote\" Type=\"" + relType + "image\" Target=\""
                + xmlText(options.externalImage) + "\" TargetMode=\"External\"/>";
        slideRels += "</Relationships>";
        entries.append({"ppt/slides/slide" + n + ".xml", slide});
        entries.append({"ppt/slides/_rels/slide" + n + ".xml.rels", slideRels});
    }
    types += "</Types>";
    presentationRels += "</Relationships>";
    // The master's identifier is 2147483648, the lowest value the format allows, and the layout
    // takes the next one, because masters and layouts must not share a number.
    const QByteArray presentation = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><p:presentation " + p
        + "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rIdMaster\"/></p:sldMasterIdLst><p:sldIdLst>"
        + slideList + "</p:sldIdLst><p:sldSz cx=\"9144000\" cy=\"6858000\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/>"
        + "</p:presentation>";
    const QByteArray master = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><p:sldMaster " + p + ">" + emptyTree
        + "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" accent2=\"accent2\" "
          "accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" hlink=\"hlink\" "
          "folHlink=\"folHlink\"/><p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rIdLayout\"/>"
          "</p:sldLayoutIdLst></p:sldMaster>";
    const QByteArray layout = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><p:sldLayout " + p + ">" + emptyTree
        + "</p:sldLayout>";
    // The format expects these twelve colours in exactly this order. The two names starting with
    // "lt" become white and all others dark blue, so mapped text colours stay readable on mapped
    // backgrounds.
    QByteArray scheme = "<a:clrScheme name=\"Plain\">";
    for (const char* name : {"dk1", "lt1", "dk2", "lt2", "accent1", "accent2", "accent3", "accent4", "accent5",
                             "accent6", "hlink", "folHlink"})
        scheme += QByteArray("<a:") + name + "><a:srgbClr val=\""
            + (QByteArray(name).startsWith("lt") ? "FFFFFF" : "1F3864") + "\"/></a:" + name + ">";
    scheme += "</a:clrScheme>";
    // The format scheme needs at least three fills, lines, effects and background fills, which is
    // why the same plain definition is repeated three times in each list.
    const QByteArray theme =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a:theme xmlns:a=\"http://schemas.openxmlformats.org/"
        "drawingml/2006/main\" name=\"Plain\"><a:themeElements>"
        + scheme
        + "<a:fontScheme name=\"Plain\"><a:majorFont><a:latin typeface=\"Liberation Sans\"/><a:ea typeface=\"\"/>"
          "<a:cs typeface=\"\"/></a:majorFont><a:minorFont><a:latin typeface=\"Liberation Sans\"/><a:ea typeface=\"\"/>"
          "<a:cs typeface=\"\"/></a:minorFont></a:fontScheme><a:fmtScheme name=\"Plain\"><a:fillStyleLst>"
          "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill><a:solidFill><a:schemeClr "
          "val=\"phClr\"/></a:solidFill>"
          "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:fillStyleLst><a:lnStyleLst><a:ln w=\"9525\">"
          "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln><a:ln w=\"9525\"><a:solidFill><a:schemeClr "
          "val=\"phClr\"/></a:solidFill></a:ln><a:ln w=\"9525\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
          "</a:ln></a:lnStyleLst><a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle>"
          "<a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst>"
          "<a:bgFillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill><a:solidFill><a:schemeClr "
          "val=\"phClr\"/></a:solidFill><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:bgFillStyleLst>"
          "</a:fmtScheme></a:themeElements></a:theme>";
    // The slides are already in the list, so the shared parts are put in front of them one by one
    // and end up in reverse order of these calls. The archive begins with the content types, then
    // the package relationships, then the presentation.
    entries.prepend({"ppt/theme/theme1.xml", theme});
    entries.prepend({"ppt/slideLayouts/_rels/slideLayout1.xml.rels",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships " + relNs
                         + "><Relationship Id=\"rIdMaster\" Type=\"" + relType
                         + "slideMaster\" Target=\"../slideMasters/slideMaster1.xml\"/></Relationships>"});
    entries.prepend({"ppt/slideLayouts/slideLayout1.xml", layout});
    entries.prepend({"ppt/slideMasters/_rels/slideMaster1.xml.rels",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships " + relNs
                         + "><Relationship Id=\"rIdLayout\" Type=\"" + relType
                         + "slideLayout\" Target=\"../slideLayouts/slideLayout1.xml\"/><Relationship "
                           "Id=\"rIdTheme\" Type=\""
                         + relType + "theme\" Target=\"../theme/theme1.xml\"/></Relationships>"});
    entries.prepend({"ppt/slideMasters/slideMaster1.xml", master});
    entries.prepend({"ppt/_rels/presentation.xml.rels", presentationRels});
    entries.prepend({"ppt/presentation.xml", presentation});
    entries.prepend({"_rels/.rels",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships " + relNs
                         + "><Relationship Id=\"rId1\" Type=\"" + relType
                         + "officeDocument\" Target=\"ppt/presentation.xml\"/></Relationships>"});
    entries.prepend({"[Content_Types].xml", types});
    return entries;
}

// ---- RTF, Markdown, XML -----------------------------------------------------------------------------------

QByteArray rtfDocument(int paragraphs)
{
    QByteArray hex = pngBytes(120, 60, 0xCC3333).toHex();
    // Breaks the hex digits into lines of 64. Each inserted line feed shifts the rest by one, so
    // the next break is 65 further on, not 64.
    for (qsizetype at = 64; at < hex.size(); at += 65)
        hex.insert(at, '\n');
    // Covers three ways to write a character: a byte in code page 1252, a Unicode number followed
    // by a "?" for readers that lack it, and bytes in font 2, whose charset 204 makes them
    // Cyrillic. Font sizes are in half points, so fs36 is 18 points.
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}{\\f1\\fmodern Courier New;}"
                     "{\\f2\\fcharset204 Arial;}}{\\colortbl;\\red200\\green0\\blue0;}"
                     "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\n"
                     "\\pard\\f0\\fs36\\b Rich Text Sample\\b0\\fs24\\par\n"
                     "Plain text with {\\b bold}, {\\i italic}, {\\ul underline} and {\\cf1 red} words.\\par\n"
                     "Accents: caf\\'e9 na\\u239?ve {\\f2 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}\\par\n";
    for (int i = 0; i < paragraphs; ++i)
        out += "Paragraph " + QByteArray::number(i + 1) + ". " + kFiller + "\\par\n";
    // The list markers are literal text in listtext groups. The picture's 120 by 60 pixels match
    // the PNG made above, and its goal of 2400 by 1200 twentieths of a point is 120 by 60 points.
    // The nonshppict group is an alternative form of the same picture, so a reader should show one
    // of the two.
    out += "{\\listtext 1.\\tab}First listed item\\par\n{\\listtext 2.\\tab}Second listed item\\par\n"
           "{\\f1 monospaced line}\\par\n"
           "Picture: {\\*\\shppict {\\pict\\pngblip\\picw120\\pich60\\picwgoal2400\\pichgoal1200\n"
        + hex
        + "}}{\\nonshppict {\\pict\\wmetafile8 0102030405060708090a0b0c0d0e0f10}}\\par\n"
          "\\page After the page break.\\par}";
    return out;
}

// Puts many Markdown constructs into one text: a web link and a script link, a list starting at 3,
// nested quotes, a table with three alignments, code and raw HTML. The four pictures differ in
// where they lead: inside the folder, above it, through a link, and to the given remote address.
// writeAll creates the three local ones.
QByteArray markdownDocument(const QString& remoteImage)
{
    return "# Markdown Sample\n\nA paragraph with *emphasis*, **strong**, `code`, ~~struck~~ and a "
           "[link](https://example.com/page) and [script](javascript:alert(1)).\n\n"
           "## Lists\n\n3. Third\n4. Fourth\n   - nested bullet\n5. Fifth\n\n- one\n- two\n\n"
           "> A quote\n> > nested quote\n\n"
           "| Name | Count | Share |\n|:-----|:-----:|------:|\n| apples | 3 | 30% |\n| pears | 7 | 70% |\n\n"
           "---\n\n```\nfenced code line\n```\n\n    indented code\n\n<span>raw html</span>\n\n"
           "![inside](images/inside.png) ![outside](../outside.png) ![linked](images/linked.png) ![remote]("
        + remoteImage.toUtf8() + ")\n\nFinal line.\n";
}

// Each of the nine entities repeats the one before it ten times, so expanding the last yields 10^9
// copies of "lol", or 3 billion characters, from about a kilobyte of XML. A converter has to stop
// before expanding it.
QByteArray billionLaughsXml()
{
    QByteArray out = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
    for (int i = 1; i <= 9; ++i) {
        // The first level refers to the base entity, which has no number; from the second level on
        // the reference is to the previous number.
        const QByteArray reference = i == 1 ? QByteArray("&lol;") : "&lol" + QByteArray::number(i - 1) + ";";
        out += "<!ENTITY lol" + QByteArray::number(i) + " \"" + reference.repeated(10) + "\">\n";
    }
    out += "]>\n<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p><w:r>"
           "<w:t>&lol9;</w:t></w:r></w:p></w:body></w:document>";
    return out;
}

// Writes all samples below the folder and returns how many succeeded, with cases.tsv included in
// the count. Files from an earlier run are overwritten.
int writeAll(const QString& folder, const QString& remoteImage, const QString& canaryPath)
{
    QDir().mkpath(folder);
    QStringList cases;
    int written = 0;
    // A sample that could not be written is neither counted nor listed, so the table names
    // existing files alone. The third argument is the outcome to expect: a note that it converts,
    // or the reason for its refusal.
    const auto add = [&](const QString& name, bool ok, const QString& expected) {
        if (ok) {
            ++written;
            cases.append(name + QLatin1Char('\t') + expected);
        }
    };
    // Names may contain subfolders, but those have to be created first.
    const auto file = [&](const QString& name) { return folder + QLatin1Char('/') + name; };
    const QString converts = QStringLiteral("converts");

    // Plain text in four encodings.
    const QByteArray text = "Encodings: caf\xC3\xA9 \xE2\x82\xAC na\xC3\xAFve\n" + plainText(40);
    add(QStringLiteral("utf8.txt"), writeFile(file(QStringLiteral("utf8.txt")), text), converts);
    add(QStringLiteral("utf8-bom.txt"), writeFile(file(QStringLiteral("utf8-bom.txt")), "\xEF\xBB\xBF" + text),
        converts);
    const QString decoded = QString::fromUtf8(text);
    // Begins with the byte order mark FF FE, then writes each UTF-16 unit with its low byte first.
    // Working by units keeps surrogate pairs intact.
    QByteArray utf16 = "\xFF\xFE";
    for (const QChar c : decoded)
        utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    add(QStringLiteral("utf16le.txt"), writeFile(file(QStringLiteral("utf16le.txt")), utf16), converts);
    // Has no byte order mark, and its single bytes such as E9 followed by a blank are not valid
    // UTF-8, so the encoding must be recognised by other means. Take care when editing: a hex
    // escape swallows any hex digits that follow it directly.
    add(QStringLiteral("windows-1252.txt"),
        writeFile(file(QStringLiteral("windows-1252.txt")),
                  "Encodings: caf\xE9 \x80 na\xEFve \x93quoted\x94\n" + plainText(5)),
        converts);
    add(QStringLiteral("blank.txt"), writeFile(file(QStringLiteral("blank.txt")), " \n\n\t\n"),
        QStringLiteral("The text document contains no printable content."));

    // RTF and RTFD.
    add(QStringLiteral("sample.rtf"), writeFile(file(QStringLiteral("sample.rtf")), rtfDocument(3)), converts);
    add(QStringLiteral("field.rtf"),
        writeFile(file(QStringLiteral("field.rtf")),
                  "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"https://example.invalid\"}{\\fldrslt link}}\\par}"),
        QStringLiteral("Linked or external RTF content is not supported for private local conversion."));
    add(QStringLiteral("object.rtf"),
        writeFile(file(QStringLiteral("object.rtf")), "{\\rtf1 {\\object\\objemb {\\*\\objdata 0102}}\\par}"),
        QStringLiteral("Linked or external RTF content is not supported for private local conversion."));
    // One group is opened and two are closed, so the nesting depth falls below zero at the last
    // brace.
    add(QStringLiteral("unbalanced.rtf"), writeFile(file(QStringLiteral("unbalanced.rtf")), "{\\rtf1 text}}"),
        QStringLiteral("The RTF contains unbalanced groups."));
    // An RTFD document is a folder with TXT.rtf and its pictures. The case counts as written only
    // if both files are, because the text refers to the picture by name.
    QDir().mkpath(file(QStringLiteral("sample.rtfd")));
    add(QStringLiteral("sample.rtfd"),
        writeFile(file(QStringLiteral("sample.rtfd/TXT.rtf")),
                  "{\\rtf1\\ansi {\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\fs24 Package text before the picture "
                  "{{\\NeXTGraphic picture.png \\width2400 \\height1200}\\'ac} and after.\\par}")
            && writeFile(file(QStringLiteral("sample.rtfd/picture.png")), pngBytes(120, 60, 0x33AA33)),
        converts);

    // Office documents.
    OfficeOptions plain;
    plain.paragraphs = 4;
    OfficeOptions a4 = plain;
    a4.a4 = true;
    OfficeOptions media = plain;
    media.withMedia = true;
    const QString embedded = QStringLiteral("embedded images are refused");
    add(QStringLiteral("letter.docx"), writeZip(file(QStringLiteral("letter.docx")), docxEntries(plain)), converts);
    add(QStringLiteral("a4.docx"), writeZip(file(QStringLiteral("a4.docx")), docxEntries(a4)), converts);
    add(QStringLiteral("media.docx"), writeZip(file(QStringLiteral("media.docx")), docxEntries(media)), embedded);
    add(QStringLiteral("letter.odt"), writeZip(file(QStringLiteral("letter.odt")), odtEntries(plain)), converts);
    add(QStringLiteral("a4.odt"), writeZip(file(QStringLiteral("a4.odt")), odtEntries(a4)), converts);
    add(QStringLiteral("media.odt"), writeZip(file(QStringLiteral("media.odt")), odtEntries(media)), embedded);
    OfficeOptions linked = plain;
    linked.externalImage = remoteImage;
    if (!canaryPath.isEmpty())
        linked.canaryText = QUrl::fromLocalFile(canaryPath).toString();
    add(QStringLiteral("linked.docx"), writeZip(file(QStringLiteral("linked.docx")), docxEntries(linked)), converts);
    // Word 97-2004 is written by the office program itself, in its sandbox, from the linked document.
    try {
        const pdfConversionDocumentRenderer::OfficeSandboxSentences sentences{
            QStringLiteral("no office program"), QStringLiteral("no start"), QStringLiteral("too long"),
            QStringLiteral("no output")};
        // Reads linked.docx from disk, so that file must be written first. The copy is made inside
        // the callback, so nothing here relies on the converted file afterwards. The short
        // sentences above would be error texts, but the catch below discards them.
        pdfConversionDocumentRenderer::convertInOfficeSandbox(
            file(QStringLiteral("linked.docx")), QStringLiteral("Fixture"), QStringLiteral("MS Word 2007 XML"),
            QStringLiteral("doc"), sentences, {}, [&](const QString& converted) {
                // QFile::copy refuses to overwrite, so a file left by an earlier run has to go
                // first.
                QFile::remove(file(QStringLiteral("linked.doc")));
                add(QStringLiteral("linked.doc"), QFile::copy(converted, file(QStringLiteral("linked.doc"))),
                    QStringLiteral("converts (sandboxed office program)"));
            });
    } catch (...) {
        // Without the office program there is no Word 97-2004 sample.
    }
    // Three slides, of which the first carries the remote picture. The local file address in the
    // same options is not used for presentations.
    add(QStringLiteral("slides.pptx"), writeZip(file(QStringLiteral("slides.pptx")), pptxEntries(3, linked)),
        QStringLiteral("converts (sandboxed office program)"));

    // Archives that must be refused.
    QList<ZipEntry> bomb = docxEntries(plain);
    for (ZipEntry& entry : bomb) {
        if (entry.name == "word/document.xml") {
            // 300 MiB of spaces inside the document element, while the directory claims 1 KiB.
            entry.data = entry.data.left(entry.data.indexOf("<w:body>")) + QByteArray(300 * 1024 * 1024, ' ')
                + "</w:document>";
            // The false size goes into both archive headers while the compressed data stays
            // complete. A reader that trusts the headers sees 1024 bytes; the real size shows only
            // while unpacking.
            entry.claimedSize = 1024;
        }
    }
    add(QStringLiteral("bomb.docx"), writeZip(file(QStringLiteral("bomb.docx")), bomb),
        QStringLiteral("This Word document exceeds safe local conversion limits."));
    // Together with the 11 parts of a one-slide presentation this makes 100,012 entries. The added
    // ones are empty, so it is their number and not their size that matters.
    QList<ZipEntry> many = pptxEntries(1);
    for (int i = 0; i < 100'001; ++i)
        many.append(ZipEntry{"ppt/x/" + QByteArray::number(i), {}, false});
    add(QStringLiteral("many-entries.pptx"), writeZip(file(QStringLiteral("many-entries.pptx")), many),
        QStringLiteral("This PowerPoint file exceeds safe local conversion limits."));
    // The rest of the presentation is intact, so the entry name that climbs out of the folder is
    // the sole reason for refusal.
    QList<ZipEntry> unsafe = pptxEntries(1);
    unsafe.append(ZipEntry{"../evil.xml", "<x/>"});
    add(QStringLiteral("unsafe-names.pptx"), writeZip(file(QStringLiteral("unsafe-names.pptx")), unsafe),
        QStringLiteral("This PowerPoint file contains unsafe internal file paths and was not opened."));
    QList<ZipEntry> missing = pptxEntries(1);
    // The content types and relationships still mention the removed part, so its absence shows
    // only when the entry itself is looked up.
    missing.removeIf([](const ZipEntry& e) { return e.name == "ppt/presentation.xml"; });
    add(QStringLiteral("missing-presentation.pptx"),
        writeZip(file(QStringLiteral("missing-presentation.pptx")), missing),
        QStringLiteral("This PowerPoint file is missing its presentation data, so it can't be converted."));
    // Replaces the main part and leaves the others alone, so the package looks ordinary until that
    // part is parsed.
    QList<ZipEntry> laughs = docxEntries(plain);
    for (ZipEntry& entry : laughs) {
        if (entry.name == "word/document.xml")
            entry.data = billionLaughsXml();
    }
    add(QStringLiteral("billion-laughs.docx"), writeZip(file(QStringLiteral("billion-laughs.docx")), laughs),
        QStringLiteral("This Word document exceeds safe local conversion limits."));
    add(QStringLiteral("not-a-zip.pptx"), writeFile(file(QStringLiteral("not-a-zip.pptx")), plainText(3)),
        QStringLiteral("This file isn't a readable PowerPoint presentation."));

    // Markdown with its pictures.
    QDir().mkpath(file(QStringLiteral("markdown/images")));
    // The results of these picture writes are not checked or counted; they merely support the
    // Markdown sample.
    writeFile(file(QStringLiteral("markdown/images/inside.png")), pngBytes(300, 120, 0x2255AA));
    // Lies next to the markdown folder, not in it, so "../outside.png" in the sample resolves to
    // this file.
    writeFile(file(QStringLiteral("outside.png")), pngBytes(300, 120, 0xAA2222));
    // QFile::link fails if the name is already taken, so an old link is removed first. The new one
    // sits inside the images folder but leads to the picture outside it.
    QFile::remove(file(QStringLiteral("markdown/images/linked.png")));
    QFile::link(file(QStringLiteral("outside.png")), file(QStringLiteral("markdown/images/linked.png")));
    add(QStringLiteral("markdown/sample.md"),
        writeFile(file(QStringLiteral("markdown/sample.md")), markdownDocument(remoteImage)), converts);

    // The rows are joined before add runs, so the table does not list itself, although it is
    // counted. Samples added after this call would be missing from it.
    add(QStringLiteral("cases.tsv"),
        writeFile(file(QStringLiteral("cases.tsv")), cases.join(QLatin1Char('\n')).toUtf8() + "\n"), QString());
    return written;
}

} // namespace tolvane::documentFixtures
