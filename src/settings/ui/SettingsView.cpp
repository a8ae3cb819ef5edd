/*
 * Builds the settings page as a column of cards and keeps it in step with the services, the
 * updater and two preferences. Changes from these sources start one zero-delay timer; the refresh
 * it triggers compares a signature string per card with the stored one and rebuilds the cards that
 * differ. The audio card has a constant signature and is updated in place instead, so a slider
 * drag is not cut off. Controls write to their source and leave the redrawing to that refresh.
 * Message boxes for moving the application and for update errors open without blocking.
 */
#include "settings/ui/SettingsView.h"

#include "kit/AccessibilityHelpLink.h"
#include "kit/Buttons.h"
#include "kit/Cards.h"
#include "kit/KitAccessible.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "kit/MacToggle.h"
#include "kit/PageScroll.h"
#include "kit/Rows.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"
#include "settings/BundleInfo.h"
#include "settings/SiteLinks.h"
#include "settings/ui/LicensesSheet.h"
#include "settings/ui/SettingsRows.h"
#include "settings/ui/SettingsServices.h"
#include "settings/ui/SettingsUi.h"
#include "settings/updater/SoftwareUpdateManager.h"

#include <QApplication>
#include <QBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSlider>
#include <QTimer>
#include <QUrl>

#include <cmath>

using namespace Qt::StringLiterals;

namespace tolvane {

using kit::KitLabel;
using kit::label;
using namespace kit::colors;

QString engineStatusText(const DownloaderEngineStatus& status)
{
    using K = DownloaderEngineStatus::Kind;
    switch (status.kind) {
    case K::ready:
        // A managed engine with version "1.2" reads "yt-dlp 1.2 · updated". The troubleshooting
        // card's signature contains this text, so a new version or a change of wording also
        // rebuilds that card.
        return u"yt-dlp "_s + status.version + u" \u00B7 "_s + (status.isManaged ? u"updated"_s : u"bundled"_s);
    case K::updateFailed:
        return u"Last update failed"_s;
    case K::unknown:
        return u"Engine not checked yet"_s;
    case K::updateRequired:
        return u"Engine needs an update"_s;
    case K::updating:
        return u"Working…"_s;
    }
    return {};
}

namespace {
// With "Use Tolvane volume" off the slider and its readout are drawn as disabled ones (the slider still moves
// the volume).
void showVolumeInUse(QSlider* slider, KitLabel* percent, bool inUse)
{
    // Taken from the application and not from the slider, whose own palette may already hold the
    // disabled look; switching back on can then restore the normal button colour.
    const QPalette base = QApplication::palette(slider);
    QPalette look = slider->palette();
    // The slider stays enabled and is painted from these two groups, so the disabled colours have
    // to be copied into them.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        look.setColor(group, QPalette::Highlight, inUse ? ink() : base.color(QPalette::Disabled, QPalette::Highlight));
        look.setColor(group, QPalette::Button, base.color(inUse ? group : QPalette::Disabled, QPalette::Button));
    }
    slider->setPalette(look);
    percent->setColor(inUse ? slate() : muted());
}
} // namespace

QString volumePercentText(double volume)
{
    // Because of the truncation 0.999 reads "99%", and "100%" appears only once the volume has
    // really reached 1.
    return QString::number(static_cast<long long>(std::trunc(volume * 100))) + u'%';
}

QString lastCheckedText(const std::optional<QDateTime>& date, const QDateTime& now)
{
    if (!date)
        return u"Never"_s;
    // Positive when the date lies in the past. The sign picks "ago" or "in" at the end, while the
    // unit is chosen from the absolute span.
    const qint64 seconds = date->secsTo(now);
    const qint64 span = std::llabs(seconds);
    struct Unit {
        qint64 seconds;
        const char* one;
        const char* many;
    };
    // Must stay ordered from largest to smallest, since the first unit that fits wins. 5400
    // seconds skip the day and give 5400 / 3600 = 1, so "1 hr. ago"; 364 days miss the year and
    // give 364 / 30 = 12, so "12 mo. ago".
    static const Unit units[] = {{365 * 86400, "yr.", "yr."}, {30 * 86400, "mo.", "mo."}, {7 * 86400, "wk.", "wk."},
                                 {86400, "day", "days"},      {3600, "hr.", "hr."},       {60, "min.", "min."},
                                 {1, "sec.", "sec."}};
    // Stays in place only for a span of zero, which is the one value that no unit fits.
    QString amount = u"0 sec."_s;
    for (const Unit& unit : units) {
        if (span >= unit.seconds) {
            const qint64 count = span / unit.seconds;
            amount = QString::number(count) + u' ' + QString::fromLatin1(count == 1 ? unit.one : unit.many);
            break;
        }
    }
    return seconds >= 0 ? amount + u" ago"_s : u"in "_s + amount;
}

namespace {

ContentCard* sectionCard(const QString& title, const QString& symbol, const QString& subtitle, const QColor& accent)
{
    auto* card = new ContentCard(title, symbol, std::nullopt, subtitle, accent, Qt::white, line());
    return card;
}

QVBoxLayout* cardStack(ContentCard* card, int spacing)
{
    auto* stack = new QVBoxLayout;
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    card->setContentLayout(stack);
    return stack;
}

QHBoxLayout* buttonRow(std::initializer_list<QWidget*> buttons)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // Null entries are skipped, so a caller can list a button that it created only under some
    // condition.
    for (QWidget* button : buttons)
        if (button)
            row->addWidget(button);
    row->addStretch(1);
    return row;
}

} // namespace

SettingsView::Options SettingsView::Options::standard()
{
    Options options;
    options.website = sitelinks::website();
    return options;
}

SettingsView::SettingsView(SettingsServices& services, SoftwareUpdateManager& updater, Preferences& preferences,
                           Options options, QWidget* parent)
    : QWidget(parent), m_services(services), m_updater(updater), m_preferences(preferences),
      m_options(std::move(options))
{
    setObjectName(u"SettingsView"_s);
    // Filled in only when the caller gave no handler, so the link in the legal card can call it
    // without a check.
    if (!m_options.showNotices)
        m_options.showNotices = [](QWidget* page) { showLicensesSheet(page); };
    m_column = installScrollingPage(this);
    // The enum order is the order of the cards on the page. The signature is taken before the
    // build, so state that changes in between leaves a difference for the next refresh to find.
    for (int which = 0; which < cardCount; ++which) {
        m_signatures[which] = signature(Card(which));
        m_cards[which] = build(Card(which));
        m_column->addWidget(m_cards[which]);
    }
    // Still false during the first builds, which keeps messages that are already present when the
    // page is created from being announced.
    m_built = true;
    m_column->addStretch(1);
    // Changes arrive in bursts (a status and its message); one refresh follows them.
    auto* pending = new QTimer(this);
    // Starting a running timer only restarts it, so several changes in one turn of the event loop
    // lead to one refresh. The delay also lets a button's handler return before the refresh
    // replaces the card that the button sits on.
    pending->setSingleShot(true);
    pending->setInterval(0);
    connect(pending, &QTimer::timeout, this, &SettingsView::refresh);
    auto schedule = [pending] { pending->start(); };
    connect(&m_services, &SettingsServices::changed, this, schedule);
    connect(&m_updater, &SoftwareUpdateManager::changed, this, schedule);
    // These are the only preferences the page displays, so changes to other keys cause no work
    // here.
    connect(&m_preferences, &Preferences::changed, this, [schedule](const QString& key) {
        if (key == prefkeys::showMenuBarIcon || key == prefkeys::useGlobalAppVolume)
            schedule();
    });
}

void SettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Only a show made by the program itself asks for the status again.
    if (!event->spontaneous())
        m_services.refreshAccessibilityStatus();
}

QString SettingsView::signature(Card which) const
{
    // Whatever a build function reads to decide a card's look has to be part of that card's
    // signature; a value left out would change without the card being redrawn.
    const SettingsServices::Permissions p = m_services.permissions();
    switch (which) {
    case permissions:
        return u"%1 %2 %3 %4 %5 %6 %7"_s.arg(p.knockHardwareSupported)
            .arg(int(p.sensorAccessStatus))
            .arg(int(p.accessibilityStatus))
            .arg(p.sensorSetupInProgress)
            .arg(p.sensorActionTitle.value_or(u"-"_s))
            .arg(p.accessibilityApplicable)
            .arg(p.accessibilitySettingsAvailable);
    case audio:
        // Constant, so refresh() never replaces this card. syncAudio() brings its controls up to
        // date, and a slider that is being dragged survives.
        return {};
    case startup:
        return u"%1 %2"_s.arg(m_services.launchAtStartup())
            .arg(m_preferences.boolValue(prefkeys::showMenuBarIcon).value_or(true));
    case troubleshooting: {
        // The status text covers the engine's kind and, when it is ready, its version. The last
        // flag repeats the condition under which the card offers the reset button.
        const DownloaderEngineStatus engine = m_services.engineStatus();
        return u"%1 %2 %3 %4 %5"_s.arg(p.knockHardwareSupported)
            .arg(p.installerBusy)
            .arg(p.setupMessage)
            .arg(engineStatusText(engine))
            .arg(engine.kind == DownloaderEngineStatus::Kind::ready && engine.isManaged);
    }
    case updates: {
        // The \x01 marks a missing version or missing notes, which would otherwise look the same
        // as empty ones. The \x02 between the fields keeps "ab" next to "" distinct from "a" next
        // to "b". The last field is the page's own state and not the updater's, so the card also
        // follows a failed move.
        const auto date = m_updater.lastChecked();
        return QStringList{date ? date->toString(Qt::ISODate) : QString(),
                           m_updater.statusMessage(),
                           QString::number(m_updater.isChecking()),
                           m_updater.availableVersion().value_or(u"\x01"_s),
                           m_updater.availableReleaseNotes().value_or(u"\x01"_s),
                           QString::number(m_updater.needsToMoveToApplications()),
                           QString::number(m_updater.isUpdaterConfigured()),
                           QString::number(m_updater.automaticUpdates()),
                           QString::number(m_showManualMoveSteps)}
            .join(u'\x02');
    }
    case legal:
    case cardCount:
        break;
    }
    return {};
}

void SettingsView::refresh()
{
    for (int which = 0; which < cardCount; ++which) {
        const QString now = signature(Card(which));
        if (now == m_signatures[which])
            continue;
        // Stored before the build for the same reason as in the constructor: a change that arrives
        // meanwhile still shows up as a difference.
        m_signatures[which] = now;
        QWidget* fresh = build(Card(which));
        QWidget* old = m_cards[which];
        // The fresh card keeps the old one's place in the Tab chain and the focus on the same control.
        kit::accessibility::handOver(old, fresh, [&] {
            m_column->replaceWidget(old, fresh);
            // Leaving the layout does not hide a widget, so without this the old card would stay
            // painted over the page until it is deleted. Deletion waits for the event loop, so
            // code still running in one of the card's controls can finish.
            old->hide();
            old->deleteLater();
            m_cards[which] = fresh;
        });
    }
    // Runs on each refresh, whether or not a card was rebuilt, because no signature reports a
    // change of volume, mute or the volume preference.
    syncAudio();
    presentFriendlyError();
}

QWidget* SettingsView::build(Card which)
{
    switch (which) {
    case permissions:
        return buildPermissions();
    case audio:
        return buildAudio();
    case startup:
        return buildStartup();
    case troubleshooting:
        return buildTroubleshooting();
    case updates:
        return buildUpdates();
    // The legal card is built after the switch, which gives the function a return value for the
    // end marker as well.
    case legal:
    case cardCount:
        break;
    }
    return buildLegal();
}

QWidget* SettingsView::buildPermissions()
{
    const SettingsServices::Permissions p = m_services.permissions();
    auto* card = sectionCard(u"Permissions"_s, u"lock.shield.fill"_s, u"Required access for Tolvane features."_s,
                             ink());
    card->setObjectName(u"PermissionsCard"_s);
    auto* stack = cardStack(card, 12);
    constexpr auto place = PermissionCardPlace::settings;
    // Copies only the facts, through the base class; both actions stay empty until they are set
    // below.
    const auto fields = [](const PermissionCardFacts& facts) {
        PermissionSettingsRow::Fields row;
        static_cast<PermissionCardFacts&>(row) = facts;
        return row;
    };
    PermissionSettingsRow::Fields sensor = fields(sensorAccessCard(
        place, p.knockHardwareSupported, p.sensorAccessStatus, p.sensorActionTitle, p.sensorSetupInProgress));
    // An informational row has no buttons, so it needs no actions.
    if (!sensor.isInfo) {
        sensor.primaryAction = [this] { m_services.setUpSensorAccess(); };
        sensor.secondaryAction = [this] { m_services.recheckSensorAccess(); };
    }
    stack->addWidget(new PermissionSettingsRow(sensor));
    stack->addWidget(new DividerLine);

    PermissionSettingsRow::Fields keys = fields(
        accessibilityCard(place, p.accessibilityApplicable, p.accessibilityStatus, p.accessibilitySettingsAvailable));
    // An informational card does not count as ready here, whatever its flag says.
    const bool ready = keys.isReady && !keys.isInfo;
    if (!keys.isInfo) {
        // The row creates its set-up button only when there is a title, so the action is needed
        // only then.
        if (keys.primaryTitle)
            keys.primaryAction = [this] { m_services.openAccessibilitySettings(); };
        keys.secondaryAction = [this] { m_services.recheckAccessibility(); };
    }
    stack->addWidget(new PermissionSettingsRow(keys));
    // The help link appears while this session could grant keyboard access but the card is not
    // ready. Where access cannot be granted at all, the link would lead nowhere and is left out.
    if (p.accessibilityApplicable && !ready) {
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(new AccessibilityHelpLink([this] { m_services.recheckAccessibility(); }));
        stack->addLayout(row);
    }
    return card;
}

QWidget* SettingsView::buildAudio()
{
    auto* card = sectionCard(u"Audio"_s, u"speaker.wave.2.fill"_s, u"Choose how loud Tolvane sounds should play."_s,
                             ink());
    card->setObjectName(u"AudioCard"_s);
    auto* stack = cardStack(card, 14);
    stack->addWidget(new SettingsInfoRow(u"speaker.wave.2.fill"_s, std::nullopt, u"Computer output"_s,
                                         u"Tolvane follows your current computer volume and mute state."_s));
    stack->addWidget(new DividerLine);
    // The switch shows the opposite of the stored value: with the preference true or unset it is
    // off, and with false it is on. The default of true has to match the one used for the slider
    // below and in syncAudio().
    m_ownVolume = new ToggleRow(u"Use Tolvane volume"_s, u"dial.medium.fill"_s, std::nullopt,
                                u"Turn this on to set a separate volume just for Tolvane sounds."_s,
                                !m_preferences.boolValue(prefkeys::useGlobalAppVolume).value_or(true));
    // Only stores the choice. The slider and its readout get their new look from syncAudio(), once
    // the preference reports its change.
    connect(m_ownVolume, &ToggleRow::toggled, this,
            [this](bool on) { m_preferences.setBool(prefkeys::useGlobalAppVolume, !on); });
    stack->addWidget(m_ownVolume);

    auto* controls = new QVBoxLayout;
    controls->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->addWidget(label(u"Tolvane volume"_s, 13, QFont::Medium, ink()));
    head->addStretch(1);
    m_percent = new KitLabel(volumePercentText(m_services.volume()), settingsui::monoFont(12, QFont::DemiBold), slate(),
                             KitLabel::Lines::single);
    head->addWidget(m_percent);
    controls->addLayout(head);
    m_slider = new QSlider(Qt::Horizontal);
    // Whole steps of a thousandth of the volume: 0.55 becomes position 550, and position 550 is
    // written back as 0.55.
    m_slider->setRange(0, 1000);
    m_slider->setAccessibleName(u"Tolvane volume"_s);
    QPalette tint = m_slider->palette();
    tint.setColor(QPalette::Highlight, ink());
    m_slider->setPalette(tint);
    // Set before the signal is connected, so that building the card does not write a rounded
    // volume back to the services.
    m_slider->setValue(int(std::lround(m_services.volume() * 1000)));
    showVolumeInUse(m_slider, m_percent, !m_preferences.boolValue(prefkeys::useGlobalAppVolume).value_or(true));
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        m_services.setVolume(value / 1000.0);
        // Reads the volume back instead of using the slider's value, so the readout shows what the
        // services actually hold.
        m_percent->setText(volumePercentText(m_services.volume()));
    });
    controls->addWidget(m_slider);
    controls->addWidget(label(u"Only changes Tolvane sounds. It does not change your computer's system volume."_s, 11,
                              QFont::Normal, slate()));
    stack->addLayout(controls);
    stack->addWidget(new DividerLine);
    m_mute = new ToggleRow(u"Mute Tolvane sounds"_s, u"speaker.slash.fill"_s, std::nullopt,
                           u"Silence Tolvane sounds without muting your computer."_s, m_services.isMuted());
    connect(m_mute, &ToggleRow::toggled, this, [this](bool on) { m_services.setMuted(on); });
    stack->addWidget(m_mute);
    return card;
}

void SettingsView::syncAudio()
{
    if (!m_slider)
        return;
    // While the user holds the handle its position is left alone; an update arriving during the
    // drag would otherwise pull it away from the pointer.
    if (!m_slider->isSliderDown()) {
        // Without the block, moving the slider would store its rounded position: a volume of
        // 0.5554 becomes 555 and would come back as 0.555.
        const QSignalBlocker block(m_slider);
        m_slider->setValue(int(std::lround(m_services.volume() * 1000)));
    }
    m_percent->setText(volumePercentText(m_services.volume()));
    // The switches are touched only on a real difference. Their signals are not blocked, but a
    // toggled() caused here would just write back the value that was read.
    if (m_mute->isOn() != m_services.isMuted())
        m_mute->setOn(m_services.isMuted());
    const bool own = !m_preferences.boolValue(prefkeys::useGlobalAppVolume).value_or(true);
    if (m_ownVolume->isOn() != own)
        m_ownVolume->setOn(own);
    showVolumeInUse(m_slider, m_percent, own);
}

QWidget* SettingsView::buildStartup()
{
    auto* card = sectionCard(u"Startup"_s, u"arrow.up.forward.app.fill"_s,
                             u"Choose how Tolvane appears when you use your computer."_s, ink());
    card->setObjectName(u"StartupCard"_s);
    auto* stack = cardStack(card, 12);
    auto* launch = new ToggleRow(u"Launch at startup"_s, u"arrow.up.forward.app.fill"_s, std::nullopt, std::nullopt,
                                 m_services.launchAtStartup());
    launch->setObjectName(u"LaunchAtStartup"_s);
    connect(launch, &ToggleRow::toggled, this, [this, launch](bool on) {
        m_services.setLaunchAtStartup(on);
        // A registration that failed leaves the stored value, and with it the switch, as it was.
        if (m_services.launchAtStartup() != on) {
            // Blocked because a toggled() from this call would enter the handler again and request
            // the old state as if the user had chosen it.
            const QSignalBlocker quiet(launch);
            launch->setOn(m_services.launchAtStartup());
        }
    });
    stack->addWidget(launch);
    stack->addWidget(new DividerLine);
    // An unset preference counts as shown. The card's signature uses the same default, and the two
    // have to agree.
    const bool showIcon = m_preferences.boolValue(prefkeys::showMenuBarIcon).value_or(true);
    auto* tray = new ToggleRow(u"Show tray icon"_s, u"menubar.rectangle"_s, std::nullopt, std::nullopt, showIcon);
    tray->setObjectName(u"ShowTrayIcon"_s);
    // Storing the value is enough: the preference is part of the signature, so the refresh
    // rebuilds the card and adds or drops the note below.
    connect(tray, &ToggleRow::toggled, this, [this](bool on) { m_preferences.setBool(prefkeys::showMenuBarIcon, on); });
    stack->addWidget(tray);
    if (!showIcon)
        stack->addWidget(new InfoNote(u"The tray icon is hidden. Open Tolvane from your applications menu."_s,
                                      u"info.circle.fill"_s));
    return card;
}

QWidget* SettingsView::buildTroubleshooting()
{
    const SettingsServices::Permissions p = m_services.permissions();
    auto* card = sectionCard(u"Reset & Troubleshooting"_s, u"wrench.and.screwdriver.fill"_s,
                             u"Reopen setup, refresh permissions or restore Sensor Access."_s, gold());
    card->setObjectName(u"TroubleshootingCard"_s);
    auto* stack = cardStack(card, 12);
    auto* check = new SecondaryButton(u"Check Permissions"_s, u"arrow.clockwise"_s,
                                      [this] { m_services.refreshAccessibilityStatus(); });
    // Stays null without supported hardware, and buttonRow() then leaves the button out.
    SecondaryButton* restore = nullptr;
    if (p.knockHardwareSupported) {
        restore = new SecondaryButton(p.installerBusy ? u"Restoring..."_s : u"Restore Sensor"_s,
                                      u"sensor.tag.radiowaves.forward.fill"_s,
                                      [this] { m_services.setUpSensorAccess(); });
        // Disabled while the installer is busy, so a second run cannot be started from this
        // button.
        restore->setEnabled(!p.installerBusy);
    }
    stack->addLayout(buttonRow({check, restore}));
    if (!p.setupMessage.isEmpty()) {
        auto* note = new InfoNote(p.setupMessage, u"info.circle.fill"_s);
        // Announces a message only if it is new and the page was already built. A rebuild for
        // another reason, such as a changed engine status, shows the same note again without
        // reading it out.
        if (m_built && p.setupMessage != m_setupMessage)
            kit::accessibility::announce(note, p.setupMessage);
        stack->addWidget(note);
    }
    // Recorded even when empty, so a message that was cleared and then returns is announced again.
    m_setupMessage = p.setupMessage;
    stack->addWidget(new DividerLine);

    const DownloaderEngineStatus engine = m_services.engineStatus();
    const bool updating = engine.kind == DownloaderEngineStatus::Kind::updating;
    auto* block = new QVBoxLayout;
    block->setSpacing(12);
    block->addWidget(label(u"Download Videos"_s, 12, QFont::DemiBold, slate()));
    auto* status = label(engineStatusText(engine), 12, QFont::Normal, muted());
    status->setObjectName(u"EngineStatus"_s);
    block->addWidget(status);
    auto* checkEngine = new SecondaryButton(u"Check Downloader"_s, u"arrow.clockwise"_s,
                                            [this] { m_services.requestEngineCheck(); });
    auto* update = new SecondaryButton(updating ? u"Updating..."_s : u"Update Downloader"_s, u"arrow.down.circle"_s,
                                       [this] { m_services.updateEngine(); });
    // Only the update button is locked during an update; the check button next to it stays usable.
    update->setEnabled(!updating);
    SecondaryButton* reset = nullptr;
    // The reset is offered only for an engine that is ready and managed, the case whose status
    // text ends in "updated".
    if (engine.kind == DownloaderEngineStatus::Kind::ready && engine.isManaged)
        reset = new SecondaryButton(u"Reset Downloader Override"_s, u"arrow.uturn.backward"_s,
                                    [this] { m_services.resetEngineOverride(); });
    block->addLayout(buttonRow({checkEngine, update, reset}));
    stack->addLayout(block);
    return card;
}

QWidget* SettingsView::buildUpdates()
{
    auto* card = sectionCard(u"App Updates"_s, u"arrow.triangle.2.circlepath"_s, u"Keep Tolvane itself up to date."_s,
                             ink());
    card->setObjectName(u"UpdatesCard"_s);
    auto* stack = cardStack(card, 12);
    stack->addWidget(new SettingsInfoRow(u"number"_s, std::nullopt, u"Current version"_s,
                                         u"Version "_s + SoftwareUpdateManager::currentAppVersion()));
    stack->addWidget(new DividerLine);
    // The current time comes from the options, so a caller can fix it and get a predictable text.
    stack->addWidget(new SettingsInfoRow(u"clock.fill"_s, std::nullopt, u"Last checked"_s,
                                         lastCheckedText(m_updater.lastChecked(), m_options.now())));
    // Without a release key this build cannot update itself: nothing here offers it.
    const bool configured = m_updater.isUpdaterConfigured();
    if (configured) {
        stack->addWidget(new DividerLine);
        auto* automatic = new ToggleRow(
            u"Keep Tolvane updated automatically"_s, u"checkmark.circle.badge.questionmark"_s, std::nullopt,
            u"Tolvane can check for updates in the background and install them when ready."_s,
            m_updater.automaticUpdates());
        automatic->setObjectName(u"AutomaticUpdates"_s);
        connect(automatic, &ToggleRow::toggled, this, [this](bool on) { m_updater.setAutomaticUpdates(on); });
        stack->addWidget(automatic);
    }

    // The block has two forms: a button that offers the move, or, after a move that did not
    // succeed, the steps for doing it by hand.
    if (configured && m_updater.needsToMoveToApplications()) {
        stack->addWidget(new DividerLine);
        auto* block = new QVBoxLayout;
        block->setSpacing(10);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->addWidget(
            label(u"Move Tolvane to its install folder to enable automatic updates."_s, 13, QFont::Medium, ink()));
        texts->addWidget(label(u"Updates work when Tolvane runs from a self-contained install folder."_s, 12,
                               QFont::Normal, slate()));
        block->addLayout(texts);
        if (m_showManualMoveSteps) {
            block->addWidget(new InfoNote(
                u"Copy the Tolvane folder into %1, then reopen it from there."_s.arg(m_updater.applicationsFolder()),
                u"hand.point.up.left.fill"_s));
        } else {
            auto* move = new SecondaryButton(u"Move to Install Folder"_s, u"arrow.right.circle.fill"_s,
                                             [this] { askToMove(); });
            move->setObjectName(u"MoveToApplications"_s);
            block->addLayout(buttonRow({move}));
        }
        stack->addLayout(block);
    }
    if (configured) {
        stack->addWidget(new DividerLine);
        // The label and the enabled state both follow the running check, so a second one cannot be
        // started here until the first has ended.
        const bool checking = m_updater.isChecking();
        auto* check = new SecondaryButton(checking ? u"Checking..."_s : u"Check for Updates Now"_s,
                                          u"arrow.clockwise"_s, [this] { m_updater.checkForUpdatesInBackground(); });
        check->setObjectName(u"CheckForUpdates"_s);
        check->setEnabled(!checking);
        PrimaryButton* install = nullptr;
        // The install button exists only while a version is on offer; otherwise the null pointer
        // is skipped by buttonRow().
        if (m_updater.availableVersion()) {
            install = new PrimaryButton(u"Install Update"_s, u"arrow.down.circle.fill"_s,
                                        [this] { m_updater.checkForUpdates(); });
            install->setObjectName(u"InstallUpdate"_s);
        }
        stack->addLayout(buttonRow({check, install}));
    }
    // Outside the check for a configured updater, so a status message is shown in either case. It
    // is announced under the same rule as the set-up message in the troubleshooting card.
    if (const QString message = m_updater.statusMessage(); !message.isEmpty()) {
        auto* note = new InfoNote(message, u"info.circle.fill"_s);
        if (m_built && message != m_updateMessage)
            kit::accessibility::announce(note, message);
        stack->addWidget(note);
    }
    m_updateMessage = m_updater.statusMessage();
    // Missing and empty notes are treated alike: no box is added.
    if (const std::optional<QString> notes = m_updater.availableReleaseNotes(); notes && !notes->isEmpty()) {
        // The notes arrive as HTML and are reduced to plain text. The label is set to plain text
        // too, so any markup left over is shown literally and not interpreted.
        auto* text = settingsui::selectableText(plainTextFromHTML(*notes), 12, QFont::Normal, slate());
        auto* inner = new QWidget;
        auto* innerLayout = new QVBoxLayout(inner);
        innerLayout->setContentsMargins(12, 12, 12, 12);
        innerLayout->addWidget(text);
        // Keeps short notes at the top of the box instead of letting the label spread over its
        // height.
        innerLayout->addStretch(1);
        auto* scroll = new QScrollArea;
        scroll->setObjectName(u"ReleaseNotes"_s);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(inner);
        QPalette surface = scroll->palette();
        surface.setColor(QPalette::Window, palette::softSurface());
        scroll->setPalette(surface);
        // The scroll area, its viewport and the inner widget can each paint a background, so all
        // three get the same surface colour.
        inner->setPalette(surface);
        inner->setAutoFillBackground(true);
        scroll->viewport()->setPalette(surface);
        // Longer notes scroll within this height instead of stretching the card. Sideways
        // scrolling is off because the text wraps.
        scroll->setMaximumHeight(140);
        scroll->setStyleSheet(
            palette::styleSheet(u"QScrollArea#ReleaseNotes { border: 1px solid @border; border-radius: 14px; }"_s));
        stack->addWidget(scroll);
    }
    return card;
}

QWidget* SettingsView::buildLegal()
{
    auto* card = sectionCard(u"Legal & Support"_s, u"doc.text.fill"_s, u"Policies and help for Tolvane."_s, ink());
    card->setObjectName(u"LegalCard"_s);
    auto* stack = cardStack(card, 12);
    const QString site = m_options.website;
    // An empty site has to give an empty address, which makes the row read "Unavailable"; joining
    // the path anyway would yield a bare "/privacy" and an enabled button.
    auto page = [&site](const QString& path) { return site.isEmpty() ? QString() : site + path; };
    stack->addWidget(new LegalSupportRow(u"hand.raised.fill"_s, u"Privacy Policy"_s,
                                         u"How Tolvane handles your data."_s, u"Open"_s, page(u"/privacy"_s)));
    stack->addWidget(new DividerLine);
    stack->addWidget(new LegalSupportRow(u"doc.plaintext.fill"_s, u"Terms of Use"_s, u"The terms for using Tolvane."_s,
                                         u"Open"_s, page(u"/terms"_s)));
    stack->addWidget(new DividerLine);
    stack->addWidget(new LegalSupportRow(u"questionmark.circle.fill"_s, u"Support"_s,
                                         u"Get help or report a problem."_s, u"Open"_s, page(u"/contact"_s)));
    // This card's signature is constant, so the link is created once and lives as long as the
    // page.
    auto* notices = new TextLink(u"Third-party notices ↗"_s, fonts::ui(11), muted(),
                                 [this] { m_options.showNotices(this); });
    notices->setObjectName(u"ThirdPartyNotices"_s);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 4, 0, 0);
    row->addStretch(1);
    row->addWidget(notices);
    stack->addLayout(row);
    return card;
}

void SettingsView::askToMove()
{
    auto* box = new QMessageBox(
        QMessageBox::NoIcon, u"Move Tolvane to its install folder?"_s,
        u"Tolvane will copy itself into %1 and reopen from there."_s.arg(m_updater.applicationsFolder()),
        QMessageBox::NoButton, this);
    // The box is opened without blocking and this function returns at once, so the box has to
    // delete itself when it closes.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->addButton(QMessageBox::Cancel);
    QPushButton* move = box->addButton(u"Move"_s, QMessageBox::AcceptRole);
    box->setDefaultButton(move);
    // Tied to this one button, so Cancel or closing the box leaves everything as it is.
    connect(move, &QPushButton::clicked, this, [this] { confirmMoveToApplications(); });
    m_alert = box;
    box->open();
}

void SettingsView::confirmMoveToApplications()
{
    QPointer<SettingsView> self(this);
    // The coroutine outlives this function, so the lambda captures nothing and takes what it needs
    // as parameters. Parameters are copied into the coroutine's frame, while captures would vanish
    // with the lambda object.
    auto run = [](QPointer<SettingsView> view, SoftwareUpdateManager* updater) -> QCoro::Task<> {
        const bool moved = co_await updater->moveToApplicationsFolder();
        // The page may have been destroyed during the wait, so it is tested before use. After a
        // successful move there is nothing to change on it.
        if (!view || moved)
            co_return;
        view->m_showManualMoveSteps = true;
        // Called directly because the flag belongs to the page and no source signals its change.
        // The flag is part of the updates card's signature, so that card is rebuilt with the
        // manual steps.
        view->refresh();
    };
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    run(self, &m_updater);
}

void SettingsView::presentFriendlyError()
{
    const std::optional<FriendlyUpdateError> error = m_updater.friendlyError();
    // An error stays set while its box is open, and refreshes go on meanwhile. Comparing the id
    // stops each of them from opening another box, while a later error with the same text but a
    // new id is still shown.
    if (!error || error->id.toString() == m_shownErrorId)
        return;
    m_shownErrorId = error->id.toString();
    auto* box = new QMessageBox(QMessageBox::Warning, error->title, error->message, QMessageBox::NoButton, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* ok = box->addButton(QMessageBox::Ok);
    box->setDefaultButton(ok);
    if (error->showsRevealApplicationsFolderAction) {
        QPushButton* reveal = box->addButton(u"Show Install Folder"_s, QMessageBox::ActionRole);
        connect(reveal, &QPushButton::clicked, this,
                [this] { workspace::openUrl(QUrl::fromLocalFile(m_updater.applicationsFolder())); });
    }
    QPointer<SoftwareUpdateManager> updater(&m_updater);
    // Runs however the box is closed, by a button or by the window, so the error is cleared in the
    // updater in each case. The guarded pointer covers an updater that is gone by then.
    connect(box, &QMessageBox::finished, this, [updater] {
        if (updater)
            updater->setFriendlyError(std::nullopt);
    });
    m_alert = box;
    box->open();
}

} // namespace tolvane
