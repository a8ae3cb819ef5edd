// Page operations keep what the document holds beside its pages, and what they write reads back sound.

#include "fixtures/PdfSampleBuilder.h"
#include "fixtures/PdfStructureSamples.h"
#include "pdf/core/PdfDocumentParts.h"
#include "pdf/core/PdfPageOperations.h"
#include "pdf/core/PdfRedraw.h"
#include "pdf/core/VerifiedOutput.h"

#include "PdfTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

using namespace tolvane;
using Kind = VaraVadidEdodError::Kind;

namespace {

// Takes the largest amount that still fits, over and over. The table runs downwards and holds the
// pairs 9 and 4 as entries of their own: 14 gives "x", then "iv". Zero or less gives an empty
// string, and numbers from 40 on would repeat "x", which is enough for the few front pages
// labelled here.
QString roman(int value)
{
    static const std::pair<int, const char*> parts[] = {{10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"}};
    QString result;
    for (const auto& [amount, letters] : parts)
        for (; value >= amount; value -= amount)
            result += QLatin1String(letters);
    return result;
}

// Every page's label as a viewer shows it (decimal and lower-case roman labels only).
std::string labelsOf(QPDF& qpdf)
{
    QPDFPageLabelDocumentHelper labels(qpdf);
    QStringList result;
    // Without page labels the result is an empty string, not a list of plain page numbers, so a
    // document that lost its labels differs from one that kept them.
    if (!labels.hasPageLabels())
        return {};
    for (size_t i = 0; i < qpdf.getAllPages().size(); ++i) {
        QPDFObjectHandle label = labels.getLabelForPage(static_cast<long long>(i));
        // The label qpdf returns already counts the page's place within its label range, so /St is
        // this page's own number and needs no further adding. A label without /St starts at 1.
        const int number = label.getKey("/St").isInteger() ? static_cast<int>(label.getKey("/St").getIntValue()) : 1;
        const std::string style = label.getKey("/S").isName() ? label.getKey("/S").getName() : "";
        result.append(style == "/r" ? roman(number) : QString::number(number));
    }
    return result.join(QLatin1Char(' ')).toStdString();
}

// Appends one entry to `out`, with its children nested in brackets by recursion. "→?" means that
// the entry names a page object which is not in the page tree; an entry without a page destination
// gets no arrow at all. The tests depend on telling these two apart: a bookmark of a removed page
// must lose its destination, not keep pointing at a stray page.
void describe(QPDFOutlineObjectHelper& item, const std::map<QPDFObjGen, int>& pages, QStringList& out)
{
    QString line = QString::fromStdString(item.getTitle());
    QPDFObjectHandle page = item.getDestPage();
    if (page.isIndirect()) {
        const auto found = pages.find(page.getObjGen());
        line += found == pages.end() ? QStringLiteral("→?") : QStringLiteral("→%1").arg(found->second + 1);
    }
    auto kids = item.getKids();
    if (!kids.empty()) {
        QStringList inner;
        for (auto& kid : kids)
            describe(kid, pages, inner);
        // A negative count marks a closed entry in a PDF outline. Zero or a missing count is shown
        // as open here.
        line += (item.getCount() < 0 ? QStringLiteral(" -[") : QStringLiteral(" [")) + inner.join(QStringLiteral(", "))
            + QLatin1Char(']');
    }
    out.append(line);
}

// The outline as "Title→page [children]" ("-[" for a closed entry), pages counted from 1.
std::string outlineOf(QPDF& qpdf)
{
    // Pages are looked up by object number and generation, because a destination refers to the
    // page object and not to its position. Positions are stored from 0; describe adds 1.
    std::map<QPDFObjGen, int> pages;
    const auto& all = qpdf.getAllPages();
    for (size_t i = 0; i < all.size(); ++i)
        pages.emplace(all[i].getObjGen(), static_cast<int>(i));
    QPDFOutlineDocumentHelper outlines(qpdf);
    QStringList top;
    for (auto& item : outlines.getTopLevelOutlines())
        describe(item, pages, top);
    return top.join(QStringLiteral(", ")).toStdString();
}

// Page objects anywhere in the file (in its page tree or not).
int pageObjectsIn(QPDF& qpdf)
{
    // Goes through the objects of the whole file, not the page tree. A result above
    // getAllPages().size() means that something, such as a bookmark, a link or a field, pulled a
    // page along that is no longer part of the document.
    int count = 0;
    for (QPDFObjectHandle object : qpdf.getAllObjects())
        if (object.isDictionary() && object.getKey("/Type").isNameAndEquals("/Page"))
            ++count;
    return count;
}

// The form's fields as "name=value", sorted.
std::string fieldsOf(QPDF& qpdf)
{
    // Reads only the top level of /Fields, so children of a field are not listed. The callers make
    // sure that there is an /AcroForm before they ask.
    QStringList result;
    for (QPDFObjectHandle field : qpdf.getRoot().getKey("/AcroForm").getKey("/Fields").aitems()) {
        QPDFObjectHandle value = field.getKey("/V");
        // A button's value is a name object and keeps its slash, as in "choice=/one"; text values
        // are decoded to UTF-8.
        result.append(QString::fromStdString(field.getKey("/T").getUTF8Value()) + QLatin1Char('=')
                      + QString::fromStdString(value.isName() ? value.getName() : value.getUTF8Value()));
    }
    // Sorting makes the result independent of the order in which an operation writes the fields.
    result.sort();
    return result.join(QLatin1Char(' ')).toStdString();
}

// Unlike the map in outlineOf this one counts from 1, which leaves 0 free for destinationPage to
// mean "nowhere".
std::map<QPDFObjGen, int> pageNumbers(QPDF& qpdf)
{
    std::map<QPDFObjGen, int> pages;
    const auto& all = qpdf.getAllPages();
    for (size_t i = 0; i < all.size(); ++i)
        pages.emplace(all[i].getObjGen(), static_cast<int>(i) + 1);
    return pages;
}

// The page (from 1) a destination leads to, read with qpdf's own name tree; 0 when it leads nowhere.
int destinationPage(QPDF& qpdf, QPDFObjectHandle dest)
{
    // The steps run in this order because each may hand its result to the next. A name is looked
    // up in the catalog's /Dests dictionary and a string in the name tree; what is found may be a
    // dictionary holding the destination under /D, or the array itself; the array's first item is
    // the page. So a string can become a dictionary, then an array, then page 3.
    if (dest.isName())
        dest = qpdf.getRoot().getKey("/Dests").getKeyIfDict(dest.getName());
    if (dest.isString()) {
        QPDFObjectHandle tree = qpdf.getRoot().getKey("/Names").getKeyIfDict("/Dests");
        QPDFObjectHandle found;
        // A missing name tree and a name that the tree does not hold both count as leading
        // nowhere.
        if (!tree.isDictionary() || !QPDFNameTreeObjectHelper(tree, qpdf).findObject(dest.getUTF8Value(), found))
            return 0;
        dest = found;
    }
    if (dest.isDictionary())
        dest = dest.getKey("/D");
    if (!dest.isArray() || dest.getArrayNItems() == 0)
        return 0;
    const auto pages = pageNumbers(qpdf);
    // When the first item is not a reference to a page in the page tree, for instance a page left
    // behind, the lookup finds nothing and the result is 0.
    const auto page = pages.find(dest.getArrayItem(0).getObjGen());
    return page == pages.end() ? 0 : page->second;
}

// A link stores its target either directly under /Dest or inside an action under /A; /Dest is
// preferred when present. An action without /D, such as one that opens a web address, gives null,
// which destinationPage turns into 0.
QPDFObjectHandle linkDestination(QPDFObjectHandle annotation)
{
    QPDFObjectHandle action = annotation.getKey("/A");
    return annotation.hasKey("/Dest") ? annotation.getKey("/Dest") : action.getKeyIfDict("/D");
}

// Where every link leads, as "page→target" ("?" for nowhere), in page order.
std::string linksOf(QPDF& qpdf)
{
    QStringList result;
    const std::vector<QPDFObjectHandle> pages = qpdf.getAllPages();
    for (size_t i = 0; i < pages.size(); ++i) {
        QPDFObjectHandle page = pages[i];
        for (QPDFObjectHandle annotation : page.getKey("/Annots").aitems()) {
            // Form fields and notes share the annotation list with links and have no target to
            // report.
            if (!annotation.getKey("/Subtype").isNameAndEquals("/Link"))
                continue;
            const int target = destinationPage(qpdf, linkDestination(annotation));
            result.append(
                QStringLiteral("%1→%2").arg(i + 1).arg(target == 0 ? QStringLiteral("?") : QString::number(target)));
        }
    }
    return result.join(QLatin1Char(' ')).toStdString();
}

// The page the document opens at, "none" without an opening action.
std::string openingOf(QPDF& qpdf)
{
    QPDFObjectHandle action = qpdf.getRoot().getKey("/OpenAction");
    if (action.isNull())
        return "none";
    // The opening action may be an action dictionary or a bare destination; both end in the same
    // lookup. "?" says that an action exists but leads nowhere, while "none" says that there is no
    // action.
    const int page = destinationPage(qpdf, action.isDictionary() ? action.getKey("/D") : action);
    return page == 0 ? "?" : std::to_string(page);
}

// The bookmarks `readOutline` finds, in the form of outlineOf.
QString describeEntries(const std::vector<pdfParts::OutlineEntry>& entries)
{
    QStringList items;
    for (const pdfParts::OutlineEntry& entry : entries) {
        // The entry's title is the raw PDF string, so it passes through a string object to be
        // decoded to UTF-8, just as getTitle does for outlineOf.
        QString line = QString::fromStdString(QPDFObjectHandle::newString(entry.title).getUTF8Value());
        // Target pages count from 0, and a negative one stands for no target. The reader does not
        // distinguish a lost page from a missing destination, so "→?" does not occur in this form.
        if (entry.targetPage >= 0)
            line += QStringLiteral("→%1").arg(entry.targetPage + 1);
        if (!entry.children.empty())
            line += (entry.open ? QStringLiteral(" [") : QStringLiteral(" -[")) + describeEntries(entry.children)
                + QLatin1Char(']');
        items.append(line);
    }
    return items.join(QStringLiteral(", "));
}

// `outline` with every page number n replaced by map(n).
std::string renumbered(const std::string& outline, const std::function<int(int)>& map)
{
    QString text = QString::fromStdString(outline);
    QString result;
    qsizetype last = 0;
    // Only digits right after an arrow are matched, so numbers within titles stay as they are:
    // with n + 4, "Chapter 2→2" becomes "Chapter 2→6".
    static const QRegularExpression number(QStringLiteral("→(\\d+)"));
    for (auto match = number.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        // Copies the text between the previous match and this one, then the new number. Whatever
        // follows the last match is added on return, so an outline without any arrow comes back
        // unchanged.
        result += text.mid(last, found.capturedStart() - last)
            + QStringLiteral("→%1").arg(map(found.captured(1).toInt()));
        last = found.capturedEnd();
    }
    return (result + text.mid(last)).toStdString();
}

// A PDF file of `objects`, numbered from 1 (the first is the catalog).
QByteArray pdfOfObjects(const QList<QByteArray>& objects)
{
    // Builds the file by hand so that a test controls each object exactly. References inside the
    // objects are positions in the list counted from 1, so inserting an object in the middle
    // shifts the numbers of those after it.
    QByteArray pdf = "%PDF-1.7\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The cross-reference table needs the byte offset at which an object begins, so it is
        // noted before the object is appended.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The table has one entry more than there are objects, because object 0 heads the list of free
    // entries.
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    // Table entries have a fixed length of 20 bytes: ten digits of offset, a space, five digits of
    // generation, a space, the letter n and a two-byte line end. The space before the newline is
    // part of that line end and must stay.
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// A stream object of `dictionary` entries and `data`.
QByteArray streamObject(const QByteArray& dictionary, const QByteArray& data)
{
    // /Length counts the data alone; the newline before "endstream" does not belong to it.
    return "<< " + dictionary + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Three pages of annotations with appearances: on a turned page a note, a hidden one and a link without
// appearance beside a field whose appearance has resources of its own, and a name the flattening must not
// take; a page without annotations; a page whose annotation list is an object of its own.
QByteArray annotatedForm(bool needAppearances)
{
    // One appearance shared by the visible note and the hidden one, so that only their flags
    // decide which of them is drawn.
    const QByteArray square = streamObject("/Type /XObject /Subtype /Form /BBox [0 0 100 100]",
                                           "1 0 0 rg 0 0 100 100 re f");
    // Counted from 1, objects 3, 10 and 11 are the pages, 8 and 16 the fields, 14 and 18 their
    // appearances. Page 1 already uses the name /Fxo1, so flattening has to move on to /Fxo2. The
    // city field's appearance has resources without a font and the zip field's has none, so both
    // need /Helv from the form's /DR. Note 5 is listed on pages 1 and 3, and page 3 keeps its list
    // in object 15.
    return pdfOfObjects({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [8 0 R 16 0 R] /DA (/Helv 12 Tf 0 g) "
        "/DR << /Font << /Helv 9 0 R >> >>"
            + QByteArray(needAppearances ? " /NeedAppearances true" : "") + " >> >>",
        "<< /Type /Pages /Kids [3 0 R 10 0 R 11 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 "
        "/Resources << /XObject << /Fxo1 12 0 R >> >> /Contents 4 0 R /Annots [5 0 R 6 0 R 7 0 R 8 0 R] >>",
        streamObject("", "0 0 1 rg 72 72 144 144 re f /Fxo1 Do"),
        "<< /Type /Annot /Subtype /Square /Rect [300 300 400 400] /F 4 /AP << /N 13 0 R >> >>",
        "<< /Type /Annot /Subtype /Square /Rect [100 600 200 700] /F 2 /AP << /N 13 0 R >> >>",
        "<< /Type /Annot /Subtype /Link /Rect [72 700 200 720] >>",
        "<< /FT /Tx /T (city) /V (Bergen) /Type /Annot /Subtype /Widget /Rect [72 400 272 430] "
        "/DA (/Helv 12 Tf 0 g) /F 4 /AP << /N 14 0 R >> /P 3 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots 15 0 R >>",
        streamObject("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 g 0 0 10 10 re f"),
        square,
        streamObject("/Type /XObject /Subtype /Form /BBox [0 0 200 30] /Resources 17 0 R",
                     "/Tx BMC BT /Helv 12 Tf 0 g 2 8 Td (Bergen) Tj ET EMC"),
        "[16 0 R 5 0 R]",
        "<< /FT /Tx /T (zip) /V (5003) /Type /Annot /Subtype /Widget /Rect [72 300 272 330] "
        "/DA (/Helv 12 Tf 0 g) /F 4 /AP << /N 18 0 R >> /P 11 0 R >>",
        "<< /ProcSet [/PDF /Text] >>",
        streamObject("/Type /XObject /Subtype /Form /BBox [0 0 200 30]",
                     "/Tx BMC BT /Helv 12 Tf 0 g 2 8 Td (5003) Tj ET EMC"),
    });
}

// What a flattening made of each page: its content, its drawn objects and their resources, its annotations,
// and whether the document still has a form.
std::string flattened(QPDF& document)
{
    // Gathers all that is compared into one string, so a single comparison of two documents covers
    // it and a failure prints both sides in full.
    std::string described = document.getRoot().hasKey("/AcroForm") ? "form\n" : "no form\n";
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(document).getAllPages()) {
        Pl_Buffer content("content");
        page.pipeContents(&content);
        // The buffer may be fetched only after finish(), and the caller then owns it; the
        // unique_ptr below releases it.
        content.finish();
        const std::unique_ptr<Buffer> data(content.getBuffer());
        described += std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()) + "\n";
        // Looks the resources up through the page tree too, since a page may inherit them; false
        // asks for no private copy, because nothing is changed here.
        QPDFObjectHandle drawn = page.getAttribute("/Resources", false).getKey("/XObject");
        if (drawn.isDictionary())
            for (const std::string& name : drawn.getKeys())
                described += name + " " + drawn.getKey(name).getDict().unparseResolved() + "\n";
        QPDFObjectHandle annotations = page.getObjectHandle().getKey("/Annots");
        described += "annotations " + (annotations.isArray() ? annotations.unparseResolved() : "none") + "\n";
    }
    return described;
}

// Two pages whose annotations the viewer draws: a list box and a text field without appearances, and free
// text notes without /DA or appearance; the second page is turned.
QByteArray formWithoutAppearances()
{
    // Objects are numbered from 1 here too: 3 and 9 are the pages, 6 and 7 the fields, 5 and 10
    // the notes. The content stream's length of 41 is counted by hand and has to change with its
    // text. The note on the turned page measures 200 × 30, which the redraw test expects to find
    // again as 30 × 200.
    const char* objects[] = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R 7 0 R] "
        "/DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 8 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 8 0 R >> >> "
        "/Contents 4 0 R /Annots [6 0 R 7 0 R 5 0 R] >>",
        "<< /Length 41 >>\nstream\nBT /F1 14 Tf 72 720 Td (Body words) Tj ET\nendstream",
        "<< /Type /Annot /Subtype /FreeText /Rect [300 600 560 640] /Contents (Loose note) >>",
        "<< /FT /Ch /T (fruit) /Opt [(Apple) (Banana) (Cherry)] /V (Banana) /Type /Annot /Subtype /Widget "
        "/Rect [72 500 272 580] /DA (/Helv 12 Tf 0 g) /P 3 0 R >>",
        "<< /FT /Tx /T (city) /V (Bergen) /Type /Annot /Subtype /Widget /Rect [72 400 272 430] "
        "/DA (/Helv 12 Tf 0 g) /P 3 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 /Annots [10 0 R] >>",
        "<< /Type /Annot /Subtype /FreeText /Rect [100 300 300 330] /Contents (Glomma river) /P 9 0 R >>",
    };
    return pdfOfObjects({std::begin(objects), std::end(objects)});
}

// A one-page form whose text field shows `value` through its appearances (normal and down), drawn with the
// form's font name /Helv, the viewer not asked to redraw it; streams stored deflated, as most files store them.
QByteArray formShowing(const QByteArray& value)
{
    // The value goes unescaped into PDF string syntax, here and under /V, so it must not contain
    // parentheses or backslashes.
    const QByteArray look = "/Tx BMC BT /Helv 12 Tf 0 g 2 8 Td (" + value + ") Tj ET EMC";
    const QByteArray resources =
        "/Type /XObject /Subtype /Form /BBox [0 0 200 30] /Resources << /Font << /Helv 5 0 R >> >>";
    // The font is object 5 in each file made this way and is called /Helv each time. Two such
    // files therefore clash by name on merging although their fonts are separate objects. The
    // normal appearance is a stream of its own, while the down appearance sits one level deeper
    // under a state, so both shapes occur.
    const QByteArray plain = pdfOfObjects({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DA (/Helv 0 Tf 0 g) "
        "/DR << /Font << /Helv 5 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
        "<< /FT /Tx /T (field) /V (" + value
            + ") /Type /Annot /Subtype /Widget /Rect [72 400 272 430] "
              "/DA (/Helv 12 Tf 0 g) /F 4 /P 3 0 R /AP << /N 6 0 R /D << /On 7 0 R >> >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        streamObject(resources, look),
        streamObject(resources, look),
    });
    QPDF qpdf;
    // qpdf reads from these bytes without copying them, so `plain` has to outlive the writing
    // below.
    qpdf.processMemoryFile("form", plain.constData(), size_t(plain.size()));
    // Rewriting through QPDFWriter is what deflates the streams, as it compresses them by default.
    // A merge that replaced font names in the stored bytes without decoding them would find
    // nothing to replace.
    QPDFWriter writer(qpdf);
    writer.setOutputMemory();
    writer.write();
    const auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

// Font names the appearances of every annotation of `page` use that their own resources do not hold.
QStringList fontsMissingFromAppearances(QPDFObjectHandle page)
{
    QStringList missing;
    // Matches a font selection such as "/Helv 12 Tf" and captures "Helv"; the slash is put back
    // before the lookup, because dictionary keys carry it.
    static const QRegularExpression font(QStringLiteral("/(\\S+)\\s+[\\d.]+\\s+Tf"));
    const auto check = [&](QPDFObjectHandle stream) {
        // The data arrives decoded, so deflated appearances can be searched like plain ones.
        const auto data = stream.getStreamData();
        const QString content = QString::fromLatin1(reinterpret_cast<const char*>(data->getBuffer()),
                                                    qsizetype(data->getSize()));
        QPDFObjectHandle fonts = stream.getDict().getKey("/Resources").getKey("/Font");
        for (auto match = font.globalMatch(content); match.hasNext();) {
            const QString name = QLatin1Char('/') + match.next().captured(1);
            if (!fonts.isDictionary() || !fonts.hasKey(name.toStdString()))
                missing.append(name);
        }
    };
    // An entry under /AP is either a stream or a dictionary of states, each with its own stream.
    // Both are checked, so a down appearance that was forgotten during renaming shows up as well
    // as a normal one.
    for (QPDFObjectHandle annotation : page.getKey("/Annots").aitems())
        for (auto& [kind, appearance] : annotation.getKey("/AP").ditems()) {
            if (appearance.isStream())
                check(appearance);
            else
                for (auto& [state, stream] : appearance.ditems())
                    check(stream);
        }
    return missing;
}

// Gives each test its own folder filled with the structure fixtures, which the tests open by name.
// Helpers write a result, open it again with qpdf or hand it to Poppler, so the checks look at
// files as they are on disk and not at the model that produced them.
class DocumentKeeping : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = test::makeTempFolder(QStringLiteral("keeping"));
        ASSERT_TRUE(pdfSamples::writeStructureFixtures(dir));
    }
    // Writes `document` through the verified path and opens the file with qpdf.
    std::shared_ptr<QPDF> written(const PdfDocument& document, const QString& name)
    {
        const QString path = dir + "/" + name;
        // The write is checked against the document's own page count. Output that fails to read
        // back as expected throws here, before the caller compares anything.
        writeVerifiedPDF(path, document.pageCount(), [&](const QString& temporary) {
            saveDocumentOrThrow(document, temporary, QStringLiteral("Could not save."));
        });
        return reopen(path);
    }
    std::shared_ptr<QPDF> reopen(const QString& path)
    {
        auto qpdf = openPdfModel(path, {});
        EXPECT_TRUE(qpdf) << path.toStdString();
        // A failed open is recorded as a test failure and a blank QPDF is returned, so callers get
        // a pointer that is not null.
        return qpdf ? *qpdf : QPDF::create();
    }
    // Page `page` (from 1) drawn by Poppler's pdftoppm at 40 dpi.
    QImage rendered(const QString& path, int page)
    {
        // A new file name for each render keeps an earlier picture from standing in for one that
        // could not be made; a failed run gives a null image.
        const QString stem = dir + QStringLiteral("/render-%1").arg(++renders);
        // With -singlefile pdftoppm adds no page number to the name, so the picture is found at
        // the stem plus ".png".
        test::runCommand(QStringLiteral("pdftoppm"),
                         {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-f"), QString::number(page),
                          QStringLiteral("-l"), QString::number(page), QStringLiteral("-png"),
                          QStringLiteral("-singlefile"), path, stem});
        return QImage(stem + QStringLiteral(".png"));
    }
    QString text(const QString& path)
    {
        QByteArray output;
        test::runCommand(QStringLiteral("pdftotext"),
                         {QStringLiteral("-q"), QStringLiteral("-layout"), path, QStringLiteral("-")}, &output);
        // Runs of spaces and line breaks shrink to one space, so comparisons concern the words and
        // their order and not the layout.
        return QString::fromUtf8(output).simplified();
    }
    QString dir;
    int renders = 0;
};

} // namespace

TEST_F(DocumentKeeping, PageOperationsKeepBookmarksLabelsAndDescription)
{
    const PdfDocument source = openPDF(dir + "/outlined.pdf");
    // "Website" has no arrow because it leads to no page of the document. It is expected to
    // survive every operation below, even when only two or three pages are kept.
    const std::string full = "Chapter 1→1 [Section 1.1→2, Section 1.2→3], Chapter 2→4 -[Section 2.1→5], Website";
    ASSERT_EQ(outlineOf(source.qpdf()), full);
    // `run` is called inside the loop, after the trace is set, so a failing operation is reported
    // under its own name.
    struct Case {
        const char* name;
        std::function<PdfDocument()> run;
        std::string outline;
        std::string labels;
    };
    // Operations take pages from 0, while outlines show them from 1. Removing page index 2 takes
    // away the page labelled "1" together with Section 1.2, and Chapter 2 moves from 4 to 3; the
    // remaining pages keep their old labels, giving "i ii 2 3 4". Extracting 3, 4, 3 places one
    // page twice: the bookmark leads to its first copy, and both copies carry the label "2". In
    // the merge the second document's targets rise by 6.
    const QList<Case> cases{
        {"rotate",
         [&] {
             return rotatePages(source, {0, 4}, 90);
         },
         full, "i ii 1 2 3 4"},
        {"crop",
         [&] {
             return cropPages(source, {{1, QRectF(50, 50, 300, 300)}});
         },
         full, "i ii 1 2 3 4"},
        {"remove", [&] { return removePages(source, {2}); },
         "Chapter 1→1 [Section 1.1→2], Chapter 2→3 -[Section 2.1→4], Website", "i ii 2 3 4"},
        {"reorder",
         [&] {
             return reorderPages(source, {5, 4, 3, 2, 1, 0});
         },
         "Chapter 1→6 [Section 1.1→5, Section 1.2→4], Chapter 2→3 -[Section 2.1→2], Website", "4 3 2 1 ii i"},
        {"extract",
         [&] {
             return extractPages(source, {3, 4, 3});
         },
         "Chapter 2→1 -[Section 2.1→2], Website", "2 3 2"},
        {"split part",
         [&] {
             return extractSplitPart(source, {3, 4});
         },
         "Chapter 2→1 -[Section 2.1→2], Website", "2 3"},
        {"merge",
         [&] {
             return mergeDocuments({source, openPDF(dir + "/outlined.pdf")});
         },
         full + ", Chapter 1→7 [Section 1.1→8, Section 1.2→9], Chapter 2→10 -[Section 2.1→11], Website",
         "i ii 1 2 3 4 i ii 1 2 3 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto output = written(c.run(), QStringLiteral("%1.pdf").arg(QLatin1String(c.name)));
        EXPECT_EQ(outlineOf(*output), c.outline);
        EXPECT_EQ(labelsOf(*output), c.labels);
        // The title lives in the trailer's information dictionary, while language and metadata
        // hang on the catalog, so an operation that builds a new document has to carry each over
        // separately.
        EXPECT_EQ(output->getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Keeping Sample");
        EXPECT_EQ(output->getRoot().getKey("/Lang").getUTF8Value(), "en-GB");
        ASSERT_TRUE(output->getRoot().getKey("/Metadata").isStream());
        EXPECT_NE(output->getRoot().getKey("/Metadata").getStreamData()->getSize(), 0u);
        // Nothing leads to, or carries, a page that did not come along.
        EXPECT_EQ(pageObjectsIn(*output), static_cast<int>(output->getAllPages().size()));
    }
    // The source document is left as it was.
    EXPECT_EQ(source.pageCount(), 6);
    EXPECT_EQ(outlineOf(source.qpdf()), full);

    // Redrawn pages keep them too, each bookmark leading to the redrawn page.
    writePageNumberedPDF(source, VaraVadidEdodCorner::bottomCenter, 1, dir + "/numbered.pdf");
    const auto numbered = reopen(dir + "/numbered.pdf");
    EXPECT_EQ(outlineOf(*numbered), full);
    EXPECT_EQ(labelsOf(*numbered), "i ii 1 2 3 4");
    EXPECT_EQ(numbered->getTrailer().getKey("/Info").getKey("/Author").getUTF8Value(), "Tolvane");
    EXPECT_EQ(numbered->getRoot().getKey("/Lang").getUTF8Value(), "en-GB");
    EXPECT_TRUE(numbered->getRoot().getKey("/Metadata").isStream());
}

TEST_F(DocumentKeeping, FormsKeepTheirFieldsAndLook)
{
    // Looks are compared through pictures and extracted text, which Poppler's tools supply;
    // without them the test is skipped, not failed.
    if (!test::haveProgram(QStringLiteral("pdftoppm")) || !test::haveProgram(QStringLiteral("pdftotext")))
        GTEST_SKIP() << "needs poppler-utils";
    const QString input = dir + "/form.pdf";
    const PdfDocument source = openPDF(input);
    const std::string allFields = "choice=/one city=Oslo name=Hello World";
    ASSERT_EQ(fieldsOf(source.qpdf()), allFields);
    // Pictures of the untouched file serve as the reference; each later one is compared with them
    // pixel by pixel.
    const QImage first = rendered(input, 1);
    const QImage second = rendered(input, 2);
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(text(input).contains(QStringLiteral("Hello World")));

    // Turning page 2 leaves page 1 as it was, fields and all.
    auto rotated = written(rotatePages(source, {1}, 90), QStringLiteral("rotated.pdf"));
    EXPECT_EQ(fieldsOf(*rotated), allFields);
    QPDFObjectHandle form = rotated->getRoot().getKey("/AcroForm");
    EXPECT_TRUE(form.getKey("/NeedAppearances").isBool());
    EXPECT_TRUE(form.getKey("/DR").getKey("/Font").getKey("/Helv").isDictionary());
    EXPECT_EQ(form.getKey("/DA").getUTF8Value(), "/Helv 0 Tf 0 g");
    // Page 1 was not turned, so its picture must be identical, form fields included. A lost font
    // or appearance would change it even though the field values are still there.
    EXPECT_EQ(rendered(dir + "/rotated.pdf", 1), first);
    EXPECT_EQ(text(dir + "/rotated.pdf"), text(input));

    // Removing page 2 drops its field, keeps the others and their look.
    auto removed = written(removePages(source, {1}), QStringLiteral("removed.pdf"));
    // The city field sits on the removed page 2, so its absence here shows that the form's field
    // list was trimmed along with the pages.
    EXPECT_EQ(fieldsOf(*removed), "choice=/one name=Hello World");
    EXPECT_EQ(rendered(dir + "/removed.pdf", 1), first);

    // A split part built on a new document still brings its page's fields and their look.
    auto part = written(extractSplitPart(source, {0}), QStringLiteral("part.pdf"));
    EXPECT_EQ(fieldsOf(*part), "choice=/one name=Hello World");
    EXPECT_EQ(rendered(dir + "/part.pdf", 1), first);

    // Page numbers draw the fields into the pages, their text included.
    writePageNumberedPDF(source, VaraVadidEdodCorner::bottomRight, 1, dir + "/numbered.pdf");
    const QString numbered = text(dir + "/numbered.pdf");
    EXPECT_TRUE(numbered.contains(QStringLiteral("Hello World"))) << numbered.toStdString();
    EXPECT_TRUE(numbered.contains(QStringLiteral("Oslo"))) << numbered.toStdString();

    // Merging two form files keeps both sets of fields (clashing names renamed) and both looks.
    auto merged = written(mergeDocuments({source, openPDF(input)}), QStringLiteral("merged.pdf"));
    // The second copy's names get "+1". They sort before the originals because "+" comes before
    // "=" in character order.
    EXPECT_EQ(fieldsOf(*merged), "choice+1=/one choice=/one city+1=Oslo city=Oslo name+1=Hello World name=Hello World");
    // The source has two pages, so pages 3 and 4 of the merged file are the second copy's pages 1
    // and 2.
    EXPECT_EQ(rendered(dir + "/merged.pdf", 3), first);
    EXPECT_EQ(rendered(dir + "/merged.pdf", 4), second);
    EXPECT_EQ(text(dir + "/merged.pdf").count(QStringLiteral("Hello World")), 2 * text(input).count("Hello World"));
}

// Both files name their field's font /Helv, for different font objects: the merge renames the second's, in
// every appearance's content as in its resources, so each value still shows.
TEST_F(DocumentKeeping, MergedFormsShowEveryFieldsValue)
{
    if (!test::haveProgram(QStringLiteral("pdftotext")))
        GTEST_SKIP() << "needs poppler-utils";
    for (const char* value : {"Apples", "Bergen"}) {
        QFile file(dir + "/" + QLatin1String(value) + ".pdf");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(formShowing(value));
    }
    const struct {
        const char* first;
        const char* second;
    } pairs[] = {{"Apples", "Bergen"}, {"Apples", "Apples"}};
    // The second pair merges two files with the same value, where the fields and their appearances
    // look alike but still belong to separate font objects.
    for (const auto& pair : pairs) {
        const QString name = QStringLiteral("%1-%2.pdf").arg(QLatin1String(pair.first), QLatin1String(pair.second));
        SCOPED_TRACE(name.toStdString());
        const auto merged = written(
            mergeDocuments({openPDF(dir + "/" + pair.first + ".pdf"), openPDF(dir + "/" + pair.second + ".pdf")}),
            name);
        // Holds the whole font dictionary of the form's default resources, not a single font; its
        // number of keys is what is checked.
        QPDFObjectHandle helv = merged->getRoot().getKey("/AcroForm").getKey("/DR").getKey("/Font");
        EXPECT_EQ(helv.getKeys().size(), 2u); // the second font kept under a name of its own
        for (QPDFObjectHandle page : merged->getAllPages())
            EXPECT_EQ(fontsMissingFromAppearances(page), QStringList());
        const QString shown = text(dir + "/" + name);
        // With equal words both fields show the same text, so it must occur twice; with different
        // words, once each. A field whose font went missing would lower the count.
        const int times = qstrcmp(pair.first, pair.second) == 0 ? 2 : 1;
        EXPECT_EQ(shown.count(QLatin1String(pair.first)), times) << shown.toStdString();
        EXPECT_EQ(shown.count(QLatin1String(pair.second)), times) << shown.toStdString();
    }
}

TEST_F(DocumentKeeping, RedrawnPagesKeepFieldsAndNotesTheViewerDraws)
{
    if (!test::haveProgram(QStringLiteral("pdftotext")))
        GTEST_SKIP() << "needs poppler-utils";
    const QString input = dir + "/drawn-by-viewer.pdf";
    {
        // The inner scope closes the file, so its bytes are written out before openPDF reads it.
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(formWithoutAppearances());
    }
    const PdfDocument source = openPDF(input);
    const QString before = text(input);
    // Makes sure that the viewer itself shows the fields and notes although they lack appearances.
    // Without this, words missing after the redraw could not be blamed on the redraw.
    for (const char* word : {"Body", "Banana", "Bergen", "Loose", "Glomma"})
        ASSERT_TRUE(before.contains(QLatin1String(word))) << word << " in " << before.toStdString();

    writePageNumberedPDF(source, VaraVadidEdodCorner::bottomRight, 1, dir + "/numbered.pdf");
    // Two routes are tried, the page numbering and a redraw with a drawing callback of the test's
    // own, because both have to keep the annotations.
    writeRedrawnPDF(source, dir + "/stamped.pdf", [](int, QPainter& painter, const QRectF& page) {
        painter.drawText(page.center(), QStringLiteral("STAMP"));
    });
    for (const QString& name : {QStringLiteral("numbered.pdf"), QStringLiteral("stamped.pdf")}) {
        SCOPED_TRACE(name.toStdString());
        // Turned text may come out with its letters spaced apart: words are compared without spaces.
        const QString after = text(dir + "/" + name);
        const QString joined = QString(after).remove(QLatin1Char(' '));
        // The words come from the untouched file's text, so the check follows the fixture when its
        // texts change.
        for (const QString& word : before.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            EXPECT_TRUE(joined.contains(word)) << word.toStdString() << " missing from " << after.toStdString();
        const auto written = reopen(dir + "/" + name);
        EXPECT_EQ(fieldsOf(*written), "city=Bergen fruit=Banana");
        EXPECT_EQ(pageObjectsIn(*written), 2); // the source pages do not ride along
        // The turned page is drawn upright: its note keeps its place on the page as shown.
        QPDFObjectHandle turned = written->getAllPages().at(1);
        // A missing /Rotate and one of 0 both mean an upright page, so either is accepted.
        EXPECT_FALSE(turned.getKey("/Rotate").isInteger() && turned.getKey("/Rotate").getIntValue() != 0);
        QPDFObjectHandle rect = turned.getKey("/Annots").getArrayItem(0).getKey("/Rect");
        ASSERT_TRUE(rect.isArray());
        const QPDFObjectHandle::Rectangle r = rect.getArrayAsRectangle();
        EXPECT_NEAR(r.urx - r.llx, 30, 0.5); // 200 × 30 turned a quarter
        EXPECT_NEAR(r.ury - r.lly, 200, 0.5);
    }
}

// Annotations are flattened a page at a time, as qpdf's own flattening makes them in one call; a cancel
// stops it between pages.
TEST(Flattening, APageAtATimeMakesWhatQpdfMakesAndStopsOnCancel)
{
    // Runs once with usable appearances and once with a form that asks viewers to redraw its
    // fields, since flattening treats the fields differently in the two cases.
    for (bool needAppearances : {false, true}) {
        SCOPED_TRACE(needAppearances ? "fields asking viewers to draw them" : "fields with appearances");
        const QByteArray pdf = annotatedForm(needAppearances);
        QPDF theirs;
        // qpdf warns when a form says that its appearances are out of date; the warning is
        // expected in the second round and would only clutter the output.
        theirs.setSuppressWarnings(true);
        // Both documents read from `pdf` without copying it, so it must stay alive and unchanged
        // for the whole round.
        theirs.processMemoryFile("theirs", pdf.constData(), size_t(pdf.size()));
        // qpdf's own flattening of the whole document is the reference. The expected text is
        // derived from it and not written down, so the comparison holds for the qpdf that is in
        // use.
        QPDFPageDocumentHelper(theirs).flattenAnnotations();
        QPDF ours;
        ours.setSuppressWarnings(true);
        ours.processMemoryFile("ours", pdf.constData(), size_t(pdf.size()));
        flattenAnnotations(ours, {});
        const std::string expected = flattened(theirs);
        EXPECT_EQ(flattened(ours), expected);
        // The fixture reaches what it is for: a name already taken, a field's look drawn with the form's font
        // (fields that ask viewers to draw them stay annotations).
        EXPECT_NE(expected.find("/Fxo2"), std::string::npos);
        EXPECT_EQ(expected.find("/Helv") != std::string::npos, !needAppearances);
    }
    const QByteArray pdf = annotatedForm(false);
    QPDF cancelled;
    cancelled.processMemoryFile("cancelled", pdf.constData(), size_t(pdf.size()));
    const CancelToken token = CancelToken::make();
    // Cancelled before the call, so flattening has to notice the token without finishing the
    // document first.
    token.cancel();
    EXPECT_TRUE(test::cancels([&] { flattenAnnotations(cancelled, token); }));
}

TEST_F(DocumentKeeping, OutputReadableOnlyAfterRepairIsDamaged)
{
    const QString damaged = dir + "/damaged-trailer.pdf";
    // The input opens (qpdf repairs it); page operations write a sound file from it.
    const PdfDocument source = openPDF(damaged);
    ASSERT_EQ(source.pageCount(), 2);
    // The page count given is the right one, so the verdict comes from the need for repair alone.
    EXPECT_EQ(readBackPdf(damaged, 2), PdfReadBack::damaged);
    written(rotatePages(source, {0}, 90), QStringLiteral("rotated.pdf"));
    EXPECT_EQ(readBackPdf(dir + "/rotated.pdf", 2), PdfReadBack::matches);
    // The file is sound but has 2 pages where 3 are asked for, which is a separate verdict from
    // damage.
    EXPECT_EQ(readBackPdf(dir + "/rotated.pdf", 3), PdfReadBack::differs);

    // An output that only opens after repair is never a success; nothing is left behind.
    const QString out = dir + "/out";
    QDir().mkpath(out);
    const QByteArray bytes = [&] {
        QFile file(damaged);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    // The callback writes the damaged bytes as they are, and the page count of 2 is correct. The
    // refusal therefore comes from reading the output back, and it must reach the caller as
    // damagedPDF.
    EXPECT_TRUE(test::failsWithKind(
        [&] {
            writeVerifiedPDF(out + "/copy.pdf", 2,
                             [&](const QString& temporary) { test::writeBytes(temporary, bytes); });
        },
        Kind::damagedPDF));
    EXPECT_TRUE(test::entriesOf(out).isEmpty()) << test::entriesOf(out).join(' ').toStdString();
}

TEST_F(DocumentKeeping, NamedDestinationsLeadBookmarksLinksAndOpeningThroughEveryOperation)
{
    const PdfDocument source = openPDF(dir + "/named-destinations.pdf");
    const std::string full = "Intro→1, Methods→2 [Details→3], Results→4";
    // Checks the program's own outline reader on the source, with names resolved to pages; the
    // outputs below are read with qpdf's helper instead, so the two readers confirm each other.
    EXPECT_EQ(describeEntries(pdfParts::readOutline(source.qpdf())).toStdString(), full);
    ASSERT_EQ(linksOf(source.qpdf()), "1→4 4→3");
    ASSERT_EQ(openingOf(source.qpdf()), "2");
    struct Case {
        const char* name;
        std::function<PdfDocument()> run;
        std::string outline;
        std::string links;
        std::string opening;
    };
    // Reversing four pages sends page p to 5 - p: the link 1→4 becomes 4→1 and 4→3 becomes 1→2,
    // listed in page order as "1→2 4→1", and the opening page moves from 2 to 3. Removing page 2
    // takes the opening action with it, hence "none", while the link 4→3 becomes 3→2. In the merge
    // the second copy's pages are raised by 4 and the first document's opening page is kept.
    const QList<Case> cases{
        {"rotate", [&] { return rotatePages(source, {0}, 90); }, full, "1→4 4→3", "2"},
        // A bookmark whose page is gone stays, leading nowhere, above one that still leads somewhere.
        {"remove", [&] { return removePages(source, {1}); }, "Intro→1, Methods [Details→2], Results→3", "1→3 3→2",
         "none"},
        {"reorder",
         [&] {
             return reorderPages(source, {3, 2, 1, 0});
         },
         "Intro→4, Methods→3 [Details→2], Results→1", "1→2 4→1", "3"},
        // A link whose destination's page stayed behind leads nowhere, not to another page.
        {"extract",
         [&] {
             return extractPages(source, {3, 0});
         },
         "Intro→2, Results→1", "1→? 2→1", "none"},
        {"split part",
         [&] {
             return extractSplitPart(source, {2, 3});
         },
         "Methods [Details→1], Results→2", "2→1", "none"},
        // The second copy's names are taken: its links follow them under new names.
        {"merge",
         [&] {
             return mergeDocuments({source, openPDF(dir + "/named-destinations.pdf")});
         },
         full + ", Intro→5, Methods→6 [Details→7], Results→8", "1→4 4→3 5→8 8→7", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto output = written(c.run(), QStringLiteral("%1.pdf").arg(QLatin1String(c.name)));
        EXPECT_EQ(outlineOf(*output), c.outline);
        EXPECT_EQ(linksOf(*output), c.links);
        EXPECT_EQ(openingOf(*output), c.opening);
        EXPECT_EQ(pageObjectsIn(*output), static_cast<int>(output->getAllPages().size()));
    }

    writePageNumberedPDF(source, VaraVadidEdodCorner::bottomCenter, 1, dir + "/numbered.pdf");
    EXPECT_EQ(outlineOf(*reopen(dir + "/numbered.pdf")), full);
}

TEST_F(DocumentKeeping, HeadingsWithoutTargetStayAndBookmarksOfGonePagesStayAboveKeptOnes)
{
    const PdfDocument source = openPDF(dir + "/headings.pdf");
    // Part One, Exercises, Appendices and Notes have no target from the start. Such headings must
    // not be mistaken for bookmarks whose page was removed, although neither kind shows an arrow.
    const std::string full = "Part One [Chapter 1→1, Chapter 2→2 [Exercises]], Chapter 3→3 -[Section 3.1→4], "
                             "Appendices [Appendix→4], Notes";
    ASSERT_EQ(outlineOf(source.qpdf()), full);
    struct Case {
        const char* name;
        std::function<PdfDocument()> run;
        std::string outline;
    };
    // The page decides, then the children. In the split part of pages 2 and 3, Section 3.1 and
    // Appendix lose page 4 and go, Appendices goes with its last child, and Chapter 3 stays
    // because its own page is kept. Notes had no children to lose and stays in every case.
    const QList<Case> cases{
        {"rotate", [&] { return rotatePages(source, {1}, 90); }, full},
        {"merge",
         [&] {
             return mergeDocuments({source, openPDF(dir + "/headings.pdf")});
         },
         full + ", " + renumbered(full, [](int page) { return page + 4; })},
        // Chapter 1 leads to a page left behind and nothing below it stays: it goes. Chapter 2 and Chapter 3
        // stay, leading nowhere, above a heading and a kept page.
        {"extract", [&] { return extractPages(source, {3}); },
         "Part One [Chapter 2 [Exercises]], Chapter 3 -[Section 3.1→1], Appendices [Appendix→1], Notes"},
        {"remove",
         [&] {
             return removePages(source, {0, 2});
         },
         "Part One [Chapter 2→1 [Exercises]], Chapter 3 -[Section 3.1→2], Appendices [Appendix→2], Notes"},
        {"split part",
         [&] {
             return PdfSplitSource(source).part({1, 2});
         },
         // A heading over others that leads nowhere goes with the last of them.
         "Part One [Chapter 2→1 [Exercises]], Chapter 3→2, Notes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outlineOf(*written(c.run(), QStringLiteral("%1.pdf").arg(QLatin1String(c.name)))), c.outline);
    }
    // The password is passed twice: the callback encrypts with it, and the last argument lets the
    // check open the result to count its pages.
    writeVerifiedPDF(
        dir + "/protected.pdf", 4,
        [&](const QString& temporary) { writePasswordProtectedPDF(source, QStringLiteral("secret"), temporary); }, {},
        QStringLiteral("secret"));
    EXPECT_EQ(outlineOf(openPDF(dir + "/protected.pdf", QStringLiteral("secret")).qpdf()), full);
    writePageNumberedPDF(source, VaraVadidEdodCorner::bottomCenter, 1, dir + "/numbered.pdf");
    EXPECT_EQ(outlineOf(*reopen(dir + "/numbered.pdf")), full);
}

TEST_F(DocumentKeeping, PartsCutFromOneSourceComeOutAsLoneParts)
{
    // What a split reads of its source once serves every part: each part leads where a lone part leads.
    for (const char* name : {"named-destinations.pdf", "outlined.pdf", "form.pdf"}) {
        SCOPED_TRACE(name);
        const PdfDocument source = openPDF(dir + "/" + name);
        // One object serves all parts of a source, so whatever it keeps between calls is used
        // again; the lone parts made by extractSplitPart are the yardstick.
        PdfSplitSource cut(source);
        // The two-page source needs its own list, since indexes 2 and 3 would be out of range
        // there. The order goes back and forth, and the longer list asks for pages 2, 3 twice, so
        // a part that altered the shared state would show in a later one.
        const QList<QList<int>> parts = source.pageCount() == 2 ? QList<QList<int>>{{1}, {0}, {0, 1}}
                                                                : QList<QList<int>>{{2, 3}, {0}, {1, 2}, {2, 3}};
        int n = 0;
        for (const QList<int>& pages : parts) {
            ++n;
            const auto shared = written(cut.part(pages),
                                        QStringLiteral("%1-shared-%2.pdf").arg(QLatin1String(name)).arg(n));
            const auto alone = written(extractSplitPart(source, pages),
                                       QStringLiteral("%1-alone-%2.pdf").arg(QLatin1String(name)).arg(n));
            EXPECT_EQ(outlineOf(*shared), outlineOf(*alone));
            EXPECT_EQ(linksOf(*shared), linksOf(*alone));
            // Documents without a form give an empty string, as fieldsOf expects an /AcroForm to
            // be there.
            const auto fields = [](QPDF& qpdf) { return qpdf.getRoot().hasKey("/AcroForm") ? fieldsOf(qpdf) : ""; };
            EXPECT_EQ(fields(*shared), fields(*alone));
        }
    }
}

// Every named destination (catalog names, then the name tree's strings) as "name→page" ("?" for nowhere).
std::string namesOf(QPDF& qpdf)
{
    QStringList result;
    // Names from the catalog keep their leading slash and strings from the tree have none, so the
    // two kinds cannot be confused in the result.
    for (auto& [name, value] : qpdf.getRoot().getKey("/Dests").ditems())
        result.append(QString::fromStdString(name) + QStringLiteral("→%1").arg(destinationPage(qpdf, value)));
    QPDFObjectHandle tree = qpdf.getRoot().getKey("/Names").getKeyIfDict("/Dests");
    if (tree.isDictionary())
        for (auto [name, value] : QPDFNameTreeObjectHelper(tree, qpdf))
            result.append(QString::fromStdString(name) + QStringLiteral("→%1").arg(destinationPage(qpdf, value)));
    // Pages count from 1, so an arrow followed by 0 can only mean nowhere; page 10 reads "→10" and
    // is not touched.
    return result.join(QLatin1Char(' ')).replace(QLatin1String("→0"), QLatin1String("→?")).toStdString();
}

// Each page's content, as drawn.
std::vector<std::string> contentsOf(QPDF& qpdf)
{
    std::vector<std::string> result;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(qpdf).getAllPages()) {
        // The content is compared decoded and with a page's separate streams joined, so two files
        // may store it differently and still be equal.
        Pl_Buffer buffer("contents");
        page.pipeContents(&buffer);
        auto data = buffer.getBufferSharedPointer();
        result.emplace_back(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
    return result;
}

TEST_F(DocumentKeeping, SplitPartsWrittenStraightIntoTheirFilesHoldWhatAssembledPartsHold)
{
    // A part of a document without a form goes from the source's objects into its file; it holds what the part
    // assembled in a model of its own holds. A form, or a page twice, takes the assembled way.
    for (const char* name : {"outlined.pdf", "named-destinations.pdf", "headings.pdf", "info-is-page-tree.pdf",
                             "damaged-trailer.pdf", "form.pdf"}) {
        SCOPED_TRACE(name);
        const PdfDocument source = openPDF(dir + "/" + name);
        const int count = source.pageCount();
        // The last page alone, the last before the first, and the first page twice; the list goes
        // on with two middle pages where the document has more than two, and ends with the whole
        // document. Together they cover changed order, repetition and nothing left out.
        QList<QList<int>> parts{{count - 1}, {count - 1, 0}, {0, 0}};
        if (count > 2)
            parts.append({1, 2});
        QList<int> all;
        for (int i = 0; i < count; ++i)
            all.append(i);
        parts.append(all);
        PdfSplitSource cut(source);
        int n = 0;
        for (const QList<int>& pages : parts) {
            SCOPED_TRACE(++n);
            const QString path = dir + QStringLiteral("/%1-direct-%2.pdf").arg(QLatin1String(name)).arg(n);
            // The direct writer also goes through the verified path, so its file has to read back
            // without repair before it is compared with the assembled one.
            writeVerifiedPDF(path, static_cast<int>(pages.size()), [&](const QString& temporary) {
                cut.writePart(pages, temporary, QStringLiteral("Could not save."));
            });
            const auto direct = reopen(path);
            const auto alone = written(extractSplitPart(source, pages),
                                       QStringLiteral("%1-assembled-%2.pdf").arg(QLatin1String(name)).arg(n));
            EXPECT_EQ(outlineOf(*direct), outlineOf(*alone));
            EXPECT_EQ(linksOf(*direct), linksOf(*alone));
            EXPECT_EQ(namesOf(*direct), namesOf(*alone));
            EXPECT_EQ(labelsOf(*direct), labelsOf(*alone));
            EXPECT_EQ(contentsOf(*direct), contentsOf(*alone));
            // The whole information dictionary is compared as text, so an entry that was dropped,
            // added or changed on one of the two ways makes the test fail.
            EXPECT_EQ(direct->getTrailer().getKey("/Info").unparseResolved(),
                      alone->getTrailer().getKey("/Info").unparseResolved());
            EXPECT_EQ(direct->getRoot().getKey("/Lang").unparse(), alone->getRoot().getKey("/Lang").unparse());
            QPDFObjectHandle metadata = direct->getRoot().getKey("/Metadata");
            ASSERT_EQ(metadata.isStream(), alone->getRoot().getKey("/Metadata").isStream());
            if (metadata.isStream()) {
                EXPECT_EQ(metadata.getStreamData()->getSize(),
                          alone->getRoot().getKey("/Metadata").getStreamData()->getSize());
            }
            const auto fields = [](QPDF& qpdf) { return qpdf.getRoot().hasKey("/AcroForm") ? fieldsOf(qpdf) : ""; };
            EXPECT_EQ(fields(*direct), fields(*alone));
            // Nothing leads to, or carries, a page that did not come along, nor the source's page tree.
            EXPECT_EQ(pageObjectsIn(*direct), static_cast<int>(pages.size()));
        }
        // Calls the writer directly, without the verified path around it, so the error seen is the
        // one writePart itself throws. An empty optional stands for a call that went through.
        const auto refused = [&](const QList<int>& pages, const QString& path) -> std::optional<VaraVadidEdodError> {
            try {
                cut.writePart(pages, path, QStringLiteral("Could not save."));
            } catch (const VaraVadidEdodError& error) {
                return error;
            }
            return std::nullopt;
        };
        // An empty list and the index just past the last page are both refused as an invalid
        // range; valid indexes run from 0 to count - 1.
        EXPECT_EQ(refused({}, dir + "/none.pdf")->kind(), Kind::invalidPageRange);
        EXPECT_EQ(refused({count}, dir + "/none.pdf")->kind(), Kind::invalidPageRange);
        // The page is valid, so only the saving can fail here. The caller's message must come back
        // as the detail of the report.
        const auto unwritable = refused({0}, dir + "/no-such-folder/part.pdf");
        ASSERT_TRUE(unwritable);
        EXPECT_EQ(unwritable->kind(), Kind::unknown);
        EXPECT_EQ(unwritable->reportDetail(), QStringLiteral("Could not save."));
    }
}

TEST_F(DocumentKeeping, BookmarkListsThatLeadBackIntoThemselvesEnd)
{
    // The top list leads back to its first item, B is its own first child, and A's children lead back to A1:
    // each item is read once below where it was first met, and every list ends.
    const QString path = dir + "/looped-outline.pdf";
    // Objects 5 to 8 are A, B, A1 and A2. The top list reads A, then B, and ends because B's next
    // item is A again; A's children end after A2 in the same way. Below B come B itself and then
    // A, both without their children, because those were read where the items were first met. B
    // has no /Count and so counts as closed.
    test::writeBytes(path,
                     pdfOfObjects({
                         "<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>",
                         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                         "<< /Type /Outlines /First 5 0 R /Last 6 0 R >>",
                         "<< /Title (A) /Dest [3 0 R /Fit] /First 7 0 R /Next 6 0 R /Count 2 >>",
                         "<< /Title (B) /First 6 0 R /Next 5 0 R >>",
                         "<< /Title (A1) /Next 8 0 R >>",
                         "<< /Title (A2) /Next 7 0 R >>",
                     }));
    const PdfDocument source = openPDF(path);
    EXPECT_EQ(describeEntries(pdfParts::readOutline(source.qpdf())), QStringLiteral("A→1 [A1, A2], B -[B, A→1]"));
    // Writing a part turns what was read into an outline of its own, and qpdf's helper must then
    // find the same finite lists in the file.
    EXPECT_EQ(outlineOf(*written(PdfSplitSource(source).part({0}), QStringLiteral("looped-part.pdf"))),
              "A→1 [A1, A2], B -[B, A→1]");
}

// Runs a real producer's commands in `folder`; the PDF's path, or empty when a program is not installed.
QString produced(const QString& folder, const QList<QStringList>& commands, const QString& pdf)
{
    // The commands run one after the other in the same folder, so a later one can use what an
    // earlier one left there. An uninstalled program ends the attempt with an empty path, which
    // the caller takes as "skip this producer".
    for (const QStringList& command : commands) {
        if (!test::haveProgram(command.first()))
            return {};
        QProcess process;
        process.setWorkingDirectory(folder);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(command.first(), command.mid(1));
        // Three minutes are allowed for each command; one that takes longer is killed and waited
        // for, so that no process remains. The exit code is not looked at here: the caller checks
        // whether the PDF exists.
        if (!process.waitForFinished(180000)) {
            process.kill();
            process.waitForFinished(2000);
        }
    }
    return folder + "/" + pdf;
}

TEST_F(DocumentKeeping, BookmarksOfTeXAndOfficeDocumentsSurviveEveryOperation)
{
    struct Producer {
        const char* name;
        QString source; // file name, then its text
        QByteArray text;
        QList<QStringList> commands;
        QString pdf;
        std::string outline; // as read from the producer's file
        std::string lastPageRemoved;
    };
    // pdflatex runs twice because the contents list and the references come from files written by
    // the first run. The office program gets a profile inside the test folder, which keeps the run
    // apart from the user's own settings. The pages in the expected outlines follow from the page
    // breaks in the texts, so the two have to be changed together.
    const QList<Producer> producers{
        {"pdfTeX with hyperref",
         QStringLiteral("report.tex"),
         "\\documentclass{article}\\usepackage{hyperref}\\begin{document}\\tableofcontents\n"
         "\\section{One}\\label{one} See \\ref{two}.\\newpage\\subsection{One A} More.\\newpage\n"
         "\\section{Two}\\label{two} Text.\\newpage\\section{Three} Back to \\hyperref[one]{one}.\\end{document}\n",
         {{QStringLiteral("pdflatex"), QStringLiteral("-interaction=batchmode"), QStringLiteral("report.tex")},
          {QStringLiteral("pdflatex"), QStringLiteral("-interaction=batchmode"), QStringLiteral("report.tex")}},
         QStringLiteral("report.pdf"),
         "One→1 -[One A→2], Two→3, Three→4",
         "One→1 -[One A→2], Two→3"},
        {"texinfo",
         QStringLiteral("manual.texi"),
         "\\input texinfo\n@setfilename manual.info\n@settitle Manual\n@titlepage\n@title Manual\n@end titlepage\n"
         "@contents\n@ifnottex\n@node Top\n@top Manual\n@end ifnottex\n@menu\n* First::\n* Second::\n@end menu\n"
         "@node First\n@chapter First\nSee @ref{Second}.\n@node Part A\n@section Part A\nMore.\n"
         "@node Second\n@chapter Second\nEnd.\n@bye\n",
         {{QStringLiteral("texi2pdf"), QStringLiteral("--batch"), QStringLiteral("-q"), QStringLiteral("manual.texi")}},
         QStringLiteral("manual.pdf"),
         "1 First→3 -[Part A→3], 2 Second→4",
         "1 First→3 -[Part A→3]"},
        {"LibreOffice",
         QStringLiteral("notes.fodt"),
         R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:xlink="http://www.w3.org/1999/xlink" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles><style:style style:name="Break" style:family="paragraph" style:parent-style-name="Heading_20_1"><style:paragraph-properties fo:break-before="page"/></style:style></office:automatic-styles>
<office:body><office:text>
<text:h text:outline-level="1">Alpha</text:h><text:p>See <text:a xlink:type="simple" xlink:href="#Gamma|outline">Gamma</text:a>.</text:p>
<text:h text:outline-level="2">Alpha Two</text:h>
<text:h text:style-name="Break" text:outline-level="1">Beta</text:h><text:p>Text.</text:p>
<text:h text:style-name="Break" text:outline-level="1">Gamma</text:h><text:p>End.</text:p>
</office:text></office:body></office:document>
)",
         {{QStringLiteral("soffice"), QStringLiteral("-env:UserInstallation=file://") + dir + "/office-profile",
           QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
           QStringLiteral("notes.fodt")}},
         QStringLiteral("notes.pdf"),
         "Alpha→1 [Alpha Two→1], Beta→2, Gamma→3",
         "Alpha→1 [Alpha Two→1], Beta→2"},
    };
    int tried = 0;
    for (const Producer& producer : producers) {
        SCOPED_TRACE(producer.name);
        const QString folder = dir + "/" + producer.pdf + ".d";
        ASSERT_TRUE(QDir().mkpath(folder));
        test::writeBytes(folder + "/" + producer.source, producer.text);
        const QString path = produced(folder, producer.commands, producer.pdf);
        if (path.isEmpty())
            continue;
        // Counted only after the check for an installed program, so the test is reported as
        // skipped just when no producer could run.
        ++tried;
        // An empty path was dealt with above, so a missing file here means that the producer ran
        // and failed.
        ASSERT_TRUE(QFile::exists(path)) << "the producer is installed but made nothing";
        const PdfDocument source = openPDF(path);
        const int count = source.pageCount();
        const std::string full = describeEntries(pdfParts::readOutline(source.qpdf())).toStdString();
        EXPECT_EQ(full, producer.outline);
        QList<int> all, reversed;
        for (int i = 0; i < count; ++i) {
            all.append(i);
            reversed.prepend(i);
        }
        struct Case {
            const char* name;
            std::function<PdfDocument()> run;
            std::string outline;
            // False for the removal, where a link to the page that is gone may rightly lead
            // nowhere.
            bool everyPage; // every link then still leads somewhere
        };
        // Most expected outlines are worked out from the one read, because the page count depends
        // on the producer. With four pages, reversing turns page 1 into 4 + 1 - 1 = 4, and merging
        // raises the second copy's page 1 to 5.
        const QList<Case> cases{
            {"rotate", [&] { return rotatePages(source, {0}, 90); }, full, true},
            {"extract all", [&] { return extractPages(source, all); }, full, true},
            {"split part", [&] { return extractSplitPart(source, all); }, full, true},
            {"reorder", [&] { return reorderPages(source, reversed); },
             renumbered(full, [&](int page) { return count + 1 - page; }), true},
            {"remove last", [&] { return removePages(source, {count - 1}); }, producer.lastPageRemoved, false},
            {"merge",
             [&] {
                 return mergeDocuments({source, openPDF(path)});
             },
             full + ", " + renumbered(full, [&](int page) { return page + count; }), true},
        };
        const std::string links = linksOf(source.qpdf());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const auto output = written(c.run(), QStringLiteral("%1-%2.pdf").arg(producer.pdf, QLatin1String(c.name)));
            EXPECT_EQ(outlineOf(*output), c.outline);
            // The link check is left out when the producer's file has no links at all. Otherwise
            // no link may lead nowhere after an operation that kept all pages.
            if (c.everyPage && !links.empty()) {
                EXPECT_FALSE(QString::fromStdString(linksOf(*output)).contains(QLatin1Char('?'))) << linksOf(*output);
            }
        }
        const QString numbered = dir + "/" + producer.pdf + "-numbered.pdf";
        writePageNumberedPDF(source, VaraVadidEdodCorner::bottomCenter, 1, numbered);
        EXPECT_EQ(outlineOf(*reopen(numbered)), full);
    }
    if (tried == 0)
        GTEST_SKIP() << "no producer (pdflatex, texi2pdf, soffice) installed";
}

TEST_F(DocumentKeeping, OneVerdictForOneFileAcrossTheTools)
{
    // Files other tools accept: password protection, its removal, splitting and page numbers accept them too,
    // and write files that read back as written.
    for (const char* name : {"damaged-trailer.pdf", "info-is-page-tree.pdf"}) {
        SCOPED_TRACE(name);
        const PdfDocument source = openPDF(dir + "/" + name);
        const int count = source.pageCount();
        const QString out = dir + "/" + name + ".out";
        ASSERT_TRUE(QDir().mkpath(out));
        written(rotatePages(source, {0}, 90), QStringLiteral("%1-rotated.pdf").arg(QLatin1String(name)));
        writeVerifiedPDF(
            out + "/protected.pdf", count,
            [&](const QString& temporary) { writePasswordProtectedPDF(source, QStringLiteral("secret"), temporary); },
            {}, QStringLiteral("secret"));
        EXPECT_EQ(readBackPdf(out + "/protected.pdf", count, QStringLiteral("secret")), PdfReadBack::matches);
        // The removal of the password starts from the protected file just written, so it is tested
        // on this program's own output and not on the source.
        const PdfDocument locked = openPDF(out + "/protected.pdf", QStringLiteral("secret"));
        writeVerifiedPDF(out + "/unlocked.pdf", count,
                         [&](const QString& temporary) { writeUnlockedPDF(locked, temporary); });
        EXPECT_EQ(readBackPdf(out + "/unlocked.pdf", count), PdfReadBack::matches);

        QStringList parts;
        QList<int> counts;
        for (int i = 0; i < count; ++i) {
            parts.append(QStringLiteral("%1/part-%2.pdf").arg(out).arg(i + 1));
            // Each part holds a single page, and the list of counts tells the verified writer to
            // expect exactly that.
            counts.append(1);
        }
        // The callback receives the position in the list of files, which here is also the page to
        // cut out, so part 1 holds page index 0.
        writeVerifiedSplitOutputs(parts, counts, [&](int i, const QString& temporary) {
            saveDocumentOrThrow(extractSplitPart(source, {i}), temporary, QStringLiteral("Could not save."));
        });
        writeVerifiedPDF(out + "/numbered.pdf", count, [&](const QString& temporary) {
            writePageNumberedPDF(source, VaraVadidEdodCorner::bottomRight, 1, temporary);
        });
        const QStringList outputs = QStringList(parts) << out + "/numbered.pdf";
        for (const QString& path : outputs) {
            const auto output = reopen(path);
            // No page tree stands in for the information: nothing of the source's pages comes along there.
            EXPECT_EQ(pageObjectsIn(*output), static_cast<int>(output->getAllPages().size())) << path.toStdString();
            // /Kids is a key of page tree nodes and has no place in document information, so
            // finding it would mean that the page tree had been copied there.
            EXPECT_FALSE(output->getTrailer().getKey("/Info").hasKey("/Kids")) << path.toStdString();
        }
    }
}

TEST_F(DocumentKeeping, MergeOnTheFirstDocumentsOwnModelWritesWhatAWorkingCopyWrites)
{
    // A caller that hands its documents over lets the merge build on the first one's model; one that keeps
    // them gets a working copy and its document stays as it was. Both write the same file (but for the
    // random half of the /ID), also for files qpdf only reads by repairing them.
    const auto withoutId = [](QByteArray bytes) {
        static const QRegularExpression id(QStringLiteral("/ID \\[<[0-9a-f]*><[0-9a-f]*>\\]"));
        return QString::fromLatin1(bytes).remove(id);
    };
    const QString second = dir + "/outlined.pdf";
    for (const char* name :
         {"form.pdf", "outlined.pdf", "damaged-trailer.pdf", "named-destinations.pdf", "info-is-page-tree.pdf"}) {
        SCOPED_TRACE(name);
        const QString path = dir + "/" + name;
        const PdfDocument kept = openPDF(path);
        const int count = kept.pageCount();
        // The list receives a copy of `kept` while the variable lives on, so the merge is not the
        // only holder of the document and has to build on a working copy.
        const auto copied = mergeDocuments({kept, openPDF(second)}).saveToMemory();
        ASSERT_TRUE(copied);
        EXPECT_EQ(kept.pageCount(), count);

        QList<PdfDocument> handedOver{openPDF(path), openPDF(second)};
        // Moving the list gives the merge the only hold on these documents, which is the condition
        // for building on the first one's model. A plain copy of the list would silently test the
        // other way a second time.
        const PdfDocument merged = mergeDocuments(std::move(handedOver));
        const auto taken = merged.saveToMemory();
        ASSERT_TRUE(taken);
        EXPECT_EQ(withoutId(*taken), withoutId(*copied));
        EXPECT_EQ(merged.pageCount(), count + openPDF(second).pageCount());
    }
}
