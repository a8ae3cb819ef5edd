#pragma once

#include "kit/KitLabel.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

namespace tolvane {

class IconTile;
class TolvaneIconTile;
class MacToggle;
class SecondaryButton;

// A row with a switch at its trailing end, in one of three variants:
// `settings` — a 44-point icon tile, the title (13 medium) over an optional subtitle (11, slate, wraps; an empty
//   one still takes its line), the texts centred on the row;
// `panel` — the menu-bar panel's 32-point icon, padded 10 × 8, a one-line title over a muted subtitle;
// `plain` — no icon; the title and the optional subtitle wrap across the row's width.
// The icon is navy while on, slate while off. The switch is named after the title and described by the
// subtitle (except in a plain row).
class ToggleRow : public QWidget {
    Q_OBJECT
public:
    enum class Variant { settings, panel, plain };

    // A settings row.
    ToggleRow(const QString& title, const QString& icon, std::optional<QString> iconAssetName,
              std::optional<QString> subtitle, bool isOn, QWidget* parent = nullptr);
    ToggleRow(Variant variant, const QString& title, const QString& icon, std::optional<QString> iconAssetName,
              std::optional<QString> subtitle, bool isOn, QWidget* parent = nullptr);

    Variant variant() const { return m_variant; }
    bool isOn() const;
    void setOn(bool on);
    QString title() const;
    void setTitle(const QString& title);
    // The second line follows the state it describes; nothing for a row made without one.
    QString subtitle() const;
    void setSubtitle(const QString& subtitle);
    MacToggle* toggle() const { return m_toggle; }
    // The icon of a settings row (nothing in the other variants).
    IconTile* iconTile() const;
    kit::KitLabel* subtitleLabel() const { return m_subtitle; }

signals:
    void toggled(bool on);

protected:
    TolvaneIconTile* iconWidget() const { return m_icon; }

private:
    void applyTint(bool on);

    Variant m_variant;
    TolvaneIconTile* m_icon = nullptr;
    kit::KitLabel* m_title;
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
