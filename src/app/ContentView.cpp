/*
 * Joins the sidebar to the page beside it and decides which page each navigation item gets. A
 * sidebar click, a Home card, a navigation notification and a pending request in the preferences
 * all end in select(), which marks the item and swaps in a page made by buildPage(). Home is given
 * its two on/off states as plain values, so the preference and service listeners rebuild it when
 * one of them flips. Several services may be null, and buildPage() then falls back to a plain
 * page.
 */
#include "app/ContentView.h"

#include "app/AppSidebar.h"
#include "app/HomeView.h"
#include "app/Navigation.h"
#include "app/PlainPage.h"
#include "app/ShellServices.h"
#include "app/UnsupportedKnockView.h"
#include "image/ui/DazurAdazoView.h"
#include "kit/KitAccessible.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/ui/home/VaraVadidEdodView.h"
#include "pdf/ui/sheets/PdfToolSheets.h"
#include "platform/Autostart.h"
#include "platform/Choosers.h"
#include "platform/NotificationCenter.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "settings/WhatsNewManager.h"
#include "settings/ui/AboutView.h"
#include "settings/ui/FeedbackView.h"
#include "settings/ui/UpdateWindows.h"
#include "settings/updater/SoftwareUpdateManager.h"

#include <QApplication>
#include <QBoxLayout>
#include <QShowEvent>

using namespace Qt::StringLiterals;

namespace tolvane {

ContentView::ContentView(ShellServices& services, Preferences& preferences, NotificationCenter& center, QWidget* parent)
    : QWidget(parent), m_services(services), m_preferences(preferences)
{
    setObjectName(u"ContentView"_s);
    // Knocks reach the application from the first time the main window's content exists.
    m_services.startKnockService();
    // Read before the first buildPage() below, which hands it to Home; later preference changes
    // are compared with it too.
    m_slapEnabled = slapEnabled();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new AppSidebar(m_selected);
    m_detail = new DetailShell(std::nullopt);
    row->addWidget(m_sidebar);
    row->addWidget(m_detail, 1);
    connect(m_sidebar, &AppSidebar::selectionRequested, this, &ContentView::select);
    m_detail->setContent(buildPage(m_selected));

    // The automatic-updates reminder and What's New follow the managers; they are checked at every showing.
    attachUpdateAnnouncements(this, m_services.updates(), m_services.whatsNew());

    center.addObserver(navigation::navigateToSettings, this,
                       [this](const QVariantMap&) { navigate(NavItem::settings); });
    center.addObserver(navigation::navigateToMacControls, this,
                       [this](const QVariantMap&) { navigate(NavItem::macControls); });
    center.addObserver(navigation::navigateToFeedback, this,
                       [this](const QVariantMap&) { navigate(NavItem::feedback); });

    // Only a real flip counts: with the key missing slapEnabled() is false, so storing false then
    // touches neither the pause nor the page. m_slapEnabled is updated first because buildPage()
    // reads it.
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == prefkeys::slapSoundsEnabled) {
            const bool now = slapEnabled();
            if (now != m_slapEnabled) {
                m_slapEnabled = now;
                syncKnockPause(now);
                if (m_selected == NavItem::home)
                    m_detail->setContent(buildPage(NavItem::home));
            }
        }
    });
    // The Battery card shows the battery monitor's switch.
    connect(&m_services, &ShellServices::changed, this, [this, last = m_services.chargeReactionsEnabled()]() mutable {
        // The signal covers more than the battery switch, so the lambda keeps the last value;
        // without the comparison an unrelated change would rebuild Home and lose its scroll
        // position.
        const bool now = m_services.chargeReactionsEnabled();
        if (now == last)
            return;
        last = now;
        if (m_selected == NavItem::home)
            m_detail->setContent(buildPage(NavItem::home));
    });
}

bool ContentView::slapEnabled() const { return m_preferences.boolValue(prefkeys::slapSoundsEnabled).value_or(false); }

void ContentView::select(NavItem item)
{
    // Choosing the item already shown keeps its page and the state in it; with no page yet, the
    // call goes on and builds one.
    if (item == m_selected && m_detail->content())
        return;
    m_selected = item;
    m_sidebar->setSelected(item);
    // Opened from inside the page shown (a Home card): the focus goes on to the new page's first control.
    QWidget* focus = QApplication::focusWidget();
    // Asked before setContent(), which deletes the old page and the focused control with it.
    const bool focusInPage = m_detail->content() && focus && m_detail->content()->isAncestorOf(focus);
    m_detail->setContent(buildPage(item));
    if (focusInPage)
        kit::accessibility::focusFirstControl(m_detail->content());
}

QWidget* ContentView::currentPage() const { return m_detail->content(); }

QWidget* ContentView::buildPage(NavItem item)
{
    switch (item) {
    case NavItem::home:
        return new HomeView(
            m_slapEnabled, m_services.chargeReactionsEnabled(), [this](NavItem next) { select(next); }, 640,
            m_services.macControls().dockName);
    case NavItem::vaduDeRuz:
        // With the knock hardware present this item is a service page like those below, hence the
        // fall through.
        if (!m_services.permissions().knockHardwareSupported)
            return new UnsupportedKnockView;
        [[fallthrough]];
    case NavItem::didoduzeViriruro:
    case NavItem::macControls:
    case NavItem::settings:
    case NavItem::battery: {
        // The callbacks capture this, so the page must not outlive the ContentView. openSettings
        // uses select(), which leaves a pending request in the preferences alone, unlike
        // navigate().
        ShellServices::PageActions actions;
        actions.previewKnockSound = [this](const QString& path) { m_services.playSlapSound(path); };
        actions.openSettings = [this] { select(NavItem::settings); };
        actions.setLaunchAtStartup = [this](bool enabled) { setLaunchAtStartup(enabled); };
        if (QWidget* page = m_services.createServicePage(item, actions))
            return page;
        return new PlainPage(item);
    }
    case NavItem::about: {
        AboutView::Options options = AboutView::Options::standard();
        options.dockName = m_services.macControls().dockName;
        return new AboutView(options);
    }
    case NavItem::feedback:
        if (FeedbackSender* sender = m_services.feedback())
            return new FeedbackView(*sender, m_preferences, FileChooser::shared());
        return new PlainPage(item);
    case NavItem::varaVadidEdod:
        // The view needs both the history and the job service; if either is null the plain page is
        // shown. The tool sheets are installed before the view is created.
        if (VaraVadidEdodHistoryStore* history = m_services.pdfHistory()) {
            if (JobService* jobs = m_services.jobs()) {
                installPdfToolSheets();
                return new VaraVadidEdodView({*history, *jobs});
            }
        }
        return new PlainPage(item);
    case NavItem::dazurAdazo:
        if (DazurAdazoHistoryStore* history = m_services.imageHistory()) {
            if (JobService* jobs = m_services.jobs())
                return new DazurAdazoView(*history, *jobs, m_preferences, FileChooser::shared());
        }
        return new PlainPage(item);
    // An item with no case of its own still gets a page, so select() has something to show.
    default:
        return new PlainPage(item);
    }
}

void ContentView::navigate(NavItem item)
{
    select(item);
    // Removed even when the item was already selected, so the next showEvent() does not go back to
    // it.
    m_preferences.remove(prefkeys::navigationPending);
}

void ContentView::consumePendingNavigation()
{
    const std::optional<QString> pending = m_preferences.stringValue(prefkeys::navigationPending);
    if (!pending)
        return;
    const std::optional<NavItem> item = navItemFromRaw(*pending);
    // An unknown title is left in the preferences and read again at the next showing.
    if (!item)
        return;
    select(*item);
    m_preferences.remove(prefkeys::navigationPending);
}

void ContentView::setLaunchAtStartup(bool enabled)
{
    const bool succeeded = bool(autostart::setEnabled(enabled));
    // If turning it on fails, false is stored; if turning it off fails, true is stored.
    m_preferences.setBool(prefkeys::launchAtStartup, succeeded ? enabled : !enabled);
}

// The pause is the inverse of the switch: sounds on gives setKnockPaused(false).
void ContentView::syncKnockPause(bool slapEnabled) { m_services.setKnockPaused(!slapEnabled); }

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored; only showings by the program itself go on to the checks.
    if (event->spontaneous())
        return;
    m_services.refreshAccessibilityStatus();
    consumePendingNavigation();
    if (SoftwareUpdateManager* updates = m_services.updates())
        updates->refreshAutomaticUpdatesReminder();
    if (WhatsNewManager* whatsNew = m_services.whatsNew())
        whatsNew->checkForAnnouncement();
}

} // namespace tolvane
