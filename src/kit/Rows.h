#pragma once

#include "kit/KitLabel.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

namespace tolvane {

class IconTile;
class MacToggle;
class SecondaryButton;

// A settings row with a switch: icon tile (navy while on, slate while off), the title (13 medium) over an
// optional subtitle (11, wraps; an empty one still takes its line), and the switch at the trailing end.
class ToggleRow : public QWidget {
    Q_OBJECT
public:
    ToggleRow(const QString& title, const QString& icon, std::optional<QString> iconAssetName,
              std::optional<QString> subtitle, bool isOn, QWidget* parent = nullptr);

    bool isOn() const;
    void setOn(bool on);
    MacToggle* toggle() const { return m_toggle; }
    IconTile* iconTile() const { return m_icon; }
    kit::KitLabel* subtitleLabel() const { return m_subtitle; }

signals:
    void toggled(bool on);

private:
    void applyTint(bool on);

    IconTile* m_icon;
    kit::KitLabel* m_subtitle = nullptr;
    MacToggle* m_toggle;
};

// A sound to choose: icon tile in the accent colour, the title (13 semibold, one line) over the detail
// (12, one line, shortened in the middle), and a "Preview" button that calls `onPlay`.
class SoundRow : public QWidget {
    Q_OBJECT
public:
    SoundRow(const QString& icon, std::optional<QString> iconAssetName, const QColor& accent, const QString& title,
             const QString& detail, std::function<void()> onPlay, QWidget* parent = nullptr);

    kit::KitLabel* detailLabel() const { return m_detail; }
    SecondaryButton* previewButton() const { return m_preview; }

private:
    kit::KitLabel* m_detail;
    SecondaryButton* m_preview;
};

} // namespace tolvane
