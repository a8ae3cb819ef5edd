// Scenes of Settings and About: the Settings page in its states, the About page and the notices sheet.
#include "dev/DevRegistry.h"

#include "platform/Choosers.h"
#include "platform/JobService.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "settings/BundleInfo.h"
#include "settings/ui/AboutView.h"
#include "settings/ui/FeedbackView.h"
#include "settings/ui/LicensesSheet.h"
#include "settings/ui/SettingsView.h"
#include "settings/ui/UpdateWindows.h"
#include "settings/updater/SoftwareUpdateManager.h"
#include "standins/ScriptedSettingsServices.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

using namespace tolvane;
using namespace tolvane::dev;
using namespace Qt::StringLiterals;

namespace {

// Scenes draw from stand-ins over a throw-away preferences file, never the user's.
struct SettingsSceneWorld {
    // The world gathers what a Settings page is built on. Members initialise from top to bottom,
    // so each may use only those above it.
    JobService jobs;
    QTemporaryDir folder;
    // Reads the path of `folder` while the world is being built, so `folder` has to stay declared
    // above this line.
    Preferences preferences{folder.path() + u"/settings-scene.json"_s};
    ScriptedSettingsServices services;
    // Empty until settingsScene() fills it. The manager is constructed from options that depend on
    // the arguments, so it can't be made together with the other members.
    std::unique_ptr<SoftwareUpdateManager> updater;
};

// The world is created on the first call and never deleted, so references into it that are handed
// to a page stay valid until the process ends. Later calls get the same object, with whatever
// values earlier ones left in it.
SettingsSceneWorld& settingsWorld()
{
    static auto* world = new SettingsSceneWorld;
    return *world;
}

// Two switches shape the result: `installed` decides whether the install folder lies inside one of
// `roots`, and `configured` decides whether the public key differs from the placeholder. The
// remaining paths are derived from `root`, apart from the fixed /opt entry.
UpdaterConfig sceneUpdaterConfig(const QString& root, bool installed, bool configured)
{
    UpdaterConfig config;
    // The configured key is filler: 32 equal bytes, which Base64 turns into 44 characters. It has
    // the form of a key but matches no real one.
    const QString key = configured ? QString::fromLatin1(QByteArray(32, '\x5a').toBase64())
                                   : updatePublicKeyPlaceholder;
    // Names under .invalid are reserved and never resolve, so a request to this feed can't reach a
    // server.
    config.feedURL = [] { return QUrl(u"https://updates.tolvane.invalid/feed.json"_s); };
    // Captures the key by value because the callback is called after this function has returned.
    config.publicKey = [key] { return key; };
    config.currentBuild = u"1"_s;
    config.roots = {u"/opt"_s, root + u"/.local/opt"_s};
    // With root /tmp/x, an installed copy sits in /tmp/x/.local/opt/Tolvane, under the second
    // entry of `roots`. Otherwise it sits in /tmp/x/Downloads/Tolvane, which is under neither
    // entry.
    config.installFolder = installed ? root + u"/.local/opt/Tolvane"_s : root + u"/Downloads/Tolvane"_s;
    // Starts nothing and reports failure, whatever path it is given.
    config.launch = [](const QString&) { return false; };
    config.downloadFolder = root + u"/downloads"_s;
    return config;
}

// Works in a fixed order: script the services, write the preferences, build the update manager and
// give it a state, and only then construct the page, so that the page finds everything in place
// from its first read.
QWidget* settingsScene(const DevArgs& args)
{
    SettingsSceneWorld& world = settingsWorld();
    ScriptedSettingsServices& services = world.services;
    services.state.knockHardwareSupported = !args.has(u"no-knock"_s);
    services.state.accessibilityApplicable = !args.has(u"no-x11"_s);
    // One flag drives both the status and the button title below, so a title is present exactly
    // when access is shown as needed.
    services.state.sensorAccessStatus = args.has(u"sensor-needed"_s) ? PermissionStatus::needed
                                                                     : PermissionStatus::active;
    services.state.sensorActionTitle = args.has(u"sensor-needed"_s) ? std::optional<QString>(u"Set Up Sensor"_s)
                                                                    : std::nullopt;
    services.state.accessibilityStatus = args.has(u"accessibility-needed"_s) ? PermissionStatus::needed
                                                                             : PermissionStatus::active;
    services.state.setupMessage = args.value(u"setup-message"_s);
    const QString engine = args.value(u"engine"_s, u"ready"_s);
    // Any value other than "managed" or "updating" ends in the last branch, so a misspelt engine
    // shows the same page as "ready".
    services.engine = engine == u"managed"_s ? DownloaderEngineStatus::ready(u"2026.07.04"_s, true)
        : engine == u"updating"_s            ? DownloaderEngineStatus::updating()
                                             : DownloaderEngineStatus::ready(u"2025.06.30"_s, false);
    if (args.has(u"tray-hidden"_s))
        world.preferences.setBool(u"tolvane.showMenuBarIcon"_s, false);

    SoftwareUpdateManager::Options options;
    // --move is used twice: here it puts the install folder outside the roots, and below it sets
    // the matching state flag, so configuration and state tell the same story.
    options.updater = sceneUpdaterConfig(world.folder.path(), !args.has(u"move"_s), args.has(u"updates-configured"_s));
    // With the updater not started, what the page shows comes from the state set by hand below.
    options.startUpdater = false;
    // Assigning destroys the manager of an earlier call.
    world.updater = std::make_unique<SoftwareUpdateManager>(world.preferences, world.jobs, options);
    SoftwareUpdateManager::State state;
    state.needsToMoveToApplications = args.has(u"move"_s);
    // The release notes are read only inside this branch, so --notes has no effect without
    // --update-available.
    if (args.has(u"update-available"_s)) {
        const QString version = args.value(u"update-available"_s);
        state.availableVersion = version;
        state.availableReleaseNotes = args.value(
            u"notes"_s, u"<h3>What's new</h3><ul><li>Faster PDF merging</li><li>Sharper icons</li></ul>"_s);
        state.statusMessage = u"Update available: "_s + version;
        // Five minutes before now. Counting back from the clock keeps the age of the last check
        // the same in every run.
        state.lastChecked = QDateTime::currentDateTimeUtc().addSecs(-300);
    }
    // Comes after the update branch on purpose of order: with both flags the checking message
    // replaces "Update available", while the version and notes set above remain.
    if (args.has(u"checking"_s)) {
        state.isChecking = true;
        state.statusMessage = u"Checking for updates…"_s;
    }
    world.updater->setStateForPreview(state);

    auto* page = new SettingsView(services, *world.updater, world.preferences);
    // A missing width or height falls back to 900 by 1760.
    page->resize(int(args.number(u"width"_s).value_or(900)), int(args.number(u"height"_s).value_or(1760)));
    return page;
}

// Edits its own copy of the application's information, so --no-build affects this page alone.
// Removing a key that is absent does nothing.
QVariantMap aboutInfo(const DevArgs& args)
{
    QVariantMap info = applicationInfo();
    if (args.has(u"no-build"_s))
        info.remove(u"CFBundleVersion"_s);
    return info;
}

} // namespace

TOLVANE_DEV_SCENE(
    "settings",
    "the Settings page [--no-knock] [--no-x11] [--updates-configured] [--update-available V --notes HTML] "
    "[--move] [--engine ready|managed|updating] [--checking] [--sensor-needed] [--accessibility-needed] "
    "[--setup-message TEXT] [--tray-hidden]",
    settingsScene);

TOLVANE_DEV_SCENE("about", "the About page [--no-links] [--no-build] [--width W]", [](const DevArgs& args) -> QWidget* {
    AboutView::Options options = AboutView::Options::standard();
    if (!args.has(u"no-links"_s) && options.website.isEmpty()) {
        options.website = u"https://tolvane.invalid"_s;
        options.makerProfile = u"https://social.invalid/@tolvane"_s;
    }
    // Clears both links even when the standard options supplied them, so the flag gives the same
    // page in every build.
    if (args.has(u"no-links"_s)) {
        options.website.clear();
        options.makerProfile.clear();
    }
    options.info = aboutInfo(args);
    auto* page = new AboutView(options);
    page->resize(int(args.number(u"width"_s).value_or(900)), int(args.number(u"height"_s).value_or(1360)));
    return page;
});

TOLVANE_DEV_SCENE("licenses", "the notices sheet", [](const DevArgs&) -> QWidget* { return new LicensesSheet; });

namespace {

// The sender's callback captures `this`, so a world must stay at the address where it was built;
// feedbackScene() keeps one on the heap for the whole run.
struct FeedbackSceneWorld {
    JobService jobs;
    QTemporaryDir folder;
    Preferences preferences{folder.path() + u"/feedback-scene.json"_s};
    bool hasService = true;
    // The endpoint is worked out each time the sender asks. Changing `hasService` later therefore
    // affects this same sender, with no need to build another.
    FeedbackSender sender{preferences, FeedbackSender::Options{[this] {
                              return hasService ? FeedbackEndpoint{u"https://forms.invalid"_s} : FeedbackEndpoint{};
                          }}};
    ScriptedFileChooser chooser;
};

// Makes one numbered attachment. `index` must not be negative, since it selects a colour by
// remainder. Index 3 gives "Screen 4.jpg" with a background and bar in the fourth colour and a
// block in the first, as (3 + 2) % 5 is 0.
FeedbackImageAttachment sampleShot(int index)
{
    static const QColor colors[] = {QColor(0x24304A), QColor(0xC08B18), QColor(0x687083), QColor(0xB84A3F),
                                    QColor(0x8C8678)};
    QImage thumbnail(96, 60, QImage::Format_RGB32);
    thumbnail.fill(colors[index % 5].lighter(170));
    QPainter painter(&thumbnail);
    painter.fillRect(QRect(8, 8, 80, 12), colors[index % 5]);
    painter.fillRect(QRect(8, 28, 50, 24), colors[(index + 2) % 5]);
    // Ends painting before the image is copied into the attachment; the painter would otherwise
    // still be active on it.
    painter.end();
    FeedbackImageAttachment shot;
    shot.filename = u"Screen %1.jpg"_s.arg(index + 1);
    shot.mimeType = u"image/jpeg"_s;
    // The content is filler, not a decodable JPEG; only its length matters here. Sizes grow with
    // the index so that they differ: 2,400,000 bytes for index 0 and 2,811,000 for index 3.
    shot.data = QByteArray(2'400'000 + index * 137'000, 'j');
    shot.thumbnail = thumbnail;
    return shot;
}

QWidget* feedbackScene(const DevArgs& args)
{
    static auto* world = new FeedbackSceneWorld;
    const QString state = args.value(u"state"_s);
    // The world is shared between calls, so a date left by an earlier one has to go before this
    // state is set up.
    world->preferences.remove(prefkeys::feedbackLastSentAt);
    world->hasService = !args.has(u"no-service"_s);
    if (state == u"cooldown"_s || state == u"success"_s)
        world->preferences.setDate(prefkeys::feedbackLastSentAt, QDateTime::currentDateTimeUtc().addSecs(-300));
    FeedbackView::Options options;
    options.answerConfirmationDirectly = true;
    auto* page = new FeedbackView(world->sender, world->preferences, world->chooser, world->jobs, options);
    // The success state leaves the form as the page constructs it; the other states show it filled
    // in.
    if (state != u"success"_s) {
        page->setEmail(u"someone@example.org"_s);
        page->setMessage(u"The Zuzeda page shows an empty list after I drop a HEIC photo from my phone."_s);
        page->setSection(FeedbackSection::dazurAdazo);
    }
    QList<FeedbackImageAttachment> shots;
    // With no --screenshots, or a count of zero or less, the loop doesn't run and the page gets an
    // empty list.
    for (int i = 0; i < int(args.number(u"screenshots"_s).value_or(0)); ++i)
        shots << sampleShot(i);
    page->setImagesForPreview(shots);
    // "cooldown" has no branch here because the stored date above is what produces it. An unknown
    // state also falls through and leaves the page as it is.
    if (state == u"sending"_s)
        page->showStateForPreview(true, std::nullopt, false);
    else if (state == u"success"_s)
        page->showStateForPreview(false, std::nullopt, true);
    else if (state == u"error-invalid"_s)
        page->showStateForPreview(false, FeedbackSubmissionError::of(FeedbackSubmissionError::Kind::invalidResponse),
                                  false);
    page->resize(int(args.number(u"width"_s).value_or(900)), int(args.number(u"height"_s).value_or(1400)));
    return page;
}

} // namespace

TOLVANE_DEV_SCENE("feedback",
                  "the Feedback page [--screenshots N] [--state sending|success|cooldown|error-invalid] [--no-service]",
                  feedbackScene);
TOLVANE_DEV_SCENE("feedback-confirmation", "the question before a report is sent",
                  [](const DevArgs&) -> QWidget* { return makeFeedbackConfirmation(nullptr, {}); });

TOLVANE_DEV_SCENE("whats-new", "the What's New sheet [--version V]", [](const DevArgs& args) -> QWidget* {
    return new WhatsNewSheet(args.value(u"version"_s, u"2.4.0"_s),
                             {u"Merge PDFs by dragging whole folders onto RID Adazi."_s,
                              u"Zuzeda keeps the colour profile of every photo it converts, so colours stay true."_s,
                              u"Quieter battery sounds at night."_s});
});

TOLVANE_DEV_SCENE("update-reminder", "the automatic-updates reminder banner", [](const DevArgs&) -> QWidget* {
    auto* host = new QWidget;
    // A widget placed inside another doesn't paint its own palette background unless this is on,
    // and the colour set below would not show.
    host->setAutoFillBackground(true);
    QPalette background = host->palette();
    background.setColor(QPalette::Window, QColor(0xFBF8F1));
    host->setPalette(background);
    host->resize(560, 300);
    // The host becomes the banner's parent and deletes it along with itself, so no pointer is
    // kept. Both callbacks do nothing.
    new AutomaticUpdatesReminderBanner([] {}, [] {}, host);
    return host;
});

TOLVANE_DEV_SCENE("update-window", "the updater's window offering an update", [](const DevArgs& args) -> QWidget* {
    auto* window = new UpdateWindow;
    UpdateItem item;
    item.displayVersion = args.value(u"version"_s, u"1.2.0"_s);
    item.notes = args.value(u"notes"_s, u"<p>Faster PDF merging and sharper icons.</p>"_s);
    window->showUpdateFound(item, [](bool) {});
    // Hands the window back hidden, should showUpdateFound() have put it on screen, so that the
    // caller decides when it appears.
    window->hide();
    return window;
});
