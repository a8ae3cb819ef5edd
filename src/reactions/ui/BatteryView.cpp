/*
 * Builds the battery sounds page: a header card with the master switch, and a card for each charge
 * event in page order. PowerMonitor holds the settings. Controls write to it, and its
 * settingsChanged signal leads back to sync, which copies the stored values into the widgets. A
 * card keeps only passing state itself, such as messages, the staged file and the title being
 * typed. An import runs from the picker to a staged copy, then to the title sheet, and ends in
 * either saveCustomTitle or cancelTitleEntry, which both clear that state.
 */
#include "reactions/ui/BatteryView.h"
#include "kit/PageScroll.h"

#include "kit/Buttons.h"
#include "kit/CardGrid.h"
#include "kit/Cards.h"
#include "kit/KitColors.h"
#include "kit/KitPaint.h"
#include "kit/MacToggle.h"
#include "kit/Rows.h"
#include "platform/Fonts.h"
#include "reactions/BuiltInSounds.h"
#include "reactions/CustomSounds.h"
#include "reactions/PowerMonitor.h"
#include "reactions/SoundManager.h"
#include "reactions/ui/BatterySettingRows.h"
#include "reactions/ui/ReactionsUi.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace tolvane {

using namespace reactionsui;
using kit::column;
using kit::label;
using kit::row;
using namespace kit::colors;
using kit::KitLabel;

namespace {
// Full opacity is stored as having no effect at all, so a fully opaque widget paints directly
// instead of through an offscreen pixmap. opacityOf relies on the same convention and reads a
// missing effect as 1.0.
void setOpacity(QWidget* widget, qreal opacity)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (opacity >= 1.0) {
        // Passing nullptr makes the widget delete its current effect, so the pointer must not be
        // used after this.
        if (effect)
            widget->setGraphicsEffect(nullptr);
        return;
    }
    // An effect left by an earlier call is reused. The widget owns the effect, so nothing here has
    // to free it.
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

qreal opacityOf(const QWidget* widget)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

// The staged copy of a new sound sits beside the stored one until Save promotes it.
QString stagedBaseName(ChargeEvent event) { return BatteryEventCard::importBaseName(event) + u"_pending"_s; }

struct EventLook {
    QString symbol;
    QString asset;
    QString subtitle;
};

EventLook look(ChargeEvent event)
{
    // There is no default case, so a compiler can warn when an enumerator is added without a look.
    // A value outside the listed cases gets empty strings.
    switch (event) {
    case ChargeEvent::chargerConnected:
        return {u"powerplug.fill"_s, u"icon_plugged_in"_s, u"Play a sound when power connects."_s};
    case ChargeEvent::lowBattery:
        // The asset stays empty here. The card's constructor turns an empty asset into nullopt and
        // passes the symbol alone.
        return {u"battery.25"_s, {}, u"Get a sound before your computer runs low."_s};
    case ChargeEvent::chargerUnplugged:
        return {u"bolt.slash.fill"_s, u"icon_unplugged"_s, u"Hear it when your charger disconnects."_s};
    case ChargeEvent::batteryPercentage:
        return {u"battery.50"_s, u"icon_battery_milestone"_s, u"Pick a battery level and give it a sound."_s};
    }
    return {};
}
} // namespace

// ---- titles ----

int graphemeCount(const QString& text)
{
    // The finder starts at position 0 and each call moves it to the end of the next cluster, until
    // it returns -1. "ab" stops at 1 and 2 and gives 2; "e" followed by a combining accent stops
    // once and gives 1; empty text gives 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// Trims first and measures afterwards, so blanks around a title never count towards the limit. The
// trimmed title is returned even with an error, so callers must test error rather than title.
TitleCheck checkCustomTitle(const QString& input)
{
    qsizetype start = 0;
    qsizetype end = input.size();
    auto isBlank = [](QChar c) {
        return c == u' ' || c == u'\t' || c == QChar(0x00A0) || c.category() == QChar::Separator_Space;
    };
    // Both loops stop where start meets end, so text made only of blanks leaves an empty range.
    // For two spaces, "Ding" and a tab, start becomes 2 and end drops from 7 to 6, and mid(2, 4)
    // yields "Ding".
    while (start < end && isBlank(input.at(start)))
        ++start;
    while (end > start && isBlank(input.at(end - 1)))
        --end;
    const QString title = input.mid(start, end - start);
    if (title.isEmpty())
        return {title, u"Please enter a title."_s};
    // Exactly 40 clusters pass and 41 fail. The message spells the number out, so it has to change
    // together with maximumCustomTitleLength.
    if (graphemeCount(title) > maximumCustomTitleLength)
        return {title, u"Title must be 40 characters or fewer."_s};
    return {title, {}};
}

// ---- TitleEntrySheet ----

TitleEntrySheet::TitleEntrySheet(const QString& eventTitle, const QString& titleText, std::function<void()> onSave,
                                 std::function<void()> onCancel, QWidget* parent)
    : QDialog(parent), m_onSave(std::move(onSave)), m_onCancel(std::move(onCancel))
{
    setWindowTitle(u"Name this sound"_s);
    // Blocks only the parent window. The sheet is shown with open(), which returns at once, so the
    // answer arrives through the two callbacks and not as a dialog result.
    setWindowModality(Qt::WindowModal);
    setFixedWidth(380);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, pageBackground());
    setPalette(background);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(20);
    auto* head = column(6);
    head->addWidget(label(u"Name this sound"_s, 19, QFont::DemiBold, ink()));
    head->addWidget(label(u"Give this %1 sound a short name."_s.arg(eventTitle.toLower()), 13, QFont::Normal, slate()));
    stack->addLayout(head);
    m_field = new QLineEdit(titleText);
    m_field->setPlaceholderText(u"e.g. My custom sound"_s);
    m_field->setFont(fonts::ui(13));
    m_field->setAccessibleName(u"Title"_s);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { m_onSave(); });
    stack->addWidget(m_field);
    // warningLine returns the row and hands back its label through m_error. setErrorText needs
    // both: the label for the text and the row to show or hide it.
    m_errorRow = warningLine(&m_error, 11);
    m_errorRow->hide();
    stack->addWidget(m_errorRow);
    auto* buttons = row(8);
    auto* cancel = new QPushButton(u"Cancel"_s);
    // A push button in a dialog is auto-default, so without this Cancel would take over the
    // default role from Save whenever it has focus.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, [this] { m_onCancel(); });
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    auto* save = new QPushButton(u"Save"_s);
    save->setDefault(true);
    QPalette tint = save->palette();
    tint.setColor(QPalette::Button, ink());
    tint.setColor(QPalette::ButtonText, Qt::white);
    save->setPalette(tint);
    connect(save, &QPushButton::clicked, this, [this] { m_onSave(); });
    buttons->addWidget(save);
    stack->addLayout(buttons);
}

QString TitleEntrySheet::titleText() const { return m_field->text(); }
void TitleEntrySheet::setTitleText(const QString& text)
{
    // setText moves the cursor to the end and drops the selection and undo history, so equal text
    // is left alone.
    if (m_field->text() != text)
        m_field->setText(text);
}
void TitleEntrySheet::setErrorText(const QString& text)
{
    m_error->setText(text);
    m_errorRow->setVisible(!text.isEmpty());
}
QString TitleEntrySheet::errorText() const { return m_error->text(); }

// Replaces QDialog's own reject without calling it, so the sheet does not hide itself. The owner's
// cancel callback has to close it, which cancelTitleEntry does through closeSheet.
void TitleEntrySheet::reject() { m_onCancel(); }

void TitleEntrySheet::keyPressEvent(QKeyEvent* event)
{
    // Return saves (through the field or the default button); Escape cancels.
    if (event->key() == Qt::Key_Escape) {
        // Returning here keeps the event from QDialog, whose own Escape handling would call reject
        // and run the cancel callback a second time.
        m_onCancel();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- BatteryEventCard ----

QString BatteryEventCard::cardTitle(ChargeEvent event)
{
    switch (event) {
    case ChargeEvent::chargerConnected:
        return u"Plugged In"_s;
    case ChargeEvent::lowBattery:
        return u"Low Battery"_s;
    case ChargeEvent::chargerUnplugged:
        return u"Unplugged"_s;
    case ChargeEvent::batteryPercentage:
        return u"Battery Milestone"_s;
    }
    return {};
}

QString BatteryEventCard::importBaseName(ChargeEvent event) { return chargeSoundDestination(event).baseName; }

BatteryEventCard::BatteryEventCard(PowerMonitor& power, SoundManager& sound, ChargeEvent event, QWidget* parent)
    : QWidget(parent), m_power(power), m_sound(sound), m_event(event)
{
    auto* outer = column(0, this);
    const EventLook l = look(event);
    m_card = new ContentCard(cardTitle(event), l.symbol, l.asset.isEmpty() ? std::nullopt : std::optional(l.asset),
                             l.subtitle, ink(), lavenderCard(), line());
    outer->addWidget(m_card);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(13);
    m_card->setContentLayout(body);

    m_enabledRow = new ToggleRow(u"Enabled"_s, u"checkmark.circle.fill"_s, std::nullopt, std::nullopt,
                                 m_power.isEnabled(event));
    connect(m_enabledRow, &ToggleRow::toggled, this, [this](bool on) {
        // sync sets the switch to the stored value, so any toggled signal that causes finds both
        // sides equal and stops here. Only a real change by the user is written.
        if (m_power.isEnabled(m_event) != on)
            m_power.setEnabled(on, m_event);
    });
    body->addWidget(m_enabledRow);
    // Only this event has a level to choose. For the others m_milestone stays null, and sync has
    // to check for that.
    if (event == ChargeEvent::batteryPercentage) {
        m_milestone = new BatteryMilestoneControl([this] { return m_power.batteryPercentageValue(); },
                                                  [this](int value) { m_power.setBatteryPercentageValue(value); });
        body->addWidget(m_milestone);
    }
    body->addWidget(new DividerLine);
    m_soundArea = new QWidget;
    m_soundLayout = column(13, m_soundArea);
    body->addWidget(m_soundArea);
    m_uploadErrorRow = warningLine(&m_uploadErrorText, 12);
    body->addWidget(m_uploadErrorRow);
    m_volume = new BatteryVolumeRow([this] { return m_power.volume(m_event); },
                                    [this](double volume) { m_power.setVolume(volume, m_event); });
    body->addWidget(m_volume);
    body->addWidget(new DividerLine);
    RepeatSettingsRow::Binding binding;
    binding.repeatCount = [this] { return m_power.repeatCount(m_event); };
    binding.setRepeatCount = [this](int count) { m_power.setRepeatCount(count, m_event); };
    binding.intervalPreset = [this] { return m_power.repeatIntervalPreset(m_event); };
    binding.setIntervalPreset = [this](RepeatIntervalPreset preset) {
        m_power.setRepeatIntervalPreset(preset, m_event);
    };
    binding.customMinutes = [this] { return static_cast<int>(m_power.customRepeatMinutes(m_event)); };
    binding.customSeconds = [this] { return static_cast<int>(m_power.customRepeatSeconds(m_event)); };
    // Read anew on each call, so the row gets the current message once validateCustomDelay has set
    // or cleared it and called sync.
    binding.validationMessage = [this] { return m_customIntervalError; };
    binding.accent = ink();
    binding.onSetCustomMinutes = [this](int value) { validateCustomDelay(true, value); };
    binding.onSetCustomSeconds = [this](int value) { validateCustomDelay(false, value); };
    m_repeat = new RepeatSettingsRow(std::move(binding));
    body->addWidget(m_repeat);

    // Connected last because sync uses almost every widget pointer above, and most of them have no
    // initial value until the constructor sets them.
    connect(&m_power, &PowerMonitor::settingsChanged, this, &BatteryEventCard::sync);
    sync();
}

bool BatteryEventCard::customSoundPresent() const { return customSoundExists(m_power.customSoundPath(m_event)); }

int BatteryEventCard::builtInSoundCount() const
{
    return static_cast<int>(BatteryDefaultSoundLibrary::soundsByEvent().value(m_event).size());
}

QString BatteryEventCard::soundRowTitle() const
{
    // A custom sound wins over the built-in ones. Without one, a single built-in file shows its
    // name without the last extension, none gives a notice, and three give "Shuffles 3 sounds".
    if (customSoundPresent())
        return m_power.customTitle(m_event);
    const QStringList sounds = BatteryDefaultSoundLibrary::soundsByEvent().value(m_event);
    if (sounds.size() == 1)
        return QFileInfo(sounds.first()).completeBaseName();
    if (sounds.isEmpty())
        return u"No built-in sound"_s;
    return u"Shuffles %1 sounds"_s.arg(sounds.size());
}

QString BatteryEventCard::soundRowDetail() const
{
    if (customSoundPresent())
        return u"Custom sound"_s;
    return builtInSoundCount() >= 1 ? u"Built-in sound"_s : u"No sound available"_s;
}

void BatteryEventCard::rebuildSoundArea()
{
    const bool custom = customSoundPresent();
    // The key covers everything the area displays, for example "c", the title and "Custom sound".
    // The null character keeps neighbouring fields from running together. Anything new shown here
    // that depends on other state must join the key, or the area will go stale.
    const QString key = QStringList{custom ? u"c"_s : u"b"_s, soundRowTitle(), soundRowDetail()}.join(QChar(0));
    // sync runs on every settings change, volume included, so unchanged content keeps its widgets.
    // Replacing a sound under the same title also ends here, which works because the buttons look
    // up the current path when clicked.
    if (key == m_soundAreaKey)
        return;
    m_soundAreaKey = key;
    while (QLayoutItem* item = m_soundLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Remove's own callback leads here through deleteCustomSound and sync, so the clicked
            // button must outlive this call; deleteLater waits for the event loop. Until then it
            // is still a child of the area, and hiding it keeps it off the screen.
            w->hide();
            w->deleteLater();
        }
        // takeAt passes ownership of the layout item to the caller. Deleting the item does not
        // delete its widget.
        delete item;
    }
    m_soundLayout->addWidget(new SoundRow(custom ? u"waveform"_s : u"sparkles"_s, std::nullopt, ink(), soundRowTitle(),
                                          soundRowDetail(), [this] { previewSound(); }));
    if (custom) {
        auto* buttons = new QWidget;
        auto* line = row(8, buttons);
        line->addWidget(
            new OutlineButton(u"Replace"_s, u"arrow.up.circle.fill"_s, ink(), [this] { presentSoundPicker(); }));
        line->addWidget(
            new OutlineButton(u"Remove"_s, u"xmark.circle.fill"_s, slate(), [this] { deleteCustomSound(); }));
        line->addStretch(1);
        m_soundLayout->addWidget(buttons);
    } else {
        m_soundLayout->addWidget(new UploadZone(ink(), [this] { presentSoundPicker(); }));
        if (builtInSoundCount() == 0)
            m_soundLayout->addWidget(new InfoNote(
                u"No built-in sound found for this event yet. Upload a custom sound, or add one to its Battery Sound folder."_s,
                u"exclamationmark.triangle.fill"_s));
    }
}

void BatteryEventCard::sync()
{
    const bool master = m_power.chargeReactionsEnabled();
    if (m_enabledRow->isOn() != m_power.isEnabled(m_event))
        m_enabledRow->setOn(m_power.isEnabled(m_event));
    rebuildSoundArea();
    m_uploadErrorText->setText(m_uploadError.value_or(QString()));
    m_uploadErrorRow->setVisible(m_uploadError.has_value());
    m_volume->sync();
    m_repeat->sync();
    if (m_milestone)
        m_milestone->sync();
    // Master off: the card fades; the event switch, the level and the repeats are off limits.
    setOpacity(m_card, master ? 1.0 : 0.82);
    // The volume row and the sound area are left out on purpose, so sounds can still be previewed,
    // replaced and adjusted while the master switch is off. The fade adds to the card's: 0.82
    // times 0.55 shows these rows at about 0.45.
    for (QWidget* item :
         {static_cast<QWidget*>(m_enabledRow), static_cast<QWidget*>(m_milestone), static_cast<QWidget*>(m_repeat)}) {
        if (!item)
            continue;
        item->setEnabled(master);
        setOpacity(item, master ? 1.0 : 0.55);
    }
    // The pointer is null unless a sheet is open. Saving and importing only set m_titleError and
    // rely on this line to show it.
    if (m_sheet)
        m_sheet->setErrorText(m_titleError);
}

qreal BatteryEventCard::cardOpacity() const { return opacityOf(m_card); }
qreal BatteryEventCard::settingsOpacity() const { return opacityOf(m_repeat); }

void BatteryEventCard::previewSound()
{
    m_sound.playBatterySound(m_power.customSoundPath(m_event), m_event, m_power.volume(m_event));
}

void BatteryEventCard::presentSoundPicker()
{
    // Allows one import at a time, since a card has a single staged file name and a second import
    // would write over the copy still waiting for its title.
    if (m_isPresentingSoundPicker || m_showingTitleEntry)
        return;
    m_uploadError.reset();
    m_isPresentingSoundPicker = true;
    sync();
    // Lets the click handler finish and the refreshed card paint before the chooser opens. With
    // the card as context, the call is dropped if the card is destroyed first.
    QTimer::singleShot(0, this, &BatteryEventCard::runCustomSoundImport);
}

void BatteryEventCard::runCustomSoundImport()
{
    // The chosen file is checked and copied under a staged name; the stored sound stays until Save.
    const CustomSoundDestination destination = chargeSoundDestination(m_event);
    // The card may be destroyed while the chooser is open. After openFile returns, no member may
    // be touched until this pointer has been checked.
    QPointer<BatteryEventCard> self(this);
    const std::optional<QString> chosen = FileChooser::shared().openFile(customSoundChooserRequest(window()));
    if (!self)
        return;
    // Cleared before the outcomes split, so cancelling, failing and succeeding all leave the card
    // ready for another pick.
    m_isPresentingSoundPicker = false;
    if (!chosen || chosen->isEmpty()) { // cancelled: nothing to show
        sync();
        return;
    }
    const auto result = importCustomSound(*chosen, destination.subfolder, stagedBaseName(m_event));
    if (result) {
        m_pendingFilePath = *result;
        const QString stored = m_power.customTitle(m_event);
        // A replacement starts from the title already stored. A first import has none and suggests
        // the card's name, such as "Plugged In".
        m_titleInput = stored.isEmpty() ? cardTitle(m_event) : stored;
        m_titleError.clear();
        showSheet();
    } else {
        m_uploadError = errorDescription(result.error());
    }
    sync();
}

void BatteryEventCard::showSheet()
{
    m_showingTitleEntry = true;
    auto* sheet = new TitleEntrySheet(
        cardTitle(m_event), m_titleInput, [this] { saveCustomTitle(); }, [this] { cancelTitleEntry(); }, this);
    // textEdited fires for typing but not for setText, so setTitleInput has to update m_titleInput
    // itself and causes no echo here.
    connect(sheet->field(), &QLineEdit::textEdited, this, [this](const QString& text) { m_titleInput = text; });
    m_sheet = sheet;
    sheet->open();
}

void BatteryEventCard::closeSheet()
{
    m_showingTitleEntry = false;
    if (m_sheet) {
        TitleEntrySheet* sheet = m_sheet;
        // Cleared before hiding, so any later sync treats the sheet as gone. Deletion is deferred
        // because this usually runs inside a handler of the sheet's own button or key event.
        m_sheet = nullptr;
        sheet->hide();
        sheet->deleteLater();
    }
}

void BatteryEventCard::setTitleInput(const QString& text)
{
    m_titleInput = text;
    if (m_sheet)
        m_sheet->setTitleText(text);
}

void BatteryEventCard::saveCustomTitle()
{
    const TitleCheck check = checkCustomTitle(m_titleInput);
    // A rejected title leaves the sheet open and the staged file in place, so the user can correct
    // the text and save again. A failed copy below is handled the same way.
    if (!check.error.isEmpty()) {
        m_titleError = check.error;
        sync();
        return;
    }
    // Promote the staged copy to the event's name (this replaces the earlier sound), then drop the stage.
    const CustomSoundDestination destination = chargeSoundDestination(m_event);
    const auto promoted = copyCustomSound(m_pendingFilePath, destination.subfolder, destination.baseName);
    if (!promoted) {
        m_titleError = errorDescription(promoted.error());
        sync();
        return;
    }
    // Runs only after the copy has succeeded. Removing the staged file earlier would leave nothing
    // to retry with.
    removeCustomSound(m_pendingFilePath);
    m_power.setCustomSoundPath(*promoted, m_event);
    m_power.setCustomTitle(check.title, m_event);
    closeSheet();
    m_pendingFilePath.clear();
    m_titleInput.clear();
    m_titleError.clear();
    sync();
}

void BatteryEventCard::cancelTitleEntry()
{
    // Only the staged copy goes; the stored sound was never touched.
    removeCustomSound(m_pendingFilePath);
    m_pendingFilePath.clear();
    m_titleInput.clear();
    m_titleError.clear();
    closeSheet();
    sync();
}

void BatteryEventCard::deleteCustomSound()
{
    // The path has to be read for the removal before the next line clears it.
    removeCustomSound(m_power.customSoundPath(m_event));
    m_power.setCustomSoundPath(QString(), m_event);
    m_power.setCustomTitle(QString(), m_event);
    sync();
}

// The setter's result decides the message: a refused value sets it, and it stays until a later
// value is accepted.
void BatteryEventCard::validateCustomDelay(bool minutes, int value)
{
    const bool taken = minutes ? m_power.setCustomRepeatMinutes(value, m_event)
                               : m_power.setCustomRepeatSeconds(value, m_event);
    if (taken)
        m_customIntervalError.reset();
    else
        m_customIntervalError = u"Custom delay can't be 0 seconds."_s;
    // Needed after a refusal too, when the stored value may not have changed. It passes on the new
    // message and lets the steppers, which never move by themselves, show the stored values.
    sync();
}

// ---- BatteryView ----

const QList<ChargeEvent>& BatteryView::pageOrder()
{
    static const QList<ChargeEvent> order{ChargeEvent::chargerConnected, ChargeEvent::chargerUnplugged,
                                          ChargeEvent::lowBattery, ChargeEvent::batteryPercentage};
    return order;
}

BatteryView::BatteryView(PowerMonitor& power, SoundManager& sound, QWidget* parent)
    : QWidget(parent), m_power(power), m_sound(sound)
{
    QVBoxLayout* page = installScrollingPage(this);
    auto* header = new ContentCard(u"Battery sounds"_s, u"battery.100.bolt"_s, u"BatterySoundIcon"_s,
                                   u"Turn battery and charger moments into sounds."_s, ink(), lavenderCard(), line());
    auto* headerBody = new QWidget;
    auto* headerStack = column(12, headerBody);
    m_masterRow = new QWidget;
    auto* masterLine = row(14, m_masterRow);
    m_status = label({}, 13, QFont::Medium, slate());
    masterLine->addWidget(m_status, 1, Qt::AlignVCenter);
    m_master = new MacToggle(MacToggleStyle{});
    m_master->setAccessibleName(u"Battery sounds"_s);
    // Uses clicked rather than toggled because setChecked in sync emits only toggled. Refreshing
    // the switch therefore never writes the setting back.
    connect(m_master, &QAbstractButton::clicked, this, [this](bool on) { m_power.setChargeReactionsEnabled(on); });
    masterLine->addWidget(m_master, 0, Qt::AlignVCenter);
    headerStack->addWidget(m_masterRow);
    m_offNote = new InfoNote(u"Battery sounds are off. Your sounds stay saved."_s, u"pause.circle.fill"_s);
    headerStack->addWidget(m_offNote);
    m_noBattery = new InfoNote(u"Battery features are only available on computers with an internal battery."_s,
                               u"battery.slash"_s);
    headerStack->addWidget(m_noBattery);
    header->setContent(headerBody);
    page->addWidget(header);

    m_grid = new CardGrid;
    // The cards are built even without a battery. sync merely hides the grid, so they can appear
    // later without being rebuilt.
    for (ChargeEvent event : pageOrder()) {
        auto* card = new BatteryEventCard(m_power, m_sound, event);
        m_cards.append(card);
        m_grid->addCard(card);
    }
    page->addWidget(m_grid);
    page->addStretch(1);

    connect(&m_power, &PowerMonitor::settingsChanged, this, &BatteryView::sync);
    connect(&m_power, &PowerMonitor::stateChanged, this, &BatteryView::sync);
    sync();
    m_master->settle();
}

QList<BatteryEventCard*> BatteryView::eventCards() const
{
    // Gives an empty list while the grid is hidden, although m_cards still holds the cards.
    return m_power.hasInternalBattery() ? m_cards : QList<BatteryEventCard*>();
}

void BatteryView::sync()
{
    const bool battery = m_power.hasInternalBattery();
    const bool enabled = m_power.chargeReactionsEnabled();
    m_masterRow->setVisible(battery);
    m_noBattery->setVisible(!battery);
    // At most one of the two notes is visible: without a battery only that notice shows, even when
    // the master switch is off as well.
    m_offNote->setVisible(battery && !enabled);
    m_grid->setVisible(battery);
    m_status->setText(enabled ? u"Battery sound cues are active."_s : u"Battery sound cues are paused."_s);
    if (m_master->isChecked() != enabled)
        m_master->setChecked(enabled);
}

} // namespace tolvane
