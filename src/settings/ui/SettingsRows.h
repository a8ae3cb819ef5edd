#pragma once

#include "system/PermissionStatus.h"

#include <QWidget>

#include <functional>
#include <optional>

class QTimer;

namespace tolvane {

class IconTile;
namespace kit {
class Button;
} // namespace kit
class PrimaryButton;
class SecondaryButton;
class StatusPill;

// One permission: its tile, texts, status badge, a check button with a short "Checked" confirmation, and an
// optional set-up button. An informational row shows no buttons.
class PermissionSettingsRow : public QWidget {
    Q_OBJECT
public:
    struct Fields : PermissionCardFacts {
        std::function<void()> primaryAction;
        std::function<void()> secondaryAction;
    };
    explicit PermissionSettingsRow(Fields fields, QWidget* parent = nullptr);

    static constexpr int confirmationMs = 900;
    static QColor tileTint(bool isInfo, bool isReady);
    bool justChecked() const { return m_justChecked; }
    void performSecondaryAction();
    SecondaryButton* checkButton() const { return m_check; }
    SecondaryButton* checkedButton() const { return m_checked; }
    PrimaryButton* primaryButton() const { return m_primary; }
    IconTile* tile() const { return m_tile; }

private:
    void setJustChecked(bool checked);

    Fields m_fields;
    IconTile* m_tile;
    SecondaryButton* m_check = nullptr;
    SecondaryButton* m_checked = nullptr;
    PrimaryButton* m_primary = nullptr;
    bool m_justChecked = false;
};

// A labelled value with an icon.
class SettingsInfoRow : public QWidget {
    Q_OBJECT
public:
    SettingsInfoRow(const QString& icon, std::optional<QString> iconAssetName, const QString& title,
                    const QString& subtitle, QWidget* parent = nullptr);
};

// A document or help entry with a button that runs `action` or opens `urlString`; "Unavailable" without either.
class LegalSupportRow : public QWidget {
    Q_OBJECT
public:
    LegalSupportRow(const QString& icon, const QString& title, const QString& subtitle, const QString& buttonTitle,
                    const QString& urlString, std::function<void()> action = {}, QWidget* parent = nullptr);
    bool hasTarget() const { return bool(m_action) || !m_urlString.isEmpty(); }
    void performAction();
    kit::Button* button() const { return m_button; }

private:
    QString m_urlString;
    std::function<void()> m_action;
    kit::Button* m_button;
};

} // namespace tolvane
