#include "pdf/core/PdfCompression.h"

#include "pdf/core/PdfFileWriter.h"
#include "pdf/core/PdfImagePages.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <set>
#include <stdexcept>
#include <vector>

namespace tolvane {

namespace {

// Pixels of the images one page may draw, summed: drawing an image goes through every one of its pixels,
// however small it shows, so a page holding more (a few kilobytes of deflated zeros can declare billions)
// would keep a worker busy for minutes. A scan of a poster at 600 dpi stays well below.
constexpr qint64 kPageImagePixelBudget = qint64(1) << 30;

// Bytes of drawing instructions one page may hold once inflated (its content and the forms it draws): a
// renderer reads every one of them, and a few kilobytes of doubly deflated zeros can stand for gigabytes.
constexpr qint64 kPageContentBudget = qint64(256) << 20;

// Counts bytes until they pass a budget, then stops the stream's decoding.
class ContentBudget final : public Pipeline {
public:
    explicit ContentBudget(qint64 left) : Pipeline("content budget", nullptr), m_left(left) {}
    void write(unsigned char const*, size_t length) override
    {
        m_left -= static_cast<qint64>(length);
        if (m_left < 0) {
            m_exceeded = true;
            throw std::length_error("content over budget");
        }
    }
    void finish() override {}
    qint64 left() const { return m_left; }
    bool exceeded() const { return m_exceeded; }
    // Counts `length` bytes measured before; false once the budget is spent.
    bool take(qint64 length)
    {
        m_left -= length;
        m_exceeded = m_exceeded || m_left < 0;
        return !m_exceeded;
    }

private:
    qint64 m_left;
    bool m_exceeded = false;
};

// Takes the inflated size of `stream` from `budget`; false once the budget is spent. A stream that does not
// decode counts what it gave (the renderer meets the same end).
bool takeContent(QPDFObjectHandle stream, ContentBudget& budget)
{
    try {
        stream.pipeStreamData(&budget, nullptr, 0, qpdf_dl_generalized, true);
    } catch (const std::exception&) {}
    return !budget.exceeded();
}

// Counts the pixels of the image XObjects a page's resources name, through the forms it draws; each image
// or form once per page. Results for forms are kept, so pages sharing resources are walked once.
class ImagePixelCount {
public:
    qint64 ofPage(QPDFObjectHandle page)
    {
        std::set<QPDFObjGen> seen;
        return ofResources(QPDFPageObjectHelper(page).getAttribute("/Resources", false), seen, 0);
    }
    // The forms met so far (each once).
    const std::vector<QPDFObjectHandle>& forms() const { return m_formStreams; }

private:
    qint64 ofResources(QPDFObjectHandle resources, std::set<QPDFObjGen>& seen, int depth)
    {
        if (!resources.isDictionary())
            return 0;
        QPDFObjectHandle xobjects = resources.getKey("/XObject");
        if (!xobjects.isDictionary())
            return 0;
        qint64 total = 0;
        for (const std::string& key : xobjects.getKeys()) {
            QPDFObjectHandle object = xobjects.getKey(key);
            if (!object.isStream() || (object.isIndirect() && !seen.insert(object.getObjGen()).second))
                continue;
            total = saturatedAdd(total, ofXObject(object, depth));
        }
        return total;
    }

    qint64 ofXObject(QPDFObjectHandle object, int depth)
    {
        QPDFObjectHandle dict = object.getDict();
        QPDFObjectHandle subtype = dict.getKey("/Subtype");
        if (subtype.isNameAndEquals("/Image")) {
            QPDFObjectHandle width = dict.getKey("/Width");
            QPDFObjectHandle height = dict.getKey("/Height");
            if (!width.isInteger() || !height.isInteger())
                return 0;
            const long long w = std::max(0LL, width.getIntValue());
            const long long h = std::max(0LL, height.getIntValue());
            if (w > 0 && h > std::numeric_limits<qint64>::max() / w)
                return std::numeric_limits<qint64>::max();
            return w * h;
        }
        if (!subtype.isNameAndEquals("/Form") || depth >= 32)
            return 0;
        if (object.isIndirect()) {
            const auto known = m_forms.find(object.getObjGen());
            if (known != m_forms.end())
                return known->second;
        }
        m_formStreams.push_back(object);
        std::set<QPDFObjGen> inner;
        if (object.isIndirect())
            inner.insert(object.getObjGen()); // a form drawing itself counts once
        const qint64 count = ofResources(dict.getKey("/Resources"), inner, depth + 1);
        if (object.isIndirect())
            m_forms.emplace(object.getObjGen(), count);
        return count;
    }

    static qint64 saturatedAdd(qint64 a, qint64 b)
    {
        return b > std::numeric_limits<qint64>::max() - a ? std::numeric_limits<qint64>::max() : a + b;
    }

    std::map<QPDFObjGen, qint64> m_forms;
    std::vector<QPDFObjectHandle> m_formStreams;
};

// A number as PDF writes it: at most six decimals, without trailing zeros.
QByteArray pdfNumber(double value)
{
    QByteArray text = QByteArray::number(std::abs(value) < 5e-7 ? 0.0 : value, 'f', 6);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text == "-0" ? QByteArray("0") : text;
}

// Writes a PDF of picture pages straight to its file as the pages come: one JPEG image, one content stream
// and one page object each, then the page tree, the catalogue and the cross-reference table. Memory holds
// one offset per object, not the pages. Any write failure throws compressionFailed.
class PicturePdfWriter {
public:
    explicit PicturePdfWriter(const QString& path) : m_file(path)
    {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail();
        m_offsets.resize(3); // 0 is the free list's head; 1 the catalogue and 2 the page tree, written last
        write("%PDF-1.3\n%\xbf\xf7\xa2\xfe\n");
    }

    void addPage(QSizeF points, const QByteArray& jpeg, const pdfImagePages::JpegInfo& info)
    {
        const int image = beginObject();
        write("<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(info.width) + " /Height "
              + QByteArray::number(info.height) + " /BitsPerComponent 8 /ColorSpace "
              + (info.components == 1 ? "/DeviceGray" : "/DeviceRGB") + " /Filter /DCTDecode /Length "
              + QByteArray::number(jpeg.size()) + " >>\nstream\n");
        write(jpeg);
        write("\nendstream\nendobj\n");

        const QByteArray drawing = "q " + pdfImagePages::matrixOperator(points.width(), 0, 0, points.height(), 0, 0)
            + " /Im0 Do Q\n";
        const int content = beginObject();
        write("<< /Length " + QByteArray::number(drawing.size()) + " >>\nstream\n" + drawing + "\nendstream\nendobj\n");

        m_pages.push_back(beginObject());
        write("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + pdfNumber(points.width()) + ' '
              + pdfNumber(points.height()) + "] /Resources << /XObject << /Im0 " + QByteArray::number(image)
              + " 0 R >> >> /Contents " + QByteArray::number(content) + " 0 R >>\nendobj\n");
    }

    void finish()
    {
        m_offsets[2] = m_file.pos();
        write("2 0 obj\n<< /Type /Pages /Count " + QByteArray::number(qsizetype(m_pages.size())) + " /Kids [");
        QByteArray kids;
        for (size_t i = 0; i < m_pages.size(); ++i) {
            kids += QByteArray::number(m_pages[i]) + " 0 R ";
            if (kids.size() > 64 * 1024 || i + 1 == m_pages.size()) {
                write(kids);
                kids.clear();
            }
        }
        write("] >>\nendobj\n");
        m_offsets[1] = m_file.pos();
        write("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
        const qint64 table = m_file.pos();
        writeCrossReferenceTable(m_offsets, [this](const QByteArray& bytes) { write(bytes); });
        write("trailer\n<< /Size " + QByteArray::number(qsizetype(m_offsets.size())) + " /Root 1 0 R >>\nstartxref\n"
              + QByteArray::number(table) + "\n%%EOF\n");
        if (!m_file.flush())
            fail();
        m_file.close();
    }

private:
    [[noreturn]] static void fail() { throw VaraVadidEdodError(VaraVadidEdodError::Kind::compressionFailed); }

    int beginObject()
    {
        const int number = static_cast<int>(m_offsets.size());
        m_offsets.push_back(m_file.pos());
        write(QByteArray::number(number) + " 0 obj\n");
        return number;
    }

    void write(const QByteArray& bytes)
    {
        if (m_file.write(bytes) != bytes.size())
            fail();
    }

    QFile m_file;
    std::vector<qint64> m_offsets;
    std::vector<int> m_pages;
};

} // namespace

void refusePagesTooCostlyToDraw(const PdfDocument& document, const QList<int>& pages, const CancelToken& cancel)
{
    bool tooCostly = false;
    try {
        ImagePixelCount pixels;
        const std::vector<QPDFObjectHandle>& all = document.pageObjects();
        size_t measuredForms = 0;
        std::map<QPDFObjGen, qint64> contentSizes; // a content stream pages share is inflated once
        const auto costly = [&](QPDFObjectHandle page) {
            if (pixels.ofPage(page) > kPageImagePixelBudget)
                return true;
            ContentBudget budget(kPageContentBudget);
            for (QPDFObjectHandle content : QPDFPageObjectHelper(page).getPageContents()) {
                const auto known = content.isIndirect() ? contentSizes.find(content.getObjGen()) : contentSizes.end();
                if (known != contentSizes.end()) {
                    if (!budget.take(known->second))
                        return true;
                    continue;
                }
                const qint64 before = budget.left();
                if (!takeContent(content, budget))
                    return true;
                if (content.isIndirect())
                    contentSizes.emplace(content.getObjGen(), before - budget.left());
            }
            // The forms this page draws that no earlier page did (a shared form is measured with its first page).
            for (; measuredForms < pixels.forms().size(); ++measuredForms)
                if (!takeContent(pixels.forms()[measuredForms], budget))
                    return true;
            return false;
        };
        const int count = pages.isEmpty() ? static_cast<int>(all.size()) : static_cast<int>(pages.size());
        for (int i = 0; i < count && !tooCostly; ++i) {
            throwIfCancelled(cancel);
            const int index = pages.isEmpty() ? i : pages[i];
            if (index >= 0 && index < static_cast<int>(all.size()))
                tooCostly = costly(all[static_cast<size_t>(index)]);
        }
    } catch (const OperationCancelled&) {
        throw;
    } catch (const std::exception&) {
        throw VaraVadidEdodError(VaraVadidEdodError::Kind::damagedPDF);
    }
    if (tooCostly) // a page asks for more than any page can draw: no resolution or level can help
        throw VaraVadidEdodError(VaraVadidEdodError::Kind::damagedPDF);
}

QList<LoweredResolution> compressPDF(const PdfDocument& document, CompressionLevel level, const QString& outputPath,
                                     const CancelToken& cancel, const PageProgress& progress)
{
    const int count = document.pageCount();
    if (count < 1)
        throw VaraVadidEdodError(VaraVadidEdodError::Kind::damagedPDF);
    refusePagesTooCostlyToDraw(document, {}, cancel);
    // Pages are drawn a slice at a time (see PdfPageRenderer): each slice's pages are drawn and encoded on
    // its renderer's workers and written here in order as they come, only the pages in flight held, as
    // pixels or JPEG bytes; the next slice is copied on a helper thread meanwhile (this thread touches no
    // model while it waits for pages).
    const int perSlice = pagesPerRenderSlice(document, count);
    NextRenderSlice nextSlice;
    std::unique_ptr<PdfPageRenderer> renderer = std::make_unique<PdfPageRenderer>(document, 0, perSlice, cancel);
    const double dotsPerInch = compressionLevel::resolution(level);
    const double quality = compressionLevel::jpegQuality(level);
    std::optional<PicturePdfWriter> output;
    QList<LoweredResolution> lowered;
    int done = 0;
    for (int first = 0; first < count; first += perSlice) {
        if (!renderer->isReady()) // the pages cannot be read for drawing
            throw VaraVadidEdodError(VaraVadidEdodError::Kind::damagedPDF);
        throwIfCancelled(cancel);
        if (first + perSlice < count)
            nextSlice.start(document, first + perSlice, perSlice);
        if (!output)
            output.emplace(outputPath);
        QList<int> pages;
        for (int i = 0; i < renderer->pageCount(); ++i)
            pages.append(i);
        OrderedPageRenders renders(*renderer, pages, dotsPerInch / 72.0, [quality](const QImage& image) {
            return pdfImagePages::encodeJpeg(image, quality);
        });
        while (!renders.atEnd()) {
            throwIfCancelled(cancel);
            const OrderedPageRenders::Result page = renders.next(cancel);
            const auto info = page.failed ? std::nullopt : pdfImagePages::readJpegInfo(page.bytes);
            if (!info)
                throw VaraVadidEdodError(VaraVadidEdodError::Kind::compressionFailed);
            output->addPage(renderer->geometry(page.index).displayedMediaSize(), page.bytes, *info);
            if (page.scale < page.requestedScale)
                lowered.append({first + page.index, dotsPerInch, page.scale * 72.0});
            ++done;
            if (progress)
                progress(done, count);
        }
        if (first + perSlice < count)
            renderer = nextSlice.take();
    }
    output->finish();
    if (!QFileInfo::exists(outputPath))
        throw VaraVadidEdodError(VaraVadidEdodError::Kind::compressionFailed);
    return lowered;
}

} // namespace tolvane
