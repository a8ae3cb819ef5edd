#include "pdf/core/PdfRedraw.h"

#include "pdf/core/PdfDocumentParts.h"
#include "pdf/core/PdfFileWriter.h"
#include "pdf/core/PdfImagePages.h"
#include "platform/Fonts.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPdfWriter>
#include <malloc.h>
#include <mutex>
#include <optional>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <set>

namespace tolvane {

namespace {

QPDFObjectHandle matrixArray(const QTransform& t)
{
    return QPDFObjectHandle::newArray(
        std::vector<QPDFObjectHandle>{QPDFObjectHandle::newReal(t.m11(), 6), QPDFObjectHandle::newReal(t.m12(), 6),
                                      QPDFObjectHandle::newReal(t.m21(), 6), QPDFObjectHandle::newReal(t.m22(), 6),
                                      QPDFObjectHandle::newReal(t.dx(), 6), QPDFObjectHandle::newReal(t.dy(), 6)});
}

// The content streams of a page: one stream, the streams of an array, or nothing for a page without
// content. Anything else in an array means the page cannot be read.
std::vector<QPDFObjectHandle> contentStreams(QPDFObjectHandle page)
{
    QPDFObjectHandle contents = page.getKey("/Contents");
    if (contents.isStream())
        return {contents};
    std::vector<QPDFObjectHandle> streams;
    if (!contents.isArray())
        return streams;
    for (QPDFObjectHandle item : contents.aitems()) {
        if (!item.isStream())
            throw VaraVadidEdodError(VaraVadidEdodError::Kind::damagedPDF);
        streams.push_back(item);
    }
    return streams;
}

// The dictionary of the form XObject a page becomes: a page drawn by one content stream lends that stream
// as stored, filters and all, so nothing is decoded; any other page's form is empty.
QPDFObjectHandle formDictionary(QPDFObjectHandle page, const QRectF& mediaBox,
                                const std::vector<QPDFObjectHandle>& streams)
{
    QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
    if (streams.size() == 1) {
        QPDFObjectHandle stored = QPDFObjectHandle(streams.front()).getDict();
        for (const char* key : {"/Filter", "/DecodeParms"})
            if (stored.hasKey(key))
                dict.replaceKey(key, stored.getKey(key));
    }
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    dict.replaceKey("/BBox", pdfRectangle(mediaBox));
    QPDFObjectHandle resources = QPDFPageObjectHelper(page).getAttribute("/Resources", false);
    dict.replaceKey("/Resources",
                    resources.isDictionary() ? resources.shallowCopy() : QPDFObjectHandle::newDictionary());
    if (page.hasKey("/Group"))
        dict.replaceKey("/Group", page.getKey("/Group"));
    return dict;
}

// Writes a page as a form XObject (see formDictionary) placed by `matrix`; returns its number.
int writeForm(PdfFileWriter& file, QPDFObjectHandle page, const QRectF& mediaBox,
              const std::vector<QPDFObjectHandle>& streams, const QTransform& matrix)
{
    QPDFObjectHandle dict = formDictionary(page, mediaBox, streams);
    dict.replaceKey("/Matrix", matrixArray(matrix));
    return streams.size() == 1 ? file.writeStream(dict, streams.front()) : file.writeStream(dict, QByteArray());
}

// A name the /XObject dictionary `xobjects` does not use yet: `wanted`, else `wanted` with a number.
std::string freeXObjectName(QPDFObjectHandle xobjects, const std::string& wanted)
{
    std::string name = wanted;
    for (int n = 1; xobjects.hasKey(name); ++n)
        name = wanted + "_" + std::to_string(n);
    return name;
}

// QPdfWriter compresses each page it finishes through buffers of ten megabytes, allocated and freed again.
// Above the C library's mapping threshold each is mapped on its own: every page then maps and unmaps them,
// flushing the page tables of all the program's threads, and the drawing of short pages runs at a few
// hundred a second. While pages with overlays are redrawn such buffers come from the heap, which keeps them
// between pages; afterwards buffers of a megabyte or more are mapped on their own again (as the image codec
// sets it) and the heap gives back what it keeps.
class LargeBuffersFromTheHeap {
public:
    LargeBuffersFromTheHeap()
    {
        const std::lock_guard lock(mutex());
        if (users()++ == 0) {
            ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
            ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
        }
    }
    ~LargeBuffersFromTheHeap()
    {
        const std::lock_guard lock(mutex());
        if (--users() == 0) {
            ::mallopt(M_TRIM_THRESHOLD, 128 << 10);
            ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
            ::malloc_trim(0);
        }
    }
    LargeBuffersFromTheHeap(const LargeBuffersFromTheHeap&) = delete;
    LargeBuffersFromTheHeap& operator=(const LargeBuffersFromTheHeap&) = delete;

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static int& users()
    {
        static int n = 0;
        return n;
    }
};

// The overlays of the pages from `first` on in one QPdfWriter document, one page per source page (fonts and
// images are embedded once).
QByteArray drawOverlays(const std::vector<PdfPageGeometry>& pages, size_t first, const PageOverlayDrawer& drawer,
                        const CancelToken& cancel)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setCreator(QStringLiteral("Tolvane"));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    for (size_t i = 0; i < pages.size(); ++i) {
        throwIfCancelled(cancel);
        const QSizeF size = pages[i].displayedMediaSize();
        writer.setPageSize(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch));
        if (i == 0) {
            if (!painter.begin(&writer))
                throw VaraVadidEdodError::unknown(QStringLiteral("Could not create a PDF writing context."));
        } else {
            writer.newPage();
        }
        painter.save();
        drawer(static_cast<int>(first + i), painter, QRectF(QPointF(0, 0), size));
        painter.restore();
    }
    painter.end();
    return bytes;
}

// Stores a stream's data as read, with the token filters qpdf attached to it applied: copying a stream
// into another document takes its stored data only.
void storeFilteredData(QPDFObjectHandle stream)
{
    if (!stream.isStream())
        return;
    const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
    stream.replaceStreamData(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()),
                             QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
}

// Form fields that ask viewers to draw them (/NeedAppearances) get their look first, so that flattening
// keeps their text. qpdf writes a field's value into its appearance through a token filter, which is
// made part of the stream's data here.
void drawFieldsThatAskForIt(QPDF& work, const CancelToken& cancel)
{
    QPDFAcroFormDocumentHelper forms(work);
    if (!forms.getNeedAppearances())
        return;
    forms.generateAppearancesIfNeeded();
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(work).getAllPages()) {
        throwIfCancelled(cancel);
        for (QPDFAnnotationObjectHelper& widget : forms.getWidgetAnnotationsForPage(page)) {
            QPDFObjectHandle normal = widget.getObjectHandle().getKey("/AP").getKey("/N");
            if (normal.isDictionary() && !normal.isStream()) {
                for (const std::string& state : normal.getKeys())
                    storeFilteredData(normal.getKey(state));
            } else {
                storeFilteredData(normal);
            }
        }
    }
}

// Annotations flattening would drop: those without an appearance of their own, which the viewer draws (a
// free text without /DA, a field no appearance could be made for). Links are not among them (the pages
// they lead to are not the redrawn ones), nor pop-ups (they belong to notes that are flattened).
std::vector<QPDFObjectHandle> drawnByTheViewer(QPDFObjectHandle page)
{
    std::vector<QPDFObjectHandle> kept;
    for (QPDFAnnotationObjectHelper& annotation : QPDFPageObjectHelper(page).getAnnotations()) {
        const std::string subtype = annotation.getSubtype();
        if (subtype == "/Link" || subtype == "/Popup" || annotation.getAppearanceStream("/N").isStream())
            continue;
        QPDFObjectHandle object = annotation.getObjectHandle();
        object.removeKey("/P"); // the source page does not come along
        kept.push_back(object);
    }
    return kept;
}

// They stay annotations of the redrawn page, placed by the page's own transform.
void keepDrawnByTheViewer(const std::vector<QPDFObjectHandle>& annotations, QPDFObjectHandle from,
                          QPDFPageObjectHelper to, const QTransform& toUpright, QPDFAcroFormDocumentHelper& outputForms,
                          QPDFAcroFormDocumentHelper& workForms)
{
    if (annotations.empty())
        return;
    from.replaceKey("/Annots", QPDFObjectHandle::newArray(annotations));
    to.copyAnnotations(
        QPDFPageObjectHelper(from),
        QPDFMatrix(toUpright.m11(), toUpright.m12(), toUpright.m21(), toUpright.m22(), toUpright.dx(), toUpright.dy()),
        &outputForms, &workForms);
}

// Widgets kept on the redrawn pages stay fields of the output's form, which takes the source form's defaults.
void keepFormOfKeptWidgets(QPDF& work, QPDF& output, const std::vector<QPDFObjectHandle>& pages)
{
    std::vector<QPDFObjectHandle> fields;
    std::set<QPDFObjGen> seen;
    for (const QPDFObjectHandle& page : pages) {
        for (QPDFAnnotationObjectHelper& annotation : QPDFPageObjectHelper(page).getAnnotations()) {
            if (annotation.getSubtype() != "/Widget")
                continue;
            QPDFObjectHandle field = annotation.getObjectHandle();
            for (int depth = 0; depth < 32 && field.getKey("/Parent").isDictionary(); ++depth)
                field = field.getKey("/Parent");
            if (field.isIndirect() && seen.insert(field.getObjGen()).second)
                fields.push_back(field);
        }
    }
    if (fields.empty())
        return;
    QPDFObjectHandle form = output.getRoot().getKey("/AcroForm");
    if (!form.isDictionary()) {
        form = output.makeIndirectObject(QPDFObjectHandle::newDictionary());
        output.getRoot().replaceKey("/AcroForm", form);
    }
    QPDFObjectHandle listed = form.getKey("/Fields");
    if (!listed.isArray()) {
        listed = QPDFObjectHandle::newArray();
        form.replaceKey("/Fields", listed);
    }
    for (QPDFObjectHandle item : listed.aitems())
        seen.erase(item.getObjGen());
    for (const QPDFObjectHandle& field : fields)
        if (seen.count(field.getObjGen()) != 0)
            listed.appendItem(field);
    QPDFObjectHandle source = work.getRoot().getKey("/AcroForm");
    if (!source.isDictionary())
        return;
    for (const char* key : {"/DA", "/DR", "/Q"})
        if (!form.hasKey(key) && source.hasKey(key))
            form.replaceKey(key, output.copyForeignObject(source.getKey(key)));
}

// The redrawn pages keep the document's information, metadata, language, page labels and bookmarks (each
// leading to the redrawn page of its page). Form fields with an appearance are part of the pages now.
void keepDocumentParts(QPDF& work, QPDF& output, const std::vector<QPDFObjectHandle>& pages)
{
    pdfParts::copyDocumentDescription(work, output);
    pdfParts::PageMap map;
    pdfParts::PageLabels labels;
    for (size_t i = 0; i < pages.size(); ++i) {
        map.emplace(static_cast<int>(i), pages[i]);
        labels.add(work, static_cast<int>(i), static_cast<int>(i));
    }
    labels.write(output);
    pdfParts::writeOutline(output, {{pdfParts::readOutline(work), map}});
}

// Whether flattening changes a document before its pages are redrawn: a page has annotations, or its form
// asks for appearances to be made.
bool flatteningChanges(QPDF& document)
{
    QPDFObjectHandle need = document.getRoot().getKey("/AcroForm").getKey("/NeedAppearances");
    if (need.isBool() && need.getBoolValue())
        return true;
    for (const QPDFObjectHandle& page : document.getAllPages()) {
        QPDFObjectHandle annotations = QPDFObjectHandle(page).getKey("/Annots");
        if (annotations.isArray() && annotations.getArrayNItems() > 0)
            return true;
    }
    return false;
}

// Pages whose overlays are drawn into one document at a time: their drawn content is written and let go
// before the next ones are drawn. Up to this many pages, the overlays' fonts and images are embedded once;
// a longer document embeds them once per part, those equal to an earlier part's being written once.
constexpr size_t kOverlayPart = 1000;

// The overlay page drawn for a page, as a form XObject with its top edge on the page's top edge.
int writeOverlayForm(PdfFileWriter& file, QPDFObjectHandle overlayPage, const QSizeF& size)
{
    const QRectF overlayBox = pageGeometryOf(overlayPage).mediaBox;
    const double dy = size.height() - overlayBox.bottom();
    return writeForm(file, overlayPage, overlayBox, contentStreams(overlayPage),
                     QTransform(1, 0, 0, 1, -overlayBox.left(), dy));
}

// Writes the redrawn page `source` as the object `number` (see writeRedrawnPDF).
void writeRedrawnPage(PdfFileWriter& file, int number, QPDFObjectHandle source, const PdfPageGeometry& g,
                      std::optional<int> overlayForm, QPDFObjectHandle placeholder, int pagesNumber,
                      bool keepVisibleArea)
{
    const QTransform toUpright = g.displayTransform();
    const QSizeF size = g.displayedMediaSize();
    const QRectF pageRect(QPointF(0, 0), size);
    const QRectF visible = toUpright.mapRect(g.cropBox.intersected(g.mediaBox)).intersected(pageRect);
    const auto reference = PdfFileWriter::reference;

    QByteArray page = "<< /Type /Page /MediaBox " + file.text(pdfRectangle(pageRect));
    if (keepVisibleArea)
        page += " /CropBox " + file.text(pdfRectangle(visible.isEmpty() ? pageRect : visible));
    const std::vector<QPDFObjectHandle> streams = contentStreams(source);
    if (streams.size() <= 1) {
        // One stream (or none): the page becomes a form XObject drawn upright.
        const int form = writeForm(file, source, g.mediaBox, streams, toUpright);
        QByteArray xobjects = "/Fx0 " + reference(form);
        QByteArray content = "q /Fx0 Do Q\n";
        if (overlayForm) {
            xobjects += " /Fx1 " + reference(*overlayForm);
            content += "q /Fx1 Do Q\n";
        }
        const int contents = file.writeStream(QPDFObjectHandle::newDictionary(), content);
        page += " /Resources << /XObject << " + xobjects + " >> >> /Contents " + reference(contents);
    } else {
        // Several streams (a form would need them joined, decoded in memory): each stays a content
        // stream of the page as stored, between streams that turn it upright (clipped to its media
        // box, as a form's bounding box would) and restore the state before the overlay.
        QPDFObjectHandle sourceResources = QPDFPageObjectHelper(source).getAttribute("/Resources", false);
        QPDFObjectHandle resources = sourceResources.isDictionary() ? sourceResources.shallowCopy()
                                                                    : QPDFObjectHandle::newDictionary();
        const QRectF box = g.mediaBox;
        const auto number = [](double v) { return QByteArray::number(v, 'f', 6); };
        const QByteArray before = "q "
            + pdfImagePages::matrixOperator(toUpright.m11(), toUpright.m12(), toUpright.m21(), toUpright.m22(),
                                            toUpright.dx(), toUpright.dy())
            + '\n' + number(box.left()) + ' ' + number(box.top()) + ' ' + number(box.width()) + ' '
            + number(box.height()) + " re W n\n";
        QByteArray after = "\nQ\n";
        QByteArray resourcesText;
        if (overlayForm) {
            QPDFObjectHandle xobjects = resources.getKey("/XObject");
            xobjects = xobjects.isDictionary() ? xobjects.shallowCopy() : QPDFObjectHandle::newDictionary();
            const std::string name = freeXObjectName(xobjects, "/Fx1");
            resources.removeKey("/XObject");
            QByteArray xobjectsText = file.text(xobjects);
            xobjectsText.chop(2); // ">>"
            xobjectsText += QByteArray::fromStdString(QPDFObjectHandle::newName(name).unparse()) + ' '
                + reference(*overlayForm) + " >>";
            resourcesText = file.text(resources);
            resourcesText.chop(2);
            resourcesText += "/XObject " + xobjectsText + " >>";
            after += "q " + QByteArray::fromStdString(name) + " Do Q\n";
        } else {
            resourcesText = file.text(resources);
        }
        QByteArray contents = "[" + reference(file.writeStream(QPDFObjectHandle::newDictionary(), before));
        for (const QPDFObjectHandle& stream : streams)
            contents += ' ' + file.text(stream);
        contents += ' ' + reference(file.writeStream(QPDFObjectHandle::newDictionary(), after)) + ']';
        page += " /Resources " + resourcesText + " /Contents " + contents;
        if (source.hasKey("/Group")) {
            // The group is an object of its own, as a copy between documents makes it.
            QPDFObjectHandle group = source.getKey("/Group");
            if (group.isIndirect()) {
                page += " /Group " + file.text(group);
            } else {
                const int written = file.reserve();
                file.writeText(written, file.text(group));
                page += " /Group " + reference(written);
            }
        }
    }
    page += " /Parent " + reference(pagesNumber);
    QPDFObjectHandle annotations = placeholder.getKey("/Annots");
    if (annotations.isArray())
        page += " /Annots " + file.text(annotations);
    file.writeText(number, page + " >>");
}

void redraw(PdfDocument document, const QString& outputPath, const PageOverlayDrawer& drawer, const CancelToken& cancel,
            bool keepVisibleArea)
{
    const int pageCount = document.pageCount();
    if (pageCount < 1)
        throw VaraVadidEdodError(VaraVadidEdodError::Kind::damagedPDF);
    // Annotation appearances become part of the page content: on the document's own model when its caller
    // handed it over, else on a working copy. A document without annotations is read as it is: nothing
    // changes it, and a long one is not held twice.
    std::shared_ptr<QPDF> copy;
    if (flatteningChanges(document.qpdf())) {
        copy = document.takeModel();
        if (!copy) {
            auto made = document.workingCopy(cancel);
            if (!made)
                throw made.error();
            copy = std::move(*made);
        }
    }
    QPDF& work = copy ? *copy : document.qpdf();
    try {
        std::vector<std::vector<QPDFObjectHandle>> unflattened(static_cast<size_t>(pageCount));
        if (copy) {
            drawFieldsThatAskForIt(work, cancel);
            unflattened.clear();
            for (const QPDFObjectHandle& page : work.getAllPages()) {
                throwIfCancelled(cancel);
                unflattened.push_back(drawnByTheViewer(page));
            }
            flattenAnnotations(work, cancel);
            work.pushInheritedAttributesToPage();
        }
        QPDFAcroFormDocumentHelper workForms(work);
        const std::vector<QPDFObjectHandle> pages = work.getAllPages();
        if (unflattened.size() != pages.size())
            throw VaraVadidEdodError(VaraVadidEdodError::Kind::damagedPDF);

        // The output is written page by page as each is made. What the document keeps beside its pages
        // (bookmarks, labels, fields) is gathered in a small model whose page objects stand for the
        // written pages, and written last.
        auto parts = QPDF::create();
        parts->emptyPDF();
        QPDFAcroFormDocumentHelper outputForms(*parts);
        PdfFileWriter file(outputPath, cancel);
        const int pagesNumber = file.reserve(parts->getRoot().getKey("/Pages"));
        std::vector<QPDFObjectHandle> placeholders;
        std::vector<int> numbers;
        placeholders.reserve(pages.size());
        numbers.reserve(pages.size());
        for (size_t i = 0; i < pages.size(); ++i) {
            QPDFObjectHandle placeholder = QPDFObjectHandle::newDictionary();
            placeholder.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
            placeholders.push_back(parts->makeIndirectObject(placeholder));
            numbers.push_back(file.reserve(placeholders.back()));
        }

        std::optional<LargeBuffersFromTheHeap> heap;
        if (drawer)
            heap.emplace();
        for (size_t first = 0; first < pages.size(); first += kOverlayPart) {
            const size_t end = std::min(pages.size(), first + kOverlayPart);
            std::vector<PdfPageGeometry> geometry;
            for (size_t i = first; i < end; ++i)
                geometry.push_back(pageGeometryOf(pages[i]));
            std::shared_ptr<QPDF> overlay;
            std::vector<QPDFObjectHandle> overlayPages;
            QByteArray overlayBytes;
            if (drawer) {
                overlayBytes = drawOverlays(geometry, first, drawer, cancel);
                overlay = QPDF::create();
                overlay->setSuppressWarnings(true);
                overlay->processMemoryFile("overlay", overlayBytes.constData(),
                                           static_cast<size_t>(overlayBytes.size()));
                overlayPages = overlay->getAllPages();
                if (overlayPages.size() != geometry.size())
                    throw VaraVadidEdodError::unknown(QStringLiteral("Could not create a PDF writing context."));
                file.shareEqualObjectsOf(*overlay);
            }
            for (size_t i = first; i < end; ++i) {
                throwIfCancelled(cancel);
                const PdfPageGeometry& g = geometry[i - first];
                std::optional<int> overlayForm;
                if (drawer)
                    overlayForm = writeOverlayForm(file, overlayPages[i - first], g.displayedMediaSize());
                keepDrawnByTheViewer(unflattened[i], pages[i], QPDFPageObjectHelper(placeholders[i]),
                                     g.displayTransform(), outputForms, workForms);
                writeRedrawnPage(file, numbers[i], pages[i], g, overlayForm, placeholders[i], pagesNumber,
                                 keepVisibleArea);
                file.writeReferred();
            }
            if (overlay)
                file.forget(*overlay);
        }
        keepFormOfKeptWidgets(work, *parts, placeholders);
        keepDocumentParts(work, *parts, placeholders);
        file.writePageTree(pagesNumber, numbers);
        file.finish(parts->getRoot(), parts->getTrailer().getKey("/Info"));
    } catch (const VaraVadidEdodError&) {
        throw;
    } catch (const OperationCancelled&) {
        throw;
    } catch (const std::exception&) {
        throw VaraVadidEdodError(VaraVadidEdodError::Kind::damagedPDF); // the source's data could not be read
    }
}

} // namespace

void flattenAnnotations(QPDF& work, const CancelToken& cancel)
{
    QPDFAcroFormDocumentHelper forms(work);
    const bool needAppearances = forms.getNeedAppearances();
    const int forbidden = an_invisible | an_hidden;
    QPDFObjectHandle saveState;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(work).getAllPages()) {
        throwIfCancelled(cancel);
        QPDFObjectHandle pageObject = page.getObjectHandle();
        QPDFObjectHandle resources = page.getAttribute("/Resources", true);
        if (!resources.isDictionary())
            resources = pageObject.replaceKeyAndGetNew("/Resources", QPDFObjectHandle::newDictionary());
        const std::vector<QPDFAnnotationObjectHelper> annotations = page.getAnnotations();
        std::vector<QPDFObjectHandle> kept;
        std::string content;
        QPDFObjectHandle rotateObject = pageObject.getKey("/Rotate");
        const int rotate = rotateObject.isInteger() ? rotateObject.getIntValueAsInt() : 0;
        int nextName = 1;
        for (QPDFAnnotationObjectHelper annotation : annotations) {
            QPDFObjectHandle appearance = annotation.getAppearanceStream("/N");
            const bool widget = annotation.getSubtype() == "/Widget";
            if (needAppearances && widget) {
                kept.push_back(annotation.getObjectHandle());
                continue;
            }
            if (!appearance.isStream())
                continue; // nothing to draw: the annotation goes
            if (widget) {
                QPDFObjectHandle own = appearance.getDict().getKey("/Resources");
                if (own.isIndirect()) {
                    appearance.getDict().replaceKey("/Resources", own.shallowCopy());
                    own = appearance.getDict().getKey("/Resources");
                }
                own.mergeResources(forms.getFieldForAnnotation(annotation).getDefaultResources());
            }
            const std::string name = resources.getUniqueResourceName("/Fxo", nextName);
            const std::string drawn = annotation.getPageContentForAppearance(name, rotate, 0, forbidden);
            if (!drawn.empty()) {
                resources.mergeResources(QPDFObjectHandle::parse("<< /XObject << >> >>"));
                resources.getKey("/XObject").replaceKey(name, appearance);
                ++nextName;
            }
            content += drawn;
        }
        if (kept.size() == annotations.size())
            continue;
        if (kept.empty()) {
            pageObject.removeKey("/Annots");
        } else {
            QPDFObjectHandle old = pageObject.getKey("/Annots");
            QPDFObjectHandle remaining = QPDFObjectHandle::newArray(kept);
            if (old.isIndirect())
                work.replaceObject(old.getObjGen(), remaining);
            else
                pageObject.replaceKey("/Annots", remaining);
        }
        // One stream that saves the state serves every page (a long document is not given one per page).
        if (!saveState.isStream())
            saveState = work.newStream("q\n");
        page.addPageContents(saveState, true);
        page.addPageContents(work.newStream("\nQ\n" + content), false);
    }
    if (!needAppearances)
        work.getRoot().removeKey("/AcroForm");
}

void writeRedrawnPDF(PdfDocument document, const QString& outputPath, const PageOverlayDrawer& drawer,
                     const CancelToken& cancel)
{
    redraw(std::move(document), outputPath, drawer, cancel, true);
}

void writeMediaBoxRedrawnPDF(PdfDocument document, const QString& outputPath, const PageOverlayDrawer& drawer,
                             const CancelToken& cancel)
{
    redraw(std::move(document), outputPath, drawer, cancel, false);
}

void writePageNumberedPDF(PdfDocument document, VaraVadidEdodCorner corner, int firstNumber, const QString& outputPath,
                          const CancelToken& cancel)
{
    const QFont font = fonts::ui(11, QFont::Medium);
    redraw(
        std::move(document), outputPath,
        [&](int index, QPainter& painter, const QRectF& page) {
            const QString text = QString::number(static_cast<qint64>(index) + firstNumber);
            painter.setFont(font);
            const QFontMetricsF metrics(font, painter.device());
            const double w = metrics.horizontalAdvance(text);
            const double h = metrics.height();
            double x = 0;
            double top = 0; // y down
            switch (corner) {
            case VaraVadidEdodCorner::bottomCenter:
                x = page.center().x() - w / 2;
                top = page.bottom() - 24 - h;
                break;
            case VaraVadidEdodCorner::bottomRight:
                x = page.right() - w - 24;
                top = page.bottom() - 24 - h;
                break;
            case VaraVadidEdodCorner::topRight:
                x = page.right() - w - 24;
                top = page.top() + 24;
                break;
            }
            painter.setPen(QColor(0, 0, 0, qRound(0.72 * 255)));
            painter.drawText(QPointF(x, top + metrics.ascent()), text);
        },
        cancel, false);
}

} // namespace tolvane
