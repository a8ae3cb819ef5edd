#pragma once

#include "onboarding/OnboardingServices.h"
#include "onboarding/showcase/FeatureShowcase.h"

#include <QSize>
#include <QWidget>

#include <functional>

namespace tolvane {

class FeatureOutcomeCaption;
class FeaturePreviewCanvas;
class FeatureSelectorBar;
class TolvaneHomeMiniPreview;

// The size of the promise and proof pages' miniature for a page area: 0.72 of its width within 700…980 and
// 0.54 of its height within 320…480.
QSize onboardingMiniatureSize(QSize available);

// A page's heading: the title (28 semibold, one line) over its copy (14, at most 620 wide).
class OnboardingPageHeader : public QWidget {
    Q_OBJECT
public:
    OnboardingPageHeader(const QString& title, const QString& copy, QWidget* parent = nullptr);
};

// A page whose miniature follows the page area's size.
class OnboardingMiniaturePage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent* event) override;
    QWidget* m_miniature = nullptr;
};

// "Your computer, with less busywork.": the heading over the Home miniature.
class OnboardingPromisePage : public OnboardingMiniaturePage {
    Q_OBJECT
public:
    explicit OnboardingPromisePage(QWidget* parent = nullptr);
};

// "See what Tolvane can handle.": the feature selector, what the chosen feature achieves and its miniature.
// The choice starts at RID Adazi on every visit; another one cross-fades in 0.2 s unless reduce motion.
class OnboardingProofPage : public OnboardingMiniaturePage {
    Q_OBJECT
public:
    explicit OnboardingProofPage(bool reduceMotion, QWidget* parent = nullptr);
    TolvaneFeature selectedFeature() const { return m_selected; }
    void select(TolvaneFeature feature);
    FeatureSelectorBar* selector() const { return m_selector; }
    FeaturePreviewCanvas* canvas() const { return m_canvas; }
    FeatureOutcomeCaption* caption() const { return m_caption; }

private:
    bool m_reduceMotion;
    TolvaneFeature m_selected = TolvaneFeature::pdfForge;
    FeatureSelectorBar* m_selector;
    FeatureOutcomeCaption* m_caption;
    FeaturePreviewCanvas* m_canvas;
};

// "Stay up to date, automatically.": the two answers, each of which then moves on.
class OnboardingUpdatesPage : public QWidget {
    Q_OBJECT
public:
    OnboardingUpdatesPage(std::function<void()> onEnable, std::function<void()> onNotNow, QWidget* parent = nullptr);
};

// "Set it up once.": what each permission is for, three or four cards by what applies here.
class OnboardingSetupPage : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingSetupPage(const PermissionState& permissions, QWidget* parent = nullptr);
    QStringList cardTitles() const;
};

} // namespace tolvane
