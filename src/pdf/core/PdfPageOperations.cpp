#include "pdf/core/PdfPageOperations.h"

#include "pdf/core/OrderedPrefetch.h"
#include "pdf/core/PdfDocumentParts.h"
#include "pdf/core/PdfFileWriter.h"
#include "pdf/core/VerifiedOutput.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cmath>
#include <map>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <set>
#include <span>
#include <stdexcept>
#include <vector>

namespace tolvane {

namespace {

using Kind = VaraVadidEdodError::Kind;

[[noreturn]] void fail(Kind kind) { throw VaraVadidEdodError(kind); }

} // namespace

// What the parts of a split share of their source, read once.
struct SplitSourceParts {
    std::shared_ptr<const pdfParts::DocumentIndex> index;
    std::shared_ptr<QPDFAcroFormDocumentHelper> forms;
};

namespace {

// A repaired document can carry its damage into what is written from it: qpdf writes the trailer's /Size
// only where the read trailer had one, and a catalog stored in the trailer itself stays there. Both are
// set right before writing.
void mendTrailer(QPDF& qpdf)
{
    QPDFObjectHandle trailer = qpdf.getTrailer();
    if (!trailer.getKey("/Size").isInteger())
        trailer.replaceKey("/Size", QPDFObjectHandle::newInteger(0)); // the writer puts the real count there
    QPDFObjectHandle root = trailer.getKey("/Root");
    if (root.isDictionary() && !root.isIndirect())
        trailer.replaceKey("/Root", qpdf.makeIndirectObject(root));
}

// Stops a stream's data once it passes `limit` bytes.
class LimitedBuffer final : public Pipeline {
public:
    explicit LimitedBuffer(size_t limit) : Pipeline("limited", nullptr), m_limit(limit) {}
    void write(unsigned char const* data, size_t length) override
    {
        if (length > m_limit - m_data.size())
            throw std::length_error("stream data too long");
        m_data.append(reinterpret_cast<const char*>(data), length);
    }
    void finish() override {}
    const std::string& data() const { return m_data; }

private:
    size_t m_limit;
    std::string m_data;
};

// A copied field whose form resources clash with the output's (both name a different font /Helv) gets the
// new names (/Helv_1) in its /DA and its appearances' resources at once, but in its appearances' content only
// through a filter qpdf applies when it decodes the stream to write it, and the output keeps streams as
// stored: the viewer would meet /Helv with no such font and draw nothing. The appearances (every state) of
// the page's annotations are written again here, with the names their resources now use. A stream that does
// not decode, or inflates beyond what an appearance needs, stays as it is.
void writeCopiedAppearances(QPDFObjectHandle page, std::set<QPDFObjGen>& done)
{
    constexpr size_t kLargestAppearance = size_t(16) << 20;
    const auto rewrite = [&](QPDFObjectHandle stream) {
        // Only a stream that was given a renaming filter needs writing again: the usual copy gets none.
        if (!stream.isStream() || !stream.isDataModified()
            || (stream.isIndirect() && !done.insert(stream.getObjGen()).second))
            return;
        try {
            LimitedBuffer decoded(kLargestAppearance);
            bool filtered = false;
            if (!stream.pipeStreamData(&decoded, &filtered, 0, qpdf_dl_generalized, true) || !filtered)
                return;
            Pl_Buffer compressed("appearance");
            Pl_Flate deflate("deflate", &compressed, Pl_Flate::a_deflate);
            deflate.write(reinterpret_cast<const unsigned char*>(decoded.data().data()), decoded.data().size());
            deflate.finish();
            stream.replaceStreamData(compressed.getBufferSharedPointer(), QPDFObjectHandle::newName("/FlateDecode"),
                                     QPDFObjectHandle::newNull());
        } catch (const std::exception&) {
            // left as stored
        }
    };
    QPDFObjectHandle annotations = page.getKey("/Annots");
    if (!annotations.isArray())
        return;
    for (QPDFObjectHandle annotation : annotations.aitems()) {
        QPDFObjectHandle appearances = annotation.isDictionary() ? annotation.getKey("/AP") : QPDFObjectHandle();
        if (!appearances.isDictionary())
            continue;
        for (const char* kind : {"/N", "/R", "/D"}) {
            QPDFObjectHandle appearance = appearances.getKey(kind);
            if (appearance.isDictionary())
                for (auto& [state, stream] : appearance.ditems())
                    rewrite(stream);
            else
                rewrite(appearance);
        }
    }
}

// Builds an operation's output as `qpdf --pages` does. The first document's own model (a working copy, the
// document handed in staying as it is, or the model its last user handed over) keeps what it holds beside its pages:
// information, metadata, language, form, tags, viewer settings. Its pages are taken out of the page tree and the chosen
// ones put back in the asked order (a page chosen twice the second time as a shallow copy); pages of the other
// documents are copied in with their form fields, names that clash renamed. When done, the first
// document's pages that were not chosen become null objects, so nothing in the output points at them
// (or carries their content along), the form keeps the fields of the pages that came along, bookmarks
// are rebuilt for those pages, named destinations are kept for them (a name an earlier document used
// renamed in the links that use it) and page labels follow the pages.
class PageAssembly {
public:
    // `freshBase`: the output starts empty and every document's pages are copied in, the first
    // document's information, metadata and language with them: for a first document whose own page
    // tree cannot be rebuilt. `taken`: the first document's model, handed over to be changed (see
    // PdfDocument::takeModel), in place of a working copy. `cancel` is seen while the working copy is read.
    // `known`: what was read already of the first document (its bookmarks and names, its form), when it is
    // copied into a fresh base, as every part of a split is.
    PageAssembly(const QList<PdfDocument>& documents, bool freshBase, std::shared_ptr<QPDF> taken = {},
                 const CancelToken& cancel = {}, const SplitSourceParts* known = nullptr)
        : m_freshBase(freshBase)
    {
        if (documents.isEmpty())
            fail(Kind::damagedPDF);
        if (freshBase) {
            m_output = QPDF::create();
            m_output->emptyPDF();
        } else if (taken) {
            m_output = std::move(taken);
            mendTrailer(*m_output);
            m_output->pushInheritedAttributesToPage();
        } else {
            auto copy = documents.first().workingCopy(cancel);
            if (!copy)
                throw std::runtime_error("no working copy"); // the assembly starts again on an empty model
            m_output = *copy;
            mendTrailer(*m_output);
            m_output->pushInheritedAttributesToPage();
        }
        m_result = PdfDocument::wrap(m_output, {}, {});
        m_forms = std::make_shared<QPDFAcroFormDocumentHelper>(*m_output);
        for (int i = 0; i < documents.size(); ++i) {
            Source source;
            const bool read = i == 0 && freshBase && known;
            if (!foreign(i)) {
                source.qpdf = m_output.get();
                source.forms = m_forms;
            } else {
                if (!documents[i].isValid())
                    fail(Kind::damagedPDF);
                source.qpdf = &documents[i].qpdf();
                source.qpdf->pushInheritedAttributesToPage();
                source.forms = read ? known->forms : std::make_shared<QPDFAcroFormDocumentHelper>(*source.qpdf);
                m_result.keepSourceAlive(documents[i].shared());
            }
            if (source.qpdf == m_output.get()) {
                source.ownPages = source.qpdf->getAllPages();
                source.pages = source.ownPages;
            } else {
                source.pages = source.qpdf->getAllPages();
            }
            source.index = read
                ? known->index
                : std::make_shared<const pdfParts::DocumentIndex>(pdfParts::readDocumentIndex(*source.qpdf));
            m_sources.push_back(std::move(source));
        }
        if (freshBase) {
            pdfParts::copyDocumentDescription(*m_sources.front().qpdf, *m_output);
            return;
        }
        // All pages are taken out of the page tree at once (qpdf removes one page in time linear in the
        // page count): inherited attributes are on the pages already.
        QPDFObjectHandle tree = m_output->getRoot().getKey("/Pages");
        tree.replaceKey("/Kids", QPDFObjectHandle::newArray());
        tree.replaceKey("/Count", QPDFObjectHandle::newInteger(0));
        m_output->updateAllPagesCache();
    }

    int pageCount(int document) const
    {
        return static_cast<int>(m_sources.at(static_cast<size_t>(document)).pages.size());
    }

    // Puts page `index` of document `document` at the end of the output; returns the output's page.
    QPDFObjectHandle append(int document, int index, Kind outOfRange)
    {
        Source& source = m_sources.at(static_cast<size_t>(document));
        if (index < 0 || index >= static_cast<int>(source.pages.size()))
            fail(outOfRange);
        const QPDFObjectHandle original = source.pages[static_cast<size_t>(index)];
        const auto firstCopy = source.copies.find(index);
        const bool again = firstCopy != source.copies.end();
        QPDFObjectHandle page;
        if (again)
            page = QPDFPageObjectHelper(firstCopy->second).shallowCopyPage().getObjectHandle();
        else
            page = original;
        m_output->addPage(page, false); // a page of another document is copied in here
        QPDFObjectHandle added = m_output->getAllPages().back();
        if (!again)
            source.copies.emplace(index, added);
        if (document > 0)
            source.outputPages.push_back(added); // its links may need renamed destinations
        if (foreign(document) && !again)
            source.copiedFrom.emplace_back(original, added);
        if (source.forms->hasAcroForm() && (foreign(document) || again)) {
            m_forms->fixCopiedAnnotations(added, foreign(document) ? original : added, *source.forms,
                                          &m_referencedFields);
            if (foreign(document) && !again)
                writeCopiedAppearances(added, m_rewrittenAppearances);
        }
        m_labels.add(*source.qpdf, index, m_count++);
        return added;
    }

    PdfDocument finish()
    {
        Source& base = m_sources.front();
        const bool hasForm = m_forms->hasAcroForm(); // without one no page's fields are looked for
        for (size_t i = 0; !m_freshBase && i < base.pages.size(); ++i) {
            const QPDFObjectHandle page = base.pages[i];
            if (base.copies.count(static_cast<int>(i)) != 0) {
                if (!hasForm)
                    continue;
                for (QPDFFormFieldObjectHelper& field : m_forms->getFormFieldsForPage(QPDFPageObjectHelper(page)))
                    m_referencedFields.insert(field.getObjectHandle().getObjGen());
            } else {
                m_output->replaceObject(page.getObjGen(), QPDFObjectHandle::newNull());
            }
        }
        keepReferencedFields();
        m_labels.write(*m_output);
        std::vector<std::pair<const pdfParts::OutlineIndex*, const pdfParts::PageMap*>> outlines;
        pdfParts::DestinationNames names;
        std::set<QPDFObjGen> renamedLinks;
        for (const Source& source : m_sources) {
            const pdfParts::DestinationRenames renames = names.add(source.index->names, source.copies);
            if (!renames.empty())
                for (const QPDFObjectHandle& page : source.outputPages)
                    pdfParts::renameLinkDestinations(page, renames, renamedLinks);
            outlines.emplace_back(&source.index->outline, &source.copies);
        }
        pdfParts::writeOutline(*m_output, outlines);
        names.write(*m_output);
        for (const Source& source : m_sources)
            retargetCopiedLinks(source);
        QPDFObjectHandle root = m_output->getRoot();
        QPDFObjectHandle openAction = root.getKey("/OpenAction");
        if (openAction.isDictionary() && openAction.getKey("/S").isNameAndEquals("/GoTo"))
            openAction = openAction.getKey("/D");
        const bool goneArray = openAction.isArray()
            && (openAction.getArrayNItems() == 0 || openAction.getArrayItem(0).isNull());
        const bool goneName = (openAction.isName() || openAction.isString()) && !names.leadsSomewhere(openAction);
        if (goneArray || goneName)
            root.removeKey("/OpenAction"); // it opened a page that is gone
        return m_result;
    }

private:
    struct Source {
        QPDF* qpdf = nullptr;
        // Its pages: another document's own list, which an assembly only reads (not copied: a long document
        // split into many parts would be copied for each); a copy for the output's model, whose page tree
        // the assembly empties and fills.
        std::span<const QPDFObjectHandle> pages;
        std::vector<QPDFObjectHandle> ownPages;
        std::shared_ptr<QPDFAcroFormDocumentHelper> forms;
        std::shared_ptr<const pdfParts::DocumentIndex> index; // its bookmarks and names
        pdfParts::PageMap copies; // source page index → its first page in the output
        std::vector<QPDFObjectHandle> outputPages; // its output pages (not kept for the first document: its names stay)
        std::vector<std::pair<QPDFObjectHandle, QPDFObjectHandle>> copiedFrom; // a copied page, its output page
    };

    bool foreign(int document) const { return m_freshBase || document != 0; }

    // A copied page's links with an explicit destination lose the page they lead to when it was copied
    // after them: they are pointed again at that page's output copy (read from the source's own link).
    static void retargetCopiedLinks(const Source& source)
    {
        if (source.copiedFrom.empty())
            return;
        // Only a page copied into the output can be pointed at: the copied pages are looked up, not the
        // source's whole page list (a long document split into many parts would walk it for each part).
        std::map<QPDFObjGen, int> indices;
        for (const auto& copy : source.copies)
            indices.emplace(source.pages[static_cast<size_t>(copy.first)].getObjGen(), copy.first);
        const auto retarget = [&](QPDFObjectHandle from, QPDFObjectHandle to, const char* key) {
            QPDFObjectHandle original = from.getKey(key);
            QPDFObjectHandle copied = to.getKey(key);
            if (!original.isArray() || !copied.isArray() || original.getArrayNItems() != copied.getArrayNItems()
                || original.getArrayNItems() == 0)
                return;
            const auto index = indices.find(original.getArrayItem(0).getObjGen());
            const auto page = index == indices.end() ? source.copies.end() : source.copies.find(index->second);
            if (page != source.copies.end())
                copied.setArrayItem(0, page->second);
        };
        for (auto [original, added] : source.copiedFrom) {
            QPDFObjectHandle before = original.getKey("/Annots");
            QPDFObjectHandle after = added.getKey("/Annots");
            if (!before.isArray() || !after.isArray() || before.getArrayNItems() != after.getArrayNItems())
                continue;
            for (int i = 0; i < before.getArrayNItems(); ++i) {
                QPDFObjectHandle from = before.getArrayItem(i);
                QPDFObjectHandle to = after.getArrayItem(i);
                if (!from.isDictionary() || !to.isDictionary() || !from.getKey("/Subtype").isNameAndEquals("/Link"))
                    continue;
                retarget(from, to, "/Dest");
                if (from.getKey("/A").isDictionary() && to.getKey("/A").isDictionary())
                    retarget(from.getKey("/A"), to.getKey("/A"), "/D");
            }
        }
    }

    // The form keeps only the fields whose widgets are on output pages; without any it goes.
    void keepReferencedFields()
    {
        if (!m_forms->hasAcroForm())
            return;
        QPDFObjectHandle root = m_output->getRoot();
        QPDFObjectHandle form = root.getKey("/AcroForm");
        QPDFObjectHandle fields = form.getKey("/Fields");
        if (!fields.isArray())
            return;
        QPDFObjectHandle kept = QPDFObjectHandle::newArray();
        if (fields.isIndirect())
            kept = m_output->makeIndirectObject(kept);
        for (QPDFObjectHandle field : fields.aitems())
            if (m_referencedFields.count(field.getObjGen()) != 0)
                kept.appendItem(field);
        if (kept.getArrayNItems() > 0)
            form.replaceKey("/Fields", kept);
        else
            root.removeKey("/AcroForm");
    }

    bool m_freshBase = false;
    std::shared_ptr<QPDF> m_output;
    PdfDocument m_result;
    std::shared_ptr<QPDFAcroFormDocumentHelper> m_forms;
    std::vector<Source> m_sources;
    std::set<QPDFObjGen> m_referencedFields;
    std::set<QPDFObjGen> m_rewrittenAppearances;
    pdfParts::PageLabels m_labels;
    int m_count = 0;
};

enum class Base { firstDocument, empty };

// Runs an assembly: on the first document's own model, or, when its page tree cannot be rebuilt there
// (a broken page tree that qpdf only reads), on an empty one. qpdf's own exceptions (a document whose
// objects cannot be read) become `damagedPDF`. `taken`: the first document's model handed over (see
// PageAssembly); when the assembly starts again on an empty model, the first document is opened again.
// `cancel` is seen while the working copy is read; `build` looks at it between pages.
PdfDocument assemble(const QList<PdfDocument>& documents, const std::function<void(PageAssembly&)>& build,
                     const CancelToken& cancel, Base base = Base::firstDocument, std::shared_ptr<QPDF> taken = {},
                     const SplitSourceParts* known = nullptr)
{
    for (const bool freshBase : {false, true}) {
        if (!freshBase && base == Base::empty)
            continue;
        try {
            if (freshBase && !documents.isEmpty() && !documents.first().isValid()) {
                taken.reset(); // the changed model goes before the file is read again
                QList<PdfDocument> again = documents;
                again.first() = documents.first().reopened();
                PageAssembly assembly(again, freshBase);
                build(assembly);
                return assembly.finish();
            }
            PageAssembly assembly(documents, freshBase, freshBase ? nullptr : std::move(taken), cancel,
                                  freshBase ? known : nullptr);
            build(assembly);
            return assembly.finish();
        } catch (const VaraVadidEdodError&) {
            throw;
        } catch (const OperationCancelled&) {
            throw;
        } catch (const std::exception&) {
            if (freshBase)
                fail(Kind::damagedPDF);
        }
    }
    fail(Kind::damagedPDF);
}

// Every page as it is, in a document built as the page operations build theirs (a sound trailer and page
// tree), for the writers that change nothing of the pages: what rotating accepts, they accept.
// Every page of `source` in order, each handed with its index to `change` (when given) once taken over.
// `source` handed over by a caller that keeps no other copy: the pages are built on its own model (no
// working copy beside it).
PdfDocument eachPage(PdfDocument source, const CancelToken& cancel,
                     const std::function<void(QPDFObjectHandle&, int)>& change = {})
{
    std::shared_ptr<QPDF> taken = source.takeModel();
    return assemble(
        {source},
        [&](PageAssembly& assembly) {
            for (int i = 0; i < assembly.pageCount(0); ++i) {
                throwIfCancelled(cancel);
                QPDFObjectHandle page = assembly.append(0, i, Kind::damagedPDF);
                if (change)
                    change(page, i);
            }
        },
        cancel, Base::firstDocument, std::move(taken));
}

// Every page as it is (see eachPage).
PdfDocument allPages(PdfDocument source, const CancelToken& cancel) { return eachPage(std::move(source), cancel); }

} // namespace

PdfDocument openPDF(const QString& path, const QString& password, const CancelToken& cancel)
{
    if (QFileInfo(path).suffix().toLower() != QLatin1String("pdf"))
        fail(Kind::unsupportedFile);
    bool usedPassword = false;
    auto qpdf = openPdfModel(path, {}, cancel);
    if (!qpdf && qpdf.error() == PdfOpenFailure::locked) {
        if (password.isEmpty())
            fail(Kind::passwordRequired);
        qpdf = openPdfModel(path, password, cancel);
        if (!qpdf && qpdf.error() == PdfOpenFailure::locked)
            fail(Kind::wrongPassword);
        usedPassword = true;
    }
    if (!qpdf)
        fail(Kind::damagedPDF);
    PdfDocument document = PdfDocument::wrap(*qpdf, path, usedPassword ? password : QString());
    if (document.pageCount() < 1)
        fail(Kind::damagedPDF);
    return document;
}

namespace {

// Reads every object of the file (not its streams' data) into the model now, as a merge would read them one
// by one while it copies and writes. An object that does not read is left to fail where it is used, if it is.
void readEveryObject(QPDF& document, const CancelToken& cancel)
{
    std::vector<QPDFObjectHandle> objects = document.getAllObjects();
    for (size_t i = 0; i < objects.size(); ++i) {
        if (i % 4096 == 0)
            throwIfCancelled(cancel);
        try {
            (void)objects[i].getTypeCode();
        } catch (const std::exception&) {}
    }
}

} // namespace

QList<PdfDocument> openPDFs(const QStringList& paths, const QString& password, const CancelToken& cancel)
{
    const int count = static_cast<int>(paths.size());
    OrderedPrefetch<PdfDocument> opened(count, QThread::idealThreadCount(), count, [&](int i) {
        PdfDocument document = openPDF(paths[i], password, cancel);
        readEveryObject(document.qpdf(), cancel);
        return document;
    });
    QList<PdfDocument> documents;
    documents.reserve(count);
    for (int i = 0; i < count; ++i)
        documents.append(opened.take(i, cancel)); // the first failure in order is the one thrown
    return documents;
}

namespace {

// The given pages of `source`, in that order, assembled on `base` (on the source's own model when it is
// handed over and the base is the first document). `known`: what was read of the source before.
PdfDocument pagesOf(PdfDocument source, const QList<int>& indices, const CancelToken& cancel, Base base,
                    const SplitSourceParts* known = nullptr)
{
    if (indices.isEmpty())
        fail(Kind::invalidPageRange);
    for (int index : indices)
        if (index < 0 || index >= source.pageCount())
            fail(Kind::invalidPageRange);
    std::shared_ptr<QPDF> taken = base == Base::firstDocument ? source.takeModel() : nullptr;
    PdfDocument result = assemble(
        {source},
        [&](PageAssembly& assembly) {
            for (int index : indices) {
                throwIfCancelled(cancel);
                assembly.append(0, index, Kind::invalidPageRange);
            }
        },
        cancel, base, std::move(taken), known);
    if (result.pageCount() < 1)
        fail(Kind::invalidPageRange);
    return result;
}

} // namespace

PdfDocument extractPages(PdfDocument source, const QList<int>& indices, const CancelToken& cancel)
{
    return pagesOf(std::move(source), indices, cancel, Base::firstDocument);
}

PdfDocument extractSplitPart(const PdfDocument& source, const QList<int>& indices, const CancelToken& cancel)
{
    return pagesOf(source, indices, cancel, Base::empty);
}

PdfSplitSource::PdfSplitSource(PdfDocument source) : m_source(std::move(source)) {}

void PdfSplitSource::readParts()
{
    if (m_parts || !m_source.isValid())
        return;
    try {
        QPDF& qpdf = m_source.qpdf();
        qpdf.pushInheritedAttributesToPage();
        m_parts = std::make_shared<SplitSourceParts>();
        m_parts->index = std::make_shared<const pdfParts::DocumentIndex>(pdfParts::readDocumentIndex(qpdf));
        m_parts->forms = std::make_shared<QPDFAcroFormDocumentHelper>(qpdf);
    } catch (const std::exception&) {
        m_parts.reset(); // each part reads what it needs, and fails as a lone part would
    }
}

PdfDocument PdfSplitSource::part(const QList<int>& indices, const CancelToken& cancel)
{
    readParts();
    return pagesOf(m_source, indices, cancel, Base::empty, m_parts.get());
}

namespace {

// Writes `page` of the source as object `number` of `file`, its parent the output's page tree `pagesNumber`.
void writeSourcePage(PdfFileWriter& file, int number, QPDFObjectHandle page, int pagesNumber)
{
    QByteArray body = "<<";
    for (const std::string& key : page.getKeys()) {
        if (key == "/Parent")
            continue;
        body += ' ' + QByteArray::fromStdString(QPDFObjectHandle::newName(key).unparse()) + ' '
            + file.text(page.getKey(key));
    }
    file.writeText(number, body + " /Parent " + PdfFileWriter::reference(pagesNumber) + " >>");
}

// The part of `indices` (each page once) of `source`, which has no form, written into `path` object by object: what
// a part assembled in a model of its own holds (the pages, their links to pages of the part, the bookmarks and named
// destinations that lead to them, page labels, information, metadata and language), without building that model.
// A reference to a page left out of the part, or to the source's page tree, is written as null.
void writeSplitPartDirectly(QPDF& source, const SplitSourceParts& known, const QList<int>& indices, const QString& path,
                            const CancelToken& cancel)
{
    const std::vector<QPDFObjectHandle>& pages = source.getAllPages();
    // What the output holds beside its pages is made in an empty model and written from there.
    std::shared_ptr<QPDF> shell = QPDF::create();
    shell->emptyPDF();
    PdfFileWriter file(path, cancel);
    const int pagesNumber = file.reserve(shell->getRoot().getKey("/Pages"));
    pdfParts::PageMap copies;
    pdfParts::PageLabels labels;
    std::vector<int> numbers;
    numbers.reserve(static_cast<size_t>(indices.size()));
    std::set<QPDFObjGen> treeNodes;
    const auto leaveOutTree = [&](QPDFObjectHandle node) {
        for (int depth = 0; depth < 64 && node.isIndirect() && treeNodes.insert(node.getObjGen()).second; ++depth) {
            file.writeAsNull(node);
            node = node.getKey("/Parent");
        }
    };
    leaveOutTree(source.getRoot().getKey("/Pages"));
    for (int i = 0; i < indices.size(); ++i) {
        const QPDFObjectHandle& page = pages[static_cast<size_t>(indices[i])];
        copies.emplace(indices[i], page);
        numbers.push_back(file.reserve(page));
        labels.add(source, indices[i], i);
        leaveOutTree(QPDFObjectHandle(page).getKey("/Parent"));
    }
    for (int i = 0; i < indices.size(); ++i) {
        throwIfCancelled(cancel);
        writeSourcePage(file, numbers[static_cast<size_t>(i)], pages[static_cast<size_t>(indices[i])], pagesNumber);
        file.writeReferred();
    }
    file.writePageTree(pagesNumber, numbers);
    pdfParts::copyDocumentDescription(source, *shell);
    labels.write(*shell);
    pdfParts::DestinationNames names;
    names.add(known.index->names, copies);
    pdfParts::writeOutline(*shell, {{&known.index->outline, &copies}});
    names.write(*shell);
    file.finish(shell->getRoot(), shell->getTrailer().getKey("/Info"));
}

} // namespace

void PdfSplitSource::writePart(const QList<int>& indices, const QString& path, const QString& failureSentence,
                               const CancelToken& cancel)
{
    readParts();
    const QSet<int> distinct(indices.begin(), indices.end());
    bool direct = m_parts && !m_parts->forms->hasAcroForm() && distinct.size() == indices.size();
    if (direct) {
        if (indices.isEmpty())
            fail(Kind::invalidPageRange);
        for (int index : indices)
            if (index < 0 || index >= m_source.pageCount())
                fail(Kind::invalidPageRange);
    }
    if (!direct) { // a form's fields and a page written twice need the part's own model
        saveDocumentOrThrow(part(indices, cancel), path, failureSentence, cancel);
        return;
    }
    try {
        writeSplitPartDirectly(m_source.qpdf(), *m_parts, indices, path, cancel);
    } catch (const OperationCancelled&) {
        throw;
    } catch (const VaraVadidEdodError& error) {
        if (error.kind() == Kind::unknown)
            throw VaraVadidEdodError::unknown(failureSentence); // the file could not be written
        throw;
    } catch (const std::exception&) {
        fail(Kind::damagedPDF); // the source's objects could not be read
    }
}

PdfDocument mergeDocuments(QList<PdfDocument> documents, const CancelToken& cancel)
{
    for (const PdfDocument& document : documents)
        if (!document.isValid())
            fail(Kind::damagedPDF);
    if (documents.isEmpty())
        fail(Kind::damagedPDF);
    std::shared_ptr<QPDF> taken = documents.first().takeModel();
    const auto build = [&](PageAssembly& assembly) {
        for (int d = 0; d < documents.size(); ++d) {
            for (int i = 0; i < assembly.pageCount(d); ++i) {
                throwIfCancelled(cancel);
                assembly.append(d, i, Kind::damagedPDF);
            }
        }
    };
    PdfDocument result = assemble(documents, build, cancel, Base::firstDocument, std::move(taken));
    if (result.pageCount() < 1)
        fail(Kind::damagedPDF);
    // Written as qpdf writes its merge, each object on its own: the other documents' objects are so anyway.
    result.setKeepsObjectStreams(false);
    return result;
}

PdfDocument removePages(PdfDocument source, const QSet<int>& indices, const CancelToken& cancel)
{
    const int count = source.pageCount();
    if (indices.isEmpty())
        fail(Kind::invalidPageRange);
    for (int index : indices)
        if (index < 0 || index >= count)
            fail(Kind::invalidPageRange);
    QList<int> remaining;
    for (int i = 0; i < count; ++i)
        if (!indices.contains(i))
            remaining.append(i);
    if (remaining.isEmpty())
        fail(Kind::invalidPageRange);
    return extractPages(std::move(source), remaining, cancel);
}

PdfDocument reorderPages(PdfDocument source, const QList<int>& order, const CancelToken& cancel)
{
    const int count = source.pageCount();
    if (order.size() != count)
        fail(Kind::invalidPageRange);
    QSet<int> all;
    for (int i = 0; i < count; ++i)
        all.insert(i);
    if (QSet<int>(order.begin(), order.end()) != all)
        fail(Kind::invalidPageRange);
    return extractPages(std::move(source), order, cancel);
}

namespace {
[[noreturn]] void refuseTurn()
{
    throw VaraVadidEdodError::unknown(QStringLiteral("Pages can only be turned in steps of 90 degrees."));
}
} // namespace

PdfDocument rotatePages(PdfDocument source, const QSet<int>& indices, int degrees, const CancelToken& cancel)
{
    QMap<int, int> turns;
    for (int index : indices)
        turns.insert(index, degrees);
    if (turns.isEmpty() && degrees % 90 != 0)
        refuseTurn(); // nothing to turn, but the amount is still one no page could take
    return rotatePages(std::move(source), turns, cancel);
}

PdfDocument rotatePages(PdfDocument source, const QMap<int, int>& turns, const CancelToken& cancel)
{
    const int count = source.pageCount();
    for (auto it = turns.cbegin(); it != turns.cend(); ++it)
        if (it.key() < 0 || it.key() >= count)
            fail(Kind::invalidPageRange);
    for (int degrees : turns)
        if (degrees % 90 != 0)
            refuseTurn();
    return eachPage(std::move(source), cancel, [&](QPDFObjectHandle& page, int i) {
        const auto turn = turns.constFind(i);
        if (turn != turns.cend()) {
            const int current = pageGeometryOf(page).rotation;
            page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(normalizedRotation(current + *turn)));
        }
    });
}

PdfDocument cropPages(PdfDocument source, const QMap<int, QRectF>& cropBoxes, const CancelToken& cancel)
{
    const int count = source.pageCount();
    if (cropBoxes.isEmpty())
        fail(Kind::invalidPageRange);
    for (auto it = cropBoxes.cbegin(); it != cropBoxes.cend(); ++it)
        if (it.key() < 0 || it.key() >= count)
            fail(Kind::invalidPageRange);
    return eachPage(std::move(source), cancel, [&](QPDFObjectHandle& page, int i) {
        const auto found = cropBoxes.constFind(i);
        if (found == cropBoxes.cend())
            return;
        const QRectF rect = found->normalized();
        const QRectF media = pageGeometryOf(page).mediaBox;
        const bool finite = std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width())
            && std::isfinite(rect.height());
        const bool inside = rect.left() >= media.left() && rect.top() >= media.top() && rect.right() <= media.right()
            && rect.bottom() <= media.bottom();
        if (!finite || rect.width() < 50 || rect.height() < 50 || !inside)
            fail(Kind::invalidCropArea);
        page.replaceKey("/CropBox", pdfRectangle(rect));
    });
}

void writePasswordProtectedPDF(PdfDocument document, const QString& password, const QString& path,
                               const CancelToken& cancel)
{
    if (password.isEmpty())
        throw VaraVadidEdodError::unknown(QStringLiteral("Enter a password."));
    const PdfDocument rebuilt = allPages(std::move(document), cancel);
    try {
        const QByteArray secret = password.toUtf8();
        QPDFWriter writer(rebuilt.qpdf());
        writer.setR6EncryptionParameters(secret.constData(), secret.constData(), true, true, true, true, true, true,
                                         qpdf_r3p_full, true);
        writer.setStreamDataMode(qpdf_s_preserve); // encrypted as stored, never inflated to be recompressed
        writeToFile(writer, path, cancel);
    } catch (const QPDFExc&) {
        fail(Kind::damagedPDF); // the document's data cannot be read, as for every other page operation
    } catch (const std::exception&) {
        throw VaraVadidEdodError::unknown(QStringLiteral("Could not save the protected PDF."));
    }
}

void writeUnlockedPDF(PdfDocument document, const QString& path, const CancelToken& cancel)
{
    if (!document.isEncrypted())
        fail(Kind::notPasswordProtected);
    saveDocumentOrThrow(allPages(std::move(document), cancel), path, QStringLiteral("Could not save the unlocked PDF."),
                        cancel);
}

} // namespace tolvane
