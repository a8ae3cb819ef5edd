#pragma once

#include "kit/Icons.h"
#include "kit/KitLabel.h"
#include "kit/Rows.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <optional>

class QLayout;

namespace tolvane {

class MacToggle;

// The menu-bar panel's 32-point icon tile (a 26-point icon).
class PanelIcon : public TolvaneIconTile {
    Q_OBJECT
public:
    PanelIcon(const QString& icon, std::optional<QString> iconAssetName, const QColor& tint, QWidget* parent = nullptr);
};

// A white card of the panel, radius 18, with an optional heading (upper case, 9 semibold, tracked 0.8)
// above the caller's rows.
class PanelCard : public QWidget {
    Q_OBJECT
public:
    explicit PanelCard(std::optional<QString> title, QWidget* parent = nullptr);

    void setContent(QWidget* content);
    void setContentLayout(QLayout* layout);
    QWidget* contentArea() const { return m_contentArea; }
    kit::KitLabel* heading() const { return m_heading; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    kit::KitLabel* m_heading = nullptr;
    QWidget* m_contentArea;
};

// A panel row with a switch: the kit's toggle row in its panel variant (kit/Rows.h).
class PanelToggleRow : public ToggleRow {
    Q_OBJECT
public:
    PanelToggleRow(const QString& icon, std::optional<QString> iconAssetName, const QString& title,
                   const QString& subtitle, bool isOn, QWidget* parent = nullptr)
        : ToggleRow(Variant::panel, title, icon, std::move(iconAssetName), subtitle, isOn, parent)
    {}
    PanelIcon* icon() const { return static_cast<PanelIcon*>(iconWidget()); }
};

// The small framed button of an action row: 11-point medium text on a tinted rounded face.
class PanelActionButton : public QAbstractButton {
    Q_OBJECT
public:
    PanelActionButton(const QString& label, bool isDangerous, QWidget* parent = nullptr);
    void setDangerous(bool dangerous);
    bool isDangerous() const { return m_dangerous; }
    QColor color() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_dangerous;
};

// A panel row with a button; dangerous rows tint the icon and the button red, the title stays navy.
class PanelActionRow : public QWidget {
    Q_OBJECT
public:
    PanelActionRow(const QString& icon, std::optional<QString> iconAssetName, const QString& title,
                   const QString& subtitle, const QString& buttonLabel, bool isDangerous, std::function<void()> action,
                   QWidget* parent = nullptr);

    void setDangerous(bool dangerous);
    void setTexts(const QString& title, const QString& subtitle);
    PanelActionButton* button() const { return m_button; }
    PanelIcon* icon() const { return m_icon; }
    kit::KitLabel* subtitleLabel() const { return m_subtitle; }

private:
    PanelIcon* m_icon;
    kit::KitLabel* m_title;
    kit::KitLabel* m_subtitle;
    PanelActionButton* m_button;
};

// A whole-row button at the panel's foot: icon and label; the soft surface washes the row while the pointer
// is over it.
class PanelFooterRow : public QAbstractButton {
    Q_OBJECT
public:
    PanelFooterRow(const QString& label, const QString& icon, std::optional<QString> iconAssetName, bool isDangerous,
                   std::function<void()> action, QWidget* parent = nullptr);

    bool isHovered() const { return m_hovered || m_forcedHover; }
    // Shows the hover wash without a pointer (galleries and tests).
    void setForcedHover(bool hovered);
    void setDangerous(bool dangerous);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_icon;
    std::optional<QString> m_assetName;
    bool m_dangerous;
    bool m_hovered = false;
    bool m_forcedHover = false;
};

// The line the panel puts between two rows of a card: 1 point of the border colour, 50 in from the leading
// edge.
class PanelRowSeparator : public QWidget {
    Q_OBJECT
public:
    explicit PanelRowSeparator(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {51, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvane
