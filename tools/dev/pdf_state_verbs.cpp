// tolvane-dev verbs of the visual PDF tools' caches: `shot pdf-thumbnails` (a page grid drawn from
// FMWThumbnailStore), `probe pdf-thumbnails` (timing, cache hits) and `probe image-preview`.
#include "dev/DevRegistry.h"
#include "dev/PdfKitProbes.h"
#include "dev/PdfToolDriver.h"

#include "kit/KitColors.h"
#include "pdf/core/FMWImagePreviewStore.h"
#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/core/PdfDocument.h"
#include "pdf/ui/home/FMWPageThumbnails.h"
#include "platform/Fonts.h"
#include "platform/Formatters.h"
#include "platform/SymbolCatalog.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QThreadPool>
#include <QWidget>
#include <sys/resource.h>

using namespace tolvane;
using namespace tolvane::dev;
using namespace Qt::StringLiterals;

namespace {

// "160x120" (or "160×120"); nothing for anything else.
std::optional<QSize> sizeOption(const QString& text)
{
    // Nine digits at most keep each number below the int limit, so toInt() cannot overflow. A
    // minus sign is let through on purpose of the pattern: "-5x10" is a valid form here and goes
    // on to the cache. An uppercase X does not match.
    static const QRegularExpression form(u"^(-?\\d{1,9})[x×](-?\\d{1,9})$"_s);
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    return QSize(match.captured(1).toInt(), match.captured(2).toInt());
}

// The parsed options plus what the document told about itself, shared by the probe and the grid
// scene so that both ask for the same keys.
struct ThumbnailRequest {
    QString path;
    QString password;
    FMWThumbnailDisplayBox box = FMWThumbnailDisplayBox::cropBox;
    // Width and height in pixels, passed to the cache as they are.
    QSize size{160, 160};
    std::optional<int> pageCount; // nothing: the document did not open
    QList<QSizeF> displayedSizes; // each page's shown box as displayed, in points (for the page outline)
    int pages = 0; // how many keys to ask for
};

// Returns nothing for bad options only. A document that does not open still gives a request, with
// pageCount empty, so that its failures can be shown. The callers turn nothing into exit code 2 or
// a null widget.
std::optional<ThumbnailRequest> thumbnailRequest(const DevArgs& args, int defaultPages)
{
    ThumbnailRequest request;
    request.path = QFileInfo(args.value(u"pdf"_s)).absoluteFilePath();
    request.password = args.value(u"password"_s);
    const QString box = args.value(u"box"_s, u"crop"_s);
    if (args.value(u"pdf"_s).isEmpty() || (box != u"crop"_s && box != u"media"_s)) {
        err() << "usage: --pdf F [--box crop|media] [--size WxH] [--password P] [--pages N]" << Qt::endl;
        return std::nullopt;
    }
    request.box = box == u"media"_s ? FMWThumbnailDisplayBox::mediaBox : FMWThumbnailDisplayBox::cropBox;
    if (args.has(u"size"_s)) {
        const std::optional<QSize> size = sizeOption(args.value(u"size"_s));
        if (!size) {
            err() << "--size takes WxH, for example 160x160" << Qt::endl;
            return std::nullopt;
        }
        request.size = *size; // a size the cache refuses is shown as failures, as the cache decides
    }
    // Opened here for the page count and the page boxes only. The thumbnails themselves are
    // requested by path and password through the keys.
    if (auto model = openPdfModel(request.path, request.password)) {
        const PdfDocument document = PdfDocument::wrap(*model, request.path, request.password);
        request.pageCount = document.pageCount();
        for (int page = 0; page < *request.pageCount; ++page) {
            const PdfPageGeometry g = document.pageGeometry(page);
            // This `box` hides the option text of the same name, so the choice is read from
            // request.box. The crop box is cut to the media box, and one that lies fully outside
            // falls back to the media box. A media box of 612 × 792 from 0,0 with a crop box from
            // 100,100 to 700,900 leaves 512 × 692.
            QRectF box = g.mediaBox;
            if (request.box == FMWThumbnailDisplayBox::cropBox && !g.cropBox.intersected(g.mediaBox).isEmpty())
                box = g.cropBox.intersected(g.mediaBox);
            // A quarter turn swaps the sides: 270 % 180 is 90, so 512 × 692 is shown as 692 × 512.
            // At 0 or 180 degrees the size stays.
            request.displayedSizes.append(g.rotation % 180 == 0 ? box.size() : box.size().transposed());
        }
    }
    // Here --pages is a number of pages, not a range. It is limited to the pages there are and to
    // at least 1: 200 wanted from a 12-page file gives 12, and 0 gives 1. An unopened document
    // counts as having 4.
    const int wanted = args.number(u"pages"_s) ? int(*args.number(u"pages"_s)) : defaultPages;
    // A document that does not open still gets a few keys, so its failures show.
    request.pages = std::max(1, std::min(wanted, request.pageCount.value_or(4)));
    return request;
}

// All keys in this file are built here. An image is found again only under an equal key, so the
// scene must look up with the same path, password, page, size and box that were requested. Pages
// count from 0.
FMWThumbnailKey keyFor(const ThumbnailRequest& request, int page)
{
    return {{QUrl::fromLocalFile(request.path), request.password},
            page,
            request.size.width(),
            request.size.height(),
            request.box};
}

// Requests every key and lets the event loop run until none is in flight.
bool settle(FMWThumbnailStore& store, const QList<FMWThumbnailKey>& keys)
{
    // All requests are queued before the wait begins, so the measured time covers the whole batch
    // and not one page after another.
    for (const FMWThumbnailKey& key : keys)
        store.request(key);
    // Gives up after 600,000 ms, ten minutes. True means nothing is in flight any more, which
    // includes keys that failed; callers have to ask the store which ones did.
    return waitUntil(
        [&] { return std::none_of(keys.begin(), keys.end(), [&](const auto& k) { return store.isInFlight(k); }); },
        600 * 1000);
}

// A page grid as the visual tools show it: a card per page, its thumbnail or a failure placeholder.
class ThumbnailGridScene final : public QWidget {
public:
    // Copies the request and takes each image out of the store while constructing, and keeps no
    // reference to the store. The store can therefore go away before the widget is painted. At
    // least one column is enforced, because the row and column sums divide by it.
    ThumbnailGridScene(const ThumbnailRequest& request, const FMWThumbnailStore& store, int columns)
        : m_request(request), m_columns(std::max(1, columns))
    {
        for (int page = 0; page < request.pages; ++page) {
            const FMWThumbnailKey key = keyFor(request, page);
            // A page without a known size, as in a document that did not open, gets an empty
            // QSizeF from value(), and paintCell then outlines the whole image.
            m_cells.append({page, store.image(key).value_or(QImage()), request.displayedSizes.value(page)});
            (m_cells.last().image.isNull() ? m_failed : m_rendered) += 1;
        }
        const QSize cell = cellSize();
        // Rounds up, so 5 cells in 4 columns need (5 + 3) / 4 = 2 rows.
        const int rows = (int(m_cells.size()) + m_columns - 1) / m_columns;
        // Fixed to the full grid so that a shot shows all cards. With 160 × 160 thumbnails a card
        // is 188 × 214, so 4 columns and 2 rows give 848 × 548: margins, gaps between cards and
        // the header included.
        setFixedSize(kMargin * 2 + m_columns * cell.width() + (m_columns - 1) * kGap,
                     kHeader + kMargin * 2 + rows * cell.height() + std::max(0, rows - 1) * kGap);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), kit::colors::pageBackground());

        p.setPen(kit::colors::ink());
        p.setFont(fonts::ui(17, QFont::DemiBold));
        p.drawText(QRect(kMargin, kMargin, width() - 2 * kMargin, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   QFileInfo(m_request.path).fileName());
        p.setPen(kit::colors::slate());
        p.setFont(fonts::ui(12));
        const QString pages = m_request.pageCount ? u"%1 pages"_s.arg(*m_request.pageCount)
                                                  : u"The document did not open"_s;
        const QString box = m_request.box == FMWThumbnailDisplayBox::mediaBox ? u"media box"_s : u"crop box"_s;
        // The two texts are filled in by one arg() call and the numbers follow in order, so the
        // placeholders %3 to %6 match the calls below.
        p.drawText(QRect(kMargin, kMargin + 26, width() - 2 * kMargin, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   u"%1 · %2 · %3 × %4 px · %5 rendered, %6 failed"_s.arg(pages, box)
                       .arg(m_request.size.width())
                       .arg(m_request.size.height())
                       .arg(m_rendered)
                       .arg(m_failed));

        const QSize cell = cellSize();
        for (qsizetype i = 0; i < m_cells.size(); ++i) {
            // Cells run row by row. Index 5 in 4 columns is column 1, row 1, which puts a 188 ×
            // 214 card at x 228, y 310. These sums must agree with the size set in the
            // constructor, or the last cards are cut off.
            const int column = int(i) % m_columns;
            const int row = int(i) / m_columns;
            const QRect card(kMargin + column * (cell.width() + kGap), kHeader + kMargin + row * (cell.height() + kGap),
                             cell.width(), cell.height());
            paintCell(p, card, m_cells[i]);
        }
    }

private:
    // A null image marks a page that has no thumbnail and is drawn as a placeholder.
    struct Cell {
        int page = 0;
        QImage image;
        QSizeF displayed; // points; empty when unknown
    };
    // Layout in pixels, used both for the widget's size and for painting, so a change here keeps
    // the two in step.
    static constexpr int kMargin = 24;
    static constexpr int kHeader = 56;
    static constexpr int kGap = 16;
    static constexpr int kPadding = 14;
    static constexpr int kCaption = 26;

    // The drawn size is held between 60 and 480 per side, whatever was requested. A size such as
    // -5 × 10, which the cache may refuse, still gives a 60 × 60 slot for the placeholder.
    QSize thumbnailSize() const
    {
        return QSize(std::clamp(m_request.size.width(), 60, 480), std::clamp(m_request.size.height(), 60, 480));
    }
    // Padding goes on all four sides, and the caption's height is added below.
    QSize cellSize() const { return thumbnailSize() + QSize(2 * kPadding, 2 * kPadding + kCaption); }

    void paintCell(QPainter& p, const QRect& card, const Cell& cell) const
    {
        QPainterPath outline;
        // The half-pixel inset centres the one-pixel pen on the card's edge pixels, so the border
        // is sharp and stays inside the card.
        outline.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(outline, Qt::white);
        p.setPen(QPen(kit::colors::line(), 1));
        p.drawPath(outline);

        const QRect slot(card.topLeft() + QPoint(kPadding, kPadding), thumbnailSize());
        if (!cell.image.isNull()) {
            // Fits the image into the slot without distortion and centres it below. A 1000 × 500
            // image in a 480 × 480 slot becomes 480 × 240 and starts 120 pixels down.
            const QImage shown = cell.image.scaled(slot.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            const QRect placed(slot.topLeft()
                                   + QPoint((slot.width() - shown.width()) / 2, (slot.height() - shown.height()) / 2),
                               shown.size());
            p.drawImage(placed, shown);
            // The thumbnail is the page fitted on a white canvas: outline the page itself.
            QRectF page(placed);
            if (!cell.displayed.isEmpty()) {
                // Repeats the fit from points to image pixels to find where the page lies on its
                // canvas. A 612 × 792 page in a 160 × 160 image is limited by its height: 160 /
                // 792 is about 0.202, so the page is about 124 × 160, centred.
                const double fit = std::min(cell.image.width() / cell.displayed.width(),
                                            cell.image.height() / cell.displayed.height());
                // Carries that size over to the drawn image, which may have been scaled for the
                // slot. The width alone is enough because the proportions were kept.
                const double toShown = double(shown.width()) / cell.image.width();
                const QSizeF size = cell.displayed * fit * toShown;
                page = QRectF(QPointF(placed.center().x() - size.width() / 2, placed.center().y() - size.height() / 2),
                              size);
            }
            p.setPen(QPen(kit::colors::line(), 1));
            p.setBrush(Qt::NoBrush);
            // Moved out by half a pixel so the line runs around the page and does not cover its
            // edge.
            p.drawRect(page.adjusted(-0.5, -0.5, 0.5, 0.5));
        } else {
            QPainterPath placeholder;
            placeholder.addRoundedRect(QRectF(slot), 8, 8);
            p.fillPath(placeholder, kit::colors::idle());
            // A third of the slot's height, at most 32: a 60-pixel slot gets a 20-pixel symbol. It
            // ends 4 pixels below the centre and the text starts 10 below, so the two do not touch
            // at any icon size.
            const int icon = std::min(32, slot.height() / 3);
            const QPixmap symbol = SymbolCatalog::pixmap(u"exclamationmark.triangle.fill"_s, QSize(icon, icon),
                                                         kit::colors::gold());
            p.drawPixmap(slot.center().x() - icon / 2, slot.center().y() - icon + 4, symbol);
            p.setPen(kit::colors::slate());
            p.setFont(fonts::ui(12, QFont::Medium));
            p.drawText(QRect(slot.left(), slot.center().y() + 10, slot.width(), 18), Qt::AlignCenter,
                       u"Couldn’t render"_s);
        }
        p.setPen(kit::colors::ink());
        p.setFont(fonts::ui(12, QFont::Medium));
        // Indices count from 0, the captions from 1.
        p.drawText(QRect(card.left(), slot.bottom() + 6, card.width(), kCaption - 6), Qt::AlignCenter,
                   u"Page %1"_s.arg(cell.page + 1));
    }

    ThumbnailRequest m_request;
    int m_columns;
    QList<Cell> m_cells;
    int m_rendered = 0;
    int m_failed = 0;
};

// The sheets' shared renderer, stopped with the application (not after the libraries it uses, as a static).
FMWThumbnailRenderer& devRenderer() { return devThumbnailRenderer(); }

// The highest resident size of the whole process so far, not of one step. Linux reports it in KiB;
// callers widen it to 64 bits before multiplying by 1024, since the byte count can pass the int
// limit.
int peakMemoryKiB()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return int(usage.ru_maxrss);
}

// Asks for the same keys twice. The first pass measures rendering, the second shows whether the
// cache answers by itself.
int runThumbnailProbe(const DevArgs& args)
{
    const std::optional<ThumbnailRequest> request = thumbnailRequest(args, 200);
    if (!request)
        return 2;
    // A new store per run makes the first pass start with an empty cache, while the renderer is
    // shared.
    FMWThumbnailStore store(devRenderer());
    QList<FMWThumbnailKey> keys;
    for (int page = 0; page < request->pages; ++page)
        keys.append(keyFor(*request, page));
    QElapsedTimer timer;
    timer.start();
    if (!settle(store, keys)) {
        err() << "the thumbnails did not finish" << Qt::endl;
        return 1;
    }
    // Must be read before the timer is restarted for the second pass.
    const qint64 firstPass = timer.elapsed();
    const int failed = int(std::count_if(keys.begin(), keys.end(), [&](const auto& k) { return store.isFailed(k); }));
    // Noted before the second pass, so the printed pair shows whether asking again changed the
    // store.
    const int revision = store.revision();
    timer.restart();
    int started = 0;
    // No event loop runs between a request and its check, so a key that had to be rendered again
    // is still seen in flight. A key dropped from the cache after the first pass would be counted
    // here.
    for (const FMWThumbnailKey& key : keys) {
        store.request(key);
        started += store.isInFlight(key) ? 1 : 0;
    }
    out() << request->pages << " thumbnails " << request->size.width() << "×" << request->size.height() << ": "
          << (request->pages - failed) << " rendered, " << failed << " failed in " << firstPass
          << " ms (seconds=" << firstPass / 1000.0 << "); "
          << "again: " << started << " started, revision " << revision << " → " << store.revision() << " in "
          << timer.elapsed() << " ms; " << format::byteCount(store.approximateBytes()) << " cached; peak memory "
          << format::byteCount(qint64(peakMemoryKiB()) * 1024) << Qt::endl;
    // Success takes both: no failed page and no rendering started by the second pass.
    return failed == 0 && started == 0 ? 0 : 1;
}

int runImagePreviewProbe(const DevArgs& args)
{
    if (args.positional().isEmpty()) {
        err() << "usage: image-preview FILE…" << Qt::endl;
        return 2;
    }
    // A pool of its own, so that --threads affects this run alone; values below 1 are raised to 1.
    // It is declared before the store and therefore destroyed after it.
    QThreadPool pool;
    if (args.number(u"threads"_s))
        pool.setMaxThreadCount(std::max(1, int(*args.number(u"threads"_s))));
    FMWImagePreviewStore store(pool);
    QList<QUrl> urls;
    for (const QString& file : args.positional())
        urls.append(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    // Each record is taken when it arrives: a later one may purge the cache past its bound.
    QHash<QUrl, FMWImagePreviewStore::Record> records;
    // Connected before the first request so that no record is missed. The handler does not learn
    // from the signal which file arrived, so it looks through all of them and skips those already
    // taken.
    QObject::connect(&store, &FMWImagePreviewStore::revisionChanged, [&] {
        for (const QUrl& url : urls)
            if (!records.contains(url))
                if (const auto record = store.record(url))
                    records.insert(url, *record);
    });
    QElapsedTimer timer;
    timer.start();
    for (const QUrl& url : urls)
        store.request(url);
    // Waits up to an hour. The result is not used: a file without a record by then is reported as
    // having no preview and counts as failed.
    waitUntil(
        [&] { return std::none_of(urls.begin(), urls.end(), [&](const QUrl& u) { return store.isInFlight(u); }); },
        3600 * 1000);
    const qint64 elapsed = timer.elapsed();
    int failed = 0;
    // urls was filled in the order of the arguments, so index i also finds the name as it was
    // typed. A file given twice shares one record and is printed twice.
    for (qsizetype i = 0; i < urls.size(); ++i) {
        const std::optional<FMWImagePreviewStore::Record> record = records.contains(urls[i])
            ? std::optional(records.value(urls[i]))
            : std::nullopt;
        out() << args.positional()[i] << ": ";
        if (!record) {
            ++failed;
            out() << "no preview (not a readable image)" << Qt::endl;
            continue;
        }
        out() << record->pixelSize.width() << "×" << record->pixelSize.height() << " px, preview "
              << record->image.width() << "×" << record->image.height() << ", cost " << record->approximateBytes
              << " bytes" << Qt::endl;
    }
    out() << urls.size() << " files in " << elapsed << " ms (seconds=" << elapsed / 1000.0 << "), "
          << format::byteCount(store.approximateBytes()) << " cached, peak memory "
          << format::byteCount(qint64(peakMemoryKiB()) * 1024) << Qt::endl;
    // One file without a preview is enough for exit code 1, though the others are still listed.
    return failed == 0 ? 0 : 1;
}

} // namespace

// Bad options give a null widget after their message has been printed. Twelve pages are drawn by
// default, far fewer than the probe's 200.
TOLVANE_DEV_SCENE("pdf-thumbnails",
                  "page grid from the thumbnail cache: --pdf F [--box crop|media] [--size WxH] [--password P] "
                  "[--pages N] [--columns C]",
                  [](const DevArgs& args) -> QWidget* {
                      const std::optional<ThumbnailRequest> request = thumbnailRequest(args, 12);
                      if (!request)
                          return nullptr;
                      // Local to this call: the scene takes its images out in its constructor, so
                      // the returned widget does not depend on the store.
                      FMWThumbnailStore store(devRenderer());
                      QList<FMWThumbnailKey> keys;
                      for (int page = 0; page < request->pages; ++page)
                          keys.append(keyFor(*request, page));
                      // The result is ignored, so a thumbnail that is not ready when the wait ends
                      // is drawn as a failure placeholder.
                      settle(store, keys);
                      // Four columns unless told otherwise; the scene raises values below 1 to 1.
                      const int columns = args.number(u"columns"_s) ? int(*args.number(u"columns"_s)) : 4;
                      return new ThumbnailGridScene(*request, store, columns);
                  });

// One name, two probes: without a positional FILE the cache probe runs and needs --pdf, with one
// the page grid probe runs. --pages is a number for the first and a range for the second.
TOLVANE_DEV_PROBE("pdf-thumbnails",
                  "pdf-thumbnails --pdf F [--box crop|media] [--size WxH] [--password P] [--pages N]: renders N "
                  "thumbnails through the cache, then asks again (hits render nothing); pdf-thumbnails FILE "
                  "[--pages R] [--size WxH]: each page's arrival time and the longest GUI stall",
                  [](const DevArgs& args) {
                      return args.positional().isEmpty() ? runThumbnailProbe(args) : runPageGridThumbnailProbe(args);
                  });

TOLVANE_DEV_PROBE("image-preview",
                  "image-preview FILE… [--threads N]: pixel size, preview size and cost of each preview",
                  runImagePreviewProbe);
