#pragma once

#include "reactions/ReactionModels.h"
#include "reactions/ScreenshotShortcutService.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvane {

class ContentCard;
class MacToggle;
class PermissionSetupService;
class Preferences;
class SecondaryButton;
class StatusPill;
class TolvaneIconTile;
class IconTile;
namespace kit {
class KitLabel;
}

// A large choice on the knock page: icon tile and check mark over the title, subtitle, detail and state.
class SoundChoiceCard : public QAbstractButton {
    Q_OBJECT
public:
    SoundChoiceCard(const QString& title, const QString& subtitle, std::optional<QString> detail, const QString& icon,
                    const QString& iconAssetName, const QColor& accent, std::function<void()> action,
                    QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setStateText(std::optional<QString> text);
    void setDetail(const QString& detail);
    QString stateText() const;
    QString title() const { return m_titleText; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_titleText;
    QColor m_accent;
    bool m_selected = false;
    IconTile* m_icon;
    QWidget* m_mark = nullptr;
    QWidget* m_markHolder;
    kit::KitLabel* m_detail = nullptr;
    kit::KitLabel* m_state;
};

// One screenshot shortcut to choose: radio mark, title and description, and the keys it posts on this desktop
// (with a line saying so where the desktop gives another action the same keys).
class ScreenshotModeRow : public QAbstractButton {
    Q_OBJECT
public:
    ScreenshotModeRow(ScreenshotAction action, ScreenshotDesktop desktop, std::function<void()> onSelect,
                      QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    ScreenshotAction action() const { return m_action; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    static QString title(ScreenshotAction action);
    static QString description(ScreenshotAction action, ScreenshotDesktop desktop);
    static QString chord(ScreenshotAction action, ScreenshotDesktop desktop);
    // Empty unless this desktop gives another action the same keys.
    static QString sharedKeysNote(ScreenshotAction action, ScreenshotDesktop desktop);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ScreenshotAction m_action;
    bool m_selected = false;
    QWidget* m_mark = nullptr;
    QWidget* m_markHolder;
    QWidget* m_chordBox;
};

// The framed notice with a warning symbol, a text and an optional button.
struct NoticeAction {
    QString title;
    QString symbol;
    std::function<void()> run;
};
class KnockNoticeBox : public QWidget {
    Q_OBJECT
public:
    KnockNoticeBox(const QString& text, std::optional<NoticeAction> action, QWidget* parent = nullptr);
    kit::KitLabel* textLabel() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    kit::KitLabel* m_text;
};

// The Dudar Udi Dev page: knock reactions on or off, what a knock does, the knock sound (built-in or the
// user's own), the screenshot shortcut, and notices for the sensor and for sessions that cannot post keys.
// Everything it shows is read from the preferences and the permission service each time they change.
class VaduDeRuzView : public QWidget {
    Q_OBJECT
public:
    VaduDeRuzView(Preferences& preferences, PermissionSetupService& permissions, ScreenshotDesktop screenshotDesktop,
                  std::function<void(const QString& customPath)> onPreview, std::function<void()> onOpenSettings,
                  bool sensorNeedsAttention, QWidget* parent = nullptr);

    // The router computes this each time it shows the page.
    void setSensorNeedsAttention(bool needsAttention);

    bool isEnabled() const;
    QString customSlapPath() const;
    QString selectedSource() const;
    KnockAction knockAction() const;
    ScreenshotAction screenshotAction() const;
    bool customSoundPresent() const;
    bool customSoundActive() const;
    QString activeCustomSoundPath() const;
    QString customSoundFileName() const;
    QString customSoundStateText() const;
    std::optional<QString> uploadError() const { return m_uploadError; }
    bool isPresentingCustomSoundPicker() const { return m_isPresentingPicker; }

    // The page's actions.
    void setKnockEnabled(bool enabled);
    void setKnockAction(KnockAction action);
    void setScreenshotAction(ScreenshotAction action);
    void selectBuiltInSounds();
    void selectCustomSound();
    void presentCustomSoundPicker();
    void deleteCustomSound();
    void preview();
    void checkKeyAccessAgain();

    // Named pieces for tests and renderings.
    MacToggle* heroSwitch() const { return m_heroSwitch; }
    StatusPill* heroPill() const { return m_heroPill; }
    SoundChoiceCard* playSoundCard() const { return m_playCard; }
    SoundChoiceCard* screenshotCard() const { return m_shotCard; }
    SoundChoiceCard* builtInCard() const { return m_builtInCard; }
    SoundChoiceCard* customCard() const { return m_customCard; }
    SecondaryButton* removeButton() const { return m_removeButton; }
    QWidget* screenshotSection() const { return m_screenshotSection; }
    const QList<ScreenshotModeRow*>& screenshotRows() const { return m_rows; }
    QWidget* accessibilityWarning() const { return m_accessibilityWarning; }
    QWidget* sensorNotice() const { return m_sensorNotice; }
    QWidget* uploadErrorLabel() const { return m_uploadErrorRow; }

private:
    void runCustomSoundImport();
    void sync();
    void setString(const QString& key, const QString& value);
    QWidget* heroCard();
    QWidget* actionCard();
    QWidget* soundCard();
    QWidget* screenshotSectionCard();

    Preferences& m_preferences;
    PermissionSetupService& m_permissions;
    ScreenshotDesktop m_screenshotDesktop;
    std::function<void(const QString&)> m_onPreview;
    std::function<void()> m_onOpenSettings;
    bool m_sensorNeedsAttention;
    std::optional<QString> m_uploadError;
    bool m_isPresentingPicker = false;

    MacToggle* m_heroSwitch = nullptr;
    StatusPill* m_heroPill = nullptr;
    SoundChoiceCard* m_playCard = nullptr;
    SoundChoiceCard* m_shotCard = nullptr;
    SoundChoiceCard* m_builtInCard = nullptr;
    SoundChoiceCard* m_customCard = nullptr;
    SecondaryButton* m_removeButton = nullptr;
    QWidget* m_uploadErrorRow = nullptr;
    kit::KitLabel* m_uploadErrorText = nullptr;
    QWidget* m_screenshotSection = nullptr;
    QList<ScreenshotModeRow*> m_rows;
    QWidget* m_accessibilityWarning = nullptr;
    kit::KitLabel* m_accessibilityText = nullptr;
    QWidget* m_accessibilityButton = nullptr;
    QWidget* m_sensorNotice = nullptr;
};

} // namespace tolvane
