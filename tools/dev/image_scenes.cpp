// The image tool's page in tolvane-dev: the page in a chosen state (`shot zuzeda`), every piece of its kit
// (`shot img-kit`), and the page driven offscreen from dropped files to written outputs (`probe
// zuzeda-page`).
#include "dev/DevRegistry.h"

#include "image/DazurAdazoController.h"
#include "image/DazurAdazoHistoryStore.h"
#include "image/ui/DazurAdazoHistoryCard.h"
#include "image/ui/DazurAdazoView.h"
#include "image/ui/ImageKit.h"
#include "kit/Cards.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "platform/Choosers.h"
#include "platform/Files.h"
#include "platform/Fonts.h"
#include "platform/Formatters.h"
#include "platform/JobService.h"
#include "platform/Palette.h"
#include "platform/Preferences.h"

#include <QApplication>
#include <QBoxLayout>
#include <QBuffer>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QSlider>
#include <QThread>
#include <QTimer>
#include <atomic>

using namespace tolvane;
using namespace tolvane::dev;
using namespace Qt::StringLiterals;

namespace {

// Scenes and probes keep their history, preferences and outputs in a throw-away folder.
struct ImageWorld {
    // Must stay the first member: preferences, history and outputs build their paths from it, and
    // members are initialised in the order of declaration.
    QString folder = scratchFolder();
    Preferences preferences{folder + u"/preferences.json"_s};
    ScriptedFileChooser chooser;
    DazurAdazoHistoryStore history{folder + u"/history"_s};
    JobService jobs;
    QString outputs = folder + u"/Exports"_s;
};

ImageWorld& world()
{
    // Built on the first call and never deleted, so the stores and the chooser given to a page
    // last until the process ends. Later calls get the same folder and the same history.
    static auto* made = [] {
        auto* w = new ImageWorld;
        QDir().mkpath(w->outputs);
        return w;
    }();
    return *made;
}

// A small photo-like picture saved as `name` in `folder`.
QString samplePicture(const QString& folder, const QString& name, QColor tint)
{
    // The pixels of a new QImage are uninitialised; the gradient has to cover the whole rectangle
    // so that none show through.
    QImage image(320, 240, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 240);
    sky.setColorAt(0, tint.lighter(150));
    sky.setColorAt(1, tint);
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(0xF4, 0xD0, 0x6F));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(230, 70), 34, 34);
    painter.setBrush(tint.darker(180));
    painter.drawPolygon(QPolygonF({QPointF(0, 240), QPointF(110, 120), QPointF(200, 240)}));
    // Painting is finished before the save. The extension in name picks the file format, so
    // "garden.jpg" becomes a JPEG and "market-street.png" a PNG.
    painter.end();
    const QString path = folder + u'/' + name;
    image.save(path);
    return path;
}

// Stands in for the engine: fails items named "fail…", notes items named "note…", and holds an item
// named "slow…" in work for a while (a still of a running batch).
DazurAdazoController::Processor scriptedProcessor()
{
    // The start of the name decides the outcome, so a scene selects the states it wants by how it
    // names its pictures. The sleep blocks the thread that calls the processor.
    return [](const DazurAdazoItem& item,
              const DazurAdazoRunOptions&) -> Expected<DazurAdazoEncoder::Output, DazurAdazoError> {
        if (item.displayName.startsWith(u"slow"_s))
            QThread::msleep(1500);
        if (item.displayName.startsWith(u"fail"_s))
            return Unexpected(DazurAdazoError::unknownWith(u"the encoder stopped"_s));
        DazurAdazoEncoder::Output output;
        // The output is the first 42 % of the source bytes, not a picture encoded anew: 10,000
        // bytes give 4,200. That is enough for a row to show a smaller size. The pixel size below
        // is that of samplePicture.
        output.data = item.originalData.left(int(item.originalData.size() * 0.42));
        output.pixelSize = QSize(320, 240);
        if (item.displayName.startsWith(u"note"_s))
            output.note = u"Target size not reached; kept a safe quality floor."_s;
        return output;
    };
}

// Adding goes on after addFiles returns. Without the wait, a processAll that follows could start
// before the items are there. The wait gives up after 20 seconds.
void addAndWait(DazurAdazoController& controller, const QStringList& files)
{
    controller.addFiles(files);
    waitUntil([&] { return !controller.isAdding(); }, 20000);
}

// The page's full length at `width` (a scroll page otherwise shows one screen).
QWidget* fullLength(DazurAdazoView* page, const DevArgs& args)
{
    const int width = int(args.number(u"width"_s).value_or(980));
    // Shown (offscreen) first: the history card reads its files and the rows are laid out when shown.
    page->setAttribute(Qt::WA_DontShowOnScreen);
    // 800 is only a provisional height: the content is first laid out at the wanted width, then
    // measured, and the page is resized to the result.
    page->resize(width, 800);
    page->show();
    // The condition is never true, so the wait lasts its full 50 ms and gives pending events time
    // to be handled.
    waitUntil([] { return false; }, 50);
    QWidget* content = page->scrollArea()->widget();
    // Brings the layout up to date at once, so the hints read next are not stale.
    content->layout()->activate();
    // heightForWidth takes account of text that wraps at this width, but means something only if
    // the content supports it, so 0 stands in otherwise. The larger value wins: 1400 against a
    // minimum of 1250 gives 1400.
    const int height = std::max(content->hasHeightForWidth() ? content->heightForWidth(width) : 0,
                                content->minimumSizeHint().height());
    page->resize(width, int(args.number(u"height"_s).value_or(height)));
    return page;
}

void applyOptionFlags(DazurAdazoController& controller, const DevArgs& args)
{
    // Starts from the controller's current options and changes only what a flag names. A value
    // that fits no case is passed over without a message, whereas the image probe refuses it.
    DazurAdazoRunOptions o = controller.options();
    if (auto f = fromRawValue<DazurAdazoOutputFormat>(args.value(u"format"_s)))
        o.outputFormat = *f;
    if (auto c = fromRawValue<DazurAdazoCompressionLevel>(args.value(u"compression"_s)))
        o.compressionLevel = *c;
    if (auto m = fromRawValue<DazurAdazoMetadataOption>(args.value(u"metadata"_s)))
        o.metadataOption = *m;
    if (auto r = fromRawValue<DazurAdazoResizeMode>(args.value(u"resize"_s)))
        o.resizeMode = *r;
    if (args.has(u"no-aspect"_s))
        o.preserveAspectRatio = false;
    if (auto t = fromRawValue<DazurAdazoTargetSizeOption>(args.value(u"target"_s)))
        o.targetSizeOption = *t;
    controller.setOptions(o);
}

void addHistory(ImageWorld& w, int count, bool missing)
{
    w.history.clear();
    // The records lie an hour apart and are added oldest first. With a count of 3, start is three
    // hours ago and the records are dated 3, 2 and 1 hours back.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600L * count);
    for (int i = 0; i < count; ++i) {
        const QString path = w.outputs + u"/holiday-%1-balanced.jpg"_s.arg(i + 1);
        // The record is added all the same, which gives a history entry without its file. The
        // removal is needed because an earlier call in the same world may have left a picture of
        // that name.
        if (missing && i == count - 1)
            QFile::remove(path); // the newest record's file was deleted since
        else
            samplePicture(w.outputs, QFileInfo(path).fileName(), QColor(0x6A, 0x8C, 0xB8));
        w.history.add({QUuid::createUuid(), QFileInfo(path).fileName(), QUrl::fromLocalFile(path), u"JPG"_s,
                       2400000 + 150000L * i, 610000 + 20000L * i, start.addSecs(3600L * i)});
    }
}

QWidget* zuzedaScene(const DevArgs& args)
{
    ImageWorld& w = world();
    // The order matters: the history is filled before the page is built, and the processor and
    // options are set before items are added, so a run started below already uses them.
    addHistory(w, int(args.number(u"history"_s).value_or(0)), args.has(u"missing"_s));
    auto* page = new DazurAdazoView(w.history, w.jobs, w.preferences, w.chooser);
    DazurAdazoController& controller = page->controller();
    controller.setOutputFolder(w.outputs);
    controller.setProcessor(scriptedProcessor());
    applyOptionFlags(controller, args);

    const QString items = args.value(u"items"_s);
    const QString inputs = w.folder + u"/inputs"_s;
    QDir().mkpath(inputs);
    if (items == u"pending"_s) {
        addAndWait(controller,
                   {samplePicture(inputs, u"harbour-at-dawn.jpg"_s, QColor(0x3E, 0x6A, 0x9A)),
                    samplePicture(inputs, u"market-street.png"_s, QColor(0xB0, 0x6A, 0x3E))});
    } else if (items == u"mixed"_s) {
        // The run gives one plain success, one success with a note and one failure. The fourth
        // picture is added after the run has ended and so stays pending.
        addAndWait(controller,
                   {samplePicture(inputs, u"harbour-at-dawn.jpg"_s, QColor(0x3E, 0x6A, 0x9A)),
                    samplePicture(inputs, u"note-a-very-long-file-name-from-the-camera-roll-2026-12-16.jpg"_s,
                                  QColor(0x5B, 0x8A, 0x4A)),
                    samplePicture(inputs, u"fail-scan.png"_s, QColor(0x8A, 0x5B, 0x9A))});
        controller.processAll();
        waitUntil([&] { return !controller.isRunning() && !controller.hasRunInProgress(); }, 20000);
        addAndWait(controller, {samplePicture(inputs, u"market-street.png"_s, QColor(0xB0, 0x6A, 0x3E))});
    } else if (items == u"running"_s) {
        addAndWait(controller,
                   {samplePicture(inputs, u"slow-harbour.jpg"_s, QColor(0x3E, 0x6A, 0x9A)),
                    samplePicture(inputs, u"market-street.png"_s, QColor(0xB0, 0x6A, 0x3E)),
                    samplePicture(inputs, u"garden.jpg"_s, QColor(0x5B, 0x8A, 0x4A))});
        // There is no wait for the end here: the still has to show slow-harbour.jpg while the
        // processor holds it for 1500 ms. The pauses that follow, 30 ms here and 50 ms in
        // fullLength, stay well below that.
        controller.processAll();
    }
    if (args.has(u"add-error"_s)) {
        // An unsupported file: the controller reports it under the drop zone.
        controller.addFiles({inputs + u"/notes.txt"_s});
    }
    waitUntil([] { return false; }, 30);
    return fullLength(page, args);
}

// ---- the kit gallery ----

QWidget* caption(const QString& text)
{
    return new kit::KitLabel(text, fonts::ui(11, QFont::DemiBold), palette::textTertiary(),
                             kit::KitLabel::Lines::single);
}

QHBoxLayout* line(std::initializer_list<QWidget*> widgets)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    for (QWidget* widget : widgets)
        row->addWidget(widget, 0, Qt::AlignVCenter);
    // The stretch takes up the spare width, so the pieces stay together at the left.
    row->addStretch(1);
    return row;
}

DazurAdazoItem sampleItem(const QString& name, DazurAdazoItemStatus status, bool withThumbnail)
{
    // originalData stays empty, so the item is fit for drawing a row or a chip but not for
    // processing.
    DazurAdazoItem item;
    item.id = QUuid::createUuid();
    item.displayName = name;
    item.originalSizeBytes = 2480000;
    if (withThumbnail) {
        const QString folder = world().folder;
        // thumbnailData receives the bytes of the encoded PNG, not raw pixels. The same thumb.png
        // is rewritten on each call, which works because its bytes are read at once.
        QFile file(samplePicture(folder, u"thumb.png"_s, QColor(0x3E, 0x6A, 0x9A)));
        file.open(QIODevice::ReadOnly);
        item.thumbnailData = file.readAll();
    }
    item.status = std::move(status);
    return item;
}

class GalleryPage : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colorFromHex(u"#FBF8F1"_s)); }
};

QWidget* imgKitScene(const DevArgs&)
{
    auto* page = new GalleryPage;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(12);
    // The pieces stand here without a controller: their values come from lambdas that return
    // constants, and their actions do nothing.
    const auto none = [] {};

    column->addWidget(caption(u"Buttons: primary, primary disabled, secondary, secondary disabled, outline icon"_s));
    column->addLayout(line({new IMGPrimaryButton(u"Process 3 Images"_s, u"wand.and.stars"_s, false, none),
                            new IMGPrimaryButton(u"Process Images"_s, u"wand.and.stars"_s, true, none),
                            new IMGSecondaryButton(u"Clear All"_s, u"trash"_s, false, none),
                            new IMGSecondaryButton(u"Clear All"_s, u"trash"_s, true, none),
                            new IMGOutlineIconButton(u"xmark"_s, kit::colors::danger(), none)}));

    column->addWidget(caption(u"Choice rows: WebP selected; a value not listed (none selected)"_s));
    column->addWidget(new IMGChoiceRow<DazurAdazoOutputFormat>(
        allCases<DazurAdazoOutputFormat>(), [](DazurAdazoOutputFormat f) { return title(f); },
        [] { return DazurAdazoOutputFormat::webp; }, [](DazurAdazoOutputFormat) {}));
    column->addWidget(new IMGChoiceRow<int>(
        {1, 2, 3}, [](int n) { return u"Option %1"_s.arg(n); }, [] { return 7; }, [](int) {}));

    column->addWidget(caption(u"Toggle rows: with a subtitle (on), without (off)"_s));
    column->addWidget(new IMGToggleRow(
        u"Preserve aspect ratio"_s, u"Height is calculated automatically from width."_s, [] { return true; },
        [](bool) {}));
    column->addWidget(new IMGToggleRow(
        u"Auto-orient"_s, std::nullopt, [] { return false; }, [](bool) {}));

    column->addWidget(caption(u"Tool cards"_s));
    auto* grid = new IMGToolCardGrid;
    grid->addCard(new IMGToolCard(u"arrow.triangle.2.circlepath"_s, u"Convert"_s,
                                  u"Change images to JPG, PNG, WebP, or AVIF."_s, none));
    grid->addCard(
        new IMGToolCard(u"eye.slash"_s, u"Clean Metadata"_s, u"Remove hidden camera and location data."_s, none));
    grid->addCard(
        new IMGToolCard(u"square.stack.3d.up"_s, u"Batch Export"_s, u"Process multiple images together."_s, none));
    column->addWidget(grid);

    column->addWidget(caption(u"Notes and badges"_s));
    column->addWidget(new IMGInfoNote(u"Metadata isn't preserved for WebP output yet. WebP exports are always clean."_s,
                                      u"info.circle.fill"_s, kit::colors::slate()));
    column->addWidget(new IMGInfoNote(u"This image format is not supported yet."_s, u"exclamationmark.triangle.fill"_s,
                                      kit::colors::gold()));
    column->addLayout(line(
        {new IMGStatusBadge(u"Pending"_s, kit::colors::muted()), new IMGStatusBadge(u"Done"_s, kit::colors::ink()),
         new IMGStatusBadge(u"Failed"_s, kit::colors::danger()), new IMGStatusBadge(u"WEBP"_s, kit::colors::slate())}));

    column->addWidget(caption(u"Drop zone: resting and targeted"_s));
    auto* zones = new QHBoxLayout;
    zones->setSpacing(12);
    zones->addWidget(new IMGDropZone(none, none, {}, {}));
    auto* targeted = new IMGDropZone(none, none, {}, {});
    // Set by hand, since the zone would otherwise need a drag over it to look like this.
    targeted->setTargeted(true);
    zones->addWidget(targeted);
    column->addLayout(zones);

    column->addWidget(caption(u"File rows: pending, processing, completed with a note, completed, failed"_s));
    const auto row = [&](const DazurAdazoItem& item) {
        column->addWidget(new IMGFileRow(
            item, DazurAdazoOutputFormat::webp, none, [](const QUrl&) {}, none));
    };
    row(sampleItem(u"harbour-at-dawn.jpg"_s, DazurAdazoItemStatus::pending(), true));
    row(sampleItem(u"market-street.png"_s, DazurAdazoItemStatus::processing(), false));
    // The output paths here are made up and the scene writes nothing there. The empty last
    // argument of the next completed item means that it has no note.
    row(sampleItem(u"a-very-long-file-name-from-the-camera-roll-2026-12-16-at-11.07.39.jpg"_s,
                   DazurAdazoItemStatus::completed(QUrl::fromLocalFile(u"/tmp/out.webp"_s), 612000,
                                                   u"Target size not reached; kept a safe quality floor."_s),
                   true));
    row(sampleItem(u"garden.heic"_s, DazurAdazoItemStatus::completed(QUrl::fromLocalFile(u"/tmp/g.webp"_s), 380000, {}),
                   true));
    row(sampleItem(u"scan.tiff"_s, DazurAdazoItemStatus::failed(DazurAdazoError::unknownWith(u"boom"_s)), false));

    column->addWidget(caption(u"Drag chip: with a thumbnail, and the placeholder"_s));
    auto* chips = new QHBoxLayout;
    chips->setSpacing(12);
    for (bool thumb : {true, false}) {
        auto* chip = new QLabel;
        // The chip is drawn for the screen's pixel ratio, so that it stays sharp where one logical
        // pixel covers several real ones.
        chip->setPixmap(IMGFileRow::dragChip(
            sampleItem(thumb ? u"harbour-at-dawn.jpg"_s : u"scan.tiff"_s, DazurAdazoItemStatus::pending(), thumb),
            qApp->devicePixelRatio()));
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);
    column->addStretch(1);
    // Done last, because sizeHint counts only what the layout already holds.
    page->resize(900, page->sizeHint().height());
    return page;
}

// ---- the page driven offscreen ----

// Clicks the chip of `value` in a choice row over all cases of its enumeration.
template <typename E>
void pick(QWidget* row, E value)
{
    // Chips are matched by position, so the row must have been built over allCases<E>() in the
    // same order: the third value has index 2 and clicks chips()[2]. The value has to be among the
    // cases, or the index would lie past the last chip. The static_cast checks nothing, so row
    // must really be an IMGChoiceRowBase.
    const std::vector<E>& cases = allCases<E>();
    const auto index = std::find(cases.begin(), cases.end(), value) - cases.begin();
    static_cast<IMGChoiceRowBase*>(row)->chips()[int(index)]->click();
}

void type(QLineEdit* field, const QString& text)
{
    // setText emits textChanged but not textEdited, which Qt keeps for edits by the user. Emitting
    // it by hand makes listeners react as if the text had been typed.
    field->setText(text);
    emit field->textEdited(text);
}

QString rowLine(IMGFileRow* row)
{
    const DazurAdazoItem& item = row->item();
    // isVisibleTo(row) tells whether a label would show if the row did, so the answer does not
    // depend on the page being on screen. Where the badge is hidden, the processing label supplies
    // the status.
    QString status = row->statusBadge()->isVisibleTo(row) ? row->statusBadge()->text() : row->processingLabel()->text();
    if (item.status.kind == DazurAdazoItemStatus::Kind::completed)
        status += u" "_s + item.status.outputURL.toLocalFile();
    if (row->errorLine()->isVisibleTo(row))
        status += u" — "_s + row->errorLabel()->text();
    if (row->noteLabel()->isVisibleTo(row))
        status += u" — "_s + row->noteLabel()->text();
    // The line has the shape "name: size → result [format] status", where status may carry the
    // output path, the error and the note.
    return row->nameLabel()->text() + u": "_s + row->sizeLabel()->text() + u" → "_s + row->resultLabel()->text()
        + u" ["_s + row->formatBadge()->text() + u"] "_s + status;
}

int zuzedaPageProbe(const DevArgs& args)
{
    const QString usage = u"usage: probe zuzeda-page [--format jpg|png|webp|avif] [--quality Q] "
                          "[--resize width:N|height:N|percent:P] [--no-process] --out DIR IN…"_s;
    // Returns 2 for a command line it cannot use. --out may be left out only together with
    // --no-process, as no output is written then.
    if (args.positional().isEmpty() || (!args.has(u"out"_s) && !args.has(u"no-process"_s))) {
        err() << usage << Qt::endl;
        return 2;
    }
    ImageWorld& w = world();
    auto* page = new DazurAdazoView(w.history, w.jobs, w.preferences, w.chooser);
    page->setAttribute(Qt::WA_DontShowOnScreen);
    page->resize(980, 900);
    page->show();
    waitUntil([] { return false; }, 100); // the first layout and paint are not part of what is measured
    // Unlike the scene, the probe sets no scripted processor, so the run goes through the
    // controller's own processing.
    DazurAdazoController& controller = page->controller();
    // The pieces are found by name and used without a check, so a name changed in the page has to
    // be changed here too.
    auto piece = [&](const char* name) { return page->optionPiece(QString::fromLatin1(name)); };

    // The options, set through the page's own controls.
    if (args.has(u"format"_s)) {
        const auto format = fromRawValue<DazurAdazoOutputFormat>(args.value(u"format"_s));
        if (!format) {
            err() << "unknown format " << args.value(u"format"_s) << Qt::endl;
            return 2;
        }
        pick(piece("formatChoice"), *format);
    }
    if (args.has(u"quality"_s)) {
        const double quality = args.value(u"quality"_s).toDouble();
        pick(piece("compressionChoice"), DazurAdazoCompressionLevel::custom);
        // The slider position runs from 0 to 1000 for qualities from 0.1 to 1.0: 0.7 gives 0.6 /
        // 0.9 × 1000 = 666.7, rounded to 667. The custom level is picked first because the
        // fraction belongs to it.
        piece("qualityRow")->findChild<QSlider*>()->setValue(int(std::lround((quality - 0.1) / 0.9 * 1000)));
    }
    if (args.has(u"resize"_s)) {
        const QString kind = args.value(u"resize"_s).section(u':', 0, 0);
        const QString value = args.value(u"resize"_s).section(u':', 1);
        if (kind == u"width"_s) {
            pick(piece("resizeChoice"), DazurAdazoResizeMode::width);
            type(piece("widthField")->findChild<QLineEdit*>(), value);
        } else if (kind == u"height"_s) {
            pick(piece("resizeChoice"), DazurAdazoResizeMode::height);
            type(piece("heightField")->findChild<QLineEdit*>(), value);
        } else if (kind == u"percent"_s) {
            pick(piece("resizeChoice"), DazurAdazoResizeMode::percentage);
            // Positions 0 to 1000 stand for 1 to 200 percent: 50 gives 49 / 199 × 1000 = 246.2,
            // rounded to 246, which is about 49.95 percent. One step is about 0.2 percent, so the
            // value set can differ slightly from the one asked for.
            piece("percentageRow")
                ->findChild<QSlider*>()
                ->setValue(int(std::lround((value.toDouble() - 1) / 199 * 1000)));
        } else {
            err() << usage << Qt::endl;
            return 2;
        }
    }
    // The output folder, through "Choose Folder" and an answered chooser.
    if (args.has(u"out"_s)) {
        const QString out = QFileInfo(args.value(u"out"_s)).absoluteFilePath();
        QDir().mkpath(out);
        // The answer is queued before the click, so that it is there when the page asks the
        // chooser for a folder.
        w.chooser.enqueue({out});
        for (kit::Button* button : page->findChildren<kit::Button*>()) {
            // The button is found by its label. If that text changes in the page, nothing is
            // clicked and the output folder stays as it was.
            if (button->text() == u"Choose Folder"_s)
                button->click();
        }
    }

    // Drop the files on the drop zone, timing the longest stretch the event loop is kept from turning.
    QStringList paths;
    for (const QString& path : args.positional())
        paths << QFileInfo(path).absoluteFilePath();
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    // A tick is due every millisecond, so a longer gap between two ticks shows how long something
    // kept the event loop busy. Ticks at 10, 11 and 95 ms give a longest stall of 84 ms.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticker.start();
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    mime.setUrls(urls);
    const QPointF centre = QRectF(page->dropZone()->rect()).center();
    // The enter event goes first, as in a real drag, where Qt delivers a drop only to a widget
    // that has accepted the drag. Both events merely point at mime, which has to outlive them.
    QDragEnterEvent enter(centre.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(page->dropZone(), &enter);
    QDropEvent drop(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(page->dropZone(), &drop);
    // sendEvent returns only when the handler has finished. Moving last up to now makes the stall
    // measurement begin with the wait below.
    last = clock.elapsed();
    const int expected = int(paths.size());
    waitUntil(
        [&] {
            // A dropped file may end up without an item, so the smaller number is awaited: 5 files
            // with 4 items need only 4 rows. The rows are counted as well because the page has to
            // have built them before they are reported.
            return !controller.isAdding()
                && page->rows().size() >= std::min<int>(expected, int(controller.items().size()));
        },
        600 * 1000);
    const qint64 added = clock.elapsed();
    out() << "added " << page->rows().size() << " rows in " << added << " ms; longest main-thread stall " << longest
          << " ms" << Qt::endl;
    if (controller.addError())
        out() << "add error: " << *controller.addError() << Qt::endl;

    int failures = 0;
    if (!args.has(u"no-process"_s)) {
        // Clock, last and longest are reset together. With the clock back at 0 and an old last of
        // 900, now − last would be negative and hide a stall at the start of the run.
        clock.restart();
        last = 0;
        longest = 0;
        page->processButton()->click();
        waitUntil([&] { return !controller.isRunning() && !controller.hasRunInProgress(); }, 24 * 3600 * 1000);
        // Gives the page 20 ms to bring its rows to their final state before they are read; the
        // pause is part of the printed total.
        waitUntil([] { return false; }, 20);
        const qint64 total = clock.elapsed();
        for (IMGFileRow* row : page->rows()) {
            out() << rowLine(row) << Qt::endl;
            // The comparison adds 1 for a failed row and 0 for one in any other state.
            failures += row->item().status.kind == DazurAdazoItemStatus::Kind::failed;
        }
        out() << "processed in " << total << " ms; longest main-thread stall " << longest << " ms" << Qt::endl;
        out() << "history:" << Qt::endl;
        for (QWidget* row : page->historyCard()->rows()) {
            QStringList texts;
            for (kit::KitLabel* label : row->findChildren<kit::KitLabel*>())
                texts << label->text();
            // A property that is not set reads as false, so a row without fileExists would be
            // printed as missing.
            out() << "  " << texts.join(u' ') << (row->property("fileExists").toBool() ? "" : " (missing)") << Qt::endl;
        }
    }
    ticker.stop();
    // The controller reference came from the page and must not be used past this point.
    delete page;
    return failures == 0 ? 0 : 1;
}

} // namespace

// Without --items the page shows no files, and without --history no records. fullLength also reads
// --height, which replaces the measured height.
TOLVANE_DEV_SCENE("zuzeda",
                  "the image tool's page [--items pending|mixed|running] [--add-error] [--format jpg|png|webp|avif] "
                  "[--compression light|balanced|strong|custom] [--metadata remove|preserve] "
                  "[--resize original|width|height|percentage] [--no-aspect] [--target none|under500KB|under1MB|"
                  "under2MB|custom] [--history N [--missing]] [--width W]",
                  zuzedaScene);

TOLVANE_DEV_SCENE("img-kit", "every piece of the image tool's kit in each state", imgKitScene);

TOLVANE_DEV_PROBE("zuzeda-page",
                  "zuzeda-page [--format F] [--quality Q] [--resize width:N|height:N|percent:P] [--no-process] "
                  "--out DIR IN…: drops the files on the page offscreen, presses the process button and prints "
                  "every row and the history",
                  zuzedaPageProbe);
