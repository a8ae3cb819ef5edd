#include "app/AppRootView.h"

#include "app/ContentView.h"
#include "app/ShellServices.h"
#include "kit/Buttons.h"
#include "kit/Cards.h"
#include "kit/Icons.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"

#include <QBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace {
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            delete w;
        else if (QLayout* inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}
} // namespace

StartupResolvingView::StartupResolvingView(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"startup-resolving"_s);
    setAccessibleName(u"Starting Tolvane"_s);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(14);
    column->addStretch(1);
    column->addWidget(new AppLogoMark(72), 0, Qt::AlignHCenter);
    column->addWidget(new ActivitySpinner(palette::textPrimary()), 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void StartupResolvingView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), palette::appBackground()); }

OnboardingFinishView::OnboardingFinishView(Preferences& preferences, QWidget* parent)
    : QWidget(parent), m_preferences(preferences)
{
    setObjectName(u"OnboardingFinishView"_s);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    column->addStretch(1);
    column->addWidget(new AppLogoMark(72), 0, Qt::AlignHCenter);
    column->addWidget(new kit::KitLabel(u"Tolvane"_s, fonts::ui(25, QFont::DemiBold),
                                        palette::adaptiveTextPrimary().current(), kit::KitLabel::Lines::single),
                      0, Qt::AlignHCenter);
    auto* start = new PrimaryButton(u"Set Up Tolvane"_s, u"checkmark"_s, [this] { finish(); });
    start->setFocus();
    start->setShortcut(QKeySequence(Qt::Key_Return));
    column->addWidget(start, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void OnboardingFinishView::finish()
{
    m_preferences.setBool(prefkeys::onboardingCompleted, true);
    m_preferences.setInt(prefkeys::onboardingFlowVersion, currentOnboardingFlowVersion);
}

void OnboardingFinishView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), palette::adaptiveBackground().current());
}

PermissionGateView::PermissionGateView(ShellServices& services, QWidget* parent) : QWidget(parent), m_services(services)
{
    setObjectName(u"PermissionGateView"_s);
    // A column of fixed width, centred by stretches rather than by alignment, so that its wrapped texts keep
    // the height their width needs.
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    auto* panel = new QWidget;
    panel->setFixedWidth(560);
    centre->addWidget(panel);
    centre->addStretch(1);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(new AppLogoMark(56), 0, Qt::AlignHCenter);
    column->addWidget(new kit::KitLabel(u"Set up permissions"_s, fonts::ui(25, QFont::DemiBold),
                                        palette::adaptiveTextPrimary().current(), kit::KitLabel::Lines::single),
                      0, Qt::AlignHCenter);
    m_rows = new QWidget;
    auto* rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    column->addWidget(m_rows);
    m_status = new kit::KitLabel(QString(), fonts::ui(12, QFont::Medium), palette::textSecondary(),
                                 kit::KitLabel::Lines::wrap);
    column->addWidget(m_status);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    buttons->addWidget(new SecondaryButton(u"Check Again"_s, u"arrow.clockwise"_s,
                                           [this] { m_services.refreshAccessibilityStatus(); }));
    buttons->addWidget(new SecondaryButton(u"Set Up"_s, u"wrench.and.screwdriver"_s,
                                           [this] { m_services.setUpRequiredPermissions(); }));
    auto* next = new PrimaryButton(u"Next"_s, u"arrow.right"_s, [this] {
        if (m_services.permissions().requiredPermissionsSatisfied)
            m_services.confirmPermissionGate();
    });
    next->setObjectName(u"permission-gate-next-button"_s);
    m_next = next;
    buttons->addWidget(next);
    column->addLayout(buttons);
    outer->addLayout(centre);
    outer->addStretch(1);

    connect(&m_services, &ShellServices::changed, this, &PermissionGateView::refresh);
    refresh();
}

QStringList PermissionGateView::rowTexts() const
{
    QStringList texts;
    for (auto* label : m_rows->findChildren<kit::KitLabel*>())
        texts << label->text();
    for (auto* pill : m_rows->findChildren<StatusPill*>())
        texts << pill->text();
    return texts;
}

void PermissionGateView::refresh()
{
    const PermissionState s = m_services.permissions();
    clearLayout(m_rows->layout());
    struct Row {
        QString icon, title, detail, status;
    };
    QList<Row> rows;
    if (s.knockHardwareSupported)
        rows << Row{u"sensor.tag.radiowaves.forward.fill"_s, u"Sensor Access"_s,
                    u"Required for Dudar Udi Dev movement detection."_s, permissionStatusText(s.sensorAccessStatus)};
    else
        rows << Row{u"sensor.tag.radiowaves.forward.fill"_s, u"Sensor Access"_s,
                    u"Physical knock input is not available on this computer. Other Tolvane features still work."_s,
                    u"Not available"_s};
    if (s.lidClosedAwakeApplicable)
        rows << Row{u"laptopcomputer"_s, u"Background Power Control"_s,
                    u"Required for Lid-Closed Awake to keep your computer running with the lid closed."_s,
                    isSatisfied(s.lidClosedAwakeStatus) ? u"Active"_s : u"Needs setup"_s};
    // Keyboard and screenshot control come with an X11 session, not with a permission a user can grant.
    rows << Row{u"keyboard.badge.eye"_s, u"Keyboard Control"_s,
                isSatisfied(s.accessibilityStatus)
                    ? u"Required for Screen Clean and Keyboard Lock controls."_s
                    : u"Screen Clean and Keyboard Lock need an X11 session. Log out and choose an X11 (Xorg) session "
                      "at the login screen to use them."_s,
                !s.accessibilityApplicable               ? u"Not available in this session"_s
                    : isSatisfied(s.accessibilityStatus) ? u"Active"_s
                                                         : u"Needed"_s};
    for (const Row& row : rows) {
        auto* card = new ContentCard(row.title, row.icon, std::nullopt, row.detail, palette::accent(),
                                     palette::surface(), palette::border());
        card->setContent(new StatusPill(row.status, row.status == u"Active"_s, false));
        m_rows->layout()->addWidget(card);
    }
    m_status->setText(s.requiredPermissionsSatisfied ? u"Permissions are ready."_s : s.gateStatusMessage);
    m_next->setEnabled(s.requiredPermissionsSatisfied);
}

void PermissionGateView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), palette::adaptiveBackground().current());
}

AppRootView::AppRootView(ShellServices& services, Preferences& preferences, NotificationCenter& center, QWidget* parent)
    : QStackedWidget(parent), m_services(services), m_preferences(preferences), m_center(center)
{
    setObjectName(u"AppRootView"_s);
    connect(&m_services, &ShellServices::changed, this, &AppRootView::reevaluate);
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == prefkeys::onboardingCompleted || key == prefkeys::onboardingFlowVersion)
            reevaluate();
    });
    reevaluate();
}

AppRootRoute AppRootView::route() const
{
    const PermissionState p = m_services.permissions();
    AppRouteState s;
    s.onboardingComplete = onboardingComplete(m_preferences);
    s.startupValidationFinished = m_startupValidationFinished;
    s.accessibilityResolved = p.accessibilityResolved;
    s.knockHardwareSupported = p.knockHardwareSupported;
    s.sensorAccessResolved = p.sensorAccessResolved;
    s.lidClosedAwakeApplicable = p.lidClosedAwakeApplicable;
    s.lidClosedAwakeResolved = p.lidClosedAwakeResolved;
    s.requiredPermissionsSatisfied = p.requiredPermissionsSatisfied;
    s.permissionGateAwaitingConfirmation = p.permissionGateAwaitingConfirmation;
    return appRootRoute(s);
}

ContentView* AppRootView::content() const { return qobject_cast<ContentView*>(currentWidget()); }

QWidget* AppRootView::build(AppRootRoute r)
{
    switch (r) {
    case AppRootRoute::onboarding:
        return new OnboardingFinishView(m_preferences);
    case AppRootRoute::startupResolving:
        return new StartupResolvingView;
    case AppRootRoute::permissionGate:
        return new PermissionGateView(m_services);
    case AppRootRoute::content:
        return new ContentView(m_services, m_preferences, m_center);
    }
    return nullptr;
}

void AppRootView::reevaluate()
{
    const AppRootRoute next = route();
    if (m_hasShown && next == m_shown)
        return;
    m_hasShown = true;
    m_shown = next;
    QWidget* old = currentWidget();
    QWidget* screen = build(next);
    addWidget(screen);
    setCurrentWidget(screen);
    if (old) {
        removeWidget(old);
        old->deleteLater();
    }
}

void AppRootView::showEvent(QShowEvent* event)
{
    QStackedWidget::showEvent(event);
    if (!m_startupTaskStarted) {
        m_startupTaskStarted = true;
        runStartupTask();
    }
}

void AppRootView::runStartupTask()
{
    m_services.refreshAccessibilityStatus();
    m_startupValidationFinished = true;
    reevaluate();
}

} // namespace tolvane
