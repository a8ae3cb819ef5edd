#pragma once

#include "onboarding/showcase/ShowcaseColors.h"

#include <QWidget>

namespace tolvane {

// A still demonstration of one feature's page: painted whole, no state, no timers, no input; it takes the width
// its host gives it and the height its rows need.
class DemoVisual : public QWidget {
    Q_OBJECT
public:
    explicit DemoVisual(qreal height, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // Paints the demonstration `width` wide.
    virtual void paintDemo(QPainter& painter, qreal width, const showcase::Colors& colors) const = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Eight PDF tool tiles, four to a row.
class PDFForgeDemoVisual : public DemoVisual {
    Q_OBJECT
public:
    PDFForgeDemoVisual();
    void paintDemo(QPainter& painter, qreal width, const showcase::Colors& colors) const override;
    static const QVector<std::pair<QString, QString>>& tools();
};

// The link field, Video or Audio Only, quality, format and folder, and one finished download.
class DidoduzeViriruroDemoVisual : public DemoVisual {
    Q_OBJECT
public:
    DidoduzeViriruroDemoVisual();
    void paintDemo(QPainter& painter, qreal width, const showcase::Colors& colors) const override;
};

// A low-battery alert switched on, its sound, its repeat, and a milestone at 50 %.
class BatteryDemoVisual : public DemoVisual {
    Q_OBJECT
public:
    BatteryDemoVisual();
    void paintDemo(QPainter& painter, qreal width, const showcase::Colors& colors) const override;
};

// Three switches and three one-shot actions in three columns.
class MacControlsDemoVisual : public DemoVisual {
    Q_OBJECT
public:
    MacControlsDemoVisual();
    void paintDemo(QPainter& painter, qreal width, const showcase::Colors& colors) const override;
};

// Convert, Compress, Resize with Convert chosen, and a photo converted from HEIC to WebP.
class PixelsDemoVisual : public DemoVisual {
    Q_OBJECT
public:
    PixelsDemoVisual();
    void paintDemo(QPainter& painter, qreal width, const showcase::Colors& colors) const override;
};

// The dark knock card: header with its switch, the two reactions, and Sensor Access ready. Same in both
// appearances.
class KnockDemoVisual : public DemoVisual {
    Q_OBJECT
public:
    KnockDemoVisual();
    void paintDemo(QPainter& painter, qreal width, const showcase::Colors& colors) const override;
};

} // namespace tolvane
