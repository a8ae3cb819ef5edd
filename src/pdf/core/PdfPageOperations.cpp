#include "pdf/core/PdfPageOperations.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <map>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace tolvane {

namespace {

using Kind = VaraVadidEdodError::Kind;

[[noreturn]] void fail(Kind kind) { throw VaraVadidEdodError(kind); }

// Appends page copies to a new document; a page copied twice becomes a shallow copy the second time.
class PageCopier {
public:
    PageCopier() : m_result(PdfDocument::makeEmpty()) {}

    QPDFObjectHandle append(const PdfDocument& source, const QPDFObjectHandle& page)
    {
        QPDF& destination = m_result.qpdf();
        if (m_preparedSources.insert(&source.qpdf()).second) {
            source.qpdf().pushInheritedAttributesToPage();
            m_result.keepSourceAlive(source.shared());
        }
        const auto key = std::make_pair(&source.qpdf(), page.getObjGen());
        const auto found = m_copies.find(key);
        if (found == m_copies.end()) {
            destination.addPage(page, false);
            QPDFObjectHandle copy = destination.getAllPages().back();
            m_copies.emplace(key, copy);
            return copy;
        }
        QPDFPageObjectHelper duplicate = QPDFPageObjectHelper(found->second).shallowCopyPage();
        destination.addPage(duplicate.getObjectHandle(), false);
        return destination.getAllPages().back();
    }

    PdfDocument result() const { return m_result; }

private:
    PdfDocument m_result;
    std::set<QPDF*> m_preparedSources;
    std::map<std::pair<QPDF*, QPDFObjGen>, QPDFObjectHandle> m_copies;
};

} // namespace

PdfDocument openPDF(const QString& path, const QString& password)
{
    if (QFileInfo(path).suffix().toLower() != QLatin1String("pdf"))
        fail(Kind::unsupportedFile);
    bool usedPassword = false;
    auto qpdf = openPdfModel(path, {});
    if (!qpdf && qpdf.error() == PdfOpenFailure::locked) {
        if (password.isEmpty())
            fail(Kind::passwordRequired);
        qpdf = openPdfModel(path, password);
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

PdfDocument extractPages(const PdfDocument& source, const QList<int>& indices, const CancelToken& cancel)
{
    if (indices.isEmpty())
        fail(Kind::invalidPageRange);
    const std::vector<QPDFObjectHandle> pages = source.pageObjects();
    PageCopier copier;
    for (int index : indices) {
        throwIfCancelled(cancel);
        if (index < 0 || index >= static_cast<int>(pages.size()))
            fail(Kind::invalidPageRange);
        copier.append(source, pages[static_cast<size_t>(index)]);
    }
    PdfDocument result = copier.result();
    if (result.pageCount() < 1)
        fail(Kind::invalidPageRange);
    return result;
}

PdfDocument mergeDocuments(const QList<PdfDocument>& documents, const CancelToken& cancel)
{
    PageCopier copier;
    for (const PdfDocument& document : documents) {
        if (!document.isValid())
            fail(Kind::damagedPDF);
        for (const QPDFObjectHandle& page : document.pageObjects()) {
            throwIfCancelled(cancel);
            copier.append(document, page);
        }
    }
    PdfDocument result = copier.result();
    if (result.pageCount() < 1)
        fail(Kind::damagedPDF);
    return result;
}

PdfDocument removePages(const PdfDocument& source, const QSet<int>& indices, const CancelToken& cancel)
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
    return extractPages(source, remaining, cancel);
}

PdfDocument reorderPages(const PdfDocument& source, const QList<int>& order, const CancelToken& cancel)
{
    const int count = source.pageCount();
    if (order.size() != count)
        fail(Kind::invalidPageRange);
    QSet<int> all;
    for (int i = 0; i < count; ++i)
        all.insert(i);
    if (QSet<int>(order.begin(), order.end()) != all)
        fail(Kind::invalidPageRange);
    return extractPages(source, order, cancel);
}

PdfDocument rotatePages(const PdfDocument& source, const QSet<int>& indices, int degrees, const CancelToken& cancel)
{
    const int count = source.pageCount();
    for (int index : indices)
        if (index < 0 || index >= count)
            fail(Kind::invalidPageRange);
    if (degrees % 90 != 0)
        throw VaraVadidEdodError::unknown(QStringLiteral("Pages can only be turned in steps of 90 degrees."));
    PageCopier copier;
    const std::vector<QPDFObjectHandle> pages = source.pageObjects();
    for (int i = 0; i < static_cast<int>(pages.size()); ++i) {
        throwIfCancelled(cancel);
        QPDFObjectHandle copy = copier.append(source, pages[static_cast<size_t>(i)]);
        if (indices.contains(i)) {
            const int current = pageGeometryOf(copy).rotation;
            copy.replaceKey("/Rotate", QPDFObjectHandle::newInteger(normalizedRotation(current + degrees)));
        }
    }
    return copier.result();
}

PdfDocument cropPages(const PdfDocument& source, const QMap<int, QRectF>& cropBoxes, const CancelToken& cancel)
{
    const int count = source.pageCount();
    if (cropBoxes.isEmpty())
        fail(Kind::invalidPageRange);
    for (auto it = cropBoxes.cbegin(); it != cropBoxes.cend(); ++it)
        if (it.key() < 0 || it.key() >= count)
            fail(Kind::invalidPageRange);
    PageCopier copier;
    const std::vector<QPDFObjectHandle> pages = source.pageObjects();
    for (int i = 0; i < count; ++i) {
        throwIfCancelled(cancel);
        QPDFObjectHandle copy = copier.append(source, pages[static_cast<size_t>(i)]);
        const auto found = cropBoxes.constFind(i);
        if (found == cropBoxes.cend())
            continue;
        const QRectF rect = found->normalized();
        const QRectF media = pageGeometryOf(copy).mediaBox;
        const bool finite = std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width())
            && std::isfinite(rect.height());
        const bool inside = rect.left() >= media.left() && rect.top() >= media.top() && rect.right() <= media.right()
            && rect.bottom() <= media.bottom();
        if (!finite || rect.width() < 50 || rect.height() < 50 || !inside)
            fail(Kind::invalidCropArea);
        copy.replaceKey("/CropBox", pdfRectangle(rect));
    }
    return copier.result();
}

void writePasswordProtectedPDF(const PdfDocument& document, const QString& password, const QString& path)
{
    if (password.isEmpty())
        throw VaraVadidEdodError::unknown(QStringLiteral("Enter a password."));
    try {
        const QByteArray name = QFile::encodeName(path);
        const QByteArray secret = password.toUtf8();
        QPDFWriter writer(document.qpdf(), name.constData());
        writer.setR6EncryptionParameters(secret.constData(), secret.constData(), true, true, true, true, true, true,
                                         qpdf_r3p_full, true);
        writer.write();
    } catch (const std::exception&) {
        throw VaraVadidEdodError::unknown(QStringLiteral("Could not save the protected PDF."));
    }
}

void writeUnlockedPDF(const PdfDocument& document, const QString& path)
{
    if (!document.isEncrypted())
        fail(Kind::notPasswordProtected);
    if (!document.save(path))
        throw VaraVadidEdodError::unknown(QStringLiteral("Could not save the unlocked PDF."));
}

} // namespace tolvane
