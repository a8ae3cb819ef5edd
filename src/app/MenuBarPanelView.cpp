/*
 * Builds the content of the tray panel and keeps it in step with the services and preferences. Two
 * views are made once, a short set-up note and the full set of controls, and refresh() shows one
 * of them depending on isReady(). Data flows one way: refresh() reads the current state and writes
 * it into the rows, while a click calls a service or sets a preference, and the resulting change
 * signal leads back to refresh(). The m_syncing flag keeps the two directions apart, so that a
 * switch set by refresh() is not taken for a click.
 */
#include "app/MenuBarPanelView.h"

#include "app/Navigation.h"
#include "app/ShellServices.h"
#include "kit/Icons.h"
#include "kit/KitLabel.h"
#include "kit/MacToggle.h"
#include "kit/PanelRows.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QPainter>
#include <QShowEvent>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace {
// A white area holding rows, with a separator between consecutive rows.
QVBoxLayout* rowsLayout()
{
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    return rows;
}

void addRows(QVBoxLayout* rows, std::initializer_list<QWidget*> widgets)
{
    bool first = true;
    for (QWidget* w : widgets) {
        if (!first)
            rows->addWidget(new PanelRowSeparator);
        rows->addWidget(w);
        first = false;
    }
}

PanelCard* card(std::optional<QString> title, std::initializer_list<QWidget*> rows)
{
    auto* c = new PanelCard(std::move(title));
    QVBoxLayout* layout = rowsLayout();
    addRows(layout, rows);
    c->setContentLayout(layout);
    return c;
}
} // namespace

namespace panel {
QString knockSubtitle(bool hardwareSupported, bool slapEnabled, bool screenshotOnKnock)
{
    // The order sets the priority: missing hardware hides the other two states, and a paused
    // service hides the screenshot setting. With the screenshot action chosen but knocks switched
    // off, the row says "Paused".
    if (!hardwareSupported)
        return u"Not available on this computer"_s;
    if (!slapEnabled)
        return u"Paused"_s;
    if (screenshotOnKnock)
        return u"Screenshot on knock"_s;
    return u"Ready for knocks and taps"_s;
}

QString keyboardLockSubtitle(const KeyboardLockState& state)
{
    if (state.isLocked) {
        // A negative count is shown as zero. 75 seconds gives "01:15"; there is no hours field, so
        // 3700 seconds gives "61:40".
        const int r = std::max(0, state.remainingAutoUnlockSeconds);
        return u"Unlocks in "_s + QString::asprintf("%02d:%02d", r / 60, r % 60);
    }
    return state.hasAccessibilityPermission ? u"Mouse stays usable"_s : u"Needs an X11 session"_s;
}

QString keyboardLockButtonLabel(const KeyboardLockState& state)
{
    if (state.isLocked)
        return u"Unlock"_s;
    return u"Lock"_s;
}
} // namespace panel

MenuBarPanelView::MenuBarPanelView(ShellServices& services, Preferences& preferences, std::function<void()> quit,
                                   QWidget* parent)
    : QWidget(parent), m_services(services), m_preferences(preferences), m_quit(std::move(quit))
{
    setObjectName(u"MenuBarPanelView"_s);
    setFixedWidth(width);
    // The quit rows call m_quit without checking it, and calling an empty std::function throws, so
    // an empty one is replaced here.
    if (!m_quit)
        m_quit = [] { QCoreApplication::quit(); };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 12, 14, 12);
    header->setSpacing(9);
    header->addWidget(new AppLogoMark(24), 0, Qt::AlignVCenter);
    header->addWidget(new kit::KitLabel(u"Tolvane"_s, fonts::ui(13, QFont::DemiBold), palette::textPrimary(),
                                        kit::KitLabel::Lines::single),
                      0, Qt::AlignVCenter);
    header->addStretch(1);
    column->addLayout(header);

    // Both views have to exist before the signals are connected and before the first refresh(),
    // which uses their rows without null checks.
    buildSetupView();
    buildControlsView();
    column->addWidget(m_setup);
    column->addWidget(m_controls);

    connect(&m_services, &ShellServices::changed, this, &MenuBarPanelView::refresh);
    // These are the preference keys that refresh() and isReady() read; changes to other keys do
    // not affect the panel.
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == prefkeys::slapSoundsEnabled || key == prefkeys::knockAction || key == prefkeys::onboardingCompleted)
            refresh();
    });
    refresh();
}

void MenuBarPanelView::buildSetupView()
{
    // Created without a parent; adding it to the column in the constructor makes it a child of the
    // panel, which then owns it.
    m_setup = new QWidget;
    auto* outer = new QVBoxLayout(m_setup);
    outer->setContentsMargins(0, 0, 0, 8);
    outer->setSpacing(0);

    // The white area behind the note and the two rows.
    class Surface : public QWidget {
    protected:
        void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), palette::surface()); }
    };
    auto* surface = new Surface;
    auto* stack = new QVBoxLayout(surface);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    auto* note = new QVBoxLayout;
    note->setContentsMargins(14, 12, 14, 0);
    note->setSpacing(4);
    note->addWidget(new kit::KitLabel(u"Set up Tolvane"_s, fonts::ui(13, QFont::DemiBold), palette::textPrimary()));
    auto* explanation = new kit::KitLabel(u"Open Tolvane to complete setup and required permissions."_s, fonts::ui(11),
                                          palette::textSecondary());
    // The panel's width is fixed, so the note's wrapped height is known now.
    explanation->setMinimumHeight(explanation->heightForWidth(width - 28));
    note->addWidget(explanation);
    stack->addLayout(note);
    stack->addWidget(new PanelFooterRow(u"Open Tolvane"_s, u"macwindow"_s, u"ComputerIcon"_s, false,
                                        [] { navigation::showMainWindowFromPanel(); }));
    // The callback captures the view and reads m_quit when clicked, so the row must not outlive
    // the view; as its child it does not.
    stack->addWidget(new PanelFooterRow(u"Quit Tolvane"_s, u"power"_s, std::nullopt, true, [this] { m_quit(); }));
    outer->addWidget(surface);
}

void MenuBarPanelView::buildControlsView()
{
    m_controls = new QWidget;
    auto* body = new QVBoxLayout(m_controls);
    body->setContentsMargins(10, 0, 10, 10);
    body->setSpacing(10);

    // Makes a click handler for a page. It captures both strings by value because the handler runs
    // long after this function has returned.
    auto page = [](const QString& raw, const QString& notification) {
        return [raw, notification] { navigation::requestPage(raw, notification); };
    };
    body->addWidget(
        card(std::nullopt,
             {new PanelFooterRow(u"Open Tolvane"_s, u"macwindow"_s, u"ComputerIcon"_s, false,
                                 [] { navigation::showMainWindowFromPanel(); }),
              new PanelFooterRow(u"Feedback"_s, u"bubble.left.and.exclamationmark.bubble.right.fill"_s,
                                 u"FeedbackIcon"_s, false, page(u"Feedback"_s, navigation::navigateToFeedback)),
              new PanelFooterRow(u"Settings"_s, u"gearshape"_s, u"SettingsIcon"_s, false,
                                 page(u"Settings"_s, navigation::navigateToSettings))}));

    // The subtitle is empty and the switch off only until the constructor's first refresh() fills
    // in the real values. The same goes for the other switches below.
    m_knock = new PanelToggleRow(u"hand.tap.fill"_s, u"KnockIcon"_s, u"Dudar Udi Dev"_s, QString(), false);
    m_battery = new PanelToggleRow(u"battery.100.bolt"_s, u"BatterySoundIcon"_s, u"Battery"_s, QString(), false);
    body->addWidget(card(u"Reactions"_s, {m_knock, m_battery}));
    // Only the preference is written here. The subtitle follows when the preferences report the
    // changed key and refresh() runs. The m_syncing test keeps a switch set by refresh() from
    // being written back as if the user had flipped it.
    connect(m_knock, &PanelToggleRow::toggled, this, [this](bool on) {
        if (!m_syncing)
            m_preferences.setBool(prefkeys::slapSoundsEnabled, on);
    });
    // This switch goes through the service instead of a preference key; refresh() reads the value
    // back from chargeReactionsEnabled().
    connect(m_battery, &PanelToggleRow::toggled, this, [this](bool on) {
        if (!m_syncing)
            m_services.setChargeReactionsEnabled(on);
    });

    m_keepAwake = new PanelToggleRow(u"sun.max.fill"_s, u"icon_keep_awake"_s, u"Keep Computer Awake"_s, QString(),
                                     false);
    m_desktopIcons = new PanelToggleRow(u"eye.slash.fill"_s, QString(), u"Hide Desktop Icons"_s, QString(), false);
    m_dock = new PanelToggleRow(u"dock.rectangle"_s, u"ControlsIcon"_s, u"Hide Dock"_s, QString(), false);
    body->addWidget(card(u"Desktop Controls"_s, {m_keepAwake, m_desktopIcons, m_dock}));
    // The switches show the service's value; a flip asks the service, and the switch follows what it publishes.
    auto control = [this](PanelToggleRow* row, void (ShellServices::*set)(bool)) {
        connect(row, &PanelToggleRow::toggled, this, [this, set](bool on) {
            if (m_syncing)
                return;
            (m_services.*set)(on);
            // Puts the switch back to the service's real value even if the service declined the
            // request and published nothing. It is queued so that the row finishes handling its
            // own click first.
            QMetaObject::invokeMethod(this, &MenuBarPanelView::refresh, Qt::QueuedConnection);
        });
    };
    control(m_keepAwake, &ShellServices::setKeepAwake);
    control(m_desktopIcons, &ShellServices::setDesktopIconsHidden);
    control(m_dock, &ShellServices::setDockAutoHide);

    // One button both starts and ends the cleaning screen; toggleScreenClean() decides which from
    // the service's state at the moment of the click.
    m_screenClean = new PanelActionRow(u"sparkles"_s, u"CleanIcon"_s, u"Screen Clean"_s,
                                       u"Black screen while cleaning"_s, u"Start"_s, false,
                                       [this] { toggleScreenClean(); });
    m_keyboardLock = new PanelActionRow(u"keyboard.fill"_s, QString(), u"Lock Keyboard"_s, QString(), u"Lock"_s, false,
                                        [this] { keyboardLockAction(); });
    // The Eject Disks row ejects nothing itself: it only asks for the page with the Mac controls.
    // Empty Trash sends its own request instead of a page request.
    body->addWidget(card(u"Utilities"_s,
                         {m_screenClean, m_keyboardLock,
                          new PanelFooterRow(u"Eject Disks"_s, u"eject.fill"_s, QString(), false,
                                             page(toRaw(NavItem::macControls), navigation::navigateToMacControls)),
                          new PanelFooterRow(u"Empty Trash"_s, u"trash"_s, u"EmptyTrashIcon"_s, false,
                                             [] { navigation::requestEmptyTrash(); })}));

    body->addWidget(card(
        std::nullopt, {new PanelFooterRow(u"Quit Tolvane"_s, u"power"_s, std::nullopt, true, [this] { m_quit(); })}));
}

bool MenuBarPanelView::isReady() const
{
    // Both the onboarding preference and the completed permission set-up are needed. A missing
    // preference counts as not completed, so a first run shows the set-up view.
    return m_preferences.boolValue(prefkeys::onboardingCompleted).value_or(false)
        && m_services.permissions().hasCompletedInitialSetup;
}

QString MenuBarPanelView::subtitleOf(const PanelToggleRow* row) { return row->subtitle(); }

void MenuBarPanelView::setSubtitle(PanelToggleRow* row, const QString& subtitle) { row->setSubtitle(subtitle); }

// Changes a switch on behalf of the program. The flag works because the toggled handlers are
// called directly, inside setOn(), and so see it set; a queued connection would run after it was
// cleared and write the value back.
void MenuBarPanelView::setToggle(PanelToggleRow* row, bool on)
{
    if (row->isOn() == on)
        return;
    m_syncing = true;
    row->setOn(on);
    m_syncing = false;
}

// Reads everything afresh and updates the controls even while the set-up view is showing, so they
// are already right when the panel becomes ready. It can be called at any time after construction
// and asks the services for no change.
void MenuBarPanelView::refresh()
{
    const bool ready = isReady();
    m_setup->setVisible(!ready);
    m_controls->setVisible(ready);

    const PermissionState permissions = m_services.permissions();
    const bool slap = m_preferences.boolValue(prefkeys::slapSoundsEnabled).value_or(false);
    // Any other stored action, or none at all, counts as no screenshot.
    const bool screenshot = m_preferences.stringValue(prefkeys::knockAction).value_or(QString()) == u"screenshot"_s;
    setToggle(m_knock, slap);
    setSubtitle(m_knock, panel::knockSubtitle(permissions.knockHardwareSupported, slap, screenshot));
    // Without the hardware the switch is disabled but still shows the stored preference.
    m_knock->setEnabled(permissions.knockHardwareSupported);

    const bool charge = m_services.chargeReactionsEnabled();
    setToggle(m_battery, charge);
    setSubtitle(m_battery, charge ? u"Charging sounds on"_s : u"Paused"_s);

    const MacControlsState mac = m_services.macControls();
    setToggle(m_keepAwake, mac.keepAwakeEnabled);
    setSubtitle(m_keepAwake, mac.keepAwakeEnabled ? u"Sleep prevention on"_s : u"Normal sleep"_s);
    setToggle(m_desktopIcons, mac.desktopIconsHidden);
    setSubtitle(m_desktopIcons, mac.desktopIconsHidden ? u"Desktop hidden"_s : u"Desktop visible"_s);
    // Also disabled while the service reports itself busy, so that a second flip cannot be sent in
    // the meantime.
    m_desktopIcons->setEnabled(mac.desktopIconsSupported && !mac.desktopIconsBusy);
    setToggle(m_dock, mac.dockAutoHide);
    // The name comes from the service, so the title can differ between desktops: a name of "Dock"
    // gives "Hide Dock".
    m_dock->setTitle(u"Hide "_s + mac.dockName);
    setSubtitle(m_dock, mac.dockAutoHide ? u"Auto-hiding"_s : u"Always visible"_s);

    m_screenClean->setDangerous(mac.screenCleanActive);
    m_screenClean->button()->setText(mac.screenCleanActive ? u"Dismiss"_s : u"Start"_s);
    // The two labels differ in width, so the layout is told to ask for the button's size again.
    m_screenClean->button()->updateGeometry();

    const KeyboardLockState lock = m_services.keyboardLock();
    m_keyboardLock->setDangerous(lock.isLocked);
    m_keyboardLock->setTexts(u"Lock Keyboard"_s, panel::keyboardLockSubtitle(lock));
    m_keyboardLock->button()->setText(panel::keyboardLockButtonLabel(lock));
    // Without an X11 session nothing here can lock the keyboard; the subtitle says what is missing.
    m_keyboardLock->button()->setEnabled(lock.isLocked || lock.hasAccessibilityPermission);
    m_keyboardLock->button()->updateGeometry();

    // The two views differ in height, so an open window is resized when one replaces the other. A
    // hidden one needs nothing here, since MenuBarController::togglePanel() sizes it before
    // showing it. Checking for a real change avoids a resize on every refresh.
    if (ready != m_wasReady) {
        m_wasReady = ready;
        if (QWidget* w = window(); w && w != this && w->isVisible())
            w->resize(w->sizeHint());
    }
}

// Does not call refresh() itself: the rows are updated when the services emit changed. The Mac
// controls are asked about only when their view is the one on show.
void MenuBarPanelView::refreshOnAppear()
{
    m_services.refreshAccessibilityStatus();
    if (isReady())
        m_services.refreshMacControls();
}

void MenuBarPanelView::toggleScreenClean()
{
    // Goes by the service's state and not by the button's text, which may lag behind until the
    // next refresh().
    if (!m_services.macControls().screenCleanActive)
        m_services.startScreenClean();
    else
        m_services.stopScreenClean();
}

void MenuBarPanelView::keyboardLockAction()
{
    const KeyboardLockState lock = m_services.keyboardLock();
    // The lock is tested first so that unlocking does not depend on the permission. When the
    // keyboard is neither locked nor permitted to be locked, nothing happens, which matches the
    // disabled button.
    if (lock.isLocked) {
        m_services.unlockKeyboard();
    } else if (lock.hasAccessibilityPermission) {
        m_services.lockKeyboard();
    }
}

PanelFooterRow* MenuBarPanelView::footerRow(const QString& label) const
{
    // Both views have rows labelled "Open Tolvane" and "Quit Tolvane", so the search is limited to
    // the view on show. It goes through nested widgets and so finds rows inside cards; the result
    // is null when no label matches.
    QWidget* shown = isReady() ? m_controls : m_setup;
    for (auto* row : shown->findChildren<PanelFooterRow*>()) {
        if (row->text() == label)
            return row;
    }
    return nullptr;
}

void MenuBarPanelView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as a window being restored. Only a
    // show made by the program, as when the panel is opened, asks the services for fresh state.
    if (!event->spontaneous())
        refreshOnAppear();
}

// A child widget does not fill its own background unless told to, so the colour around the cards
// is painted here.
void MenuBarPanelView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), palette::appBackground()); }

} // namespace tolvane
