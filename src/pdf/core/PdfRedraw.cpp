#include "pdf/core/PdfRedraw.h"

#include "pdf/core/PdfDocumentParts.h"
#include "pdf/core/PdfImagePages.h"
#include "platform/Fonts.h"

#include <QBuffer>
#include <set>
#include <QFile>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPdfWriter>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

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

// A page drawn by one content stream as a form XObject that lends that stream as stored, filters and all,
// so nothing is decoded.
QPDFObjectHandle formOfPage(QPDF& qpdf, QPDFObjectHandle page, const std::vector<QPDFObjectHandle>& streams)
{
    QPDFObjectHandle form;
    if (streams.size() == 1) {
        form = QPDFObjectHandle(streams.front()).copyStream();
        QPDFObjectHandle dict = form.getDict();
        for (const std::string& key : dict.getKeys())
            if (key != "/Length" && key != "/Filter" && key != "/DecodeParms")
                dict.removeKey(key);
    } else {
        form = qpdf.newStream(std::string());
    }
    QPDFObjectHandle dict = form.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    dict.replaceKey("/BBox", pdfRectangle(pageGeometryOf(page).mediaBox));
    QPDFObjectHandle resources = page.getKey("/Resources");
    dict.replaceKey("/Resources", resources.isDictionary() ? resources.shallowCopy()
                                                           : QPDFObjectHandle::newDictionary());
    if (page.hasKey("/Group"))
        dict.replaceKey("/Group", page.getKey("/Group"));
    return form;
}

// An object of `from` copied into `to` (a direct one made indirect in `from` first, as copying asks).
QPDFObjectHandle copyInto(QPDF& to, QPDF& from, QPDFObjectHandle object)
{
    return to.copyForeignObject(object.isIndirect() ? object : from.makeIndirectObject(object));
}

// A name the /XObject dictionary `xobjects` does not use yet: `wanted`, else `wanted` with a number.
std::string freeXObjectName(QPDFObjectHandle xobjects, const std::string& wanted)
{
    std::string name = wanted;
    for (int n = 1; xobjects.hasKey(name); ++n)
        name = wanted + "_" + std::to_string(n);
    return name;
}

// All overlays in one QPdfWriter document, one page per source page (fonts are embedded once).
QByteArray drawOverlays(const std::vector<PdfPageGeometry>& pages, const PageOverlayDrawer& drawer,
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
        drawer(static_cast<int>(i), painter, QRectF(QPointF(0, 0), size));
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
void drawFieldsThatAskForIt(QPDF& work)
{
    QPDFAcroFormDocumentHelper forms(work);
    if (!forms.getNeedAppearances())
        return;
    forms.generateAppearancesIfNeeded();
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(work).getAllPages()) {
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
    to.copyAnnotations(QPDFPageObjectHelper(from),
                       QPDFMatrix(toUpright.m11(), toUpright.m12(), toUpright.m21(), toUpright.m22(), toUpright.dx(),
                                  toUpright.dy()),
                       &outputForms, &workForms);
}

// Widgets kept on the redrawn pages stay fields of the output's form, which takes the source form's defaults.
void keepFormOfKeptWidgets(QPDF& work, QPDF& output)
{
    std::vector<QPDFObjectHandle> fields;
    std::set<QPDFObjGen> seen;
    for (const QPDFObjectHandle& page : output.getAllPages()) {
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
void keepDocumentParts(QPDF& work, QPDF& output)
{
    pdfParts::copyDocumentDescription(work, output);
    const std::vector<QPDFObjectHandle> pages = output.getAllPages();
    pdfParts::PageMap map;
    pdfParts::PageLabels labels;
    for (size_t i = 0; i < pages.size(); ++i) {
        map.emplace(static_cast<int>(i), pages[i]);
        labels.add(work, static_cast<int>(i), static_cast<int>(i));
    }
    labels.write(output);
    pdfParts::writeOutline(output, {{pdfParts::readOutline(work), map}});
}

void redraw(const PdfDocument& document, const QString& outputPath, const PageOverlayDrawer& drawer,
            const CancelToken& cancel, bool keepVisibleArea)
{
    if (document.pageCount() < 1)
        throw VaraVadidEdodError(VaraVadidEdodError::Kind::damagedPDF);
    // A working copy whose annotation appearances become part of the page content.
    const auto copy = document.workingCopy();
    if (!copy)
        throw copy.error();
    QPDF& work = **copy;
    QByteArray overlayBytes;
    QPDF overlay;
    overlay.setSuppressWarnings(true);
    auto output = QPDF::create();
    output->emptyPDF();
    try {
        drawFieldsThatAskForIt(work);
        std::vector<std::vector<QPDFObjectHandle>> unflattened;
        for (const QPDFObjectHandle& page : work.getAllPages())
            unflattened.push_back(drawnByTheViewer(page));
        QPDFPageDocumentHelper(work).flattenAnnotations();
        QPDFAcroFormDocumentHelper workForms(work);
        QPDFAcroFormDocumentHelper outputForms(*output);
        work.pushInheritedAttributesToPage();
        const std::vector<QPDFObjectHandle> pages = work.getAllPages();
        std::vector<PdfPageGeometry> geometry;
        for (const QPDFObjectHandle& page : pages)
            geometry.push_back(pageGeometryOf(page));
        if (drawer) {
            overlayBytes = drawOverlays(geometry, drawer, cancel);
            overlay.processMemoryFile("overlay", overlayBytes.constData(), static_cast<size_t>(overlayBytes.size()));
        }
        const std::vector<QPDFObjectHandle> overlayPages = drawer ? overlay.getAllPages()
                                                                  : std::vector<QPDFObjectHandle>{};
        if (drawer && overlayPages.size() != pages.size())
            throw VaraVadidEdodError::unknown(QStringLiteral("Could not create a PDF writing context."));
        QPDFPageDocumentHelper outputPages(*output);
        for (size_t i = 0; i < pages.size(); ++i) {
            throwIfCancelled(cancel);
            const PdfPageGeometry& g = geometry[i];
            const QTransform toUpright = g.displayTransform();
            const QSizeF size = g.displayedMediaSize();
            const QRectF pageRect(QPointF(0, 0), size);

            QPDFObjectHandle overlayForm;
            if (drawer) {
                overlayForm = formOfPage(overlay, overlayPages[i], contentStreams(overlayPages[i]));
                const QRectF overlayBox = pageGeometryOf(overlayPages[i]).mediaBox;
                const double dy = size.height() - overlayBox.bottom(); // the overlay's top edge on the page's top edge
                overlayForm.getDict().replaceKey("/Matrix",
                                                 matrixArray(QTransform(1, 0, 0, 1, -overlayBox.left(), dy)));
                overlayForm = output->copyForeignObject(overlayForm);
            }
            const QRectF visible = toUpright.mapRect(g.cropBox.intersected(g.mediaBox)).intersected(pageRect);

            QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
            page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
            page.replaceKey("/MediaBox", pdfRectangle(pageRect));
            if (keepVisibleArea)
                page.replaceKey("/CropBox", pdfRectangle(visible.isEmpty() ? pageRect : visible));
            const std::vector<QPDFObjectHandle> streams = contentStreams(pages[i]);
            if (streams.size() <= 1) {
                // One stream (or none): the page becomes a form XObject drawn upright.
                QPDFObjectHandle form = formOfPage(work, pages[i], streams);
                form.getDict().replaceKey("/Matrix", matrixArray(toUpright));
                QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
                xobjects.replaceKey("/Fx0", output->copyForeignObject(form));
                QByteArray content = "q /Fx0 Do Q\n";
                if (drawer) {
                    xobjects.replaceKey("/Fx1", overlayForm);
                    content += "q /Fx1 Do Q\n";
                }
                QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
                resources.replaceKey("/XObject", xobjects);
                page.replaceKey("/Resources", resources);
                page.replaceKey("/Contents", output->newStream(content.toStdString()));
            } else {
                // Several streams (a form would need them joined, decoded in memory): each stays a content
                // stream of the page as stored, between streams that turn it upright (clipped to its media
                // box, as a form's bounding box would) and restore the state before the overlay.
                QPDFObjectHandle source = pages[i];
                QPDFObjectHandle sourceResources = source.getKey("/Resources");
                QPDFObjectHandle resources = sourceResources.isDictionary()
                    ? copyInto(*output, work, sourceResources).shallowCopy()
                    : QPDFObjectHandle::newDictionary();
                const QRectF box = g.mediaBox;
                const auto number = [](double v) { return QByteArray::number(v, 'f', 6); };
                const QByteArray before = "q "
                    + pdfImagePages::matrixOperator(toUpright.m11(), toUpright.m12(), toUpright.m21(), toUpright.m22(),
                                                    toUpright.dx(), toUpright.dy())
                    + '\n' + number(box.left()) + ' ' + number(box.top()) + ' ' + number(box.width()) + ' '
                    + number(box.height()) + " re W n\n";
                QByteArray after = "\nQ\n";
                if (drawer) {
                    QPDFObjectHandle xobjects = resources.getKey("/XObject");
                    xobjects = xobjects.isDictionary() ? xobjects.shallowCopy() : QPDFObjectHandle::newDictionary();
                    const std::string name = freeXObjectName(xobjects, "/Fx1");
                    xobjects.replaceKey(name, overlayForm);
                    resources.replaceKey("/XObject", xobjects);
                    after += "q " + QByteArray::fromStdString(name) + " Do Q\n";
                }
                QPDFObjectHandle contents = QPDFObjectHandle::newArray();
                contents.appendItem(output->newStream(before.toStdString()));
                for (const QPDFObjectHandle& stream : streams)
                    contents.appendItem(output->copyForeignObject(stream));
                contents.appendItem(output->newStream(after.toStdString()));
                page.replaceKey("/Resources", resources);
                page.replaceKey("/Contents", contents);
                if (source.hasKey("/Group"))
                    page.replaceKey("/Group", copyInto(*output, work, source.getKey("/Group")));
            }
            const QPDFObjectHandle added = output->makeIndirectObject(page);
            outputPages.addPage(QPDFPageObjectHelper(added), false);
            keepDrawnByTheViewer(unflattened[i], pages[i], QPDFPageObjectHelper(added), toUpright, outputForms,
                                 workForms);
        }
        keepFormOfKeptWidgets(work, *output);
        keepDocumentParts(work, *output);
    } catch (const VaraVadidEdodError&) {
        throw;
    } catch (const OperationCancelled&) {
        throw;
    } catch (const std::exception&) {
        throw VaraVadidEdodError(VaraVadidEdodError::Kind::damagedPDF);
    }
    try {
        QPDFWriter writer(*output);
        writer.setStreamDataMode(qpdf_s_preserve); // streams as stored: none is inflated to be compressed again
        writeToFile(writer, outputPath, cancel);
    } catch (const QPDFExc&) {
        throw VaraVadidEdodError(VaraVadidEdodError::Kind::damagedPDF); // the source's data could not be read
    } catch (const std::exception&) {
        throw VaraVadidEdodError::unknown(QStringLiteral("Could not create the output file."));
    }
}

} // namespace

void writeRedrawnPDF(const PdfDocument& document, const QString& outputPath, const PageOverlayDrawer& drawer,
                     const CancelToken& cancel)
{
    redraw(document, outputPath, drawer, cancel, true);
}

void writeMediaBoxRedrawnPDF(const PdfDocument& document, const QString& outputPath, const PageOverlayDrawer& drawer,
                             const CancelToken& cancel)
{
    redraw(document, outputPath, drawer, cancel, false);
}

void writePageNumberedPDF(const PdfDocument& document, VaraVadidEdodCorner corner, int firstNumber,
                          const QString& outputPath, const CancelToken& cancel)
{
    const QFont font = fonts::ui(11, QFont::Medium);
    redraw(
        document, outputPath,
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
