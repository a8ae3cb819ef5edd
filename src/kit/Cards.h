#pragma once

#include "kit/KitLabel.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

class QBoxLayout;
class QLayout;
class QVBoxLayout;

namespace tolvane {

class IconTile;

// A page's title (20 semibold, navy) over its subtitle (13, slate), 5 apart; both wrap.
class PageHeader : public QWidget {
    Q_OBJECT
public:
    PageHeader(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    kit::KitLabel* titleLabel() const { return m_title; }
    kit::KitLabel* subtitleLabel() const { return m_subtitle; }

private:
    kit::KitLabel* m_title;
    kit::KitLabel* m_subtitle;
};

// The card chrome: the caller's content padded 20, as wide as offered and held at the top-leading corner,
// on a continuous-corner card of radius 26 with two soft shadows, a border, an inner light line and a
// bright top edge (screen-blended), everything clipped to the card.
class BentoCard : public QWidget {
    Q_OBJECT
public:
    BentoCard(const QColor& background, const QColor& border, QWidget* parent = nullptr);

    // The caller's content: one widget, or a layout installed on the card's content area.
    void setContent(QWidget* content);
    void setContentLayout(QLayout* layout);
    QWidget* contentArea() const { return m_contentArea; }

    QColor background() const { return m_background; }
    QColor border() const { return m_border; }

    static constexpr qreal cornerRadius = 26;
    static constexpr int padding = 20;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_background;
    QColor m_border;
    QWidget* m_contentArea;
};

// A card that is one button: a click anywhere on it, or Space/Return while it has the focus, runs its action.
class ClickableCard : public BentoCard {
    Q_OBJECT
public:
    ClickableCard(const QColor& background, const QColor& border, std::function<void()> action,
                  QWidget* parent = nullptr);
    void click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_action;
    bool m_pressed = false;
};

// A card with a header row (a 44-point icon tile in navy, the title in 16 semibold and, when not empty, the
// subtitle in 13 that wraps and never truncates) over the caller's content, 15 apart. `accent` is kept for
// callers but the icon is always navy.
class ContentCard : public BentoCard {
    Q_OBJECT
public:
    ContentCard(const QString& title, const QString& icon, std::optional<QString> iconAssetName,
                const QString& subtitle, const QColor& accent, const QColor& background, const QColor& border,
                QWidget* parent = nullptr);

    void setContent(QWidget* content);
    void setContentLayout(QLayout* layout);
    QWidget* body() const { return m_body; }

    void setSubtitle(const QString& subtitle);
    QColor accent() const { return m_accent; }
    kit::KitLabel* titleLabel() const { return m_title; }
    kit::KitLabel* subtitleLabel() const { return m_subtitle; }
    IconTile* iconTile() const { return m_icon; }

private:
    QColor m_accent;
    IconTile* m_icon;
    kit::KitLabel* m_title;
    kit::KitLabel* m_subtitle;
    QWidget* m_body;
    QVBoxLayout* m_stack;
};

// A capsule holding one line of 11-point semibold text; its colours follow `isOn`, or the dark-surface
// set (the same on and off) when `onDark`.
class StatusPill : public QWidget {
    Q_OBJECT
public:
    StatusPill(const QString& text, bool isOn, bool onDark, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    bool isOn() const { return m_isOn; }
    void setOn(bool on);
    void setText(const QString& text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    struct Colors {
        QColor text;
        QColor fill;
        QColor stroke;
    };
    static Colors colors(bool isOn, bool onDark);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    bool m_isOn;
    bool m_onDark;
};

// A full-width note: a symbol before a message (12 medium, slate, wrapping, lines 2 apart) on the soft
// surface inside a rounded border of radius 13.
class InfoNote : public QWidget {
    Q_OBJECT
public:
    InfoNote(const QString& message, const QString& icon, QWidget* parent = nullptr);
    kit::KitLabel* messageLabel() const { return m_message; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    kit::KitLabel* m_message;
};

// A 1-point line in the border colour: across, as wide as offered, or (Qt::Vertical) down a column's edge, as
// tall as offered.
class DividerLine : public QWidget {
    Q_OBJECT
public:
    explicit DividerLine(QWidget* parent = nullptr) : DividerLine(Qt::Horizontal, parent) {}
    explicit DividerLine(Qt::Orientation orientation, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {1, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvane
