/*
 * Draws the page where a user sets up knock reactions, along with the selectable cards and rows it
 * is made of. A choice is written to the preferences, whose change signal runs sync(); that reads
 * the settings back and updates the widgets, so a card does not mark itself when clicked. Changes
 * in the permission service reach sync() in the same way. The picker flag, the import error and
 * the sensor flag live in the view instead, so the code that changes them calls sync() itself.
 */
#include "reactions/ui/VaduDeRuzView.h"
#include "kit/PageScroll.h"

#include "kit/Buttons.h"
#include "kit/Cards.h"
#include "kit/Icons.h"
#include "kit/KitColors.h"
#include "kit/KitPaint.h"
#include "kit/MacToggle.h"
#include "platform/Fonts.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "reactions/BuiltInSounds.h"
#include "reactions/CustomSounds.h"
#include "reactions/ui/ReactionsUi.h"
#include "system/KeyboardLockService.h"
#include "system/PermissionSetupService.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace tolvane {

using namespace reactionsui;
using kit::column;
using kit::label;
using kit::paintBox;
using kit::row;
using kit::symbol;
using namespace kit::colors;
using kit::KitLabel;

namespace {
// Used twice: as the first text of the warning box and again in each sync().
const QString keyAccessSentence =
    u"Screenshot shortcuts need an X11 session, and this session cannot post keys. Log out and choose an X11 (Xorg) "
    "session at the login screen to use them."_s;
} // namespace

// ---- SoundChoiceCard ----

SoundChoiceCard::SoundChoiceCard(const QString& title, const QString& subtitle, std::optional<QString> detail,
                                 const QString& icon, const QString& iconAssetName, const QColor& accent,
                                 std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_titleText(title), m_accent(accent)
{
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = column(10, this);
    stack->setContentsMargins(14, 14, 14, 14);
    auto* top = row(0);
    m_icon = new IconTile(icon, slate(), iconAssetName.isEmpty() ? std::nullopt : std::optional(iconAssetName));
    top->addWidget(m_icon, 0, Qt::AlignVCenter);
    top->addStretch(1);
    // The holder keeps the mark's place in the top line, so setSelected() can swap the mark
    // without touching the rest of the layout.
    m_markHolder = new QWidget;
    column(0, m_markHolder);
    top->addWidget(m_markHolder, 0, Qt::AlignVCenter);
    stack->addLayout(top);
    auto* texts = column(4);
    texts->addWidget(label(title, 14, QFont::DemiBold, ink()));
    texts->addWidget(label(subtitle, 12, QFont::Normal, slate()));
    // Without a detail m_detail stays null, and setDetail() later does nothing instead of adding a
    // line.
    if (detail) {
        m_detail = label(*detail, 11, QFont::Medium, muted(), KitLabel::Lines::elide);
        texts->addWidget(m_detail);
    }
    stack->addLayout(texts);
    // The state line starts hidden and takes no room until setStateText() gets a value. It may
    // carry a file name, so it is shortened in the middle, which keeps both the start and the
    // extension readable.
    m_state = label({}, 11, QFont::Medium, muted(), KitLabel::Lines::elide);
    m_state->setElideMode(Qt::ElideMiddle);
    m_state->hide();
    stack->addWidget(m_state);
    // Takes up spare height, so the texts stay at the top when a card is stretched to match a
    // taller neighbour.
    stack->addStretch(1);
    // An empty function would throw when called, so the click is connected just when there is
    // something to run.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action] { action(); });
    // Creates the first mark, so it has to come after the icon, the mark holder and the state
    // label, all of which setSelected() uses without a null check.
    setSelected(false);
}

void SoundChoiceCard::setSelected(bool selected)
{
    // The test of m_mark lets the constructor's first call through: m_selected is already false
    // then, and comparing the values alone would leave the card without a mark.
    if (m_mark && m_selected == selected)
        return;
    m_selected = selected;
    m_icon->setTint(selected ? m_accent : slate());
    // Deleting a widget also takes it out of its parent and layout, so the holder has one mark at
    // a time. On the first call the pointer is null and the delete does nothing.
    delete m_mark;
    m_mark = symbol(selected ? u"checkmark.circle.fill"_s : u"circle"_s, 15, selected ? ink() : muted());
    m_markHolder->layout()->addWidget(m_mark);
    m_state->setColor(selected ? m_accent : muted());
    // The new mark does not have the mouse attribute yet. Without this call a click on it would go
    // to the mark and not to the card.
    letClicksThrough(this);
    update();
}

// No value hides the line, while an empty string would leave it visible but blank.
void SoundChoiceCard::setStateText(std::optional<QString> text)
{
    m_state->setText(text.value_or(QString()));
    m_state->setVisible(text.has_value());
}

void SoundChoiceCard::setDetail(const QString& detail)
{
    if (m_detail)
        m_detail->setText(detail);
}

// isVisibleTo() tells whether the label would show if the card did, so the answer is right even
// while the page itself is still hidden.
QString SoundChoiceCard::stateText() const { return m_state->isVisibleTo(this) ? m_state->text() : QString(); }

// Takes the width from the layout but keeps the height at 142 or more: contents 120 high give 142,
// contents 160 high give 160.
QSize SoundChoiceCard::sizeHint() const
{
    QSize size = layout()->sizeHint();
    return {size.width(), std::max(size.height(), 142)};
}

// Repeats the floor of sizeHint(), because the Preferred vertical policy lets a layout shrink the
// card down to this size.
QSize SoundChoiceCard::minimumSizeHint() const
{
    QSize size = layout()->minimumSize();
    return {size.width(), std::max(size.height(), 142)};
}

void SoundChoiceCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity applies to the frame and focus ring painted here; the labels and the icon are
    // child widgets and paint themselves.
    painter.setOpacity(kit::Button::stateOpacity(*this));
    // Half a pixel is taken off each side so that the outline stays inside the widget: a card of
    // 200 by 142 gets a face of 199 by 141 starting at 0.5, 0.5.
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    kit::paintFramedShape(painter, kit::continuousRect(face, 18), m_selected ? kit::withOpacity(ink(), 0.055) : idle(),
                          m_selected ? kit::withOpacity(ink(), 0.38) : line());
    if (hasFocus())
        kit::paintFocusRing(painter, face, 18, ink());
}

// ---- ScreenshotModeRow ----

namespace {
// What each shortcut is called and what it does; the keys come from the screenshot service's table.
struct ScreenshotModeTexts {
    const char16_t* title;
    const char16_t* description;
};

// The enum value is the index into the table, so the entries have to stay in the order of
// ScreenshotAction, and a new action needs its entry at the matching place.
const ScreenshotModeTexts& textsOf(ScreenshotAction action)
{
    static const ScreenshotModeTexts table[] = {
        {u"Selected area to clipboard", u"Show the crosshair selector and copy the capture to clipboard."},
        {u"Selected area to file", u"Show the crosshair selector and save the capture as a file."},
        {u"Full screen to clipboard", u"Capture the full screen and copy it to clipboard."},
        {u"Full screen to file", u"Capture the full screen and save it as a file."},
        {u"Window to clipboard", u"Choose a window or menu and copy it to clipboard."},
        {u"Window to file", u"Choose a window or menu and save it as a file."},
        {u"Screenshot toolbar", nullptr},
    };
    return table[static_cast<int>(action)];
}
} // namespace

QString ScreenshotModeRow::title(ScreenshotAction action) { return QString::fromUtf16(textsOf(action).title); }
// The toolbar's text names the desktop's own tool, so it is put together here; its null entry in
// the table is not read.
QString ScreenshotModeRow::description(ScreenshotAction action, ScreenshotDesktop desktop)
{
    if (action == ScreenshotAction::screenshotToolbar)
        return u"Open %1."_s.arg(screenshotToolName(desktop));
    return QString::fromUtf16(textsOf(action).description);
}
// Puts spaces around the plus signs for reading, so a chord text of "Ctrl+Shift+A" is shown as
// "Ctrl + Shift + A".
QString ScreenshotModeRow::chord(ScreenshotAction action, ScreenshotDesktop desktop)
{
    return screenshotChord(action, desktop).text().replace(u'+', u" + "_s);
}
// Both values go into one arg() call, which fills %1 and %2 in a single pass, so a percent sign in
// the title could not be taken for a placeholder.
QString ScreenshotModeRow::sharedKeysNote(ScreenshotAction action, ScreenshotDesktop desktop)
{
    const std::optional<ScreenshotAction> other = sameKeysAs(action, desktop);
    if (!other)
        return {};
    return u"Same keys as “%1” on this desktop: %2 decides what the capture does."_s.arg(title(*other),
                                                                                         screenshotToolName(desktop));
}

namespace {
// The "Replaces" box of a screenshot row.
class ChordBox : public QWidget {
public:
    explicit ChordBox(const QString& chord)
    {
        auto* stack = column(3, this);
        stack->setContentsMargins(10, 6, 10, 6);
        QFont caps = fonts::ui(9, QFont::DemiBold);
        caps.setCapitalization(QFont::AllUppercase);
        caps.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        auto* replaces = new KitLabel(u"Replaces"_s, caps, muted(), KitLabel::Lines::single);
        stack->addWidget(replaces, 0, Qt::AlignRight);
        stack->addWidget(monoLabel(chord, 12, QFont::Bold, ink()), 0, Qt::AlignRight);
    }
    // Setting this does not repaint the box. ScreenshotModeRow::setSelected() changes it before
    // its own update(), which redraws the row together with its children.
    bool selected = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        paintBox(this, 10, selected ? kit::withOpacity(ink(), 0.1) : idle(),
                 selected ? kit::withOpacity(ink(), 0.3) : line());
    }
};
} // namespace

ScreenshotModeRow::ScreenshotModeRow(ScreenshotAction action, ScreenshotDesktop desktop, std::function<void()> onSelect,
                                     QWidget* parent)
    : QAbstractButton(parent), m_action(action)
{
    setAccessibleName(title(action));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* line = row(12, this);
    line->setContentsMargins(12, 12, 12, 12);
    m_markHolder = new QWidget;
    column(0, m_markHolder);
    line->addWidget(m_markHolder, 0, Qt::AlignVCenter);
    auto* texts = column(3);
    texts->addWidget(label(title(action), 13, QFont::DemiBold, ink()));
    texts->addWidget(label(description(action, desktop), 12, QFont::Normal, slate()));
    // The constructor leaves the line out when the note is empty, so a row whose keys are not
    // shared has no gap under its description.
    if (const QString note = sharedKeysNote(action, desktop); !note.isEmpty())
        texts->addWidget(label(note, 11, QFont::Medium, muted()));
    line->addLayout(texts, 1);
    line->addSpacing(8);
    // Has to exist before setSelected() at the end of the constructor, which writes to the box
    // without a null check.
    m_chordBox = new ChordBox(chord(action, desktop));
    line->addWidget(m_chordBox, 0, Qt::AlignVCenter);
    if (onSelect)
        connect(this, &QAbstractButton::clicked, this, [onSelect] { onSelect(); });
    setSelected(false);
}

void ScreenshotModeRow::setSelected(bool selected)
{
    // As with the sound cards, a missing mark counts as a change, so the constructor's call still
    // builds the first one.
    if (m_mark && m_selected == selected)
        return;
    m_selected = selected;
    // The header knows the box as a plain QWidget because ChordBox is local to this file. The cast
    // holds as long as the constructor is the one place that sets m_chordBox, and sets it to a
    // ChordBox.
    static_cast<ChordBox*>(m_chordBox)->selected = selected;
    delete m_mark;
    m_mark = symbol(selected ? u"largecircle.fill.circle"_s : u"circle"_s, 16, selected ? ink() : muted());
    m_markHolder->layout()->addWidget(m_mark);
    // Needed after each swap of the mark, since the attribute is set on existing widgets and the
    // new mark starts without it.
    letClicksThrough(this);
    update();
}

QSize ScreenshotModeRow::sizeHint() const { return layout()->sizeHint(); }
QSize ScreenshotModeRow::minimumSizeHint() const { return layout()->minimumSize(); }
// Passes the question on to the layout, which counts its margins too, so the row can grow when its
// contents need more height at a smaller width.
int ScreenshotModeRow::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

void ScreenshotModeRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(kit::Button::stateOpacity(*this));
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    kit::paintFramedShape(painter, kit::continuousRect(face, 14), m_selected ? kit::withOpacity(ink(), 0.055) : idle(),
                          m_selected ? kit::withOpacity(ink(), 0.38) : line());
    if (hasFocus())
        kit::paintFocusRing(painter, face, 14, ink());
}

// ---- KnockNoticeBox ----

KnockNoticeBox::KnockNoticeBox(const QString& text, std::optional<NoticeAction> action, QWidget* parent)
    : QWidget(parent)
{
    auto* line = row(12, this);
    line->setContentsMargins(14, 14, 14, 14);
    line->addWidget(symbol(u"exclamationmark.triangle.fill"_s, 14, gold()), 0, Qt::AlignVCenter);
    m_text = label(text, 13, QFont::Medium, slate());
    m_text->setLineSpacing(2);
    line->addWidget(m_text, 1, Qt::AlignVCenter);
    line->addSpacing(8);
    // The button is optional, so code that looks it up later must be ready for null. The function
    // is moved out of the action, which is this constructor's own copy, and must not be used from
    // it afterwards.
    if (action)
        line->addWidget(new SecondaryButton(action->title, action->symbol, std::move(action->run)), 0,
                        Qt::AlignVCenter);
}

void KnockNoticeBox::paintEvent(QPaintEvent*) { paintBox(this, 18, Qt::white, line()); }

// ---- VaduDeRuzView ----

VaduDeRuzView::VaduDeRuzView(Preferences& preferences, PermissionSetupService& permissions,
                             ScreenshotDesktop screenshotDesktop, std::function<void(const QString&)> onPreview,
                             std::function<void()> onOpenSettings, bool sensorNeedsAttention, QWidget* parent)
    : QWidget(parent), m_preferences(preferences), m_permissions(permissions), m_screenshotDesktop(screenshotDesktop),
      m_onPreview(std::move(onPreview)), m_onOpenSettings(std::move(onOpenSettings)),
      m_sensorNeedsAttention(sensorNeedsAttention)
{
    // The cards come before the connections and the first sync(), because building them fills the
    // member pointers that sync() uses mostly without null checks. The preferences and the
    // permission service are held by reference and have to outlive the view.
    QVBoxLayout* page = installScrollingPage(this);
    page->addWidget(heroCard());
    page->addWidget(actionCard());
    page->addWidget(soundCard());
    page->addWidget(screenshotSectionCard());
    m_sensorNotice = new KnockNoticeBox(u"Sensor needs attention in Settings."_s,
                                        NoticeAction{u"Open Settings"_s, u"gearshape.fill"_s, [this] {
                                                         // Checked at the time of the click, so a view built
                                                         // without this callback shows the button but a press
                                                         // does nothing.
                                                         if (m_onOpenSettings)
                                                             m_onOpenSettings();
                                                     }});
    page->addWidget(m_sensorNotice);
    page->addStretch(1);

    connect(&m_preferences, &Preferences::changed, this, &VaduDeRuzView::sync);
    connect(&m_permissions, &PermissionSetupService::stateChanged, this, &VaduDeRuzView::sync);
    sync();
}

QWidget* VaduDeRuzView::heroCard()
{
    auto* card = new BentoCard(navyCard(), kit::withOpacity(Qt::white, 0.18));
    card->setMinimumHeight(190);
    auto* content = new QWidget;
    auto* line = row(20, content);
    line->addWidget(new TolvaneIconTile(u"hand.tap.fill"_s, u"KnockIcon"_s, Qt::white, 118, 26, 82), 0,
                    Qt::AlignVCenter);
    auto* texts = column(8);
    texts->addWidget(label(u"Knock reactions"_s, 25, QFont::DemiBold, Qt::white, KitLabel::Lines::single));
    auto* subtitle = label(u"Choose what happens when your computer detects a real knock or tap."_s, 14, QFont::Normal,
                           kit::withOpacity(Qt::white, 0.78));
    subtitle->setLineSpacing(2);
    texts->addWidget(subtitle);
    texts->addSpacing(6);
    m_heroPill = new StatusPill(u"Off"_s, false, true);
    texts->addWidget(m_heroPill, 0, Qt::AlignLeft);
    line->addLayout(texts, 1);
    m_heroSwitch = new MacToggle(MacToggleStyle{true, {}});
    m_heroSwitch->setAccessibleName(u"Knock reactions"_s);
    // clicked() comes from a press or a call of click(), not from setChecked(). That is why sync()
    // can set the switch without writing the preference again and starting a loop.
    connect(m_heroSwitch, &QAbstractButton::clicked, this, [this](bool on) { setKnockEnabled(on); });
    line->addWidget(m_heroSwitch, 0, Qt::AlignVCenter);
    // The wrapper's stretch takes the height that the card's minimum of 190 leaves over, which
    // keeps the content at the top.
    auto* wrapper = new QWidget;
    auto* wrapperLayout = column(0, wrapper);
    wrapperLayout->addWidget(content);
    wrapperLayout->addStretch(1);
    card->setContent(wrapper);
    return card;
}

QWidget* VaduDeRuzView::actionCard()
{
    auto* card = new ContentCard(u"Knock action"_s, u"hand.tap.fill"_s, std::nullopt,
                                 u"Choose what happens when Tolvane detects a knock."_s, ink(), Qt::white, line());
    auto* content = new QWidget;
    auto* line = row(12, content);
    // Each of the two cards writes the action preference when pressed; the marks move when sync()
    // reads it back, so both cannot stay selected.
    m_playCard = new SoundChoiceCard(u"Play sound"_s, u"React with a sound"_s, u"Existing behavior"_s,
                                     u"speaker.wave.2.fill"_s, u"icon_play_sound"_s, ink(),
                                     [this] { setKnockAction(KnockAction::soundReaction); });
    m_shotCard = new SoundChoiceCard(u"Take screenshot"_s, u"Trigger a screenshot shortcut"_s, std::nullopt,
                                     u"camera.viewfinder"_s, u"ScreenshotIcon"_s, ink(),
                                     [this] { setKnockAction(KnockAction::screenshot); });
    line->addWidget(m_playCard, 1);
    line->addWidget(m_shotCard, 1);
    card->setContent(content);
    return card;
}

QWidget* VaduDeRuzView::soundCard()
{
    auto* card = new ContentCard(u"Sound"_s, u"music.note"_s, u"MusicIcon"_s,
                                 u"Choose what plays when Dudar Udi Dev reacts."_s, ink(), Qt::white, line());
    auto* content = new QWidget;
    auto* stack = column(14, content);
    auto* choices = row(12);
    // The number is read once, while the card is built: a list of 12 sounds gives "12 sounds
    // included", and sync() does not renew it.
    m_builtInCard = new SoundChoiceCard(u"Built-in sounds"_s, u"Included with Tolvane"_s,
                                        QString::number(knockSoundURLs().size()) + u" sounds included"_s, u"sparkles"_s,
                                        {}, ink(), [this] { selectBuiltInSounds(); });
    m_customCard = new SoundChoiceCard(u"Custom knock sound"_s, u"Use your own sound"_s,
                                       u"MP3, WAV, M4A, AAC · max 5 seconds"_s, u"waveform"_s, {}, ink(),
                                       [this] { selectCustomSound(); });
    choices->addWidget(m_builtInCard, 1);
    choices->addWidget(m_customCard, 1);
    stack->addLayout(choices);
    stack->addWidget(new InfoNote(u"Only one custom sound can be used at a time."_s, u"info.circle.fill"_s));
    auto* buttons = row(8);
    buttons->addWidget(new PrimaryButton(u"Preview"_s, u"play.fill"_s, [this] { preview(); }));
    m_removeButton = new SecondaryButton(u"Remove custom sound"_s, u"xmark.circle.fill"_s,
                                         [this] { deleteCustomSound(); });
    buttons->addWidget(m_removeButton);
    buttons->addStretch(1);
    stack->addLayout(buttons);
    // warningLine() stores its label in m_uploadErrorText, so sync() can change the message and
    // show or hide the whole row separately.
    m_uploadErrorRow = warningLine(&m_uploadErrorText, 12);
    stack->addWidget(m_uploadErrorRow);
    card->setContent(content);
    return card;
}

QWidget* VaduDeRuzView::screenshotSectionCard()
{
    auto* card = new ContentCard(u"Screenshot action"_s, u"camera.viewfinder"_s, u"ScreenshotIcon"_s,
                                 u"Use a knock instead of a screenshot shortcut."_s, ink(), Qt::white, line());
    auto* content = new QWidget;
    auto* stack = column(10, content);
    for (ScreenshotAction action : allScreenshotActions()) {
        // The action is captured by value: the loop variable is gone by the time a row is clicked,
        // and each row needs its own.
        auto* modeRow = new ScreenshotModeRow(action, m_screenshotDesktop,
                                              [this, action] { setScreenshotAction(action); });
        m_rows.append(modeRow);
        stack->addWidget(modeRow);
    }
    auto* warning = new KnockNoticeBox(
        keyAccessSentence, NoticeAction{u"Check Again"_s, u"arrow.clockwise"_s, [this] { checkKeyAccessAgain(); }});
    m_accessibilityWarning = warning;
    m_accessibilityText = warning->textLabel();
    // Found by type, which works because the box's layout has made the button its child. The box
    // holds one SecondaryButton at most, so there is no doubt which one is meant.
    m_accessibilityButton = warning->findChild<SecondaryButton*>();
    stack->addWidget(warning);
    card->setContent(content);
    m_screenshotSection = card;
    return card;
}

void VaduDeRuzView::setSensorNeedsAttention(bool needsAttention)
{
    m_sensorNeedsAttention = needsAttention;
    sync();
}

// Hides QWidget::isEnabled() and answers another question: whether knock reactions are switched
// on, not whether the widget takes input. A call through a QWidget pointer still gets Qt's answer.
// An unset preference counts as off.
bool VaduDeRuzView::isEnabled() const { return m_preferences.boolValue(prefkeys::slapSoundsEnabled).value_or(false); }

QString VaduDeRuzView::customSlapPath() const
{
    return m_preferences.stringValue(prefkeys::slapCustomSoundPath).value_or(QString());
}

QString VaduDeRuzView::selectedSource() const
{
    return m_preferences.stringValue(prefkeys::slapSoundSource).value_or(u"default"_s);
}

// There are two fallbacks: an unset key is passed on as an empty string, and a value that
// knockActionFromRaw() does not recognise becomes soundReaction. Callers therefore get a valid
// action even from a stored value this code does not know.
KnockAction VaduDeRuzView::knockAction() const
{
    return knockActionFromRaw(m_preferences.stringValue(prefkeys::knockAction).value_or(QString()))
        .value_or(KnockAction::soundReaction);
}

// Works like knockAction(), with selectedAreaToFile as the fallback.
ScreenshotAction VaduDeRuzView::screenshotAction() const
{
    return screenshotActionFromRaw(m_preferences.stringValue(prefkeys::screenshotAction).value_or(QString()))
        .value_or(ScreenshotAction::selectedAreaToFile);
}

bool VaduDeRuzView::customSoundPresent() const { return customSoundExists(customSlapPath()); }
// Both conditions count. If the source is "custom" but the file is gone, the built-in card is
// shown as selected and preview() passes an empty path, while the stored source stays as it is.
bool VaduDeRuzView::customSoundActive() const { return selectedSource() == u"custom"_s && customSoundPresent(); }
QString VaduDeRuzView::activeCustomSoundPath() const { return customSoundActive() ? customSlapPath() : QString(); }
QString VaduDeRuzView::customSoundFileName() const { return QFileInfo(customSlapPath()).fileName(); }

// The order of the checks matters: an open picker outranks the rest, and a missing file outranks
// the stored source. With a file present but the built-in source chosen, a path ending in
// "sounds/knock.wav" shows as "knock.wav", which tells the user what a tap would bring back.
QString VaduDeRuzView::customSoundStateText() const
{
    if (m_isPresentingPicker)
        return u"Opening picker..."_s;
    if (!customSoundPresent())
        return u"No custom sound set"_s;
    if (selectedSource() != u"custom"_s)
        return customSoundFileName();
    return u"Selected · tap to replace"_s;
}

void VaduDeRuzView::setString(const QString& key, const QString& value) { m_preferences.setString(key, value); }

// Calls sync() directly, so the switch and the pill show the stored value even if the write brings
// no change signal.
void VaduDeRuzView::setKnockEnabled(bool enabled)
{
    m_preferences.setBool(prefkeys::slapSoundsEnabled, enabled);
    sync();
}

void VaduDeRuzView::setKnockAction(KnockAction action) { setString(prefkeys::knockAction, rawValue(action)); }
void VaduDeRuzView::setScreenshotAction(ScreenshotAction action)
{
    setString(prefkeys::screenshotAction, rawValue(action));
}
void VaduDeRuzView::selectBuiltInSounds() { setString(prefkeys::slapSoundSource, u"default"_s); }

// A tap has two meanings. If a custom sound exists but is not in use, the tap just switches back
// to it; if it is already in use, or there is none, the tap opens the picker to replace or add
// one.
void VaduDeRuzView::selectCustomSound()
{
    if (customSoundPresent() && selectedSource() != u"custom"_s) {
        setString(prefkeys::slapSoundSource, u"custom"_s);
        return;
    }
    presentCustomSoundPicker();
}

void VaduDeRuzView::presentCustomSoundPicker()
{
    // A second tap is ignored from here until runCustomSoundImport() clears the flag, so two
    // choosers cannot be queued.
    if (m_isPresentingPicker)
        return;
    // Clears the message of an earlier failed import, so it does not stand beside a new attempt.
    m_uploadError.reset();
    m_isPresentingPicker = true;
    sync();
    // The tap returns at once; the chooser opens on the next turn of the event loop.
    QTimer::singleShot(0, this, &VaduDeRuzView::runCustomSoundImport);
}

void VaduDeRuzView::runCustomSoundImport()
{
    const CustomSoundDestination destination = slapSoundDestination();
    // The view may be destroyed while the chooser is open. The pointer turns null in that case,
    // and no member may be touched after openFile() before it has been checked.
    QPointer<VaduDeRuzView> self(this);
    const std::optional<QString> chosen = FileChooser::shared().openFile(customSoundChooserRequest(window()));
    if (!self)
        return;
    if (chosen && !chosen->isEmpty()) { // a cancel shows nothing
        if (const auto result = importCustomSound(*chosen, destination.subfolder, destination.baseName)) {
            // The path is written before the source, so whoever reacts to the switch to "custom"
            // already finds the new file recorded. A failed import writes neither and leaves the
            // previous choice in place.
            setString(prefkeys::slapCustomSoundPath, *result);
            setString(prefkeys::slapSoundSource, u"custom"_s);
        } else {
            m_uploadError = errorDescription(result.error());
        }
    }
    // Reached after success, failure and cancel alike; otherwise the card would stay at "Opening
    // picker..." and refuse further taps. The flag is not a preference, so sync() has to be called
    // here.
    m_isPresentingPicker = false;
    sync();
}

// The file goes first, because its path is known just from the preference that the next line
// clears. Going back to the default source then leaves no setting that points at the removed
// sound.
void VaduDeRuzView::deleteCustomSound()
{
    removeCustomSound(customSlapPath());
    setString(prefkeys::slapCustomSoundPath, QString());
    setString(prefkeys::slapSoundSource, u"default"_s);
}

void VaduDeRuzView::preview()
{
    if (m_onPreview)
        m_onPreview(activeCustomSoundPath());
}

// Asks the keyboard service again and stores the answer in the permission service. The view does
// not refresh itself here; it relies on stateChanged to run sync().
void VaduDeRuzView::checkKeyAccessAgain()
{
    const bool available = m_permissions.keyboardLock().refreshAccessibilityPermission();
    m_permissions.setAccessibilityStatus(available ? PermissionStatus::active : PermissionStatus::needed);
    m_permissions.updateSetupState();
}

// May run at any time and any number of times: it works from the stored state, not from what
// changed, and the cards and rows return early when their selection is the same.
void VaduDeRuzView::sync()
{
    const bool enabled = isEnabled();
    if (m_heroSwitch->isChecked() != enabled)
        m_heroSwitch->setChecked(enabled);
    m_heroPill->setText(enabled ? u"On"_s : u"Off"_s);
    m_heroPill->setOn(enabled);

    const bool screenshot = knockAction() == KnockAction::screenshot;
    m_playCard->setSelected(!screenshot);
    m_shotCard->setSelected(screenshot);

    const bool active = customSoundActive();
    m_builtInCard->setSelected(!active);
    m_customCard->setSelected(active);
    m_customCard->setStateText(customSoundStateText());
    // Depends on the file and not on the chosen source, so an unused custom sound can still be
    // removed while the built-in sounds are selected.
    m_removeButton->setVisible(customSoundPresent());
    m_uploadErrorText->setText(m_uploadError.value_or(QString()));
    m_uploadErrorRow->setVisible(m_uploadError.has_value());

    // Hides the shortcut rows and the key warning inside the section while a knock plays a sound.
    // The sound card is left visible for both actions.
    m_screenshotSection->setVisible(screenshot);
    const ScreenshotAction chosen = screenshotAction();
    for (ScreenshotModeRow* modeRow : std::as_const(m_rows))
        modeRow->setSelected(modeRow->action() == chosen);
    // Where the session can never post keys, the warning says so and offers no button that cannot help; in an
    // X11 session whose check failed, "Check Again" asks once more.
    const bool applicable = m_permissions.accessibilityApplicable();
    // The box is part of the screenshot section, so it appears on screen just when that section is
    // shown as well.
    m_accessibilityWarning->setVisible(!isSatisfied(m_permissions.accessibilityStatus()));
    m_accessibilityText->setText(keyAccessSentence);
    // The button was looked up with findChild(), which gives null when the box has none.
    if (m_accessibilityButton)
        m_accessibilityButton->setVisible(applicable);
    m_sensorNotice->setVisible(m_sensorNeedsAttention);
}

} // namespace tolvane
