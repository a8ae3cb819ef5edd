#pragma once

#include "onboarding/showcase/FeatureShowcase.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLabel;

namespace tolvane {

// One feature's pill: its icon and title, navy with white text when selected, else on the tile colour with an
// outline; a navy ring 2 outside it while it has the keyboard focus.
class FeatureSelectorPill : public QAbstractButton {
    Q_OBJECT
public:
    FeatureSelectorPill(TolvaneFeature feature, std::function<void()> action, QWidget* parent = nullptr);
    TolvaneFeature feature() const { return m_feature; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TolvaneFeature m_feature;
    bool m_selected = false;
};

// The six pills in order; activating one reports its feature (also the selected one).
class FeatureSelectorBar : public QWidget {
    Q_OBJECT
public:
    FeatureSelectorBar(TolvaneFeature selection, std::function<void(TolvaneFeature)> onSelect,
                       QWidget* parent = nullptr);
    void setSelection(TolvaneFeature selection);
    QVector<FeatureSelectorPill*> pills() const { return m_pills; }

private:
    QVector<FeatureSelectorPill*> m_pills;
};

// What the feature achieves, centred, with the hardware note under it where there is one; at most 640 wide.
class FeatureOutcomeCaption : public QWidget {
    Q_OBJECT
public:
    explicit FeatureOutcomeCaption(TolvaneFeature feature, QWidget* parent = nullptr);
    void setFeature(TolvaneFeature feature);
    QStringList texts() const;

protected:
    bool event(QEvent* event) override;

private:
    QLabel* m_outcome;
    QLabel* m_note;
};

// The card that shows the feature's page heading and its demonstration; a change of feature replaces only
// the card's contents. Read out as "<title> preview. <summary>".
class FeaturePreviewCanvas : public QWidget {
    Q_OBJECT
public:
    explicit FeaturePreviewCanvas(TolvaneFeature feature, QWidget* parent = nullptr);
    void setFeature(TolvaneFeature feature);
    TolvaneFeature feature() const { return m_feature; }
    QWidget* contentArea() const { return m_content; }
    QWidget* demonstration() const { return m_demo; }
    QRectF cardRect() const;
    QSize sizeHint() const override { return {860, 400}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TolvaneFeature m_feature;
    QWidget* m_content;
    QWidget* m_heading;
    QWidget* m_demo = nullptr;
};

} // namespace tolvane
