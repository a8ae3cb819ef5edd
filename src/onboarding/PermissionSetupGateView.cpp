/*
 * Shows the permission gate: a column of cards, one for each item of the current PermissionState,
 * above a status line and the Next button. permissionGateCards() turns a state into card data, and
 * PermissionSetupRow displays one such card and forwards its two buttons to callbacks.
 * PermissionSetupGateView builds the rows once in its constructor, then refresh() refills them by
 * position whenever the services emit changed. Button presses go to OnboardingServices and come
 * back only as a new state, so the view keeps no permission state of its own. Showing the view may
 * start accessibility polling; hiding or destroying it cancels it.
 */
#include "onboarding/PermissionSetupGateView.h"

#include "kit/AccessibilityHelpLink.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "kit/StatusBadge.h"
#include "onboarding/OnboardingBlocks.h"
#include "onboarding/showcase/ShowcaseColors.h"
#include "onboarding/showcase/SymbolMark.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace {
// Copies the shared facts into the base part of the card, then adds the item, which the facts do
// not carry.
PermissionGateCard gateCard(PermissionGateCard::Item item, const PermissionCardFacts& facts)
{
    PermissionGateCard card;
    static_cast<PermissionCardFacts&>(card) = facts;
    card.item = item;
    return card;
}
} // namespace

// The constructor and refresh() both call this, and refresh() gives card i to row i, so the order
// here is a contract between them. The first and last cards are always added; the view relies on
// the accessibility card being there for its help row.
QVector<PermissionGateCard> permissionGateCards(const PermissionState& s)
{
    using Item = PermissionGateCard::Item;
    constexpr auto gate = PermissionCardPlace::setupGate;
    QVector<PermissionGateCard> cards;
    cards << gateCard(Item::sensorAccess,
                      sensorAccessCard(gate, s.knockHardwareSupported, s.sensorAccessStatus, s.sensorActionTitle,
                                       s.sensorSetupInProgress));

    if (s.lidClosedAwakeApplicable) {
        PermissionGateCard power;
        power.item = Item::backgroundPowerControl;
        power.icon = u"laptopcomputer"_s;
        power.title = u"Background Power Control"_s;
        power.description = u"Required for Lid-Closed Awake to keep your computer running with the lid closed."_s;
        // Readiness alone picks the status text, while a running setup changes only the button: an
        // unsatisfied item being set up reads "Needs setup" beside a disabled "Setting up...".
        power.isReady = isSatisfied(s.lidClosedAwakeStatus);
        power.status = power.isReady ? u"Active"_s : u"Needs setup"_s;
        power.primaryTitle = s.lidClosedAwakeSetupInProgress ? u"Setting up..."_s : u"Set Up"_s;
        power.primaryDisabled = s.lidClosedAwakeSetupInProgress;
        power.secondaryTitle = u"Check Again"_s;
        cards << power;
    }

    cards << gateCard(
        Item::accessibility,
        accessibilityCard(gate, s.accessibilityApplicable, s.accessibilityStatus, s.accessibilitySettingsAvailable));
    return cards;
}

namespace {
// The status badge: a capsule of the tint at 0.1 around an 11-point semibold text, without an outline.
StatusBadge::Style badgeStyle(const QColor& tint)
{
    // Starts from the tinted style and overrides only the outline and the padding, so the tint
    // itself stays the business of StatusBadge.
    StatusBadge::Style style = StatusBadge::tinted(tint);
    style.stroke.reset();
    style.horizontalPadding = 8;
    style.verticalPadding = 3;
    return style;
}

// The card's symbol on a 50-point rounded tile of its tint at 0.12.
class ItemTile : public QWidget {
public:
    ItemTile() { setFixedSize(50, 50); }
    void set(const QString& icon, const QColor& tint)
    {
        m_icon = icon;
        m_tint = tint;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(kit::continuousRect(rect(), 14), kit::withOpacity(m_tint, 0.12));
        // The 19-point symbol is centred on the tile: 15.5 + 19 + 15.5 = 50.
        showcase::paintSymbol(painter, QRectF(15.5, 15.5, 19, 19), m_icon, m_tint);
    }

private:
    QString m_icon;
    QColor m_tint;
};
} // namespace

// Lays the row out with empty texts; setCard() has to follow before the row shows anything
// meaningful.
PermissionSetupRow::PermissionSetupRow(std::function<void()> primaryAction, std::function<void()> secondaryAction,
                                       QWidget* parent)
    : QWidget(parent), m_primaryAction(std::move(primaryAction)), m_secondaryAction(std::move(secondaryAction))
{
    const showcase::Colors c = showcase::colorsOf(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(14);
    m_tile = new ItemTile;
    row->addWidget(m_tile, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    m_title = new kit::KitLabel(QString(), showcase::font(15, QFont::DemiBold), c.textPrimary,
                                kit::KitLabel::Lines::single);
    heading->addWidget(m_title);
    m_badge = new StatusBadge(QString(), std::nullopt, badgeStyle(c.navy));
    heading->addWidget(m_badge, 0, Qt::AlignVCenter);
    heading->addStretch(1);
    texts->addLayout(heading);
    m_description = new kit::KitLabel(QString(), showcase::font(12), c.textSecondary, kit::KitLabel::Lines::wrap);
    texts->addWidget(m_description);
    // The texts take all the spare width, which keeps the buttons at the right edge.
    row->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // Calling an empty std::function throws, so a row built without an action must check before
    // the call.
    m_primary = new OnboardingPrimaryButton(u"Set Up"_s, u"arrow.right"_s, [this] {
        if (m_primaryAction)
            m_primaryAction();
    });
    buttons->addWidget(m_primary);
    m_secondary = new OnboardingSecondaryButton(u"Check Again"_s, u"arrow.clockwise"_s, [this] { pressSecondary(); });
    buttons->addWidget(m_secondary);
    row->addLayout(buttons);
}

QColor PermissionSetupRow::tint() const
{
    const showcase::Colors c = showcase::colorsOf(this);
    // Being informational wins over being ready: a card with both flags set gets the secondary
    // text colour, not navy.
    return m_card.isInfo ? c.textSecondary : m_card.isReady ? c.navy : c.gold;
}

void PermissionSetupRow::setCard(const PermissionGateCard& card)
{
    // Stored first because tint() and setJustChecked() below read m_card; moved further down, they
    // would use the previous card's values.
    m_card = card;
    setAccessibleName(card.title);
    setAccessibleDescription(card.status);
    static_cast<ItemTile*>(m_tile)->set(card.icon, tint());
    m_title->setText(card.title);
    static_cast<StatusBadge*>(m_badge)->set(card.status, badgeStyle(tint()));
    m_description->setText(card.description);
    m_primary->setText(card.primaryTitle.value_or(QString()));
    m_primary->setAccessibleName(card.primaryTitle.value_or(QString()));
    // The new title can have another width, so the layout has to ask for the size hint again.
    m_primary->updateGeometry();
    m_primary->setEnabled(!card.primaryDisabled);
    // The set-up button needs all three: an actionable card, an item not yet ready and a title. A
    // ready item therefore keeps only its check button, and an informational card shows neither.
    m_primary->setVisible(!card.isInfo && !card.isReady && card.primaryTitle.has_value());
    m_secondary->setVisible(!card.isInfo);
    // Applies the current flag again, so a refresh during the confirmation leaves "Checked" in
    // place, while at other times the button takes the new card's title.
    setJustChecked(m_justChecked);
    update();
}

// The action runs before the confirmation appears, so "Checked" says that the check was asked for,
// not how it turned out. The timer has the row as its context and is dropped if the row is
// destroyed first.
void PermissionSetupRow::pressSecondary()
{
    if (m_secondaryAction)
        m_secondaryAction();
    setJustChecked(true);
    // Every press has its own 0.9 s: the last press's confirmation ends last.
    QTimer::singleShot(checkedMs, this, [this] { setJustChecked(false); });
}

void PermissionSetupRow::setJustChecked(bool checked)
{
    m_justChecked = checked;
    // The confirmation comes before the card's own title, and "Check Again" stands in when the
    // card brings none.
    m_secondary->setTitle(checked                               ? u"Checked"_s
                              : m_card.secondaryTitle.isEmpty() ? u"Check Again"_s
                                                                : m_card.secondaryTitle);
    m_secondary->setIcon(checked ? u"checkmark"_s : u"arrow.clockwise"_s);
}

void PermissionSetupRow::paintEvent(QPaintEvent*)
{
    const showcase::Colors c = showcase::colorsOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    kit::paintFramedShape(painter, kit::continuousRect(rect(), 18), c.card, c.border, 1);
}

PermissionSetupGateView::PermissionSetupGateView(OnboardingServices& services, QWidget* parent)
    : QWidget(parent), m_services(&services)
{
    setObjectName(u"PermissionSetupGateView"_s);
    showcase::setAppearance(this, Appearance::light);
    const showcase::Colors c = showcase::colorsOf(this);
    // Lets the view itself hold the keyboard focus, which showEvent() gives it so that Return
    // works before a button has been focused.
    setFocusPolicy(Qt::StrongFocus);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(42, 6, 42, 24);
    column->setSpacing(0);
    column->addWidget(new OnboardingIdentityHeader, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    column->addStretch(1);
    column->addSpacing(10);
    auto* title = new kit::KitLabel(u"Set up permissions"_s, showcase::font(25, QFont::DemiBold), c.textPrimary,
                                    kit::KitLabel::Lines::single);
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    auto* subtitle = new kit::KitLabel(u"Tolvane asks only for what its tools need to work on this computer."_s,
                                       showcase::font(13.5, QFont::Medium), c.textSecondary,
                                       kit::KitLabel::Lines::single);
    column->addWidget(subtitle, 0, Qt::AlignHCenter);
    column->addSpacing(20);

    // The cards, at most 720 wide and centred.
    auto* cardsRow = new QHBoxLayout;
    // The box has the only non-zero stretch, so it grows first; past its maximum the rest goes to
    // both sides. In a view 1000 wide, the margins leave 916, the box takes 720 and each side gets
    // 98.
    cardsRow->addStretch(0);
    auto* cardsBox = new QWidget;
    cardsBox->setMaximumWidth(720);
    cardsBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* cards = new QVBoxLayout(cardsBox);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(10);
    // This one state decides which rows exist; refresh() later changes their contents, not their
    // number.
    const PermissionState state = services.permissions();
    for (const PermissionGateCard& card : permissionGateCards(state)) {
        // Each button calls one operation of the services, while they are there.
        auto call = [this](void (OnboardingServices::*operation)()) -> std::function<void()> {
            return [this, operation] {
                // Tested at press time, since the QPointer turns null when the services are
                // destroyed. It has no ->* operator, hence data().
                if (m_services)
                    (m_services.data()->*operation)();
            };
        };
        std::function<void()> primary, secondary;
        // Sensor access and background power share one set-up operation and differ only in what
        // they check again.
        switch (card.item) {
        case PermissionGateCard::Item::sensorAccess:
            primary = call(&OnboardingServices::setUpRequiredPermissions);
            secondary = call(&OnboardingServices::refreshSensorAccessStatus);
            break;
        case PermissionGateCard::Item::backgroundPowerControl:
            primary = call(&OnboardingServices::setUpRequiredPermissions);
            secondary = call(&OnboardingServices::refreshLidClosedAwakeStatus);
            break;
        case PermissionGateCard::Item::accessibility:
            primary = call(&OnboardingServices::askForAccessibility);
            secondary = call(&OnboardingServices::recheckAccessibility);
            break;
        }
        auto* row = new PermissionSetupRow(std::move(primary), std::move(secondary));
        // Appended in card order, which refresh() depends on.
        m_rows << row;
        cards->addWidget(row);
        // Placed inside the loop so that the help line sits directly under the accessibility card.
        if (card.item == PermissionGateCard::Item::accessibility) {
            m_helpRow = new QWidget;
            auto* helpLine = new QHBoxLayout(m_helpRow);
            helpLine->setContentsMargins(0, 0, 0, 0);
            helpLine->addStretch(1);
            m_help = new AccessibilityHelpLink([this] {
                if (!m_services)
                    return;
                m_services->setAwaitingAccessibilitySettingsReturn(true);
                // There is no settings pane to open here: looking again is the whole step.
                m_services->recheckAccessibility();
            });
            helpLine->addWidget(m_help);
            cards->addWidget(m_helpRow);
        }
    }
    cardsRow->addWidget(cardsBox, 1);
    cardsRow->addStretch(0);
    column->addLayout(cardsRow);

    column->addSpacing(16);
    auto* statusLine = new QHBoxLayout;
    statusLine->setSpacing(6);
    statusLine->addStretch(1);
    m_statusIcon = new showcase::SymbolMark(u"exclamationmark.triangle.fill"_s, 12, c.gold);
    statusLine->addWidget(m_statusIcon, 0, Qt::AlignVCenter);
    m_status = new kit::KitLabel(QString(), showcase::font(13, QFont::Medium), c.gold, kit::KitLabel::Lines::single);
    statusLine->addWidget(m_status, 0, Qt::AlignVCenter);
    statusLine->addStretch(1);
    column->addLayout(statusLine);
    column->addSpacing(16);
    // Matches the stretch above the title, so spare height is split evenly around the content and
    // Next stays at the bottom.
    column->addStretch(1);

    auto* nextRow = new QHBoxLayout;
    nextRow->addStretch(1);
    m_next = new OnboardingPrimaryButton(u"Next"_s, u"arrow.right"_s, [this] { pressNext(); });
    m_next->setObjectName(u"permission-gate-next-button"_s);
    nextRow->addWidget(m_next);
    column->addLayout(nextRow);

    connect(&services, &OnboardingServices::changed, this, &PermissionSetupGateView::refresh);
    // Has to come last: it uses the rows, the help row, the status widgets and Next, whose
    // pointers are set only by the code above.
    refresh();
}

// A hide during QWidget's own destructor no longer reaches this class's hideEvent(), so polling is
// cancelled here as well.
PermissionSetupGateView::~PermissionSetupGateView() { stopPolling(); }

QString PermissionSetupGateView::statusText() const { return m_status->text(); }

void PermissionSetupGateView::refresh()
{
    if (!m_services)
        return;
    const PermissionState s = m_services->permissions();
    const QVector<PermissionGateCard> cards = permissionGateCards(s);
    for (int i = 0; i < m_rows.size() && i < cards.size(); ++i)
        m_rows[i]->setCard(cards[i]);
    // Where accessibility does not apply, its status is ignored and the help line stays hidden.
    const bool keysMissing = s.accessibilityApplicable && !isSatisfied(s.accessibilityStatus);
    m_helpRow->setVisible(keysMissing);
    const showcase::Colors c = showcase::colorsOf(this);
    auto* mark = static_cast<showcase::SymbolMark*>(m_statusIcon);
    if (s.requiredPermissionsSatisfied) {
        mark->set(u"checkmark.circle.fill"_s, 13, c.navy);
        m_status->setText(u"Permissions are ready."_s);
        m_status->setColor(c.navy);
    } else {
        mark->set(u"exclamationmark.triangle.fill"_s, 12, c.gold);
        m_status->setText(s.gateStatusMessage);
        m_status->setColor(c.gold);
    }
    m_next->setEnabled(s.requiredPermissionsSatisfied);
}

void PermissionSetupGateView::pressNext()
{
    // Reads the state afresh instead of relying on the button, which reflects the last refresh.
    if (m_services && m_services->permissions().requiredPermissionsSatisfied)
        m_services->confirmPermissionGate();
}

void PermissionSetupGateView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The key is accepted even while Next is disabled, so Return does not travel on to a
        // parent widget.
        if (m_next->isEnabled())
            m_next->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PermissionSetupGateView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_services)
        return;
    // A child that already has the focus within this view keeps it.
    if (!focusWidget())
        setFocus(Qt::OtherFocusReason);
    m_services->refreshAccessibilityStatus();
    // Checked again because the call above runs outside code, during which the services could go
    // away.
    if (!m_services)
        return;
    // Read after the status refresh, so polling starts only if access is still missing. The
    // polling flag keeps a repeated show from starting it twice.
    const PermissionState s = m_services->permissions();
    if (!s.accessibilityPolling && s.accessibilityApplicable && !isSatisfied(s.accessibilityStatus))
        m_services->startAccessibilityPolling();
}

void PermissionSetupGateView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    stopPolling();
}

// Can run twice in a row, on hiding and again on destruction, so the cancel call must cope with
// nothing being active.
void PermissionSetupGateView::stopPolling()
{
    if (m_services)
        m_services->cancelAccessibilityPolling();
}

void PermissionSetupGateView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), showcase::colorsOf(this).background);
}

} // namespace tolvane
