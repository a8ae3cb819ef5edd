/*
 * Tests two stores that load pictures in the background: thumbnails of PDF pages and previews of
 * image files. In both, a request puts a key in flight, and it ends as a cached picture or a
 * remembered failure; the revision number tells views that something changed. Both hold their
 * pictures under a byte limit and drop everything at once when a new one would exceed it.
 * Thumbnail stores also share one renderer, which keeps documents open across stores until a
 * source is evicted or a store is reset. The fixtures make files with known colours and sizes, so
 * results can be checked by pixel and by byte.
 */
#include "fixtures/PdfSampleBuilder.h"
#include "pdf/core/FMWImagePreviewStore.h"
#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/core/PdfPageRenderer.h"

#include "PdfTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <semaphore>

using namespace tolvane;
using namespace Qt::StringLiterals;

namespace {

// Pages painted red over the media box and blue over the crop box, so every pixel tells which box it
// came from. Each spec: media size, rotation, crop box.
struct PaintedPage {
    QSizeF size;
    int rotation = 0;
    // In PDF coordinates, where y counts upwards from the bottom edge, while image rows count down
    // from the top.
    QRectF crop;
};

void writePaintedPdf(const QString& path, const QList<PaintedPage>& pages, const QString& password = {})
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper helper(pdf);
    for (const PaintedPage& spec : pages) {
        // Blue is painted after red and covers it inside the crop box. The first page of the
        // fixture becomes "1 0 0 rg 0 0 612 792 re f 0 0 1 rg 100 100 300 400 re f".
        const QString content = u"1 0 0 rg 0 0 %1 %2 re f 0 0 1 rg %3 %4 %5 %6 re f"_s.arg(spec.size.width())
                                    .arg(spec.size.height())
                                    .arg(spec.crop.x())
                                    .arg(spec.crop.y())
                                    .arg(spec.crop.width())
                                    .arg(spec.crop.height());
        QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /Resources << >> >>"));
        page.replaceKey("/MediaBox", pdfRectangle(QRectF(QPointF(0, 0), spec.size)));
        page.replaceKey("/CropBox", pdfRectangle(spec.crop));
        page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(spec.rotation));
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content.toStdString()));
        // The false argument appends the page, so page numbers follow the order of the list.
        helper.addPage(QPDFPageObjectHelper(page), false);
    }
    const QByteArray writerName = path.toLocal8Bit(); // the writer keeps the pointer
    QPDFWriter writer(pdf, writerName.constData());
    // The same password is set for user and owner, so the file can't be opened without it. An
    // empty password leaves the file unencrypted.
    if (!password.isEmpty())
        writer.setR6EncryptionParameters(password.toUtf8().constData(), password.toUtf8().constData(), true, true, true,
                                         true, true, true, qpdf_r3p_full, true);
    writer.write();
}

// Takes fractions from 0 to 1, where 1 is the last pixel rather than one past it. On a
// 300-pixel-wide image, 0.05 gives int(0.05 × 299) = 14.
QColor pixelAt(const QImage& image, double fx, double fy)
{
    return image.pixelColor(int(fx * (image.width() - 1)), int(fy * (image.height() - 1)));
}

// The thresholds leave room for small colour shifts from rendering and scaling.
bool isRed(const QColor& c) { return c.red() > 200 && c.blue() < 60; }
bool isBlue(const QColor& c) { return c.blue() > 200 && c.red() < 60; }
bool isWhite(const QColor& c) { return c.red() > 240 && c.green() > 240 && c.blue() > 240; }

// Provides the same three pages with and without a password: one cropped, one turned by 90
// degrees, and one whose crop box lies outside its media box.
class ThumbnailCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        plain = folder.filePath(u"painted.pdf"_s);
        locked = folder.filePath(u"locked.pdf"_s);
        const QList<PaintedPage> pages{{{612, 792}, 0, {100, 100, 300, 400}},
                                       {{612, 792}, 90, {0, 0, 612, 792}},
                                       {{400, 400}, 0, {500, 500, 50, 50}}};
        writePaintedPdf(plain, pages);
        writePaintedPdf(locked, pages, u"open sesame"_s);
    }

    // The source is the file address together with the password, so the same file with another
    // password is a different source.
    FMWThumbnailKey key(const QString& path, int page, int w, int h,
                        FMWThumbnailDisplayBox box = FMWThumbnailDisplayBox::cropBox, const QString& password = {})
    {
        return {{QUrl::fromLocalFile(path), password}, page, w, h, box};
    }

    // Requests the keys and waits until none is in flight.
    void settle(FMWThumbnailStore& store, const QList<FMWThumbnailKey>& keys)
    {
        for (const FMWThumbnailKey& k : keys)
            store.request(k);
        // Not in flight means finished either way, cached or failed, so the caller still has to
        // check which.
        ASSERT_TRUE(test::waitFor(
            [&] { return std::none_of(keys.begin(), keys.end(), [&](const auto& k) { return store.isInFlight(k); }); },
            20000));
    }

    QTemporaryDir folder;
    QString plain;
    QString locked;
    // Declared last and so destroyed first, while the folder holding the documents it may have
    // open still exists.
    FMWThumbnailRenderer renderer{2};
};

} // namespace

TEST_F(ThumbnailCache, PagesFitCentredOnWhiteInTheirBox)
{
    FMWThumbnailStore store(renderer);
    QSignalSpy revisions(&store, &FMWThumbnailStore::revisionChanged);
    const auto crop = key(plain, 0, 300, 100); // the 300 × 400 crop box, 75 × 100, in the middle
    const auto media = key(plain, 0, 153, 198, FMWThumbnailDisplayBox::mediaBox);
    const auto turned = key(plain, 1, 100, 100, FMWThumbnailDisplayBox::mediaBox); // landscape as displayed
    const auto apart = key(plain, 2, 40, 40); // crop box outside the media box: the media box shows
    settle(store, {crop, media, turned, apart});
    // Each finished key raises the revision by one, and the signal is emitted as often.
    EXPECT_EQ(store.revision(), 4);
    EXPECT_EQ(revisions.count(), 4);

    const QImage c = *store.image(crop);
    EXPECT_EQ(c.size(), QSize(300, 100));
    // The 75-pixel-wide picture is centred in 300 and covers roughly columns 112 to 187, so
    // columns 14 and 284 are white padding and 149 is inside.
    EXPECT_TRUE(isWhite(pixelAt(c, 0.05, 0.5)));
    EXPECT_TRUE(isBlue(pixelAt(c, 0.5, 0.5)));
    EXPECT_TRUE(isWhite(pixelAt(c, 0.95, 0.5)));
    const QImage m = *store.image(media);
    EXPECT_EQ(m.size(), QSize(153, 198));
    // 153 × 198 is a quarter of 612 × 792. The crop box then covers columns 25 to 100 and rows 73
    // to 173 from the top; the first sample lies outside it and is red, the second, near (60,
    // 118), is blue.
    EXPECT_TRUE(isRed(pixelAt(m, 0.05, 0.05)));
    EXPECT_TRUE(isBlue(pixelAt(m, 0.4, 0.6)));
    const QImage t = *store.image(turned);
    // Turned by 90 degrees the page is 792 × 612, which fits into 100 × 100 as about 100 × 77 and
    // leaves white bands of some 11 pixels above and below.
    EXPECT_TRUE(isWhite(pixelAt(t, 0.5, 0.02)));
    EXPECT_TRUE(isBlue(pixelAt(t, 0.5, 0.5)));
    EXPECT_TRUE(isRed(pixelAt(*store.image(apart), 0.5, 0.5)));
    // Cost is counted from the key's size at 4 bytes per pixel, padding included: 300 × 100 gives
    // 120,000.
    EXPECT_EQ(store.approximateBytes(), crop.cost() + media.cost() + turned.cost() + apart.cost());

    // Cached keys start nothing and leave the revision alone.
    store.request(crop);
    EXPECT_FALSE(store.isInFlight(crop));
    EXPECT_EQ(store.revision(), 4);
}

TEST_F(ThumbnailCache, FailuresStayUntilEvictedOrReset)
{
    FMWThumbnailStore store(renderer);
    // Covers pages outside 0 to 2, zero and negative sizes, a side that is too long, a picture too
    // large in total although each side is shorter than that, and a missing file.
    const QList<FMWThumbnailKey> bad{key(plain, 3, 50, 50),
                                     key(plain, -1, 50, 50),
                                     key(plain, 0, 0, 50),
                                     key(plain, 0, 50, -3),
                                     key(plain, 0, 100000, 10),
                                     key(plain, 0, 8000, 8000),
                                     key(folder.filePath(u"missing.pdf"_s), 0, 50, 50)};
    const auto good = key(plain, 2, 50, 50);
    settle(store, bad + QList{good});
    for (const FMWThumbnailKey& k : bad)
        EXPECT_TRUE(store.isFailed(k)) << k.pageIndex << " " << k.pixelWidth << "×" << k.pixelHeight;
    EXPECT_TRUE(store.image(good));
    const int revision = store.revision();
    store.request(bad.first()); // not retried
    EXPECT_FALSE(store.isInFlight(bad.first()));
    EXPECT_EQ(store.revision(), revision);

    // Locked: the empty password fails and keeps nothing open; the right one renders (a new source).
    FMWThumbnailStore lockedStore(renderer);
    const auto noPassword = key(locked, 0, 50, 50);
    const auto wrong = key(locked, 0, 50, 50, FMWThumbnailDisplayBox::cropBox, u"nope"_s);
    settle(lockedStore, {noPassword, wrong});
    EXPECT_TRUE(lockedStore.isFailed(noPassword));
    EXPECT_TRUE(lockedStore.isFailed(wrong));
    const int openBefore = renderer.openDocumentCount();
    const auto right = key(locked, 0, 50, 50, FMWThumbnailDisplayBox::cropBox, u"open sesame"_s);
    settle(lockedStore, {right});
    EXPECT_TRUE(lockedStore.image(right));
    EXPECT_EQ(renderer.openDocumentCount(), openBefore + 1);

    // Evicting a source clears its remembered failures along with its images, so those keys could
    // be requested again. Failures take up no bytes, so the total falls to 0.
    store.evict(good.source);
    EXPECT_FALSE(store.isFailed(bad.first()));
    EXPECT_FALSE(store.image(good));
    EXPECT_EQ(store.approximateBytes(), 0);
}

TEST_F(ThumbnailCache, StoresShareDocumentsUntilEvictedOrReset)
{
    auto first = std::make_unique<FMWThumbnailStore>(renderer);
    FMWThumbnailStore second(renderer);
    settle(*first, {key(plain, 0, 40, 40)});
    settle(second, {key(plain, 1, 40, 40)});
    EXPECT_EQ(renderer.openDocumentCount(), 1);
    first.reset(); // closing a store keeps the document open
    EXPECT_EQ(renderer.openDocumentCount(), 1);

    // Another password is another source: evicting it removes nothing of this one.
    const int revision = second.revision();
    // The revision goes up even though this store holds nothing for that source, so callers can't
    // read it as proof that something was removed.
    second.evict({QUrl::fromLocalFile(plain), u"other"_s});
    EXPECT_TRUE(second.image(key(plain, 1, 40, 40)));
    EXPECT_EQ(second.revision(), revision + 1);
    // The document is shared through the renderer, so an eviction in one store closes it for the
    // others as well.
    second.evict({QUrl::fromLocalFile(plain), {}});
    EXPECT_EQ(renderer.openDocumentCount(), 0);
    EXPECT_FALSE(second.hasSource({QUrl::fromLocalFile(plain), {}}));

    // Reset during renders: results dropped, one revision, every requested document released.
    QList<FMWThumbnailKey> many;
    // Forty keys spread over both files and the three pages: odd sizes use the plain file, even
    // ones the locked file with its password.
    for (int size = 20; size < 60; ++size)
        many.append(key(size % 2 ? plain : locked, size % 3, size, size, FMWThumbnailDisplayBox::mediaBox,
                        size % 2 ? QString() : u"open sesame"_s));
    for (const FMWThumbnailKey& k : many)
        second.request(k);
    const int before = second.revision();
    second.reset();
    EXPECT_EQ(second.revision(), before + 1);
    // The condition is never met, so this simply waits 300 ms for late results, which must change
    // neither the revision nor the cache.
    test::waitFor([] { return false; }, 300);
    EXPECT_EQ(second.revision(), before + 1);
    EXPECT_EQ(second.cachedCount(), 0);
    EXPECT_EQ(renderer.openDocumentCount(), 0);
}

TEST_F(ThumbnailCache, MemoryBoundPurgesEverythingAtOnce)
{
    FMWThumbnailStore store(renderer);
    // A single pixel stands in for every picture. The store counts bytes from the key's size, so
    // limits can be tested without allocating the memory.
    const QImage pixel(1, 1, QImage::Format_RGB32);
    const auto big = key(plain, 0, 10000, 2500); // 100,000,000 bytes
    const auto fits = key(plain, 1, 165824, 1); // 663,296 bytes: exactly 96 MiB in all
    const auto oneMore = key(plain, 2, 1, 1);
    store.insert(pixel, big);
    store.insert(pixel, fits);
    EXPECT_EQ(store.approximateBytes(), FMWThumbnailStore::byteLimit);
    EXPECT_EQ(store.cachedCount(), 2);
    // Four more bytes would exceed the limit, so both earlier pictures go and the new one is
    // stored alone.
    store.insert(pixel, oneMore);
    EXPECT_EQ(store.cachedCount(), 1);
    EXPECT_EQ(store.approximateBytes(), 4);
    const auto huge = key(plain, 0, 10000, 3000); // alone above the bound: still stored
    store.insert(pixel, huge);
    EXPECT_TRUE(store.image(huge));
    EXPECT_EQ(store.approximateBytes(), huge.cost());
    store.insert(pixel, oneMore);
    EXPECT_FALSE(store.image(huge));
    // Five inserts give five revisions; the purges in between add none of their own.
    EXPECT_EQ(store.revision(), 5);
}

TEST(ThumbnailKeys, DisplayBoxRawValuesAndIdentity)
{
    EXPECT_EQ(thumbnailDisplayBoxFromRaw(0), FMWThumbnailDisplayBox::cropBox);
    EXPECT_EQ(thumbnailDisplayBoxFromRaw(1), FMWThumbnailDisplayBox::mediaBox);
    EXPECT_FALSE(thumbnailDisplayBoxFromRaw(2));
    EXPECT_FALSE(thumbnailDisplayBoxFromRaw(-1));
    const FMWThumbnailKey a{{QUrl::fromLocalFile(u"/a.pdf"_s), {}}, 0, 10, 10, FMWThumbnailDisplayBox::cropBox};
    FMWThumbnailKey b = a;
    EXPECT_EQ(qHash(a), qHash(b));
    // Both the password and the display box are part of a key's identity. Only equality is checked
    // for different keys, since different keys may share a hash.
    b.source.password = u"x"_s;
    EXPECT_NE(a, b);
    b = a;
    b.displayBox = FMWThumbnailDisplayBox::mediaBox;
    EXPECT_NE(a, b);
}

// ---- Image previews ---------------------------------------------------------------------------------

namespace {

quint32 crc32Of(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        // The cast matters for bytes of 0x80 and above: where char is signed, they would widen to
        // a negative number and spoil the upper bits.
        crc ^= static_cast<quint8>(ch);
        // Subtracting the lowest bit from 0 gives a mask of all ones or all zeros, so the
        // polynomial is applied only when that bit was set.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores its numbers with the highest byte first: 60000 becomes 00 00 EA 60.
QByteArray be32(quint32 v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(bytes, 4);
}

QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk;
    chunk += be32(static_cast<quint32>(data.size()));
    // The checksum covers type and data together, while the length before them counts the data
    // alone.
    const QByteArray body = QByteArray(type) + data;
    chunk += body + be32(crc32Of(body));
    return chunk;
}

// A PNG that claims 60000 × 60000 RGBA pixels (about 14 GB) in a few dozen bytes.
QByteArray pixelBombPng()
{
    QByteArray ihdr;
    for (quint32 side : {60000u, 60000u})
        ihdr += be32(side);
    ihdr += QByteArray("\x08\x06\x00\x00\x00", 5);
    // qCompress() puts a four-byte length in front of the zlib stream. PNG expects the bare
    // stream, so those bytes are cut off. The explicit lengths on the literals keep zero bytes
    // from ending them early.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr)
        + pngChunk("IDAT", qCompress("\0\0\0\0\0").mid(4)) + pngChunk("IEND", {});
}

class PreviewCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        pool.setMaxThreadCount(2);
    }
    // Decodes still in the pool finish here, before the folder with their files is removed.
    ~PreviewCache() override { pool.waitForDone(); }
    QUrl file(const QString& name) const { return QUrl::fromLocalFile(folder.filePath(name)); }
    void settle(FMWImagePreviewStore& store, const QList<QUrl>& urls)
    {
        for (const QUrl& url : urls)
            store.request(url);
        ASSERT_TRUE(test::waitFor(
            [&] { return std::none_of(urls.begin(), urls.end(), [&](const QUrl& u) { return store.isInFlight(u); }); },
            20000));
    }

    QTemporaryDir folder;
    QThreadPool pool;
};

} // namespace

TEST_F(PreviewCache, OrientedPhotosReportUprightSizes)
{
    struct Case {
        int orientation;
        QSizeF pixelSize;
        QSize preview;
    };
    // Orientations 6 and 8 are quarter turns, so 4000 × 3000 is reported as 3000 × 4000; 3 is a
    // half turn and keeps the size. The longer side shrinks to 1200, a factor of 0.3, which makes
    // the shorter one 900.
    const QList<Case> cases{{1, {4000, 3000}, {1200, 900}},
                            {3, {4000, 3000}, {1200, 900}},
                            {6, {3000, 4000}, {900, 1200}},
                            {8, {3000, 4000}, {900, 1200}}};
    FMWImagePreviewStore store(pool);
    QList<QUrl> urls;
    for (const Case& c : cases) {
        const QUrl url = file(u"photo-%1.jpg"_s.arg(c.orientation));
        ASSERT_TRUE(pdfSamples::writeSampleJpeg(url.toLocalFile(), 4000, 3000, c.orientation));
        urls.append(url);
    }
    ASSERT_TRUE(pdfSamples::writeSamplePng(folder.filePath(u"small.png"_s), 300, 200, true));
    urls.append(file(u"small.png"_s));
    settle(store, urls);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const auto record = store.record(urls[i]);
        ASSERT_TRUE(record) << cases[i].orientation;
        EXPECT_EQ(record->pixelSize, cases[i].pixelSize) << cases[i].orientation;
        EXPECT_EQ(record->image.size(), cases[i].preview) << cases[i].orientation;
        // 1200 × 900 pixels at 4 bytes each, the same whichever way the photo is turned.
        EXPECT_EQ(record->approximateBytes, 4'320'000);
    }
    const auto small = store.record(urls.last()); // never enlarged
    ASSERT_TRUE(small);
    EXPECT_EQ(small->image.size(), QSize(300, 200));
    EXPECT_EQ(store.approximateBytes(), 4 * 4'320'000 + 300 * 200 * 4);
    EXPECT_EQ(store.revision(), 5);
}

TEST_F(PreviewCache, UnreadableFilesFailOnce)
{
    test::writeBytes(folder.filePath(u"bomb.png"_s), pixelBombPng());
    test::writeBytes(folder.filePath(u"noise.jpg"_s), QByteArray(4096, 'x'));
    test::writeBytes(folder.filePath(u"drawing.svg"_s), "<svg xmlns='http://www.w3.org/2000/svg'/>");
    test::writeBytes(folder.filePath(u"empty.png"_s), {});
    // A huge claimed size, noise under a photo's name, a vector drawing, an empty file, a missing
    // one and a web address: each must end as a failure without stalling the store.
    const QList<QUrl> bad{file(u"bomb.png"_s),  file(u"noise.jpg"_s),   file(u"drawing.svg"_s),
                          file(u"empty.png"_s), file(u"missing.png"_s), QUrl(u"https://example.com/a.png"_s)};
    FMWImagePreviewStore store(pool);
    settle(store, bad);
    for (const QUrl& url : bad)
        EXPECT_TRUE(store.isFailed(url)) << url.toString().toStdString();
    const int revision = store.revision();
    store.request(bad.first());
    EXPECT_FALSE(store.isInFlight(bad.first()));
    EXPECT_EQ(store.revision(), revision);
    // Removing a failed entry forgets the failure, so the file could be requested again, and
    // counts as a change.
    store.remove(bad.first());
    EXPECT_FALSE(store.isFailed(bad.first()));
    EXPECT_EQ(store.revision(), revision + 1);
}

TEST_F(PreviewCache, InFlightRequestsRemovalAndTheBound)
{
    ASSERT_TRUE(pdfSamples::writeSamplePng(folder.filePath(u"a.png"_s), 64, 48));
    QThreadPool one;
    one.setMaxThreadCount(1);
    std::binary_semaphore gate(0);
    one.start([&] { gate.acquire(); }); // holds the only thread, so decodes wait in the queue
    FMWImagePreviewStore store(one);
    const QUrl a = file(u"a.png"_s);
    store.request(a);
    store.request(a);
    EXPECT_TRUE(store.isInFlight(a));
    EXPECT_EQ(one.activeThreadCount(), 1);
    store.remove(a); // the decode's result is dropped when it arrives
    EXPECT_EQ(store.revision(), 1);
    // Must come before waitForDone(), which would never return while the first task still blocks
    // on the gate.
    gate.release();
    one.waitForDone();
    test::waitFor([] { return false; }, 200);
    EXPECT_EQ(store.revision(), 1);
    EXPECT_FALSE(store.record(a));

    // The earlier removal leaves no trace: the same file can be requested again, and this time its
    // result is kept.
    settle(store, {a});
    ASSERT_TRUE(store.record(a));
    EXPECT_EQ(store.revision(), 2);

    FMWImagePreviewStore bounded(pool);
    FMWImagePreviewStore::Record record;
    record.approximateBytes = 4'320'000;
    // The first record is sized to leave exactly 4,320,000 bytes free, so the second one reaches
    // the limit without passing it and both stay. The third goes over, and it alone remains.
    bounded.insert({{}, {}, FMWImagePreviewStore::byteLimit - record.approximateBytes}, file(u"x"_s));
    bounded.insert(record, file(u"y"_s));
    EXPECT_EQ(bounded.approximateBytes(), FMWImagePreviewStore::byteLimit);
    EXPECT_TRUE(bounded.record(file(u"x"_s)));
    bounded.insert(record, file(u"z"_s));
    EXPECT_FALSE(bounded.record(file(u"x"_s)));
    EXPECT_EQ(bounded.approximateBytes(), record.approximateBytes);
    bounded.reset();
    EXPECT_EQ(bounded.approximateBytes(), 0);
    EXPECT_EQ(bounded.revision(), 1);
}
