/*
 * Builds small PDFs that carry structures beyond plain pages, such as form fields, outlines, named
 * destinations, page labels and metadata, and two files whose trailer is unusual or damaged. Each
 * builder starts from numberedDocument and adds objects to its QPDF through short helpers around
 * qpdf handles. A handle refers to a shared object, so a helper that takes a page or parent by
 * value still changes the document itself. writeStructureFixtures runs all the builders, writes
 * their files into one folder and reports the first failure.
 */
#include "pdf/core/PdfStructureSamples.h"

#include "pdf/core/PdfSampleBuilder.h"

#include <QDir>
#include <initializer_list>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

namespace tolvane::pdfSamples {

namespace {

using Handle = QPDFObjectHandle;

Handle name(const char* value) { return Handle::newName(value); }
Handle text(const std::string& value) { return Handle::newString(value); }
Handle number(long long value) { return Handle::newInteger(value); }

// Keys carry their leading slash, as qpdf expects. Entries go in one by one, so a repeated key
// would keep its last value.
Handle dictionary(std::initializer_list<std::pair<const char*, Handle>> entries)
{
    Handle result = Handle::newDictionary();
    for (const auto& [key, value] : entries)
        result.replaceKey(key, value);
    return result;
}

Handle array(std::initializer_list<Handle> items) { return Handle::newArray(std::vector<Handle>(items)); }

Handle rectangle(double llx, double lly, double urx, double ury)
{
    return Handle::newFromRectangle(Handle::Rectangle(llx, lly, urx, ury));
}

// A form XObject of `width` × `height` points drawing `content` with Helvetica as /Helv.
Handle appearance(QPDF& qpdf, Handle font, double width, double height, const std::string& content)
{
    Handle stream = qpdf.newStream(content);
    Handle dict = stream.getDict();
    // The dictionary handle shares the stream's own dictionary, so these entries reach the stream
    // without being set back. The box starts at 0 0, which makes the content's coordinates local
    // to the form and not to the page.
    dict.replaceKey("/Type", name("/XObject"));
    dict.replaceKey("/Subtype", name("/Form"));
    dict.replaceKey("/BBox", rectangle(0, 0, width, height));
    dict.replaceKey("/Resources", dictionary({{"/Font", dictionary({{"/Helv", font}})}}));
    return stream;
}

// The value goes unescaped into a PDF string literal, so it must hold no backslash or unbalanced
// parenthesis. The /Tx BMC … EMC pair marks the part a viewer replaces when it redraws the field's
// text.
std::string textAppearance(const std::string& value)
{
    return "/Tx BMC q BT /Helv 14 Tf 0 g 4 9 Td (" + value + ") Tj ET Q EMC\n";
}

void addAnnotation(Handle page, Handle annotation)
{
    // A missing key comes back as a null handle, so the array test covers a page without
    // annotations. The new array is shared with the page, which is why appending after replaceKey
    // still reaches it.
    Handle annots = page.getKey("/Annots");
    if (!annots.isArray()) {
        annots = Handle::newArray();
        page.replaceKey("/Annots", annots);
    }
    annots.appendItem(annotation);
}

// `drawn`: the widget's appearance shows the value; otherwise it is empty, for the viewer to draw.
Handle textField(QPDF& qpdf, Handle font, Handle page, const std::string& fieldName, const std::string& value, double y,
                 bool drawn)
{
    // Field and widget are merged into one dictionary, as PDF allows for a field with a single
    // widget. The same object therefore goes into the page's /Annots here and, through the return
    // value, into the form's /Fields. The rectangle is 300 × 30, equal to the appearance's box, so
    // nothing is scaled; /F 4 is the print flag.
    Handle field = qpdf.makeIndirectObject(dictionary({
        {"/Type", name("/Annot")},
        {"/Subtype", name("/Widget")},
        {"/FT", name("/Tx")},
        {"/T", text(fieldName)},
        {"/V", text(value)},
        {"/DA", text("/Helv 14 Tf 0 g")},
        {"/F", number(4)},
        {"/Rect", rectangle(72, y, 372, y + 30)},
        {"/P", page},
        {"/AP", dictionary({{"/N", appearance(qpdf, font, 300, 30, drawn ? textAppearance(value) : "/Tx BMC EMC\n")}})},
    }));
    addAnnotation(page, field);
    return field;
}

Handle radioSet(QPDF& qpdf, Handle font, Handle page, const std::string& fieldName)
{
    // The parent holds the name, flags and value, and the two widgets only point to it. It must be
    // an indirect object, because /Parent and /Kids form a cycle that direct objects cannot
    // express. The flags are 32768 + 16384.
    Handle parent = qpdf.makeIndirectObject(dictionary({
        {"/FT", name("/Btn")},
        {"/Ff", number(49152)}, // radio, no toggle to off
        {"/T", text(fieldName)},
        {"/V", name("/one")},
    }));
    Handle kids = Handle::newArray();
    const char* states[] = {"/one", "/two"};
    for (int i = 0; i < 2; ++i) {
        const double x = 72 + i * 40;
        Handle on = appearance(qpdf, font, 20, 20, "q 0 g 10 10 m 15 10 l 15 15 l 10 15 l h f Q 0 G 1 1 18 18 re S\n");
        Handle off = appearance(qpdf, font, 20, 20, "0 G 1 1 18 18 re S\n");
        Handle normal = Handle::newDictionary();
        // The key beside /Off names the widget's on state. It differs between the two widgets, so
        // the parent's /V of /one selects the first, and /AS below has to name a key present in
        // the same dictionary.
        normal.replaceKey(states[i], on);
        normal.replaceKey("/Off", off);
        Handle widget = qpdf.makeIndirectObject(dictionary({
            {"/Type", name("/Annot")},
            {"/Subtype", name("/Widget")},
            {"/Parent", parent},
            {"/F", number(4)},
            {"/Rect", rectangle(x, 520, x + 20, 540)},
            {"/P", page},
            {"/AS", name(i == 0 ? "/one" : "/Off")},
            {"/MK", dictionary({{"/CA", text("l")}})},
            {"/AP", dictionary({{"/N", normal}})},
        }));
        kids.appendItem(widget);
        addAnnotation(page, widget);
    }
    parent.replaceKey("/Kids", kids);
    return parent;
}

// The index counts from 0. One outside the document, a negative one included, makes at() throw
// std::out_of_range.
Handle namedPage(QPDF& qpdf, int index) { return qpdf.getAllPages().at(static_cast<size_t>(index)); }

// Indirect, because siblings, parent and children refer to one another.
Handle outlineItem(QPDF& qpdf, const std::string& title)
{
    return qpdf.makeIndirectObject(dictionary({{"/Title", text(title)}}));
}

// Links `kids` below `parent` and sets the parent's /Count (`open`: positive).
void linkOutline(Handle parent, const std::vector<Handle>& kids, bool open)
{
    // The first kid gets no /Prev and the last no /Next, which is how a reader finds the ends of
    // the chain.
    for (size_t i = 0; i < kids.size(); ++i) {
        Handle kid = kids[i];
        kid.replaceKey("/Parent", parent);
        if (i > 0)
            kid.replaceKey("/Prev", kids[i - 1]);
        if (i + 1 < kids.size())
            kid.replaceKey("/Next", kids[i + 1]);
    }
    // `kids` must not be empty, since front() and back() have no meaning on an empty vector.
    parent.replaceKey("/First", kids.front());
    parent.replaceKey("/Last", kids.back());
    // Only direct kids are counted. A parent whose kids are themselves open needs its /Count set
    // again by the caller after this call.
    const long long count = static_cast<long long>(kids.size());
    parent.replaceKey("/Count", number(open ? count : -count));
}

// The title here repeats the one outlinedDocument writes to /Info, so the two have to be changed
// together to keep agreeing.
const char* const kXmp = R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">
   <dc:title><rdf:Alt><rdf:li xml:lang="x-default">Keeping Sample</rdf:li></rdf:Alt></dc:title>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>)";

} // namespace

// The prefix goes before each field name, so documents built with different prefixes have no field
// name in common: "x" gives "xname", "xchoice" and "xcity".
PdfDocument formDocument(const QString& prefix)
{
    PdfDocument document = numberedDocument(2);
    QPDF& qpdf = document.qpdf();
    const std::string names = prefix.toStdString();
    // One font object serves the widget appearances and the form's /DR, where a viewer looks up
    // the /Helv named in each /DA.
    Handle font = qpdf.makeIndirectObject(dictionary({
        {"/Type", name("/Font")},
        {"/Subtype", name("/Type1")},
        {"/BaseFont", name("/Helvetica")},
        {"/Encoding", name("/WinAnsiEncoding")},
    }));
    Handle first = namedPage(qpdf, 0);
    Handle second = namedPage(qpdf, 1);
    Handle fields = array({
        textField(qpdf, font, first, names + "name", "Hello World", 600, true),
        radioSet(qpdf, font, first, names + "choice"),
        textField(qpdf, font, second, names + "city", "Oslo", 600, false),
    });
    // The city field's appearance is empty, so its value shows only if the viewer builds one,
    // which /NeedAppearances asks for.
    qpdf.getRoot().replaceKey("/AcroForm",
                              qpdf.makeIndirectObject(dictionary({
                                  {"/Fields", fields},
                                  {"/DA", text("/Helv 0 Tf 0 g")},
                                  {"/DR", dictionary({{"/Font", dictionary({{"/Helv", font}})}})},
                                  {"/NeedAppearances", Handle::newBool(true)},
                              })));
    return document;
}

PdfDocument outlinedDocument()
{
    PdfDocument document = numberedDocument(6);
    QPDF& qpdf = document.qpdf();
    Handle root = qpdf.getRoot();

    // Between them the items cover direct /Dest arrays, a named destination, a GoTo action and a
    // URI action, so code that moves or drops pages meets each form.
    Handle chapter1 = outlineItem(qpdf, "Chapter 1");
    chapter1.replaceKey("/Dest", array({namedPage(qpdf, 0), name("/XYZ"), number(0), number(792), number(0)}));
    Handle section11 = outlineItem(qpdf, "Section 1.1");
    section11.replaceKey("/Dest", array({namedPage(qpdf, 1), name("/Fit")}));
    Handle section12 = outlineItem(qpdf, "Section 1.2");
    // This string is looked up in the /Names tree below and must match its key exactly; it leads
    // to the third page.
    section12.replaceKey("/Dest", text("section-1.2"));
    Handle chapter2 = outlineItem(qpdf, "Chapter 2");
    chapter2.replaceKey("/A", dictionary({{"/S", name("/GoTo")}, {"/D", array({namedPage(qpdf, 3), name("/Fit")})}}));
    // /C takes red, green and blue from 0 to 1, here a dark red, and /F 2 makes the title bold.
    chapter2.replaceKey("/C", array({Handle::newReal(0.8, 1), Handle::newReal(0.1, 1), Handle::newReal(0.1, 1)}));
    chapter2.replaceKey("/F", number(2));
    Handle section21 = outlineItem(qpdf, "Section 2.1");
    section21.replaceKey("/Dest", array({namedPage(qpdf, 4), name("/FitH"), number(700)}));
    Handle website = outlineItem(qpdf, "Website");
    website.replaceKey("/A", dictionary({{"/S", name("/URI")}, {"/URI", text("https://example.com/")}}));
    linkOutline(chapter1, {section11, section12}, true);
    linkOutline(chapter2, {section21}, false);
    Handle outlines = qpdf.makeIndirectObject(dictionary({{"/Type", name("/Outlines")}}));
    // This call writes 3, the direct kids alone, so the line that sets the full number of visible
    // items must come after it.
    linkOutline(outlines, {chapter1, chapter2, website}, true);
    outlines.replaceKey("/Count", number(5)); // Chapter 1, its two sections, Chapter 2 (closed), Website
    root.replaceKey("/Outlines", outlines);
    root.replaceKey("/Names",
                    dictionary({{"/Dests",
                                 dictionary({{"/Names",
                                              array({
                                                  text("section-1.2"),
                                                  array({namedPage(qpdf, 2), name("/Fit")}),
                                              })}})}}));
    root.replaceKey("/PageMode", name("/UseOutlines"));

    // Each range starts at a page index and, without /St, counts from 1. Lower-case roman from
    // index 0 and decimal from index 2 label the six pages i, ii, 1, 2, 3, 4.
    root.replaceKey("/PageLabels",
                    dictionary({{"/Nums",
                                 array({number(0), dictionary({{"/S", name("/r")}}), number(2),
                                        dictionary({{"/S", name("/D")}})})}}));
    root.replaceKey("/Lang", text("en-GB"));
    Handle metadata = qpdf.newStream(kXmp);
    metadata.getDict().replaceKey("/Type", name("/Metadata"));
    metadata.getDict().replaceKey("/Subtype", name("/XML"));
    root.replaceKey("/Metadata", metadata);
    // The information dictionary hangs from the trailer, not from the catalog that holds the
    // entries above.
    qpdf.getTrailer().replaceKey("/Info",
                                 qpdf.makeIndirectObject(dictionary({
                                     {"/Title", text("Keeping Sample")},
                                     {"/Author", text("Tolvane")},
                                 })));
    return document;
}

// Destinations are named in both ways PDF knows. "intro", "methods" and "results" are strings,
// found through the name tree under /Names, while /details is a name object, found in the
// catalog's own /Dests dictionary. Outline items, links and the open action use these names and no
// page directly, so they work only while both tables are kept.
PdfDocument namedDestinationsDocument()
{
    PdfDocument document = numberedDocument(4);
    QPDF& qpdf = document.qpdf();
    Handle root = qpdf.getRoot();
    const auto goTo = [](Handle dest) { return dictionary({{"/S", name("/GoTo")}, {"/D", dest}}); };
    // `key` decides what `value` has to be: an action dictionary for "/A", a destination for
    // "/Dest". The zero border leaves the link without a visible frame.
    const auto link = [&](int page, const char* key, Handle value) {
        Handle annotation = qpdf.makeIndirectObject(dictionary({
            {"/Type", name("/Annot")},
            {"/Subtype", name("/Link")},
            {"/Rect", rectangle(72, 600, 272, 620)},
            {"/Border", array({number(0), number(0), number(0)})},
        }));
        annotation.replaceKey(key, value);
        addAnnotation(namedPage(qpdf, page), annotation);
    };

    Handle intro = outlineItem(qpdf, "Intro");
    intro.replaceKey("/A", goTo(text("intro")));
    Handle methods = outlineItem(qpdf, "Methods");
    methods.replaceKey("/A", goTo(text("methods")));
    Handle details = outlineItem(qpdf, "Details");
    details.replaceKey("/Dest", name("/details"));
    Handle results = outlineItem(qpdf, "Results");
    results.replaceKey("/Dest", text("results"));
    linkOutline(methods, {details}, true);
    Handle outlines = qpdf.makeIndirectObject(dictionary({{"/Type", name("/Outlines")}}));
    linkOutline(outlines, {intro, methods, results}, true);
    // Three top-level items plus Details, which shows because Methods is open; linkOutline had
    // counted 3.
    outlines.replaceKey("/Count", number(4));
    root.replaceKey("/Outlines", outlines);

    // The name tree in two leaves, values as pdfTeX writes them (dictionaries with /D) and as arrays.
    const auto wrapped = [&](int page, Handle view) {
        // `view` is the destination without its page, which goes in front: page 1 with [/Fit]
        // becomes a dictionary whose /D is [page /Fit].
        std::vector<Handle> dest{namedPage(qpdf, page)};
        for (Handle part : view.aitems())
            dest.push_back(part);
        return qpdf.makeIndirectObject(dictionary({{"/D", Handle::newArray(dest)}}));
    };
    // Readers search a name tree by order, so keys must be sorted within and across the leaves,
    // and /Limits must give each leaf's first and last key. A new name needs its sorted place and,
    // at an end, new limits.
    Handle first = qpdf.makeIndirectObject(dictionary({
        {"/Limits", array({text("intro"), text("methods")})},
        {"/Names",
         array({text("intro"), wrapped(0, array({name("/XYZ"), number(0), number(792), Handle::newNull()})),
                text("methods"), wrapped(1, array({name("/Fit")}))})},
    }));
    Handle second = qpdf.makeIndirectObject(dictionary({
        {"/Limits", array({text("results"), text("results")})},
        {"/Names", array({text("results"), array({namedPage(qpdf, 3), name("/FitH"), number(700)})})},
    }));
    // The root of the tree has /Kids alone; /Limits belongs to the nodes below it.
    root.replaceKey("/Names",
                    dictionary({{"/Dests",
                                 qpdf.makeIndirectObject(dictionary({
                                     {"/Kids", array({first, second})},
                                 }))}}));
    root.replaceKey("/Dests", qpdf.makeIndirectObject(dictionary({{"/details", wrapped(2, array({name("/Fit")}))}})));
    root.replaceKey("/OpenAction", goTo(text("methods")));
    // The first page links forward to the fourth through the name tree, and the fourth links back
    // to the third through the catalog's /Dests.
    link(0, "/A", goTo(text("results")));
    link(3, "/Dest", name("/details"));
    return document;
}

Expected<Ok, QString> writeInfoIsPageTreeFile(const QString& path)
{
    try {
        PdfDocument document = numberedDocument(1);
        // Both keys now refer to one object, so code that edits or drops what /Info points to
        // changes the page tree as well.
        document.qpdf().getTrailer().replaceKey("/Info", document.qpdf().getRoot().getKey("/Pages"));
        return writeDocument(document, path);
    } catch (const std::exception& error) {
        return Unexpected(QString::fromLocal8Bit(error.what()));
    }
}

Expected<Ok, QString> writeDamagedTrailerFile(const QString& path)
{
    try {
        PdfDocument document = numberedDocument(2);
        QPDFWriter writer(document.qpdf());
        writer.setOutputMemory();
        // Needed for the search below: a file with a cross-reference stream has no "trailer"
        // keyword to find.
        writer.setObjectStreamMode(qpdf_o_disable); // a classic cross-reference table and trailer
        writer.write();
        auto buffer = writer.getBufferSharedPointer();
        QByteArray bytes(reinterpret_cast<const char*>(buffer->getBuffer()), static_cast<qsizetype>(buffer->getSize()));
        // The trailer follows the objects, so searching from the end passes over the same word in
        // earlier content. A missing keyword gives -1 and ends in the same error as a missing
        // /Size.
        const qsizetype trailer = bytes.lastIndexOf("trailer");
        const qsizetype size = trailer < 0 ? -1 : bytes.indexOf("/Size", trailer);
        if (size < 0)
            return Unexpected(QStringLiteral("the written sample has no /Size in its trailer"));
        // The replacement is also five bytes long, so no byte offset in the file moves and the
        // unknown key is the only damage.
        bytes.replace(size, 5, "/Siqe");
        return writeBytes(path, bytes);
    } catch (const std::exception& error) {
        return Unexpected(QString::fromLocal8Bit(error.what()));
    }
}

Expected<QStringList, QString> writeStructureFixtures(const QString& folder)
{
    const QDir dir(folder);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return Unexpected(QStringLiteral("could not create %1").arg(folder));
    const QStringList names{QStringLiteral("form.pdf"), QStringLiteral("outlined.pdf"),
                            QStringLiteral("damaged-trailer.pdf"), QStringLiteral("named-destinations.pdf"),
                            QStringLiteral("info-is-page-tree.pdf")};
    // The entries are evaluated in order and all of them before any result is looked at, so a
    // failed write does not keep later files from being written. Their order must match `names`,
    // because the loop below pairs the two by index and puts the file name before the reason.
    const QList<Expected<Ok, QString>> outcomes{
        writeDocument(formDocument(), dir.filePath(names[0])),
        writeDocument(outlinedDocument(), dir.filePath(names[1])),
        writeDamagedTrailerFile(dir.filePath(names[2])),
        writeDocument(namedDestinationsDocument(), dir.filePath(names[3])),
        writeInfoIsPageTreeFile(dir.filePath(names[4])),
    };
    for (int i = 0; i < names.size(); ++i)
        if (!outcomes[i])
            return Unexpected(names[i] + QStringLiteral(": ") + outcomes[i].error());
    return names;
}

} // namespace tolvane::pdfSamples
