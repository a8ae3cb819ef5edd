/*
 * Runs the tray item and the popup panel that belongs to it. The constructor makes the item,
 * builds the panel once through the factory, and then applies the visibility preference; later
 * preference changes come back to that same check through the event loop. A click on the item goes
 * to togglePanel(), which sizes the panel, places it beside the item or the pointer, and shows it.
 * The panel is hidden rather than destroyed between openings, so its content keeps its state until
 * the controller is deleted.
 */
#include "app/MenuBarController.h"

#include "app/Navigation.h"
#include "kit/WindowFit.h"
#include "platform/Assets.h"
#include "platform/NotificationCenter.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/SymbolCatalog.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace {
// The panel's window: the panel at its full height when the screen's work area has room for it, otherwise
// as high as the work area, the panel scrolling inside.
class PanelWindow : public QWidget {
public:
    // Qt::Popup makes Qt close the window on a click outside it. The window has no parent, so its
    // owner has to delete it.
    explicit PanelWindow(QWidget* content) : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint)
    {
        setObjectName(u"MenuBarPanelWindow"_s);
        setAttribute(Qt::WA_TranslucentBackground, false);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_scroll = new QScrollArea;
        m_scroll->setFrameShape(QFrame::NoFrame);
        // Lets the content follow the window's size; the vertical bar appears only when the
        // content needs more height than there is.
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        if (content)
            m_scroll->setWidget(content);
        layout->addWidget(m_scroll);
    }

    QSize sizeHint() const override
    {
        const QWidget* content = m_scroll->widget();
        if (!content)
            return QWidget::sizeHint();
        // The maximum is applied last, so it wins over the hint and the minimums.
        QSize wanted = content->sizeHint()
                           .expandedTo(content->minimumSizeHint())
                           .expandedTo(content->minimumSize())
                           .boundedTo(content->maximumSize());
        const QRect area = kit::workArea(this);
        if (!area.isEmpty() && wanted.height() > area.height()) {
            // The scroll bar would cover part of the content, so its width is added. For example,
            // content of 300×900 in a work area 700 high, with a bar 14 wide, gives 314×700.
            wanted.setHeight(area.height());
            wanted.rwidth() += m_scroll->verticalScrollBar()->sizeHint().width();
        }
        return wanted;
    }

    QSize minimumSizeHint() const override
    {
        const QWidget* content = m_scroll->widget();
        // The height may shrink to 120 whatever the content needs, because the rest can be
        // scrolled. The width may not, as the horizontal bar is switched off.
        return content ? QSize(std::max(content->minimumSizeHint().width(), content->minimumWidth()), 120)
                       : QWidget::minimumSizeHint();
    }

private:
    QScrollArea* m_scroll;
};
} // namespace

MenuBarController::MenuBarController(PanelFactory panelFactory, Preferences& preferences, NotificationCenter& center,
                                     QObject* parent)
    : QObject(parent), m_preferences(preferences)
{
    setUpStatusItem(std::move(panelFactory));
    // Runs for a change to any key, which costs little because applyMenuBarVisibility() returns
    // when the wanted value is already applied. The queued call moves the work out of the signal,
    // so the tray item does not change while the preferences are still notifying others.
    connect(&preferences, &Preferences::changed, this, [this](const QString&) {
        QMetaObject::invokeMethod(
            this, [this] { applyMenuBarVisibility(); }, Qt::QueuedConnection);
    });
    center.addObserver(navigation::closePanel, this, [this](const QVariantMap&) { closePanel(); });
}

// The panel has no parent, so it is deleted here. The QPointer is null if it has already gone, and
// deleting null does nothing. The tray item is a child and goes with the controller.
MenuBarController::~MenuBarController() { delete m_panel; }

void MenuBarController::setUpStatusItem(PanelFactory factory)
{
    m_statusItem = new QSystemTrayIcon(this);
    QPixmap image = assets::image(u"MenuBarLogo"_s, QSize(18, 18), 2.0);
    // Qt expects a tray item to have an icon before it is shown, so a catalogue symbol takes over
    // when the logo cannot be loaded.
    if (image.isNull())
        image = SymbolCatalog::pixmap(u"app.fill"_s, QSize(18, 18), Qt::black, 2.0);
    m_statusItem->setIcon(QIcon(image));
    m_statusItem->setToolTip(u"Tolvane"_s);
    connect(m_statusItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // The item has no context menu, so a right click toggles the panel just as a left click
        // does. Double and middle clicks are ignored.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context)
            togglePanel();
    });

    QWidget* content = factory ? factory() : nullptr;
    auto* panel = new PanelWindow(content);
    m_panel = panel;

    // Comes last because the icon must be set before the item is shown.
    applyMenuBarVisibility();
}

bool MenuBarController::isPanelShown() const { return m_panel && m_panel->isVisible(); }

void MenuBarController::togglePanel()
{
    if (isPanelShown()) {
        closePanel();
        return;
    }
    if (!m_statusItem || !m_panel)
        return;
    // Its own size hint, bounded by the work area (adjustSize would bound it by two thirds of the screen).
    m_panel->resize(m_panel->sizeHint());
    // Placed before show(), so the panel does not appear first in one spot and then jump to
    // another.
    placePanel();
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
}

void MenuBarController::closePanel()
{
    if (m_panel && m_panel->isVisible())
        m_panel->hide();
}

void MenuBarController::placePanel()
{
    const QRect icon = m_statusItem->geometry();
    // Some desktops do not report where the tray item is; the pointer, which has just clicked it,
    // then serves as the anchor.
    const QPoint anchor = icon.isValid() && !icon.isEmpty() ? icon.center() : QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QSize size = m_panel->sizeHint().expandedTo(m_panel->minimumSizeHint());
    // Centred under the anchor with a gap of 4 below the icon, or 8 below the pointer. An anchor
    // at (1000, 12), an icon 24 high and a panel 320 wide give (840, 28).
    QPoint topLeft(anchor.x() - size.width() / 2, anchor.y() + (icon.isValid() ? icon.height() / 2 + 4 : 8));
    if (screen) {
        const QRect area = screen->availableGeometry();
        // A tray at the bottom of the screen opens the panel upwards.
        if (topLeft.y() + size.height() > area.bottom())
            topLeft.setY(
                std::max(area.top(), anchor.y() - (icon.isValid() ? icon.height() / 2 + 4 : 8) - size.height()));
        // std::clamp needs its upper bound to be no lower than its lower one. The inner max
        // ensures that, and a panel wider than the work area is then aligned to its left edge.
        topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - size.width())));
    }
    m_panel->move(topLeft);
}

void MenuBarController::applyMenuBarVisibility()
{
    // Stops a nested call, should changing the item's visibility lead back here before the first
    // call has finished.
    if (m_isApplyingVisibility)
        return;
    const bool wanted = m_preferences.boolValue(prefkeys::showMenuBarIcon).value_or(true);
    // Empty before the first run, so the first call gets past this check.
    if (m_lastAppliedVisibility && *m_lastAppliedVisibility == wanted)
        return;
    if (!m_statusItem)
        return;
    m_isApplyingVisibility = true;
    if (m_statusItem->isVisible() != wanted)
        m_statusItem->setVisible(wanted);
    m_lastAppliedVisibility = wanted;
    m_isApplyingVisibility = false;
}

} // namespace tolvane
