#pragma once

#include "pdf/core/PdfOperationSupport.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

class QPDF;

namespace tolvane {

// The classic cross-reference table of objects 1 … offsets.size() − 1 at their file offsets (offsets[0] is
// the free head), handed to `write` in pieces of about 64 KB.
void writeCrossReferenceTable(const std::vector<qint64>& offsets, const std::function<void(const QByteArray&)>& write);

// Writes a PDF file object by object as an operation makes them, instead of building the whole output in
// one model first: memory holds one offset per written object and which object of which model got which
// number, not the objects. Objects of qpdf models go out renumbered, each once, their stream data as
// stored (never decoded); a reference to a page object the writer was not told about becomes null, as
// when qpdf copies objects between documents. Throws OperationCancelled when `cancel` is seen while
// writing, `unknown` ("Could not create the output file.") when the file cannot be written and
// `damagedPDF` when a stream's data cannot be read.
class PdfFileWriter {
public:
    PdfFileWriter(const QString& path, const CancelToken& cancel);

    // A number for an object written later by writeText: `object` (an indirect object of a model, such as a
    // placeholder of a page) is written as that number wherever it is referred to, and never by the writer.
    int reserve(QPDFObjectHandle object);
    int reserve();
    // A reference to `object` (an indirect object of a model) is written as null, and the object never.
    void writeAsNull(QPDFObjectHandle object);

    // The text of a value in the output: a direct object as PDF syntax (what it refers to written first or
    // queued), an indirect one as a reference ("null" for a page the writer does not know).
    QByteArray text(QPDFObjectHandle value);
    static QByteArray reference(int number) { return QByteArray::number(number) + " 0 R"; }

    // Writes `body` (PDF syntax) as object `number`.
    void writeText(int number, const QByteArray& body);
    // Writes object `number` as a flat page tree whose kids are the objects `pages`, in that order.
    void writePageTree(int number, const std::vector<int>& pages);
    // Writes a new stream object: `dictionary` (direct; its /Length is the writer's) with `data`, or with
    // the data of `dataOf` as stored.
    int writeStream(QPDFObjectHandle dictionary, const QByteArray& data);
    int writeStream(QPDFObjectHandle dictionary, QPDFObjectHandle dataOf);
    // Writes the objects referred to so far that are not written yet.
    void writeReferred();

    // Objects of `model` (an overlay drawn in parts) are written once per content: one equal to an object
    // written from an earlier such model is not written again. Used for small acyclic object graphs.
    void shareEqualObjectsOf(const QPDF& model);
    // Forgets the objects of a model that will not be referred to again (what it referred to is written).
    void forget(const QPDF& model);

    // Writes what is still referred to, the cross-reference table and the trailer, and closes the file.
    void finish(QPDFObjectHandle root, QPDFObjectHandle information);

private:
    using Key = std::pair<unsigned long long, QPDFObjGen>;
    struct Pending {
        QPDFObjectHandle object;
        int number;
    };

    int referTo(QPDFObjectHandle object);
    int writeShared(QPDFObjectHandle object, const Key& key);
    QByteArray dictionaryText(QPDFObjectHandle dictionary, bool withoutLength);
    QByteArray bodyText(QPDFObjectHandle object);
    void appendText(QByteArray& out, QPDFObjectHandle value);
    void appendBody(QByteArray& out, QPDFObjectHandle object);
    void appendDictionary(QByteArray& out, QPDFObjectHandle dictionary, bool withoutLength);
    void writeObject(int number, QPDFObjectHandle object);
    void beginObject(int number);
    void writeStored(int number, const QByteArray& dictionary, QPDFObjectHandle dataOf);
    void write(const QByteArray& bytes);
    int nextNumber();

    QFile m_file;
    CancelToken m_cancel;
    std::vector<qint64> m_offsets; // by object number; 0 until written
    std::map<Key, int> m_numbers;
    std::deque<Pending> m_referred;
    std::set<unsigned long long> m_sharing; // models whose objects are written once per content
    std::set<Key> m_inProgress;
    std::map<QByteArray, int> m_equal; // content digest → number, of earlier models
    std::vector<std::pair<QByteArray, int>> m_equalOfCurrent;
    int m_depth = 0;
};

} // namespace tolvane
