// The Download Videos page in tolvane-dev: every piece of its kit (`shot download-kit`), the four problem cards in
// each of their states (`shot download-notices`) and the page in a chosen state (`shot download-page --state S`).
// Page states come from a private controller (own data folder, preferences and history; a scripted stand-in
// driver and engine) driven through its own operations.
#include "dev/DevRegistry.h"

#include "download/engine/DownloadHistoryStore.h"
#include "download/engine/DownloadQueueController.h"
#include "download/ui/DidoduzeViriruroView.h"
#include "download/ui/DownloadCards.h"
#include "download/ui/ThumbnailView.h"
#include "download/ui/ZIVKit.h"
#include "download/ui/ZIVNoticeCards.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "platform/Files.h"
#include "platform/JobService.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "standins/DownloadQueueStandIns.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPromise>
#include <QScrollArea>
#include <QTimer>

using namespace tolvane;
using namespace tolvane::dev;
using namespace Qt::StringLiterals;

namespace {

// ------------------------------------------------------------------------------------------ kit scenes

QWidget* titled(const QString& title, QWidget* content)
{
    // The box has no parent yet. Its layout takes over the label and the content, so whoever
    // places the box owns all three.
    auto* box = new QWidget;
    auto* stack = kit::column(8, box);
    stack->addWidget(kit::label(title, 11, QFont::DemiBold, kit::colors::muted(), kit::KitLabel::Lines::single));
    stack->addWidget(content);
    return box;
}

// The stretch at the end takes up the spare width, so the widgets keep their own sizes and stand
// together at the left, centred on one line.
QWidget* line(const QList<QWidget*>& widgets, int spacing = 10)
{
    auto* box = new QWidget;
    auto* row = kit::row(spacing, box);
    for (QWidget* w : widgets)
        row->addWidget(w, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return box;
}

// The white comes from the palette's Window colour, which is painted because the page fills its
// own background. The fixed width is what fitted() later computes the height from.
QWidget* sheet(int width)
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette background = page->palette();
    background.setColor(QPalette::Window, kit::colors::whiteCard());
    page->setPalette(background);
    page->setFixedWidth(width);
    return page;
}

// The sheet as tall as its wrapped texts need at its width.
QWidget* fitted(QWidget* page)
{
    page->adjustSize();
    // The size hint assumes a width of its own choosing, while wrapped text needs more lines on a
    // narrow page. The height is therefore asked for at the real width, margins included. The page
    // must have its layout by now.
    page->setFixedHeight(page->layout()->totalHeightForWidth(page->width()));
    return page;
}

// A picture that stands in for a video's thumbnail.
QImage samplePicture(QColor tint)
{
    // A new QImage starts with undefined pixels; the gradient below covers the whole rectangle, so
    // none of them remain.
    QImage image(320, 180, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 180);
    sky.setColorAt(0, tint.lighter(150));
    sky.setColorAt(1, tint);
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xF4, 0xD0, 0x6F));
    painter.drawEllipse(QPointF(240, 50), 26, 26);
    painter.setBrush(tint.darker(170));
    painter.drawPolygon(QPolygonF({QPointF(0, 180), QPointF(110, 80), QPointF(220, 180)}));
    return image;
}

// Puts the picture into the view's cache under the address before handing the address out, so a
// ThumbnailView can show it without a network. The index picks address and tint together: 6 gives
// "thumb-2" and the third tint. It must not be negative, as it also indexes the list.
QUrl thumbnailAddress(int index)
{
    static const QList<QColor> tints{QColor(0x5B, 0x8D, 0xB8), QColor(0x7A, 0x9E, 0x6B), QColor(0xB8, 0x7A, 0x5B),
                                     QColor(0x8E, 0x6B, 0xB8)};
    const QUrl url(u"https://img.video.example/thumb-%1.jpg"_s.arg(index % 4));
    ThumbnailView::cacheImage(url, samplePicture(tints[index % 4]));
    return url;
}

// The scenes' work off the GUI thread (thumbnails the cache does not hold).
JobService& sceneJobs()
{
    // Made on first use and not during static initialisation, because qApp must already exist by
    // then.
    static auto* jobs = new JobService(qApp);
    return *jobs;
}

} // namespace

TOLVANE_DEV_SCENE(
    "download-kit", "every piece of the Download Videos kit in each state", [](const DevArgs&) -> QWidget* {
        // Stops the spinner at one point of its turn, so that repeated shots of the scene look the
        // same.
        ZIVSpinner::setFixedPhaseForShots(0.3);
        auto* page = sheet(760);
        auto* stack = kit::column(18, page);
        stack->setContentsMargins(24, 24, 24, 24);
        // The flag after the icon name disables the button. The empty braces are the click
        // actions, which a still picture does not need.
        stack->addWidget(
            titled(u"Buttons: primary, primary disabled, secondary, secondary disabled"_s,
                   line({new ZIVPrimaryButton(u"Fetch Video"_s, u"arrow.down.circle"_s, false, {}),
                         new ZIVPrimaryButton(u"Fetching\u2026"_s, u"arrow.down.circle"_s, true, {}),
                         new ZIVSecondaryButton(u"Paste from Clipboard"_s, u"doc.on.clipboard"_s, false, {}),
                         new ZIVSecondaryButton(u"Choose Folder"_s, u"folder.badge.gearshape"_s, true, {})})));
        stack->addWidget(titled(
            u"Round icon buttons"_s,
            line({new ZIVOutlineIconButton(u"xmark"_s, std::nullopt, kit::colors::danger(), u"Cancel"_s, {}),
                  new ZIVOutlineIconButton(u"arrow.clockwise"_s, std::nullopt, kit::colors::ink(), u"Retry"_s, {}),
                  new ZIVOutlineIconButton(u"doc.on.doc"_s, std::nullopt, kit::colors::slate(), u"Copy"_s, {}),
                  new ZIVOutlineIconButton(u"trash"_s, u"EmptyTrashIcon"_s, kit::colors::danger(), u"Remove"_s, {}),
                  new ZIVOutlineIconButton(u"folder"_s, std::nullopt, kit::colors::slate(), u"Show in Folder"_s, {})},
                 6)));
        // The row gets its options, a function that names each, one that reads the current value
        // and one that stores a choice. The reader returns 2, so "1080p" is shown selected; the
        // empty setter means that a click changes nothing.
        auto* selected = new ZIVChoiceRow<int>(
            {0, 1, 2, 3},
            [](int i) {
                return QStringList{u"Best"_s, u"720p"_s, u"1080p"_s, u"4K"_s}[i];
            },
            [] { return 2; }, [](int) {});
        // The current value 7 is not among the options 0 and 1, so neither of them is selected.
        auto* none = new ZIVChoiceRow<int>(
            {0, 1},
            [](int i) {
                return QStringList{u"Video"_s, u"Audio Only"_s}[i];
            },
            [] { return 7; }, [](int) {});
        auto* rows = new QWidget;
        auto* rowStack = kit::column(8, rows);
        rowStack->addWidget(selected);
        rowStack->addWidget(none);
        stack->addWidget(titled(u"Choice rows: one selected; a value outside the options"_s, rows));
        stack->addWidget(titled(u"Badges"_s,
                                line({new ZIVStatusBadge(u"Single video"_s, kit::colors::ink()),
                                      new ZIVStatusBadge(u"Playlist \u00B7 12 items"_s, kit::colors::gold()),
                                      new ZIVStatusBadge(u"MP4"_s, kit::colors::slate()),
                                      new ZIVStatusBadge(u"Downloading"_s, kit::colors::slate()),
                                      new ZIVStatusBadge(u"Cancelled"_s, kit::colors::muted()),
                                      new ZIVStatusBadge(u"Failed"_s, kit::colors::danger())},
                                     8)));
        auto* bars = new QWidget;
        auto* barStack = kit::column(10, bars);
        // An empty optional means that the progress is unknown, which differs from 0.0. The label
        // below tests for a value, so 0.0 goes through formatPercent and only the empty one reads
        // "unknown".
        for (std::optional<double> f : {std::optional<double>(), std::optional<double>(0.0),
                                        std::optional<double>(0.42), std::optional<double>(1.0)}) {
            auto* labelled = new QWidget;
            auto* l = kit::row(12, labelled);
            l->addWidget(kit::label(f ? ziv::formatPercent(f) : u"unknown"_s, 11, QFont::Normal, kit::colors::slate(),
                                    kit::KitLabel::Lines::single));
            // The texts differ in width. A fixed 60 pixels makes the four bars start at the same
            // place and have equal lengths.
            l->itemAt(0)->widget()->setFixedWidth(60);
            l->addWidget(new ZIVProgressBar(f), 1, Qt::AlignVCenter);
            barStack->addWidget(labelled);
        }
        stack->addWidget(titled(u"Progress: unknown (stub), 0, 42 %, 100 %"_s, bars));
        stack->addWidget(titled(u"Notes"_s, [] {
            auto* notes = new QWidget;
            auto* s = kit::column(8, notes);
            s->addWidget(new ZIVInfoNote(u"Checking link\u2026"_s, u"clock.fill"_s, kit::colors::slate()));
            // The text comes from the error itself, so the shot shows the wording that the class
            // gives to this kind.
            s->addWidget(new ZIVInfoNote(DownloaderError(DownloaderError::Kind::unsupported).userMessage(),
                                         u"exclamationmark.triangle.fill"_s, kit::colors::danger()));
            return notes;
        }()));
        stack->addWidget(titled(u"Technical details: collapsed, expanded; spinner"_s,
                                line({new ZIVTechnicalDetailsDisclosure({}, false),
                                      new ZIVTechnicalDetailsDisclosure({}, true), new ZIVSpinner},
                                     24)));
        // The views are given fixed sizes here, since the row would otherwise use their own size
        // hints; 96 by 54 keeps the 16:9 shape of the 320 by 180 sample. A view without an address
        // shows its placeholder, and the flag after the address chooses the audio one.
        auto framed = [](ThumbnailView* view, QSize size) {
            view->setFixedSize(size);
            return view;
        };
        stack->addWidget(
            titled(u"Thumbnails: picture placeholder, audio placeholder, loaded"_s,
                   line({framed(new ThumbnailView(sceneJobs(), std::nullopt, false, 10), {96, 54}),
                         framed(new ThumbnailView(sceneJobs(), std::nullopt, true, 8), {64, 40}),
                         framed(new ThumbnailView(sceneJobs(), thumbnailAddress(0), false, 10), {96, 54})})));
        stack->addStretch(1);
        return fitted(page);
    });

TOLVANE_DEV_SCENE(
    "download-notices", "the four problem cards in every row of their tables", [](const DevArgs&) -> QWidget* {
        ZIVSpinner::setFixedPhaseForShots(0.3);
        using K = DownloaderError::Kind;
        auto* page = sheet(1180);
        auto* grid = kit::row(18, page);
        grid->setContentsMargins(24, 24, 24, 24);
        auto* left = kit::column(14);
        auto* right = kit::column(14);
        // Equal stretch shares the width evenly: 1180 less two margins of 24 and the gap of 18
        // leaves 1114, so 557 for each column.
        grid->addLayout(left, 1);
        grid->addLayout(right, 1);
        auto add = [](QVBoxLayout* column, const QString& title, QWidget* card) {
            column->addWidget(titled(title, card));
        };
        // The missing second label goes with an empty second action, which leaves the card with
        // one button. The last callback is separate from both buttons.
        add(left, u"Error card: network (one button)"_s,
            new ZIVCustomerErrorCard(
                u"Could not connect"_s, u"Check your internet connection and try again."_s, u"Try Again"_s, [] {},
                std::nullopt, {}, [] {}));
        add(left, u"Error card: unknown (two buttons)"_s,
            new ZIVCustomerErrorCard(
                u"Download Videos could not start"_s,
                u"Try again. If the problem continues, contact Tolvane support."_s, u"Try Again"_s, [] {},
                u"Contact Support"_s, [] {}, [] {}));
        add(left, u"Engine: needs an update"_s,
            new ZIVEngineUpdateNotice(
                DownloaderEngineStatus::updateRequired(), [] {}, [] {}));
        add(left, u"Engine: updating"_s,
            new ZIVEngineUpdateNotice(
                DownloaderEngineStatus::updating(), [] {}, [] {}));
        // The failure text is passed in with the status, so this picture shows the notice with a
        // message of realistic length.
        add(left, u"Engine: update failed"_s,
            new ZIVEngineUpdateNotice(
                DownloaderEngineStatus::updateFailed(
                    u"The downloader update could not be verified. Try again later."_s),
                [] {}, [] {}));
        left->addStretch(1);
        // The first flag means that a retry is running, the second that the cooldown is on. The
        // three cards show neither, the first alone, and both.
        add(right, u"Blocked site: ready"_s, new ZIVBlockedSiteRecoveryCard(false, false, {}, {}, {}, {}));
        add(right, u"Blocked site: retrying"_s, new ZIVBlockedSiteRecoveryCard(true, false, {}, {}, {}, {}));
        add(right, u"Blocked site: cooldown and retrying"_s,
            new ZIVBlockedSiteRecoveryCard(true, true, {}, {}, {}, {}));
        // The card chooses its text and its actions by the kind of error. The three kinds stand
        // for its separate cases, the last being one for which it offers no action.
        add(right, u"Start-up: override damaged"_s,
            new ZIVDownloaderStartupFailureCard(K::downloaderOverrideDamaged, {}, {}, {}, {}));
        add(right, u"Start-up: needs repair"_s,
            new ZIVDownloaderStartupFailureCard(K::bundledRuntimeMissingOrDamaged, {}, {}, {}, {}));
        add(right, u"Start-up: other error (no actions)"_s,
            new ZIVDownloaderStartupFailureCard(K::network, {}, {}, {}, {}));
        right->addStretch(1);
        return fitted(page);
    });

namespace {

// ------------------------------------------------------------------------------------------ page scenes

// A stand-in driver answering by the link's last path segment ("https://video.example/<case>").
struct SceneDriver {
    QString saveFolder;
    // Links whose run is held open (no answer).
    QSet<QString> held;

    // Takes the part after the last slash of the link's path, so a link ending in "/dl-total"
    // gives "dl-total". This one word selects the answers to both the fetch and the download.
    static QString caseOf(const QJsonObject& request)
    {
        return QUrl(request.value(u"url"_s).toString()).path().section(u'/', -1);
    }

    // Starts from a complete single video, takes a title from the table if the case has one, then
    // lets the special cases change what they need. A case unknown to all of these, such as
    // "single" or "done-before", keeps the default title and details.
    static DriverEvent info(const QString& id, const QString& which)
    {
        FetchedVideoInfo info;
        info.id = id;
        info.title = u"Sunrise over the harbour \u2014 a four-minute timelapse"_s;
        info.uploader = u"Harbour Cam"_s;
        info.duration = 245;
        info.webpageURL = u"https://video.example/"_s + id;
        // The picture follows from the id, so fetching the same case again in a run shows the same
        // one.
        info.thumbnailURL = thumbnailAddress(int(qHash(id) % 4));
        static const QHash<QString, QString> titles{{u"dl-fail-invalid"_s, u"Night market walkthrough (4K)"_s},
                                                    {u"dl-fail-network"_s, u"Lecture 4: Sorting in practice"_s},
                                                    {u"dl-processing"_s, u"Morning birdsong in the park"_s},
                                                    {u"dl-total"_s, u"How to fold a paper crane"_s},
                                                    {u"dl-nototal"_s, u"Live session at the old mill"_s},
                                                    {u"waiting-one"_s, u"Harbour cranes at dusk"_s},
                                                    {u"waiting-two"_s, u"Ten minutes of rain on a tin roof"_s},
                                                    {u"waiting-three"_s, u"City tram ride, front window"_s}};
        info.title = titles.value(which, info.title);
        // The two playlist cases differ only in the count. Without it the page has to word its
        // badge and its question without a number.
        if (which == u"playlist") {
            info.isPlaylist = true;
            info.playlistCount = 12;
            info.title = u"Harbour timelapses, the whole series"_s;
        } else if (which == u"playlist-nocount") {
            info.isPlaylist = true;
            info.title = u"Harbour timelapses, the whole series"_s;
        } else if (which == u"long") {
            info.title = u"A very long title of a video that goes on and on about the many ships, cranes, gulls and "
                         u"tides of the harbour at dawn, dusk and every hour between, filmed over one whole year"_s;
        } else if (which == u"bare") {
            // Clears the optional details, so the preview has to do without uploader, length and
            // picture.
            info.uploader.reset();
            info.duration.reset();
            info.thumbnailURL.reset();
            info.title = u"Untitled clip"_s;
        }
        return {DriverEvent::Info{info}};
    }

    // The returned function keeps a pointer to this object, so the driver must stay at its address
    // for as long as the controller may start runs. PageWorld is kept on the heap for this reason.
    DownloadQueueController::DriverRunner runner()
    {
        return [this](const QString& action, const QJsonObject& request, DownloaderService::EventHandler onEvent,
                      DownloaderService::FinishedHandler onFinished,
                      QObject* context) -> Expected<std::shared_ptr<DownloaderTaskHandle>, DriverLaunchError> {
            const QString which = caseOf(request);
            QList<DriverEvent> events = script(action, which);
            // A held download case still answers its fetch: with "dl-total" held, the link is
            // checked normally and only the download stays open. Names that start with "hold" are
            // held at the fetch already.
            const bool hold = held.contains(which) && (action == u"download" || which.startsWith(u"hold"));
            if (!hold) {
                // The answers are posted through a zero timer, so they arrive after the caller has
                // its handle, as they would from a real process. The lambda owns copies of the
                // events and handlers, and Qt drops the call if the context is destroyed first.
                QTimer::singleShot(0, context, [events, onEvent, onFinished] {
                    for (const DriverEvent& e : events)
                        onEvent(e);
                    if (onFinished)
                        onFinished(0);
                });
            } else {
                // Delivers the events but does not call the finish handler, so the run stays open.
                // A held "dl-total" thus remains at its one progress report.
                QTimer::singleShot(0, context, [events, onEvent] {
                    for (const DriverEvent& e : events)
                        onEvent(e);
                });
            }
            // No process stands behind this handle; the answers come from the timers above.
            return std::make_shared<DownloaderTaskHandle>(nullptr);
        };
    }

    // Turns a case name into a list of events. Fetch cases that name a problem give one error,
    // while other names succeed. The names starting with "dl-" have a meaning only for the
    // download, so their fetch succeeds and an entry can be queued first.
    QList<DriverEvent> script(const QString& action, const QString& which) const
    {
        using K = DownloaderError::Kind;
        auto error = [](DownloaderError e) { return DriverEvent{DriverEvent::Error{e, u"stand-in"_s}}; };
        if (action == u"fetch_info") {
            if (which == u"blocked")
                return {error(K::rateLimited)};
            if (which == u"network")
                return {error(K::network)};
            if (which == u"unknown")
                return {error(DownloaderError::unknown(u"stand-in failure"_s))};
            if (which == u"unsupported")
                return {error(K::unsupported)};
            if (which == u"engine")
                return {error(K::engineNeedsUpdate)};
            if (which == u"override")
                return {error(K::downloaderOverrideDamaged)};
            if (which == u"private")
                return {error(K::privateOrLoginRequired)};
            // An empty list leaves the check without an answer, and runner() holds back the finish
            // as well. If the name is not in `held`, it is treated as an ordinary video.
            if (held.contains(which) && which.startsWith(u"hold"))
                return {};
            return {info(which, which)};
        }
        // Downloads.
        const QString file = QDir(saveFolder).filePath(which + u".mp4"_s);
        DownloadProgressSnapshot progress;
        if (which == u"dl-total") {
            // The figures agree with each other: 42 of 100 million bytes is 42 %, and the
            // remaining 58 million at 3.4 million a second take about 17 seconds.
            progress.downloadedBytes = 42'000'000;
            progress.totalBytes = 100'000'000;
            progress.speedBytesPerSecond = 3'400'000;
            progress.etaSeconds = 17;
            return {DriverEvent{DriverEvent::Progress{progress}}};
        }
        // Total and time left stay empty, so the entry has bytes and speed to show but no
        // percentage.
        if (which == u"dl-nototal") {
            progress.downloadedBytes = 1'250'000;
            progress.speedBytesPerSecond = 850'000;
            return {DriverEvent{DriverEvent::Progress{progress}}};
        }
        if (which == u"dl-partial") {
            progress.downloadedBytes = 800'000;
            progress.totalBytes = 9'000'000;
            // The path reported here belongs to a file that is really written below, so the prompt
            // about partial files finds something on disk. Its 1024 bytes need not match the
            // reported count.
            progress.tmpFilePath = file + u".part"_s;
            QFile part(file + u".part"_s);
            if (part.open(QIODevice::WriteOnly))
                part.write(QByteArray(1024, 'x'));
            return {DriverEvent{DriverEvent::Progress{progress}}};
        }
        if (which == u"dl-fail-network")
            return {error(K::network)};
        // A file that the media check (below) passes, or fails for "dl-fail-invalid", or holds for "dl-processing".
        QFile out(file);
        // The file has to exist once Done is reported. It is closed on leaving this function,
        // before the timer in runner() delivers the event.
        if (out.open(QIODevice::WriteOnly))
            out.write("stand-in");
        // The last value is the case name, which info() also uses as the video's id, so the result
        // and the fetched link agree.
        return {DriverEvent{DriverEvent::Done{file, std::nullopt, which}}};
    }
};

// Everything that one page scene depends on. Members are destroyed in reverse order, so the
// controller goes before the history, driver and preferences that it uses. The two pointers are
// filled by makeWorld, once the folder and its files are ready.
struct PageWorld {
    QString folder = scratchFolder();
    Preferences preferences{folder + u"/preferences.json"_s};
    SceneDriver driver;
    std::unique_ptr<DownloadHistoryStore> history;
    std::unique_ptr<DownloadQueueController> queue;
    // This text and the three flags below are read by makeWorld's lambdas at the moment of each
    // call. A scene can therefore change them after the controller is built, but must do so before
    // the operation that they are meant to affect.
    QString clipboard;
    bool engineUpdateHeld = false;
    bool engineUpdateFails = false;
    bool toolsHealthy = true;
};

// The history file of a data folder: `count` records, a day apart, newest first.
void writeHistory(const QString& folder, int count)
{
    QList<DownloadHistoryRecord> records;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QStringList titles{u"Sunrise over the harbour"_s, u"Lecture 4: Sorting in practice"_s,
                             u"Morning birdsong in the park"_s, u"How to fold a paper crane"_s,
                             u"Live session at the old mill"_s};
    const QStringList types{u"mp4"_s, u"mp3"_s, u"original"_s, u"m4a"_s, u"mkv"_s};
    // Titles and types both have five entries, so they repeat in step. Index 6 gives the second
    // title with "(7)" after it and the type mp3.
    for (int i = 0; i < count; ++i) {
        DownloadHistoryRecord r;
        r.videoID = u"video-%1"_s.arg(i);
        r.sourceURL = u"https://video.example/video-%1"_s.arg(i);
        r.title = u"%1 (%2)"_s.arg(titles[i % titles.size()]).arg(i + 1);
        r.outputType = types[i % types.size()];
        r.mode = (r.outputType == u"mp3" || r.outputType == u"m4a") ? DownloadMode::audio : DownloadMode::video;
        // Only video records get a picture, so the list also shows the audio placeholder.
        if (r.mode == DownloadMode::video)
            r.thumbnailURL = thumbnailAddress(i);
        // Names a path but creates no file. A scene that needs the file on disk has to write it,
        // as "prompt-history-remove" does.
        r.fileURL = QUrl::fromLocalFile(folder + u"/Downloads/"_s + r.title + u"."_s + r.outputType);
        // Each step goes back one day and one hour, so record 2 lies 50 hours before the first.
        // The time of day therefore varies down the list as well.
        r.completedAt = now.addDays(-i).addSecs(-i * 3600);
        records << r;
    }
    QFile file(folder + u"/history.json"_s);
    if (file.open(QIODevice::WriteOnly))
        file.write(history::encode(records));
}

// Builds the world in the order that its parts need: preferences and folders, then the history
// file, then the store that reads it, and the controller last. The world is not deleted, because
// the returned page and the lambdas go on using it.
PageWorld& makeWorld(int historyRecords)
{
    auto* w = new PageWorld;
    // Code that asks for the shared preferences now gets the scene's private ones. This has to
    // happen before the controller or the page is made.
    Preferences::setShared(&w->preferences);
    const QString data = w->folder + u"/data"_s;
    const QString save = w->folder + u"/Downloads"_s;
    QDir().mkpath(data);
    QDir().mkpath(save);
    w->preferences.setString(QString(prefkeys::downloadSaveFolderPath), save);
    if (historyRecords > 0)
        writeHistory(data, historyRecords);
    w->driver.saveFolder = save;
    DownloadHistoryStore::Options history;
    history.folder = [data]() -> Expected<QString, QString> { return data; };
    // Reports failure without touching anything, so no scene moves a file to the trash.
    history.moveToTrash = [](const QString&) { return false; };
    w->history = std::make_unique<DownloadHistoryStore>(history);

    // Starts from the inert set of options and replaces just the operations that a scene has to
    // steer.
    auto options = standins::inertQueueOptions(*w->history, w->preferences);
    options.runDriver = w->driver.runner();
    options.temporaryFolder = w->folder;
    options.clipboardText = [w] { return w->clipboard; };
    options.toolsAvailable = [w]() -> QCoro::Task<bool> { co_return w->toolsHealthy; };
    // The file name decides the result, which ties this check to the names written by SceneDriver.
    // "dl-fail-invalid.mp4" has no video, "dl-processing.mp4" gets no verdict, and others pass.
    // The path is taken by value, so it stays valid while the coroutine is suspended.
    options.validateOutput =
        [](QString path, DownloadMode,
           std::shared_ptr<MediaProcessingService::Cancellation>) -> QCoro::Task<Expected<Ok, MediaCheckError>> {
        if (path.endsWith(u"dl-fail-invalid.mp4"))
            co_return Unexpected(MediaCheckError{MediaCheckError::Kind::noVideo, {}});
        if (path.endsWith(u"dl-processing.mp4")) {
            // Held: the entry stays "Processing".
            auto promise = std::make_shared<QPromise<int>>();
            // A promise that is started but not finished keeps its future pending, so the
            // coroutine does not go on. The coroutine itself holds the promise; destroying it
            // would finish the future and let the check pass.
            promise->start();
            co_await promise->future();
        }
        co_return Ok{};
    };
    options.engineOperations.check = []() -> QCoro::Task<std::optional<DownloaderEngineManager::EngineInfo>> {
        co_return DownloaderEngineManager::EngineInfo{u"2025.10.22"_s, true, u"managed"_s, u"~/engine"_s};
    };
    options.engineOperations.update = [w]() -> QCoro::Task<Expected<QString, EngineUpdateError>> {
        // The hold is tested first, so it wins if both flags are set. With neither, the update
        // succeeds at once and reports the same version as the check above.
        if (w->engineUpdateHeld) {
            auto promise = std::make_shared<QPromise<int>>();
            promise->start();
            co_await promise->future();
        }
        if (w->engineUpdateFails)
            co_return Unexpected(EngineUpdateError::of(EngineUpdateError::Kind::verificationFailed));
        co_return u"2025.10.22"_s;
    };
    options.engineOperations.reset = []() -> QCoro::Task<Expected<Ok, QString>> { co_return Ok{}; };
    w->queue = std::make_unique<DownloadQueueController>(options);
    return *w;
}

// The condition is never true, so this always waits the full time while timers, driver answers and
// coroutines run.
void settle(int ms = 300)
{
    waitUntil([] { return false; }, ms);
}

// The answers come through a zero timer, so 150 ms leaves room for them and for what the
// controller does next. After a held case the check is still open on return.
void fetch(DownloadQueueController& q, const QString& which)
{
    q.linkInput().setUrlInput(u"https://video.example/"_s + which);
    q.linkInput().fetchVideo();
    settle(150);
}

// Needs a case whose fetch succeeds, since the request uses the fetched video. The second wait
// lets the entry start, and perhaps end, before the caller adds another.
void download(DownloadQueueController& q, const QString& which)
{
    fetch(q, which);
    q.queue().requestDownload();
    settle(150);
}

// The page, and an open alert drawn over it as the window would show it (a child above the page).
class AlertOverlay : public QWidget {
public:
    AlertOverlay(QWidget* page, QMessageBox* box)
    {
        page->setParent(this);
        page->move(0, 0);
        // The page must have its final size by now, because the overlay and its cover are measured
        // once, here. The cover is raised so that it is painted over the page.
        setFixedSize(page->size());
        auto* cover = new Cover(box, this);
        cover->setGeometry(rect());
        cover->raise();
    }

private:
    class Cover : public QWidget {
    public:
        Cover(QMessageBox* box, QWidget* parent) : QWidget(parent), m_box(box) {}

    protected:
        void paintEvent(QPaintEvent*) override
        {
            // The pointer turns null if the box is deleted, and then the page is shown without an
            // alert.
            if (!m_box)
                return;
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            // An alpha of 60 out of 255 dims the page by a little under a quarter.
            painter.fillRect(rect(), QColor(0, 0, 0, 60));
            m_box->adjustSize();
            // The message box is a window of its own and would be absent from a picture of the
            // page. It is rendered to a pixmap at its adjusted size and drawn here.
            const QPixmap shot = m_box->grab();
            // Centred across and 80 below the top: a cover 1050 wide and an alert picture 450 wide
            // give x = 300. The shadow is painted next, so that the alert lies over it.
            const QPointF at((width() - shot.width()) / 2.0, 80);
            kit::paintShadow(painter, kit::continuousRect(QRectF(at, shot.size()), 10), QColor(0, 0, 0, 90), 24,
                             QPointF(0, 8));
            painter.drawPixmap(at, shot);
        }

    private:
        QPointer<QMessageBox> m_box;
    };
};

// Used both to check --state and to print the choices. A new state needs an entry here and a
// branch in pageScene; without a branch it would show the same page as "empty".
const QStringList pageStates{u"empty"_s,
                             u"checking"_s,
                             u"recheck"_s,
                             u"preview"_s,
                             u"preview-playlist"_s,
                             u"preview-playlist-nocount"_s,
                             u"preview-long"_s,
                             u"preview-bare"_s,
                             u"audio"_s,
                             u"signin"_s,
                             u"queue"_s,
                             u"queue-nototal"_s,
                             u"history"_s,
                             u"notice-startup"_s,
                             u"notice-repair"_s,
                             u"notice-blocked"_s,
                             u"notice-blocked-cooldown"_s,
                             u"notice-engine"_s,
                             u"notice-engine-updating"_s,
                             u"notice-engine-failed"_s,
                             u"notice-network"_s,
                             u"notice-unknown"_s,
                             u"notice-other"_s,
                             u"dialog-active-duplicate"_s,
                             u"dialog-duplicate"_s,
                             u"dialog-duplicate-missing"_s,
                             u"dialog-playlist"_s,
                             u"dialog-playlist-nocount"_s,
                             u"prompt-partial"_s,
                             u"prompt-history-remove"_s,
                             u"prompt-clear"_s};

// Brings a fresh controller into the requested state through its own operations, then builds the
// page over it and sizes it for the shot. An unknown state prints the list and returns null.
QWidget* pageScene(const DevArgs& args)
{
    ZIVSpinner::setFixedPhaseForShots(0.3);
    const QString state = args.value(u"state"_s, u"empty"_s);
    if (!pageStates.contains(state)) {
        out() << "unknown state " << state << "; states: " << pageStates.join(u", "_s) << Qt::endl;
        return nullptr;
    }
    // The history scenes and the clear prompt get 25 records. With 0, no history file is written
    // and the store starts without one.
    PageWorld& w = makeWorld(
        state == u"history" || state.startsWith(u"prompt-history") || state == u"prompt-clear" ? 25 : 0);
    DownloadQueueController& q = *w.queue;
    // "notice-repair": the tools check fails, and the start-up card asks for a repair.
    w.toolsHealthy = state != u"notice-repair";
    q.startUpChecks();
    settle(100);

    if (state == u"checking") {
        // The case has to be held before the fetch starts, because the driver looks at the set
        // when the run begins.
        w.driver.held << u"hold-check"_s;
        fetch(q, u"hold-check"_s);
    } else if (state == u"recheck") {
        // First an engine problem, then a held link in the field, then an update that succeeds. A
        // link check that follows the update meets the held case and stays open.
        fetch(q, u"engine"_s);
        w.driver.held << u"hold-check"_s;
        q.linkInput().setUrlInput(u"https://video.example/hold-check"_s);
        q.engine().updateDownloaderEngine();
        settle(200);
    } else if (state.startsWith(u"preview")) {
        // Drops the eight characters of "preview-", so "preview-long" asks for the case "long".
        // Plain "preview" has no such ending and uses "single", an ordinary video.
        const QString which = state == u"preview" ? u"single"_s : state.mid(8);
        fetch(q, which);
    } else if (state == u"audio") {
        fetch(q, u"single"_s);
        q.output().setMode(DownloadMode::audio);
        q.output().setAudioFormat(AudioOutputFormat::m4a);
    } else if (state == u"signin") {
        const QString cookies = w.folder + u"/exported-cookies.txt"_s;
        QFile file(cookies);
        // The file holds only the header line of the cookie format, so the page has a chosen file
        // to show but no cookies are involved. The "private" case then gives the sign-in error.
        if (file.open(QIODevice::WriteOnly))
            file.write("# Netscape HTTP Cookie File\n");
        w.preferences.setString(QString(prefkeys::downloadCookieCustomFilePath), cookies);
        w.preferences.setString(QString(prefkeys::downloadCookieSource), u"customFile"_s);
        q.folders().setCookieSource(DownloadCookieSource::customFile);
        fetch(q, u"private"_s);
    } else if (state == u"queue" || state == u"queue-nototal") {
        // Only the download of these two cases is held. The order of the entries matters: two
        // failures, one held in the media check, one held while downloading, and then the entries
        // that are to wait behind it.
        w.driver.held << u"dl-total"_s << u"dl-nototal"_s;
        download(q, u"dl-fail-invalid"_s);
        download(q, u"dl-fail-network"_s);
        download(q, u"dl-processing"_s);
        download(q, state == u"queue" ? u"dl-total"_s : u"dl-nototal"_s);
        download(q, u"waiting-one"_s);
        download(q, u"waiting-two"_s);
        // Cancels the newest entry, "waiting-two", so the list also shows a cancelled one.
        q.queue().cancel(q.queue().items().constLast().id);
        // A pasted link repeating an entry already in the queue comes in as a cancelled entry with a note.
        w.clipboard = u"https://video.example/waiting-one https://video.example/waiting-three"_s;
        q.linkInput().pasteLinksFromClipboard();
        settle(400);
        // Empties the link field, which still has the last fetched address, so the picture is
        // about the queue.
        q.linkInput().setUrlInput({});
    } else if (state == u"notice-startup") {
        fetch(q, u"override"_s);
    } else if (state == u"notice-blocked" || state == u"notice-blocked-cooldown") {
        fetch(q, u"blocked"_s);
        // The cooldown scene skips this wait and has only the short ones of fetch() and the end of
        // this function, so its page is made while the cooldown runs.
        if (state == u"notice-blocked")
            settle(3300); // the cooldown ends
    } else if (state == u"notice-engine") {
        fetch(q, u"engine"_s);
    } else if (state == u"notice-engine-updating") {
        fetch(q, u"engine"_s);
        // Set after the fetch has produced the notice and before the update starts, which reads
        // the flag. The update then stays pending and the card remains at "updating".
        w.engineUpdateHeld = true;
        q.engine().updateDownloaderEngine();
        settle(100);
    } else if (state == u"notice-engine-failed") {
        fetch(q, u"engine"_s);
        w.engineUpdateFails = true;
        q.engine().updateDownloaderEngine();
        settle(200);
    } else if (state == u"notice-network") {
        fetch(q, u"network"_s);
    } else if (state == u"notice-unknown") {
        fetch(q, u"unknown"_s);
    } else if (state == u"notice-other") {
        fetch(q, u"unsupported"_s);
    } else if (state == u"dialog-active-duplicate") {
        // The first download must still be running when the same link is requested again. Holding
        // affects the download only, so the second fetch gets its answer.
        w.driver.held << u"dl-total"_s;
        download(q, u"dl-total"_s);
        fetch(q, u"dl-total"_s);
        q.queue().requestDownload();
    } else if (state == u"dialog-duplicate" || state == u"dialog-duplicate-missing") {
        // This download runs to its end and leaves both a file and a history record, and the extra
        // wait gives the record time to arrive. The same link is then fetched and requested again.
        download(q, u"done-before"_s);
        settle(300);
        // Removes the file but keeps the record, which makes the question the one about a missing
        // file. The name must match the one that SceneDriver writes.
        if (state == u"dialog-duplicate-missing")
            QFile::remove(QDir(w.driver.saveFolder).filePath(u"done-before.mp4"_s));
        fetch(q, u"done-before"_s);
        q.queue().requestDownload();
    } else if (state == u"dialog-playlist" || state == u"dialog-playlist-nocount") {
        fetch(q, state == u"dialog-playlist" ? u"playlist"_s : u"playlist-nocount"_s);
        q.queue().requestDownload();
    } else if (state == u"prompt-partial") {
        w.driver.held << u"dl-partial"_s;
        download(q, u"dl-partial"_s);
        const DownloadItem item = q.queue().items().constLast();
        q.queue().cancel(item.id);
        // The entry is looked up again because `item` is a copy made before the cancel and still
        // has the old status.
        q.queue().remove(*q.queue().item(item.id));
    } else if (state == u"prompt-history-remove") {
        // The made-up records name files that do not exist. The first one's file is created, and
        // closed, before the request, so the question is asked about a file that is there.
        const DownloadHistoryRecord record = w.history->records().first();
        QDir().mkpath(QFileInfo(record.fileURL.toLocalFile()).path());
        QFile file(record.fileURL.toLocalFile());
        if (file.open(QIODevice::WriteOnly))
            file.write("stand-in");
        file.close();
        w.history->requestDeletion(record);
    } else if (state == u"prompt-clear") {
        w.history->setPendingClearRange(ClearHistoryRange::all);
    }
    settle(200);

    // Made only now, when the controller has reached its state, so the page is built from that
    // state and not while it changes.
    auto* page = new DidoduzeViriruroView(q, *w.history, sceneJobs());
    // The sign-in help is made closed; its scene shows it opened, as after a click.
    if (state == u"signin" && page->signInSection())
        page->signInSection()->setExpanded(true);
    const int width = int(args.number(u"width"_s).value_or(1050));
    // A provisional size at the right width. Styles and layouts are applied to it, because the
    // content's height can be measured only after that.
    page->resize(width, 820);
    page->ensurePolished();
    page->layout()->activate();
    QWidget* content = page->scrollArea()->widget();
    content->layout()->activate();
    // Uses the height for this width if the content wraps, otherwise its size hint, and in either
    // case at least its minimum.
    const int full = std::max(content->hasHeightForWidth() ? content->heightForWidth(width)
                                                           : content->sizeHint().height(),
                              content->minimumSizeHint().height());
    // Without --height the page is as tall as its content, within limits: 600 becomes 820 and 5000
    // becomes 4200. A given height is used as it is.
    const int height = int(args.number(u"height"_s).value_or(std::clamp(full, 820, 4200)));
    page->resize(width, height);
    settle(100);
    // An open question is a separate window, so the page is wrapped in an overlay that draws it.
    // The overlay fixes its own size; a page without an alert gets its fixed size below.
    if (QMessageBox* box = page->openAlert())
        return new AlertOverlay(page, box);
    page->setFixedSize(width, height);
    return page;
}

} // namespace

// Besides --state, the scene reads --width and --height, which default to 1050 and to the measured
// height of the content.
TOLVANE_DEV_SCENE("download-page",
                  "the Download Videos page over a private controller: --state S (empty, checking, recheck, preview, "
                  "preview-playlist, preview-playlist-nocount, preview-long, preview-bare, audio, signin, queue, "
                  "queue-nototal, history, notice-…, dialog-…, prompt-…; an unknown state lists them)",
                  pageScene);
