/*
 * Writes a PDF straight to disk, object by object, giving objects taken from qpdf documents new
 * numbers in the output. Turning a value into text drives the copying: each reference met is
 * looked up by source document and object id, and an unknown one gets a number and is either
 * queued or, for documents that share equal objects, written at once. The offset list, indexed by
 * object number, records where each object starts and becomes the cross-reference table. Numbers
 * are handed out before bodies are written, a source document is forgotten only after its queue is
 * drained, and finishing comes last.
 */
#include "pdf/core/PdfFileWriter.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <functional>
#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>

namespace tolvane {

namespace {

const QString kCannotWrite = QStringLiteral("Could not create the output file.");

// Counts the bytes of a stream's stored data (its /Length is written before them).
class CountingPipeline final : public Pipeline {
public:
    CountingPipeline() : Pipeline("count", nullptr) {}
    void write(unsigned char const*, size_t length) override { count += length; }
    void finish() override {}
    size_t count = 0;
};

// Hands a stream's stored data on to the file as it is read.
class ForwardingPipeline final : public Pipeline {
public:
    explicit ForwardingPipeline(const std::function<void(const QByteArray&)>& sink)
        : Pipeline("forward", nullptr), m_sink(sink)
    {}
    void write(unsigned char const* data, size_t length) override
    {
        // The array wraps the pipeline's buffer without copying it, so the bytes hold only while
        // the sink runs.
        m_sink(QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length)));
        count += length;
    }
    void finish() override {}
    size_t count = 0;

private:
    std::function<void(const QByteArray&)> m_sink;
};

// The stored data of a stream through `pipeline`; data that cannot be read makes the document damaged.
void pipeStored(QPDFObjectHandle stream, Pipeline& pipeline)
{
    // Nothing is decoded, so the data still matches the /Filter entries copied with the stream's
    // dictionary.
    if (!stream.pipeStreamData(&pipeline, nullptr, 0, qpdf_dl_none, true, false))
        throw VaraVadidEdodError(VaraVadidEdodError::Kind::damagedPDF);
}

// Stream data up to this length is read into memory once.
constexpr long long kReadOnce = 1 << 20;
// Thrown by the collecting sink in writeStored to break off a read, and caught there so that the
// two-pass way takes over.
struct LongerThanStated {};

// Expects dictionary text ending in ">>" and holding no /Length, or the key would stand twice. "<<
// /A 1 >>" with length 12 becomes "<< /A 1 /Length 12 >>" and the stream keyword.
QByteArray streamObject(const QByteArray& dictionary, qsizetype length)
{
    QByteArray head = dictionary;
    head.chop(2); // ">>"
    return head + "/Length " + QByteArray::number(length) + " >>\nstream\n";
}

} // namespace

void writeCrossReferenceTable(const std::vector<qint64>& offsets, const std::function<void(const QByteArray&)>& write)
{
    QByteArray lines = "xref\n0 " + QByteArray::number(qsizetype(offsets.size())) + "\n0000000000 65535 f \n";
    for (size_t i = 1; i < offsets.size(); ++i) {
        // Readers find an entry by multiplication, so each takes 20 bytes, line end included:
        // offset 15 gives "0000000015 00000 n", a space and a newline.
        lines += QByteArray::number(offsets[i]).rightJustified(10, '0') + " 00000 n \n";
        if (lines.size() > 64 * 1024) {
            write(lines);
            lines.clear();
        }
    }
    write(lines);
}

PdfFileWriter::PdfFileWriter(const QString& path, const CancelToken& cancel) : m_file(path), m_cancel(cancel)
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw VaraVadidEdodError::unknown(kCannotWrite);
    m_offsets.push_back(0); // object 0 heads the free list
    // The four bytes above 127 mark the file as binary. The header takes 15 bytes, so no object
    // can start at offset 0.
    write("%PDF-1.3\n%\xbf\xf7\xa2\xfe\n");
}

int PdfFileWriter::nextNumber()
{
    // Offset 0 stands for "not written yet", which finish relies on. The list's index is the
    // object number, so the list must never shrink or be reordered.
    m_offsets.push_back(0);
    return static_cast<int>(m_offsets.size() - 1);
}

int PdfFileWriter::reserve() { return nextNumber(); }

// Binds the object to a number ahead of its body, so references to it resolve at once and it is
// not queued. The caller has to write the body under that number. The object must belong to a
// document, as its owner is used unchecked.
int PdfFileWriter::reserve(QPDFObjectHandle object)
{
    const int number = nextNumber();
    m_numbers[{object.getOwningQPDF()->getUniqueId(), object.getObjGen()}] = number;
    return number;
}

// Number 0 is what appendText prints as "null". This affects references written from now on, not
// those already in the file.
void PdfFileWriter::writeAsNull(QPDFObjectHandle object)
{
    if (object.isIndirect() && object.getOwningQPDF() != nullptr)
        m_numbers[{object.getOwningQPDF()->getUniqueId(), object.getObjGen()}] = 0;
}

void PdfFileWriter::shareEqualObjectsOf(const QPDF& model) { m_sharing.insert(model.getUniqueId()); }

void PdfFileWriter::forget(const QPDF& model)
{
    // Queued objects still need their document, and writing them adds entries to m_numbers, so the
    // queue is emptied before those entries go.
    writeReferred();
    const unsigned long long id = model.getUniqueId();
    // Keys sort by document id first, so the range from this id to the next one covers exactly
    // this document's objects.
    m_numbers.erase(m_numbers.lower_bound({id, QPDFObjGen()}), m_numbers.lower_bound({id + 1, QPDFObjGen()}));
    if (m_sharing.erase(id) != 0) {
        // Digests become searchable only here: equal objects within the current document stay
        // separate, while later documents can reuse them. For a repeated digest, emplace keeps the
        // first number.
        for (const auto& [digest, number] : m_equalOfCurrent)
            m_equal.emplace(digest, number);
        m_equalOfCurrent.clear();
    }
}

QByteArray PdfFileWriter::text(QPDFObjectHandle value)
{
    QByteArray out;
    appendText(out, value);
    return out;
}

QByteArray PdfFileWriter::bodyText(QPDFObjectHandle object)
{
    QByteArray out;
    appendBody(out, object);
    return out;
}

QByteArray PdfFileWriter::dictionaryText(QPDFObjectHandle dictionary, bool withoutLength)
{
    QByteArray out;
    appendDictionary(out, dictionary, withoutLength);
    return out;
}

// An indirect value becomes a reference such as "7 0 R", a direct one is spelled out in place.
// With sharing on, this can write whole other objects to the file, so text must be complete before
// beginObject is called for the object it belongs to.
void PdfFileWriter::appendText(QByteArray& out, QPDFObjectHandle value)
{
    if (value.isIndirect()) {
        const int number = referTo(value);
        if (number > 0)
            out += QByteArray::number(number) + " 0 R";
        else
            out += "null";
        return;
    }
    appendBody(out, value);
}

void PdfFileWriter::appendBody(QByteArray& out, QPDFObjectHandle object)
{
    if (object.isDictionary()) {
        appendDictionary(out, object, false);
        return;
    }
    if (object.isArray()) {
        out += '[';
        bool first = true;
        for (QPDFObjectHandle item : object.aitems()) {
            if (!first)
                out += ' ';
            appendText(out, item);
            first = false;
        }
        out += ']';
        return;
    }
    if (object.isStream()) // a stream is always an object of its own
        throw VaraVadidEdodError(VaraVadidEdodError::Kind::damagedPDF);
    // The resolved form gives the value itself even when the object is indirect; plain unparse
    // would give its old number in the source document.
    out += object.unparseResolved();
}

void PdfFileWriter::appendDictionary(QByteArray& out, QPDFObjectHandle dictionary, bool withoutLength)
{
    out += "<<";
    for (auto& [key, value] : dictionary.getDictAsMap()) {
        if ((withoutLength && key == "/Length") || value.isNull()) // a key whose value is null is no key
            continue;
        out += ' ';
        // Map keys hold names in decoded form, so they are escaped again: a space in a name comes
        // out as #20.
        out += QPDFObjectHandle::newName(key).unparse();
        out += ' ';
        appendText(out, value);
    }
    out += " >>";
}

int PdfFileWriter::referTo(QPDFObjectHandle object)
{
    QPDF* owner = object.getOwningQPDF();
    if (owner == nullptr)
        return 0;
    const Key key{owner->getUniqueId(), object.getObjGen()};
    // Looked up before the page test below, so a page with a reserved number is referred to, while
    // other pages become null instead of pulling in their source's page tree through /Parent.
    const auto known = m_numbers.find(key);
    if (known != m_numbers.end())
        return known->second;
    if (object.isNull() || object.isPageObject()) // a missing object, or a page this output does not have
        return 0;
    // Past 32 nested levels objects go to the queue instead, which bounds the recursion; those are
    // written without being compared.
    if (m_sharing.count(key.first) != 0 && m_depth < 32)
        return writeShared(object, key);
    const int number = nextNumber();
    // Recorded before the body is written, so a later reference, even from the object itself,
    // finds this number and the object is queued once.
    m_numbers.emplace(key, number);
    m_referred.push_back({object, number});
    return number;
}

// Writes the objects this one refers to first, so its text holds their final output numbers. Equal
// text and data then mean equal content all the way down, and one digest is enough to compare.
int PdfFileWriter::writeShared(QPDFObjectHandle object, const Key& key)
{
    if (m_inProgress.count(key) != 0) { // a cycle: the object is written under this number when its turn ends
        const int number = nextNumber();
        m_numbers.emplace(key, number);
        return number;
    }
    m_inProgress.insert(key);
    ++m_depth;
    const bool stream = object.isStream();
    QByteArray body;
    QByteArray data;
    try {
        body = stream ? dictionaryText(object.getDict(), true) : bodyText(object);
        if (stream) {
            ForwardingPipeline collect([&](const QByteArray& bytes) { data += bytes; });
            pipeStored(object, collect);
        }
    } catch (...) {
        --m_depth;
        m_inProgress.erase(key);
        throw;
    }
    --m_depth;
    m_inProgress.erase(key);
    int number = 0;
    // A reference back to this object while its text was being made has fixed its number. If A and
    // B refer to each other, A gets 5 while B's text is made, B is written as 6, then A as 5,
    // without a comparison.
    const auto cycled = m_numbers.find(key);
    if (cycled != m_numbers.end()) {
        number = cycled->second;
    } else {
        QCryptographicHash digest(QCryptographicHash::Sha256);
        // The prefix keeps a stream with empty data apart from a plain dictionary with the same
        // text.
        digest.addData(stream ? QByteArrayView("s") : QByteArrayView("o"));
        digest.addData(body);
        digest.addData(data);
        const QByteArray sum = digest.result();
        const auto equal = m_equal.find(sum);
        if (equal != m_equal.end()) {
            m_numbers.emplace(key, equal->second);
            return equal->second;
        }
        number = nextNumber();
        m_numbers.emplace(key, number);
        m_equalOfCurrent.emplace_back(sum, number);
    }
    beginObject(number);
    if (stream)
        write(streamObject(body, data.size()) + data + "\nendstream\nendobj\n");
    else
        write(body + "\nendobj\n");
    return number;
}

void PdfFileWriter::writeReferred()
{
    while (!m_referred.empty()) {
        // Copied out and removed before writing, because writing it can append further objects to
        // the queue; the loop ends once no new ones turn up.
        const Pending next = m_referred.front();
        m_referred.pop_front();
        writeObject(next.number, next.object);
    }
}

void PdfFileWriter::writeObject(int number, QPDFObjectHandle object)
{
    if (object.isStream())
        writeStored(number, dictionaryText(object.getDict(), true), object);
    else
        writeText(number, bodyText(object));
}

void PdfFileWriter::writeStored(int number, const QByteArray& dictionary, QPDFObjectHandle dataOf)
{
    // Data said to be short is read once into memory; longer data is read twice, counted, then written.
    QPDFObjectHandle stated = dataOf.getDict().getKey("/Length");
    // The stated length only chooses the method; the /Length written comes from the bytes actually
    // read.
    if (stated.isInteger() && stated.getIntValue() >= 0 && stated.getIntValue() <= kReadOnce) {
        QByteArray data;
        ForwardingPipeline collect([&](const QByteArray& bytes) {
            data += bytes;
            // The limit is 2,097,152 bytes. Nothing of this object is in the file yet, so the
            // attempt can be dropped and started over.
            if (data.size() > 2 * kReadOnce) // the stated length was wrong: read it twice instead
                throw LongerThanStated{};
        });
        try {
            pipeStored(dataOf, collect);
            beginObject(number);
            write(streamObject(dictionary, data.size()) + data + "\nendstream\nendobj\n");
            return;
        } catch (const LongerThanStated&) {}
    }
    CountingPipeline counter;
    pipeStored(dataOf, counter);
    beginObject(number);
    write(streamObject(dictionary, static_cast<qsizetype>(counter.count)));
    ForwardingPipeline forward([this](const QByteArray& bytes) { write(bytes); });
    pipeStored(dataOf, forward);
    if (forward.count != counter.count) // the data read differently twice: the file would not hold together
        throw VaraVadidEdodError(VaraVadidEdodError::Kind::damagedPDF);
    write("\nendstream\nendobj\n");
}

void PdfFileWriter::writeText(int number, const QByteArray& body)
{
    beginObject(number);
    write(body + "\nendobj\n");
}

// Writes one flat node, so /Count equals the number of /Kids. Both `number` and the page numbers
// must have been handed out already.
void PdfFileWriter::writePageTree(int number, const std::vector<int>& pages)
{
    QByteArray kids;
    kids.reserve(static_cast<qsizetype>(pages.size()) * 10);
    for (int page : pages)
        kids += reference(page) + ' ';
    writeText(number,
              "<< /Type /Pages /Count " + QByteArray::number(qsizetype(pages.size())) + " /Kids [" + kids + "] >>");
}

int PdfFileWriter::writeStream(QPDFObjectHandle dictionary, const QByteArray& data)
{
    // Made before the object begins, since the text may itself cause other objects to be written,
    // which would land in the middle of this one.
    const QByteArray head = dictionaryText(dictionary, true);
    const int number = nextNumber();
    beginObject(number);
    write(streamObject(head, data.size()) + data + "\nendstream\nendobj\n");
    return number;
}

int PdfFileWriter::writeStream(QPDFObjectHandle dictionary, QPDFObjectHandle dataOf)
{
    const QByteArray head = dictionaryText(dictionary, true);
    const int number = nextNumber();
    writeStored(number, head, dataOf);
    return number;
}

void PdfFileWriter::beginObject(int number)
{
    // Taken before the "obj" line, where the table must point. The list is not grown here, so the
    // number must come from nextNumber.
    m_offsets[static_cast<size_t>(number)] = m_file.pos();
    write(QByteArray::number(number) + " 0 obj\n");
}

void PdfFileWriter::write(const QByteArray& bytes)
{
    // Checked for every piece, so a long stream can be stopped midway, leaving a partial file.
    throwIfCancelled(m_cancel);
    if (m_file.write(bytes) != bytes.size())
        throw VaraVadidEdodError::unknown(kCannotWrite);
}

void PdfFileWriter::finish(QPDFObjectHandle root, QPDFObjectHandle information)
{
    // Making these texts queues the catalog and information objects, from which writeReferred
    // reaches the rest; the table can only follow once no more numbers are handed out.
    const QByteArray rootReference = text(root);
    const QByteArray informationReference = information.isDictionary() ? text(information) : QByteArray();
    writeReferred();
    for (size_t i = 1; i < m_offsets.size(); ++i) // a number reserved and never written stays a valid object
        if (m_offsets[i] == 0)
            writeText(static_cast<int>(i), "null");
    const qint64 table = m_file.pos();
    writeCrossReferenceTable(m_offsets, [this](const QByteArray& bytes) { write(bytes); });
    QCryptographicHash id(QCryptographicHash::Md5);
    id.addData(m_file.fileName().toUtf8());
    id.addData(QByteArray::number(QDateTime::currentMSecsSinceEpoch()));
    id.addData(QByteArray::number(table));
    const QByteArray identifier = '<' + id.result().toHex() + '>';
    // /Size is the highest object number plus one, which is the list's length as it includes
    // object 0: seven objects give 8.
    QByteArray trailer = "trailer\n<< /Root " + rootReference + " /Size "
        + QByteArray::number(qsizetype(m_offsets.size()));
    if (!informationReference.isEmpty())
        trailer += " /Info " + informationReference;
    trailer += " /ID [" + identifier + ' ' + identifier + "] >>\nstartxref\n" + QByteArray::number(table) + "\n%%EOF\n";
    write(trailer);
    // Written bytes may still sit in the file's buffer, so a full disk can show up only here.
    if (!m_file.flush())
        throw VaraVadidEdodError::unknown(kCannotWrite);
    m_file.close();
}

} // namespace tolvane
