#pragma once

#include "onboarding/showcase/ShowcaseColors.h"

#include <QVector>
#include <QWidget>

#include <functional>

namespace tolvane {

// The rows of the miniature window's sidebar, in the order drawn.
enum class MiniSidebarSlot { home, macControls, didoduzeViriruro, pdfForge, pixels, knockTheMac, battery, settings };
struct MiniSidebarSlotInfo {
    QString title;
    QString symbolName;
    QString assetName;
};
const QVector<MiniSidebarSlot>& allMiniSidebarSlots();
const MiniSidebarSlotInfo& miniSidebarSlotInfo(MiniSidebarSlot slot);

// A still miniature of the application's window: a title bar with "Tolvane" centred and the desktop's
// minimise, maximise and close buttons at its trailing edge, a sidebar of `sidebarWidth` listing every page with
// `selectedSlot` highlighted, and a workspace the caller paints. Rounded 16, outlined, with a soft shadow below (inside
// the widget's own margin).
class TolvaneMiniWindowChrome : public QWidget {
    Q_OBJECT
public:
    using WorkspacePainter = std::function<void(QPainter&, const QRectF&, const showcase::Colors&)>;
    TolvaneMiniWindowChrome(MiniSidebarSlot selectedSlot, qreal sidebarWidth, WorkspacePainter workspace,
                            QWidget* parent = nullptr);
    // The window's rectangle inside the widget (the rest is room for its shadow).
    QRectF windowRect() const;
    QRectF workspaceRect() const;
    QRectF sidebarRowRect(MiniSidebarSlot slot) const;
    static constexpr qreal titleBarHeight = 28;
    QSize sizeHint() const override { return {860, 420}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MiniSidebarSlot m_selected;
    qreal m_sidebarWidth;
    WorkspacePainter m_workspace;
};

// The drawn 28 by 16 switch (no animation of its own).
class MiniToggleSwitch : public QWidget {
    Q_OBJECT
public:
    MiniToggleSwitch(bool isOn, const QColor& tint, const QColor& track, const QColor& knobColor,
                     QWidget* parent = nullptr);
    QSize sizeHint() const override { return {28, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_on;
    QColor m_tint, m_track, m_knob;
};

// The drawn 6-high progress bar: its fill is the width times `fraction`, clamped to 0…1.
class MiniProgressCapsule : public QWidget {
    Q_OBJECT
public:
    explicit MiniProgressCapsule(qreal fraction, QWidget* parent = nullptr);
    qreal filledWidth() const;
    QSize sizeHint() const override { return {120, 6}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_fraction;
};

} // namespace tolvane
