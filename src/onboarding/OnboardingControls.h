#pragma once

#include "onboarding/OnboardingFlow.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace tolvane {

// One step of the indicator: a navy bar 20 wide for the page shown, navy dots for the pages passed and
// border-coloured dots for those ahead, in a 24 by 22 hit area. Read out as "Page 3 of 4: <title>", with the
// value "Current page" on the page shown and the hint "Show this onboarding page" on the others.
class OnboardingPageStepButton : public QAbstractButton {
    Q_OBJECT
public:
    OnboardingPageStepButton(int index, int count, const QString& title, std::function<void()> onSelect,
                             QWidget* parent = nullptr);
    // A change of the current step grows or shrinks the bar in 0.24 s unless `animate` is false.
    void setState(bool isCurrent, bool isCompleted, bool animate = false);
    qreal indicatorWidth() const { return m_width; }
    int index() const { return m_index; }
    int count() const { return m_count; }
    QString title() const { return m_title; }
    bool isCurrent() const { return m_current; }
    bool isCompleted() const { return m_completed; }
    QString accessibleLabel() const;
    QString accessibleHint() const;
    QSize sizeHint() const override { return {24, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_index;
    int m_count;
    QString m_title;
    bool m_current = false;
    bool m_completed = false;
    qreal m_width = 7;
    QVariantAnimation* m_animation;
};

// The step buttons over the caption "2 of 4".
class OnboardingPageSteps : public QWidget {
    Q_OBJECT
public:
    OnboardingPageSteps(const QVector<OnboardingPage>& pages, std::function<void(int)> onSelect,
                        QWidget* parent = nullptr);
    void setCurrent(int current, bool animate = false);
    QVector<OnboardingPageStepButton*> steps() const { return m_steps; }
    QString caption() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVector<OnboardingPageStepButton*> m_steps;
    int m_current = 0;
};

// The chevron beside the steps: "Previous page" or "Next page"; disabled it is drawn in the border colour and
// does not react.
class OnboardingArrowButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Direction { left, right };
    OnboardingArrowButton(Direction direction, std::function<void()> action, QWidget* parent = nullptr);
    Direction direction() const { return m_direction; }
    QSize sizeHint() const override { return {26, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Direction m_direction;
};

// Registers the accessibility interface of the step buttons (name, value, hint as description, selected state).
void installOnboardingAccessibility();

} // namespace tolvane
