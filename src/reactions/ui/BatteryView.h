#pragma once

#include "reactions/ReactionModels.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace tolvane {

class BatteryMilestoneControl;
class BatteryVolumeRow;
class CardGrid;
class ContentCard;
class MacToggle;
class PowerMonitor;
class RepeatSettingsRow;
class SoundManager;
class ToggleRow;
namespace kit {
class KitLabel;
}

// Names an imported sound: a window-modal sheet with the title field, its message, Cancel and Save.
class TitleEntrySheet : public QDialog {
    Q_OBJECT
public:
    TitleEntrySheet(const QString& eventTitle, const QString& titleText, std::function<void()> onSave,
                    std::function<void()> onCancel, QWidget* parent = nullptr);
    QString titleText() const;
    void setTitleText(const QString& text);
    void setErrorText(const QString& text);
    QString errorText() const;
    QLineEdit* field() const { return m_field; }

protected:
    void reject() override; // Escape and closing the window cancel
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* m_field;
    QWidget* m_errorRow;
    kit::KitLabel* m_error;
    std::function<void()> m_onSave;
    std::function<void()> m_onCancel;
};

// The longest custom title, in user-perceived characters.
inline constexpr int maximumCustomTitleLength = 40;
// Number of user-perceived characters (grapheme clusters) of `text`.
int graphemeCount(const QString& text);
// The title to store: spaces and tabs removed at both ends (line breaks stay), or the message to show.
struct TitleCheck {
    QString title;
    QString error; // empty when the title is accepted
};
TitleCheck checkCustomTitle(const QString& input);

// One charge event's card: enabled switch, milestone level, sound row with preview, upload or
// replace/remove, volume and repeats. A new sound is copied beside the stored one under a staged name
// and replaces it only on Save, so cancelling a replacement keeps the earlier sound.
class BatteryEventCard : public QWidget {
    Q_OBJECT
public:
    BatteryEventCard(PowerMonitor& power, SoundManager& sound, ChargeEvent event, QWidget* parent = nullptr);

    ChargeEvent event() const { return m_event; }
    static QString cardTitle(ChargeEvent event);
    static QString importBaseName(ChargeEvent event);

    bool customSoundPresent() const;
    int builtInSoundCount() const;
    QString soundRowTitle() const;
    QString soundRowDetail() const;

    void presentSoundPicker();
    void saveCustomTitle();
    void cancelTitleEntry();
    void deleteCustomSound();
    void previewSound();
    void validateCustomDelay(bool minutes, int value);

    QString pendingFilePath() const { return m_pendingFilePath; }
    QString titleInput() const { return m_titleInput; }
    QString titleError() const { return m_titleError; }
    std::optional<QString> uploadError() const { return m_uploadError; }
    bool isPresentingSoundPicker() const { return m_isPresentingSoundPicker; }
    bool showingTitleEntry() const { return m_showingTitleEntry; }
    std::optional<QString> customIntervalError() const { return m_customIntervalError; }
    TitleEntrySheet* titleSheet() const { return m_sheet; }
    // Edits the sheet's field (tests, like typing).
    void setTitleInput(const QString& text);

    ToggleRow* enabledRow() const { return m_enabledRow; }
    BatteryMilestoneControl* milestone() const { return m_milestone; }
    RepeatSettingsRow* repeatRow() const { return m_repeat; }
    BatteryVolumeRow* volumeRow() const { return m_volume; }
    QWidget* soundControls() const { return m_soundArea; }
    ContentCard* card() const { return m_card; }
    qreal cardOpacity() const;
    qreal settingsOpacity() const;

    void sync();

private:
    void runCustomSoundImport();
    void rebuildSoundArea();
    void showSheet();
    void closeSheet();

    PowerMonitor& m_power;
    SoundManager& m_sound;
    ChargeEvent m_event;
    QString m_pendingFilePath;
    QString m_titleInput;
    QString m_titleError;
    std::optional<QString> m_uploadError;
    bool m_isPresentingSoundPicker = false;
    bool m_showingTitleEntry = false;
    std::optional<QString> m_customIntervalError;

    ContentCard* m_card;
    ToggleRow* m_enabledRow;
    BatteryMilestoneControl* m_milestone = nullptr;
    QWidget* m_soundArea;
    QVBoxLayout* m_soundLayout;
    QString m_soundAreaKey;
    QWidget* m_uploadErrorRow;
    kit::KitLabel* m_uploadErrorText;
    BatteryVolumeRow* m_volume;
    RepeatSettingsRow* m_repeat;
    QPointer<TitleEntrySheet> m_sheet;
};

// The Battery page: the header card with the master switch, and the four event cards in two columns.
// Without an internal battery only the header card with its notice.
class BatteryView : public QWidget {
    Q_OBJECT
public:
    BatteryView(PowerMonitor& power, SoundManager& sound, QWidget* parent = nullptr);

    // The cards in page order (empty without a battery).
    QList<BatteryEventCard*> eventCards() const;
    MacToggle* masterSwitch() const { return m_master; }
    kit::KitLabel* statusLabel() const { return m_status; }
    QWidget* offNote() const { return m_offNote; }
    QWidget* noBatteryNote() const { return m_noBattery; }

    // The page order of the event cards.
    static const QList<ChargeEvent>& pageOrder();

private:
    void sync();

    PowerMonitor& m_power;
    SoundManager& m_sound;
    MacToggle* m_master;
    kit::KitLabel* m_status;
    QWidget* m_masterRow;
    QWidget* m_offNote;
    QWidget* m_noBattery;
    CardGrid* m_grid;
    QList<BatteryEventCard*> m_cards;
};

} // namespace tolvane
