/*
 * Builds the Home page as one scrolling column: a fixed-height hero card, then a grid of smaller
 * cards that goes from one column to two as the page widens. The page takes its on/off states and
 * the navigation callback through the constructor and has no way to update them, so its owner
 * replaces it when a state changes. Clicks travel out through callbacks made by go(), which bind
 * each card to its item. Width drives the rest: HomeView picks the column count from its own
 * width, and each compact card then works out its height from the width it was given.
 */
#include "app/HomeView.h"

#include "kit/Buttons.h"
#include "kit/CardGrid.h"
#include "kit/Icons.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"
#include "system/MacControlService.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace {
// The card's content fills its fixed height, so the flexible spaces push the last row to the bottom.
QWidget* fillCard(BentoCard* card, QLayout* stack, int cardHeight)
{
    auto* body = new QWidget;
    body->setLayout(stack);
    stack->setContentsMargins(0, 0, 0, 0);
    // The padding is taken off twice, above and below, so that body and padding together come to
    // cardHeight.
    body->setMinimumHeight(cardHeight - 2 * BentoCard::padding);
    card->setContent(body);
    return body;
}

kit::KitLabel* wrapping(const QString& text, const QFont& font, const QColor& color)
{
    // Wrapping makes the label's height depend on its width, which is why HomeCompactCard has to
    // measure itself in heightAt().
    auto* label = new kit::KitLabel(text, font, color, kit::KitLabel::Lines::wrap);
    label->setLineSpacing(2);
    return label;
}
} // namespace

HomeFeatureHeroCard::HomeFeatureHeroCard(Content c, QWidget* parent)
    : ClickableCard(palette::heroBackground(), kit::withOpacity(Qt::white, 0.18), c.onOpen, parent)
{
    setAccessibleName(c.title);
    // Unlike HomeCompactCard, this card does not grow with its text.
    setFixedHeight(cardHeight);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(7);
    texts->addWidget(new kit::KitLabel(c.title, fonts::ui(21, QFont::DemiBold), palette::textOnDark()));
    texts->addWidget(wrapping(c.subtitle, fonts::ui(13), palette::textOnDarkSecondary()));
    top->addLayout(texts, 1);
    // Without a status text no pill is made, whatever statusIsOn says.
    if (c.statusText)
        top->addWidget(new StatusPill(*c.statusText, c.statusIsOn, true), 0, Qt::AlignTop);
    stack->addLayout(top);

    // At least 12 pixels stay between the texts and the bottom row, and spare height goes here as
    // well.
    stack->addItem(new QSpacerItem(0, 12, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(14);
    bottom->addWidget(new TolvaneIconTile(c.icon, c.iconAssetName, palette::textOnDark(), 128, 24, 120), 0,
                      Qt::AlignVCenter);
    bottom->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // Needs both a title and a callback; one alone gives no button.
    if (c.secondaryButtonTitle && c.onSecondary)
        buttons->addWidget(new SecondaryButton(*c.secondaryButtonTitle, u"play.fill"_s, c.onSecondary));
    // The button gets the same callback that was handed to ClickableCard, so both lead to the same
    // page.
    buttons->addWidget(new PrimaryButton(c.primaryButtonTitle, u"arrow.right"_s, c.onOpen));
    bottom->addLayout(buttons);
    stack->addLayout(bottom);
    fillCard(this, stack, cardHeight);
}

HomeCompactCard::HomeCompactCard(Content c, QWidget* parent)
    : ClickableCard(c.background, palette::border(), c.action, parent), m_title(c.title)
{
    setAccessibleName(c.title);
    setMinimumHeight(cardHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(0);

    auto* top = new QWidget;
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->setSpacing(10);
    topRow->addWidget(new IconTile(c.icon, c.accent, c.iconAssetName), 0, Qt::AlignTop);
    topRow->addStretch(1);
    // m_status stays null when there is no text, so callers of statusPill() must test it.
    if (c.statusText) {
        m_status = new StatusPill(*c.statusText, c.statusIsOn, false);
        topRow->addWidget(m_status, 0, Qt::AlignTop);
    }
    auto* title = new kit::KitLabel(c.title, fonts::ui(18, QFont::DemiBold), palette::textPrimary());
    auto* subtitle = wrapping(c.subtitle, fonts::ui(13), palette::textSecondary());
    auto* button = new SecondaryButton(c.buttonTitle, u"arrow.right"_s, c.action);
    m_stacked = {top, title, subtitle, button};

    stack->addWidget(top);
    stack->addSpacing(18);
    stack->addWidget(title);
    stack->addSpacing(8);
    stack->addWidget(subtitle);
    // A spacer item rather than addSpacing(), because 18 is only the least height here: a card
    // with a short subtitle has more to fill.
    stack->addItem(new QSpacerItem(0, 18, QSizePolicy::Minimum, QSizePolicy::Expanding));
    stack->addWidget(button, 0, Qt::AlignLeft);
    // Starts from the standard height; resizeEvent() corrects it once the real width is known.
    m_body = fillCard(this, stack, cardHeight);
    setFixedHeight(cardHeight);
}

int HomeCompactCard::heightAt(int width) const
{
    // The card keeps its height while its content fits with the spaces the layout asks for (18 above the
    // button at least); a wrapped title or subtitle grows it.
    const int inner = std::max(0, width - 2 * BentoCard::padding);
    // The content is measured at the width left inside the padding, then the padding is added
    // back. If the layout asked for 150 and the padding came to 40 in all, the sum of 190 would
    // win over 174; with 120 the sum is 160 and the card stays at 174.
    return std::max(cardHeight, m_body->layout()->totalHeightForWidth(inner) + 2 * BentoCard::padding);
}

void HomeCompactCard::resizeEvent(QResizeEvent* event)
{
    ClickableCard::resizeEvent(event);
    const int wanted = heightAt(width());
    // setFixedHeight() can lead back into this handler; at the same width heightAt() gives the
    // same result, so this test ends the chain. The measurement uses the layout and not the body's
    // minimum height, so a card that grew can shrink again when it is widened.
    if (wanted != height()) {
        setFixedHeight(wanted);
        m_body->setMinimumHeight(wanted - 2 * BentoCard::padding);
    }
}

namespace {
// The page's scrolling area: scrolls by wheel and keys, shows no scroll bars.
class QuietScrollArea : public QScrollArea {
public:
    QuietScrollArea()
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The body follows the viewport's width, which lets the cards widen and wrap with the
        // page. With both scroll bars off, content wider than the viewport would show no sign of
        // it.
        setWidgetResizable(true);
        viewport()->setAutoFillBackground(false);
    }
};

// Returns an optional to fit Card::status, where nullopt means no pill at all; a feature that is
// switched off still gets a pill reading Off.
std::optional<QString> onOff(bool on) { return on ? u"On"_s : u"Off"_s; }
} // namespace

HomeView::HomeView(bool slapEnabled, bool batteryEnabled, std::function<void(NavItem)> onNavigate,
                   int twoColumnMinWidth, const QString& dockName, QWidget* parent)
    : QWidget(parent), m_twoColumnMinWidth(twoColumnMinWidth)
{
    setObjectName(u"HomeView"_s);
    // Makes the click callback for one item. The navigation function and the item are captured by
    // value because the callback outlives this constructor; an empty function makes the click do
    // nothing.
    auto go = [onNavigate](NavItem item) {
        return [onNavigate, item] {
            if (onNavigate)
                onNavigate(item);
        };
    };

    auto* scroll = new QuietScrollArea;
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(40, 32, 40, 32);
    column->setSpacing(32);

    m_hero = new HomeFeatureHeroCard({.title = u"Desktop Controls"_s,
                                      .subtitle = desktopControlsSubtitle(dockName),
                                      .icon = u"slider.horizontal.3"_s,
                                      .iconAssetName = u"ControlsIcon"_s,
                                      .statusText = std::nullopt,
                                      .statusIsOn = false,
                                      .secondaryButtonTitle = std::nullopt,
                                      .onSecondary = {},
                                      .primaryButtonTitle = u"Open controls"_s,
                                      .onOpen = go(NavItem::macControls)});
    column->addWidget(m_hero);

    // The table below fills these fields by position. The first five are all strings, so two
    // swapped values would still compile and show up only on the card.
    struct Card {
        QString title, subtitle, icon, asset, button;
        QColor background;
        std::optional<QString> status;
        bool on;
        NavItem opens;
    };
    const Card cards[] = {
        {u"Download Videos"_s, u"Save videos and audio from supported public links."_s, u"arrow.down.circle.fill"_s,
         u"DidoduzeViriruroNavIcon"_s, u"Open downloader"_s, palette::peachTint(), std::nullopt, false,
         NavItem::didoduzeViriruro},
        {u"RID Adazi"_s, u"Merge, compress, protect, and fix everyday PDF files."_s, u"wand.and.stars"_s,
         u"VaraVadidEdodIcon"_s, u"Open tools"_s, palette::lavenderTint(), std::nullopt, false, NavItem::varaVadidEdod},
        {u"Zuzeda"_s, u"Convert, compress, resize, and clean up images."_s, u"photo.on.rectangle.angled"_s,
         u"DazurAdazoIcon"_s, u"Open images"_s, palette::butterTint(), std::nullopt, false, NavItem::dazurAdazo},
        {u"Battery"_s, u"Sounds for charging, unplugging, and battery moments."_s, u"battery.100.bolt"_s,
         u"BatterySoundIcon"_s, u"Set up sounds"_s, palette::peachTint(), onOff(batteryEnabled), batteryEnabled,
         NavItem::battery},
        {u"Dudar Udi Dev"_s, u"Play sounds or trigger actions when your computer detects a knock or tap."_s,
         u"hand.tap.fill"_s, u"KnockIcon"_s, u"Open"_s, palette::lavenderTint(), onOff(slapEnabled), slapEnabled,
         NavItem::vaduDeRuz},
    };
    for (const Card& c : cards) {
        // The table order becomes the order in cards() and in the grid. go() copies the item, so
        // no callback refers to the local table after the constructor ends.
        m_cards << new HomeCompactCard({.icon = c.icon,
                                        .iconAssetName = c.asset,
                                        .title = c.title,
                                        .subtitle = c.subtitle,
                                        .buttonTitle = c.button,
                                        .accent = palette::accent(),
                                        .background = c.background,
                                        .statusText = c.status,
                                        .statusIsOn = c.on,
                                        .action = go(c.opens)});
    }
    m_grid = new CardGrid({.horizontal = 28, .vertical = 48});
    for (HomeCompactCard* card : std::as_const(m_cards))
        m_grid->addCard(card);
    column->addWidget(m_grid);
    column->addStretch(1);
    // One column until the first resizeEvent() brings the real width.
    arrangeGrid(1);

    scroll->setWidget(body);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
}

int HomeView::columnCount() const { return m_grid->columnCount(); }

void HomeView::arrangeGrid(int columns)
{
    // Resizing a window brings many events; the grid is rearranged only when the count really
    // changes.
    if (columns != m_grid->columnCount())
        m_grid->setColumns(columns);
}

// With a limit of 640, a page 640 wide gets two columns although its side margins of 40 leave 560
// for the grid; at 639 it gets one.
void HomeView::resizeEvent(QResizeEvent* event)
{
    // The whole page width decides, before the page's own padding.
    arrangeGrid(width() >= m_twoColumnMinWidth ? 2 : 1);
    QWidget::resizeEvent(event);
}

void HomeView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), palette::appBackground()); }

} // namespace tolvane
