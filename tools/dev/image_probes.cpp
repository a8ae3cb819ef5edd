// Probes and fixtures of the image tool: run images through the controller as the page would, and
// write a set of sample images (every accepted format, plus unsupported and damaged ones).
#include "dev/DevRegistry.h"

#include "image/DazurAdazoController.h"
#include "image/DazurAdazoEncoder.h"
#include "image/DazurAdazoHistoryStore.h"
#include "image/codec/ImageCodec.h"
#include "platform/Files.h"
#include "platform/Formatters.h"
#include "platform/JobService.h"
#include "platform/Preferences.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QScopeGuard>
#include <QTextStream>

#include <sys/resource.h>

// glib's headers name a struct member "signals", which Qt defines as a keyword macro.
#pragma push_macro("signals")
#undef signals
#include <vips/vips8>
#pragma pop_macro("signals")

using namespace tolvane;
using namespace tolvane::dev;
using namespace Qt::StringLiterals;

namespace {

// "balanced", "light", "strong" or a quality fraction such as 0.7.
bool applyQuality(const QString& text, DazurAdazoRunOptions& options)
{
    // Level names are tried first, so "strong" never reaches the number parsing. Only a branch
    // that succeeds writes to options, so a refused text leaves them as they were.
    if (auto level = fromRawValue<DazurAdazoCompressionLevel>(text)) {
        options.compressionLevel = *level;
        return true;
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Zero is refused and 1 is accepted: "0.7" becomes a custom quality of 0.7, while "70" is
    // above 1 and makes the caller print its usage.
    if (!ok || value <= 0 || value > 1)
        return false;
    options.compressionLevel = DazurAdazoCompressionLevel::custom;
    options.customQuality = value;
    return true;
}

// "width:1000", "height:800", "percent:50", "1000x800" (no aspect ratio), "original".
bool applyResize(const QString& text, DazurAdazoRunOptions& options)
{
    // "width:1000" splits into "width" and "1000". "1000x800" has no colon, so kind is the whole
    // text and matches no keyword. The mode is set before the number is known to be valid, so
    // after a false the options may be half changed and the caller must drop them.
    const QString kind = text.section(u':', 0, 0);
    const QString value = text.section(u':', 1);
    bool ok = true;
    if (text == u"original"_s) {
        options.resizeMode = DazurAdazoResizeMode::original;
    } else if (kind == u"width"_s) {
        options.resizeMode = DazurAdazoResizeMode::width;
        options.resizeWidth = value.toInt(&ok);
    } else if (kind == u"height"_s) {
        options.resizeMode = DazurAdazoResizeMode::height;
        options.resizeHeight = value.toInt(&ok);
    } else if (kind == u"percent"_s) {
        options.resizeMode = DazurAdazoResizeMode::percentage;
        options.resizePercentage = value.toDouble(&ok);
    } else if (text.contains(u'x')) {
        // "1000x800" uses the width mode with the aspect ratio switched off, so both sides count.
        // Each side has its own flag, because a good second number would otherwise hide a bad
        // first one.
        options.resizeMode = DazurAdazoResizeMode::width;
        options.preserveAspectRatio = false;
        bool ok2 = false;
        options.resizeWidth = text.section(u'x', 0, 0).toInt(&ok);
        options.resizeHeight = text.section(u'x', 1).toInt(&ok2);
        ok = ok && ok2;
    } else {
        ok = false;
    }
    return ok;
}

// "none", "500KB", "1MB", "2MB" or any "<number>KB" / "<number>MB" (units of 1024).
bool applyTarget(const QString& text, DazurAdazoRunOptions& options)
{
    const QString upper = text.toUpper();
    if (upper == u"NONE"_s) {
        options.targetSizeOption = DazurAdazoTargetSizeOption::none;
        return true;
    }
    // The presets are matched by their text, so "1MB" selects under1MB while "1024KB", the same
    // size, becomes a custom target.
    if (upper == u"500KB"_s || upper == u"1MB"_s || upper == u"2MB"_s) {
        options.targetSizeOption = upper == u"500KB"_s ? DazurAdazoTargetSizeOption::under500KB
            : upper == u"1MB"_s                        ? DazurAdazoTargetSizeOption::under1MB
                                                       : DazurAdazoTargetSizeOption::under2MB;
        return true;
    }
    // The target is kept in KB, so only MB needs a factor: "1.5MB" loses its suffix and gives 1.5
    // × 1024 = 1536. A bare "300" is taken as 300 KB.
    double factor = 1;
    QString number = upper;
    if (upper.endsWith(u"MB"_s)) {
        factor = 1024;
        number.chop(2);
    } else if (upper.endsWith(u"KB"_s)) {
        number.chop(2);
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok)
        return false;
    options.targetSizeOption = DazurAdazoTargetSizeOption::custom;
    options.customTargetKB = value * factor;
    return true;
}

// Returns 2 for a command line it cannot use, 1 when nothing was added or an item did not
// complete, otherwise 0.
int imageProbe(const DevArgs& args)
{
    const QString usage =
        u"usage: probe image [--format jpg|png|webp|avif] [--quality light|balanced|strong|0.7] "
        "[--resize width:N|height:N|percent:P|WxH|original] [--target none|500KB|1MB|2MB|<n>KB|<n>MB] "
        "[--metadata remove|preserve] [--no-orient] [--verbose] --out DIR IN…"_s;
    if (args.positional().isEmpty() || !args.has(u"out"_s)) {
        err() << usage << Qt::endl;
        return 2;
    }
    DazurAdazoRunOptions options;
    if (args.has(u"format"_s)) {
        auto format = fromRawValue<DazurAdazoOutputFormat>(args.value(u"format"_s));
        if (!format) {
            err() << "unknown format " << args.value(u"format"_s) << Qt::endl;
            return 2;
        }
        options.outputFormat = *format;
    }
    // Each helper runs only if its flag was given, so an omitted flag keeps the default of
    // DazurAdazoRunOptions.
    if ((args.has(u"quality"_s) && !applyQuality(args.value(u"quality"_s), options))
        || (args.has(u"resize"_s) && !applyResize(args.value(u"resize"_s), options))
        || (args.has(u"target"_s) && !applyTarget(args.value(u"target"_s), options))) {
        err() << usage << Qt::endl;
        return 2;
    }
    if (args.has(u"metadata"_s)) {
        auto metadata = fromRawValue<DazurAdazoMetadataOption>(args.value(u"metadata"_s));
        if (!metadata) {
            err() << usage << Qt::endl;
            return 2;
        }
        options.metadataOption = *metadata;
    }
    options.autoOrient = !args.has(u"no-orient"_s);
    const bool verbose = args.has(u"verbose"_s);
    const QString folder = QFileInfo(args.value(u"out"_s)).absoluteFilePath();

    // The probe keeps its own history and preferences beside nothing of the user's.
    const QString historyFolder = files::makePrivateTempFolder(u"ImageProbe"_s);
    // Removed on every way out, once the controller has gone and what it asked to write is written.
    const auto removeFolder = qScopeGuard([&] {
        // The wait comes first because a write still under way could put a file back while the
        // folder is being removed.
        files::waitForBackgroundWrites();
        QDir(historyFolder).removeRecursively();
    });
    // Declared after removeFolder because locals are destroyed in reverse order: the guard then
    // runs after these objects are gone.
    DazurAdazoHistoryStore history(historyFolder);
    Preferences preferences(historyFolder + u"/preferences.json"_s);
    JobService jobs;
    auto controller = DazurAdazoController::create(history, jobs, preferences);
    controller->setOptions(options);
    controller->setOutputFolder(folder);

    // The mutex guards both hashes and the output stream, so overlapping calls of the processor
    // neither corrupt a hash nor mix their lines. The processor captures all three by reference,
    // so they have to exist for as long as a run can call it.
    QMutex mutex;
    QHash<QUuid, QSize> sizes;
    QHash<QUuid, qint64> milliseconds;
    controller->setProcessor([&](const DazurAdazoItem& item, const DazurAdazoRunOptions& runOptions) {
        QElapsedTimer timer;
        timer.start();
        auto result = DazurAdazoEncoder::process(item, runOptions, [&](double quality, qint64 bytes) {
            if (verbose) {
                // Held for one report only: QMutex is not recursive by default, so it must be free
                // again when the lock after process is taken.
                QMutexLocker lock(&mutex);
                out() << "  " << item.displayName << ": encode at quality " << QString::number(quality, 'f', 4) << " → "
                      << bytes << " bytes (" << format::byteCount(bytes) << "), " << timer.elapsed()
                      << " ms after the start" << Qt::endl;
            }
        });
        QMutexLocker lock(&mutex);
        milliseconds.insert(item.id, timer.elapsed());
        if (result)
            sizes.insert(item.id, result->pixelSize);
        return result;
    });

    controller->addFiles(args.positional());
    // Adding goes on after addFiles returns, so the items are read only once it has ended; the
    // limit of 600 × 1000 ms is ten minutes.
    waitUntil([&] { return !controller->isAdding(); }, 600 * 1000);
    if (controller->items().isEmpty()) {
        err() << controller->addError().value_or(u"nothing added"_s) << Qt::endl;
        return 1;
    }
    QElapsedTimer total;
    total.start();
    controller->processAll();
    waitUntil([&] { return !controller->isRunning() && !controller->hasRunInProgress(); }, 24 * 3600 * 1000);

    int failures = 0;
    for (const DazurAdazoItem& item : controller->items()) {
        const DazurAdazoItemStatus& status = item.status;
        // Any state other than completed counts as a failure, including an item still unfinished
        // when the wait's limit runs out.
        if (status.kind == DazurAdazoItemStatus::Kind::completed) {
            const QSize size = sizes.value(item.id);
            out() << item.displayName << ": completed " << status.outputURL.toLocalFile() << " "
                  << format::byteCount(status.resultSizeBytes) << " (" << status.resultSizeBytes << " bytes) "
                  << size.width() << "×" << size.height() << " in " << milliseconds.value(item.id) << " ms";
            if (status.note)
                out() << " — " << *status.note;
            out() << Qt::endl;
        } else {
            ++failures;
            out() << item.displayName << ": failed — " << status.error.message() << Qt::endl;
            if (verbose)
                out() << controller->errorReport(item) << Qt::endl;
        }
    }
    struct rusage resources {};
    // On Linux ru_maxrss is in KB, hence the factor 1024. It is the peak of the whole process so
    // far, so adding the files counts too, while the total time starts after adding.
    getrusage(RUSAGE_SELF, &resources);
    out() << "total " << total.elapsed() << " ms, peak memory " << format::byteCount(qint64(resources.ru_maxrss) * 1024)
          << Qt::endl;
    return failures == 0 ? 0 : 1;
}

// Sample pictures: smooth gradients with some grain, like a photo; the same grain on every run.
vips::VImage samplePhoto(int width, int height)
{
    using vips::VImage;
    image::initializeCodec();
    const VImage xyz = VImage::xyz(width, height);
    // xyz gives x in band 0 and y in band 1, so red grows to the right and green downwards. At
    // width 800 the last column has 799 × 255 / 800, about 254.7. Blue grows with the distance
    // from the centre: a corner of 800 × 600 is 500 away and gets 500 × 255 / 1400, about 91.
    const VImage r = xyz[0] * (255.0 / width);
    const VImage g = xyz[1] * (255.0 / height);
    const VImage b = ((xyz[0] - width / 2.0).pow(2) + (xyz[1] - height / 2.0).pow(2)).pow(0.5)
        * (255.0 / (width + height));
    const VImage grain = VImage::gaussnoise(width, height,
                                            VImage::option()->set("sigma", 6.0)->set("mean", 0.0)->set("seed", 1));
    // The single band of grain is added alike to all three colours. It can push a value below 0 or
    // above 255, which the cast to 8 bits clips.
    return (r.bandjoin(g).bandjoin(b) + grain)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// The extension selects the format and options is a libvips suffix joined to the path, as in
// "photo.webp[Q=80]". A failure is returned, not thrown, so the caller can go on with the next
// file.
bool save(const vips::VImage& image, const QString& path, const char* options = "")
{
    try {
        image.write_to_file((path + QString::fromLatin1(options)).toUtf8().constData());
        return true;
    } catch (const vips::VError& error) {
        // The libvips error buffer gathers messages until it is cleared, so this failure would
        // otherwise show up in a later one. The exception holds its own copy of the text and can
        // still be printed.
        vips_error_clear();
        err() << "could not write " << path << ": " << error.what() << Qt::endl;
        return false;
    }
}

// Results are joined with &=, which does not short-circuit: after a failure the remaining files
// are still tried, and the exit code is 1.
int imageFixtures(const QString& folder, const DevArgs& args)
{
    using vips::VImage;
    QDir().mkpath(folder);
    const QString dir = folder + u'/';
    bool ok = true;

    // Stored sideways: a camera's EXIF orientation 6 (turn a quarter clockwise to view), with a camera
    // make and a GPS entry that "remove" must strip.
    VImage sideways = samplePhoto(640, 480).copy();
    sideways.set(VIPS_META_ORIENTATION, 6);
    sideways.set("exif-ifd0-Make", "Tolvane Test Camera");
    sideways.set("exif-ifd3-GPSLatitudeRef", "N");
    ok &= save(sideways, dir + u"orientation-6.jpg"_s, "[Q=90]");

    const VImage photo = samplePhoto(800, 600);
    // The fourth band becomes alpha, from 0 at the left to 254 at the right edge, and is cast to 8
    // bits like the colours.
    const VImage translucent = photo.bandjoin((VImage::xyz(800, 600)[0] * (255.0 / 800)).cast(VIPS_FORMAT_UCHAR));
    ok &= save(translucent, dir + u"alpha.png"_s);
    ok &= save(photo, dir + u"photo.webp"_s, "[Q=80]");
    ok &= save(photo, dir + u"photo.tif"_s);
    ok &= save(photo, dir + u"photo.avif"_s, "[compression=av1,effort=0]");
    // Kept out of ok because a libvips build may lack an HEVC encoder, and the other fixtures are
    // still useful then.
    if (!save(photo, dir + u"photo.heic"_s, "[compression=hevc,effort=0]"))
        err() << "no HEVC encoder: photo.heic skipped" << Qt::endl;
    ok &= save(photo.resize(0.25), dir + u"unsupported.gif"_s);

    QFile svg(dir + u"unsupported.svg"_s);
    ok &= svg.open(QIODevice::WriteOnly)
        && svg.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\"><rect width=\"64\" "
                     "height=\"64\" fill=\"red\"/></svg>\n")
            > 0;
    svg.close();

    // A complete JPEG cut in half: known format, but it does not decode.
    const QString full = dir + u"photo.jpg"_s;
    ok &= save(photo, full, "[Q=90]");
    QFile whole(full);
    if (whole.open(QIODevice::ReadOnly)) {
        // Works on a copy of the bytes, so photo.jpg stays whole beside its damaged half. The
        // division rounds down: 100,001 bytes leave 50,000.
        const QByteArray bytes = whole.readAll();
        QFile cut(dir + u"damaged.jpg"_s);
        ok &= cut.open(QIODevice::WriteOnly) && cut.write(bytes.left(bytes.size() / 2)) > 0;
    }

    // --large N: N photos of 12 megapixels (4000 × 3000) for benchmarks.
    const int large = args.value(u"large"_s, u"0"_s).toInt();
    for (int i = 1; i <= large; ++i) {
        VImage big = samplePhoto(4000, 3000);
        // samplePhoto returns the same picture for the same size, so every second one is mirrored
        // to vary the input.
        if (i % 2 == 0)
            big = big.fliphor();
        ok &= save(big, dir + u"large-%1.jpg"_s.arg(i, 2, 10, QLatin1Char('0')), "[Q=90]");
    }
    out() << "wrote image fixtures to " << folder << Qt::endl;
    return ok ? 0 : 1;
}

} // namespace

TOLVANE_DEV_PROBE("image",
                  "image [--format jpg|png|webp|avif] [--quality Q] [--resize width:N|height:N|percent:P|WxH] "
                  "[--target 500KB] [--metadata remove|preserve] [--no-orient] [--verbose] --out DIR IN…: runs images "
                  "through the image tool's controller",
                  imageProbe);

TOLVANE_DEV_FIXTURES("images",
                     "images [--large N]: every accepted format, an EXIF-rotated JPEG, unsupported GIF and SVG, a "
                     "truncated JPEG; --large adds N 12-megapixel JPEGs",
                     imageFixtures);
