// The kit gallery: every shared card, header, icon, switch, button and row, in each of its states.
#include "dev/DevRegistry.h"

#include "kit/Buttons.h"
#include "kit/CardGrid.h"
#include "kit/Cards.h"
#include "kit/Icons.h"
#include "kit/KitPaint.h"
#include "kit/MacToggle.h"
#include "kit/PanelRows.h"
#include "kit/Rows.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"

#include <QApplication>
#include <QBoxLayout>
#include <QPainter>
#include <QTimer>

using namespace tolvane;
using namespace tolvane::dev;
using namespace Qt::StringLiterals;

namespace {

// A filled rectangle that serves as the gallery's ground and as the panel's. A plain child QWidget
// paints no background of its own, so the fill has to be done here. There is no Q_OBJECT, so Qt's
// inherits() sees an instance as a plain QWidget.
class Backdrop : public QWidget {
public:
    explicit Backdrop(const QColor& color) : m_color(color) {}

protected:
    // The temporary painter lives until the end of the statement, so painting has ended before the
    // event handler returns, as Qt requires.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_color); }

private:
    // Copied once at construction, so a later appearance change does not recolour an existing
    // Backdrop. runShot sets the appearance before it builds a scene for this reason.
    QColor m_color;
};

// Returns a label without a parent; it gets one when a layout that belongs to a widget takes it
// in.
QWidget* caption(const QString& text)
{
    return new kit::KitLabel(text, fonts::ui(11, QFont::DemiBold), palette::textTertiary(),
                             kit::KitLabel::Lines::single);
}

// Lays widgets out from left to right, centred vertically on each other. The returned layout has
// no parent, and neither do the widgets yet: the caller must hand it to addLayout or
// setContentLayout, which ties the widgets to a real parent.
QHBoxLayout* rowOf(std::initializer_list<QWidget*> widgets, int spacing = 12)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(spacing);
    for (QWidget* w : widgets)
        row->addWidget(w, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, so the widgets gather at the left and are not spread
    // across the column.
    row->addStretch(1);
    return row;
}

// Builds a switch frozen in one state. The order matters: settle() follows setChecked() so that it
// acts on the new state, and disabling comes last, so a disabled switch can still be on.
MacToggle* toggle(bool on, bool enabled, bool onDark = false)
{
    auto* t = new MacToggle(MacToggleStyle{onDark, {}});
    t->setChecked(on);
    t->settle();
    t->setEnabled(enabled);
    return t;
}

// Starts a new group in a column. The 6 pixels add to the column's own spacing of 12, so a caption
// stands 18 below the previous example but 12 above its own, which ties it to what follows.
void section(QVBoxLayout* column, const QString& title)
{
    column->addSpacing(6);
    column->addWidget(caption(title.toUpper()));
}

// A column of the gallery: the widget and its layout.
std::pair<QWidget*, QVBoxLayout*> column()
{
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    // No margins here: the outer layout in the scene sets the edges and the gap between the
    // columns, so nothing is added twice.
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    // The widget owns the layout, so a caller only has to place the widget; everything added
    // through the layout becomes its child.
    return {w, col};
}

// Builds the left column from top to bottom, so the order of the calls is the order on screen.
// Widgets are made without a parent and become children of w when the column or a card's layout
// takes them.
QWidget* cardsColumn()
{
    auto [w, col] = column();

    section(col, u"PageHeader"_s);
    col->addWidget(new PageHeader(u"Desktop Controls"_s, u"Quick switches for the desktop, the Dock and the Trash."_s));

    section(col, u"ContentCard — subtitle, content"_s);
    auto* card = new ContentCard(u"Knock reactions"_s, u"hand.tap.fill"_s, u"KnockIcon"_s,
                                 u"Play a sound when you knock on the laptop. The subtitle wraps onto as many lines "
                                 "as it needs and pushes the card taller."_s,
                                 palette::warning(), palette::surface(), palette::border());
    // Built on its own and handed to the card as a whole below; until then nothing owns it.
    auto* content = new QVBoxLayout;
    content->setSpacing(12);
    content->addWidget(new InfoNote(u"A note inside a card: the message wraps inside the full-width note and "
                                    "keeps two points between its lines."_s,
                                    u"info.circle.fill"_s));
    content->addWidget(new DividerLine);
    content->addLayout(rowOf(
        {new PrimaryButton(u"Start"_s, u"play.fill"_s, {}), new SecondaryButton(u"Settings"_s, u"gearshape"_s, {})}));
    card->setContentLayout(content);
    col->addWidget(card);

    section(col, u"ContentCard — empty subtitle"_s);
    // No asset name is given, and the subtitle is an empty string, not a short one. This is the
    // case to look at when changing how the card spaces its header.
    auto* bare = new ContentCard(u"Empty Trash"_s, u"trash.fill"_s, std::nullopt, QString(), palette::danger(),
                                 palette::surface(), palette::border());
    // A single widget goes in through setContent, while the card above takes a whole layout, so
    // both ways of filling a card are on show.
    bare->setContent(new StatusPill(u"3 items"_s, false, false));
    col->addWidget(bare);

    section(col, u"BentoCard — light and dark hero"_s);
    auto* bento = new BentoCard(palette::butter(), palette::border());
    // The first flag is true for the active pills and false for the idle one. The second is false
    // on this light card and true for the pills on the dark hero below.
    bento->setContentLayout(rowOf({new StatusPill(u"Active"_s, true, false), new StatusPill(u"Off"_s, false, false),
                                   new StatusPill(u"A long pill text stays on one line"_s, true, false)},
                                  8));
    col->addWidget(bento);
    // The border is white at 12% opacity, so it lightens the dark background slightly where an
    // opaque line would stand out.
    auto* hero = new BentoCard(palette::heroBackground(), kit::withOpacity(Qt::white, 0.12));
    auto* heroStack = new QVBoxLayout;
    heroStack->setSpacing(10);
    heroStack->addWidget(new kit::KitLabel(u"Dudar Udi Dev"_s, fonts::ui(20, QFont::DemiBold), palette::textOnDark()));
    // The switches pass onDark as their third argument and show off, on and disabled on.
    heroStack->addLayout(rowOf({new StatusPill(u"Listening"_s, true, true), new StatusPill(u"Paused"_s, false, true),
                                toggle(false, true, true), toggle(true, true, true), toggle(true, false, true)},
                               10));
    hero->setContentLayout(heroStack);
    col->addWidget(hero);

    section(col, u"Icons: asset, symbol, IconTile, missing asset, PanelIcon, logo"_s);
    // The first two tiles differ only in the asset name, given and then absent. The fourth names
    // an asset that is not meant to exist, to show what is drawn in its place. PanelIcon takes an
    // empty string where the tiles take nullopt.
    col->addLayout(
        rowOf({new TolvaneIconTile(u"gearshape.fill"_s, u"SettingsIcon"_s, palette::textPrimary(), 44, 12, 32),
               new TolvaneIconTile(u"gearshape.fill"_s, std::nullopt, palette::textPrimary(), 44, 12, 32),
               new IconTile(u"bolt.circle.fill"_s, palette::warning()),
               new IconTile(u"music.note"_s, palette::danger(), u"NoSuchAsset"_s),
               new PanelIcon(u"eject.fill"_s, QString(), palette::textSecondary()), new AppLogoMark(44),
               new AppLogoMark(24)}));

    section(col, u"InfoNote, DividerLine"_s);
    col->addWidget(new InfoNote(u"Short note."_s, u"exclamationmark.triangle.fill"_s));
    col->addWidget(new DividerLine);

    section(col, u"CardGrid — cards at the top of their row"_s);
    // The two subtitles differ in length on purpose: with cards of equal height, their alignment
    // within the row could not be seen.
    auto* grid = new CardGrid;
    grid->addCard(new ContentCard(u"Power"_s, u"bolt.circle.fill"_s, std::nullopt,
                                  u"A longer subtitle makes this card taller than its neighbour."_s,
                                  palette::textPrimary(), palette::butter(), palette::border()));
    grid->addCard(new ContentCard(u"Trash"_s, u"trash.fill"_s, std::nullopt, u"Short."_s, palette::textPrimary(),
                                  palette::peachTint(), palette::border()));
    col->addWidget(grid);
    // Takes any height beyond what the examples need, so it does not open gaps between them.
    col->addStretch(1);
    return w;
}

// Builds the right column in the same way as the left one. One switch in it is also looked up by
// name from the scene below.
QWidget* controlsColumn()
{
    auto [w, col] = column();

    section(col, u"MacToggle — off, on, disabled off, disabled on"_s);
    // The arguments are on and enabled, so the four calls cover each combination, in the order the
    // caption gives.
    col->addLayout(rowOf({toggle(false, true), toggle(true, true), toggle(false, false), toggle(true, false)}, 18));

    section(col, u"Keyboard focus (ring around the switch)"_s);
    auto* focused = toggle(true, true);
    // The scene finds the switch by this name, so both places must change together. If they
    // differ, the lookup gives null and no ring is shown.
    focused->setObjectName(u"focusedToggle"_s);
    col->addLayout(rowOf({focused}));

    section(col, u"Buttons — normal, pressed, disabled"_s);
    auto* pressed = new PrimaryButton(u"Pressed"_s, u"checkmark"_s, {});
    // Holds the button down without any mouse event, so a still picture can show the pressed
    // state.
    pressed->setDown(true);
    auto* disabledPrimary = new PrimaryButton(u"Disabled"_s, u"checkmark"_s, {});
    disabledPrimary->setEnabled(false);
    col->addLayout(
        rowOf({new PrimaryButton(u"Check for Updates"_s, u"arrow.clockwise"_s, {}), pressed, disabledPrimary}));
    auto* disabledSecondary = new SecondaryButton(u"Disabled"_s, u"xmark"_s, {});
    disabledSecondary->setEnabled(false);
    col->addLayout(rowOf({new SecondaryButton(u"Open Folder"_s, u"folder"_s, {}), disabledSecondary,
                          new OutlineButton(u"Reset"_s, u"arrow.counterclockwise"_s, palette::warning(), {}),
                          new OutlineButton(u"Remove"_s, u"trash"_s, palette::danger(), {})}));
    section(col, u"Long titles: Primary keeps its width, Outline truncates"_s);
    // Not made with rowOf, because the outline button needs a stretch of 1 to take what is left.
    // If the primary button needs 300 of the column's 460 pixels, the spacing of 12 leaves 148 for
    // the outline one, which has to cut its label.
    auto* tight = new QHBoxLayout;
    tight->setSpacing(12);
    tight->addWidget(new PrimaryButton(u"A long primary button title that stays whole"_s, u"sparkles"_s, {}));
    tight->addWidget(new OutlineButton(u"A very long outline button label"_s, u"link"_s, palette::accent(), {}), 1);
    col->addLayout(tight);

    section(col, u"ToggleRow — on, off (nil subtitle), empty subtitle, long subtitle"_s);
    col->addWidget(new ToggleRow(u"Play on plug-in"_s, u"powerplug.fill"_s, u"icon_plugged_in"_s,
                                 u"A sound when the charger is connected"_s, true));
    // A subtitle that is absent (nullopt) here and one that is present but empty in the next row
    // are separate cases, so each has its own example.
    col->addWidget(new ToggleRow(u"Milestones"_s, u"battery.50"_s, std::nullopt, std::nullopt, false));
    col->addWidget(new ToggleRow(u"Empty subtitle"_s, u"bell.badge.fill"_s, std::nullopt, QString(), false));
    auto* longRow = new ToggleRow(u"Low battery"_s, u"battery.25"_s, std::nullopt,
                                  u"A long subtitle wraps onto further lines and is never truncated, however much "
                                  "text the row is given."_s,
                                  true);
    // Only the switch inside the row is disabled, not the row itself, so the title and subtitle
    // stay enabled.
    longRow->toggle()->setEnabled(false);
    col->addWidget(longRow);

    section(col, u"SoundRow — long path shortened in the middle; UploadZone"_s);
    col->addWidget(new SoundRow(u"music.note"_s, u"MusicIcon"_s, palette::accent(), u"Custom sound"_s,
                                u"/home/someone/Music/Very Long Folder Name/Another Folder/my-favourite-sound.mp3"_s,
                                {}));
    col->addWidget(new UploadZone(palette::accent(), {}));

    section(col, u"Panel — PanelCard with toggle and action rows; footer rows"_s);
    auto* panel = new Backdrop(palette::appBackground());
    auto* panelCol = new QVBoxLayout(panel);
    panelCol->setContentsMargins(0, 0, 0, 0);
    panelCol->setSpacing(10);
    auto* reactions = new PanelCard(u"Reactions"_s);
    auto* rows = new QVBoxLayout;
    // Rows touch each other; the separators between them are added by hand. A new row needs its
    // own separator, and the last one has none after it.
    rows->setSpacing(0);
    rows->addWidget(new PanelToggleRow(u"hand.tap.fill"_s, u"KnockIcon"_s, u"Dudar Udi Dev"_s,
                                       u"React to knocks on the case"_s, true));
    rows->addWidget(new PanelRowSeparator);
    rows->addWidget(new PanelToggleRow(u"sun.max.fill"_s, u"icon_keep_awake"_s, u"Keep awake"_s,
                                       u"Off: a long toggle-row subtitle is not limited and wraps."_s, false));
    rows->addWidget(new PanelRowSeparator);
    // The flag after the button title is false here and true in the Empty Trash row, so both
    // values are on show.
    rows->addWidget(new PanelActionRow(u"eject.fill"_s, QString(), u"Eject Disks"_s,
                                       u"An action-row subtitle is cut to one line when it is too long"_s, u"Eject"_s,
                                       false, {}));
    rows->addWidget(new PanelRowSeparator);
    rows->addWidget(new PanelActionRow(u"trash.fill"_s, u"EmptyTrashIcon"_s, u"Empty Trash"_s, u"12 items"_s,
                                       u"Empty"_s, true, {}));
    reactions->setContentLayout(rows);
    panelCol->addWidget(reactions);
    auto* footer = new PanelCard(std::nullopt);
    auto* footerRows = new QVBoxLayout;
    footerRows->setSpacing(0);
    footerRows->addWidget(new PanelFooterRow(u"Open Tolvane"_s, u"macwindow"_s, std::nullopt, false, {}));
    footerRows->addWidget(new PanelRowSeparator);
    auto* hovered = new PanelFooterRow(u"Settings (hovered)"_s, u"gearshape"_s, u"SettingsIcon"_s, false, {});
    // Forces the hover look, since no pointer rests on the row while a shot is taken.
    hovered->setForcedHover(true);
    footerRows->addWidget(hovered);
    footerRows->addWidget(new PanelRowSeparator);
    footerRows->addWidget(new PanelFooterRow(u"Quit"_s, u"power"_s, std::nullopt, true, {}));
    footer->setContentLayout(footerRows);
    panelCol->addWidget(footer);
    // Equal minimum and maximum fix the panel at 340 pixels, so 120 of the column's 460 stay free
    // to its right.
    panel->setMinimumWidth(340);
    panel->setMaximumWidth(340);
    auto* panelRow = new QHBoxLayout;
    panelRow->addWidget(panel, 1);
    panelRow->addStretch(0);
    col->addLayout(panelRow);
    col->addStretch(1);
    return w;
}

} // namespace

// Taken with "tolvane-dev shot kit --out FILE.png". The scene reads no options of its own, so the
// argument is unnamed.
TOLVANE_DEV_SCENE("kit", "every shared card, header, icon, switch, button and row in each of its states",
                  [](const DevArgs&) -> QWidget* {
                      auto* gallery = new Backdrop(palette::appBackground());
                      auto* columns = new QHBoxLayout(gallery);
                      // With the fixed column widths below, the gallery comes to 24 + 460 + 28 +
                      // 460 + 24 = 996 pixels wide. Changing a column width changes the size of
                      // the default shot.
                      columns->setContentsMargins(24, 20, 24, 24);
                      columns->setSpacing(28);
                      QWidget* left = cardsColumn();
                      QWidget* right = controlsColumn();
                      // Fixed widths make the wrapping and shortening examples break at the same
                      // place whatever size the gallery is given.
                      left->setFixedWidth(460);
                      right->setFixedWidth(460);
                      // Without the top alignment the shorter column would be stretched to the
                      // height of the taller one.
                      columns->addWidget(left, 0, Qt::AlignTop);
                      columns->addWidget(right, 0, Qt::AlignTop);
                      // Once shown, the gallery takes keyboard focus to the switch that demonstrates the focus ring.
                      QTimer::singleShot(0, gallery, [gallery] {
                          // Focus shows only in an active window, so this comes before setFocus.
                          // The zero timer fires once events run, which in runShot is the wait
                          // after show(), and a --focus option is applied later and wins. With the
                          // gallery as context, the call is dropped if the gallery is deleted
                          // first.
                          QApplication::setActiveWindow(gallery);
                          if (auto* focused = gallery->findChild<QWidget*>(u"focusedToggle"_s))
                              focused->setFocus(Qt::TabFocusReason);
                      });
                      // The caller owns the gallery; deleting it deletes both columns and
                      // everything in them.
                      return gallery;
                  });
