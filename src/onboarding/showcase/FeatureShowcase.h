#pragma once

#include "onboarding/showcase/ShowcaseColors.h"

#include <QString>
#include <QVector>

#include <optional>

class QWidget;

namespace tolvane {

// The six features the proof page lets the user look at, in the selector's order.
enum class TolvaneFeature { pdfForge, didoduzeViriruro, battery, macControls, pixels, knockTheMac };

struct TolvaneFeatureInfo {
    QString title; // on the selector and in spoken texts
    QString symbolName;
    QString assetName;
    QString pageTitle; // the canvas heading
    QString pageSubtitle;
    QString outcome;
    std::optional<QString> hardwareNote;
    QColor (*tileBackground)(const showcase::Colors&);
    QColor (*tileTint)(const showcase::Colors&);
};

const QVector<TolvaneFeature>& allTolvaneFeatures();
const TolvaneFeatureInfo& featureInfo(TolvaneFeature feature);
// "<title>. <outcome>", then " <hardware note>" where there is one.
QString featureAccessibilitySummary(TolvaneFeature feature);
// The feature's still demonstration (one of the six).
QWidget* makeFeatureDemoVisual(TolvaneFeature feature);
// The raw name ("pdfForge") for tolvane-dev; none for an unknown one.
std::optional<TolvaneFeature> tolvaneFeatureFromName(const QString& name);
QString tolvaneFeatureName(TolvaneFeature feature);

} // namespace tolvane
