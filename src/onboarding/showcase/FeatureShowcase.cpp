/*
 * Holds what the showcase knows about each feature: its texts, icons, tile colours, demonstration
 * widget and stable name. featureInfo and tolvaneFeatureName index their arrays with the enum's
 * numeric value, so the rows must keep the order in which the enum declares its values. A new
 * feature needs an entry in the list, both arrays and the switch.
 */
#include "onboarding/showcase/FeatureShowcase.h"

#include "onboarding/showcase/Demonstrations.h"
#include "system/MacControlService.h"

using namespace Qt::StringLiterals;

namespace tolvane {

// The pills appear in this order, and tolvaneFeatureFromName searches this list, so a feature left
// out has no pill and cannot be found by name.
const QVector<TolvaneFeature>& allTolvaneFeatures()
{
    static const QVector<TolvaneFeature> all{TolvaneFeature::pdfForge, TolvaneFeature::didoduzeViriruro,
                                             TolvaneFeature::battery,  TolvaneFeature::macControls,
                                             TolvaneFeature::pixels,   TolvaneFeature::knockTheMac};
    return all;
}

namespace {
// Table rows refer to these functions instead of storing colours, so the tile colours are picked
// from the palette in use at paint time.
QColor lavender(const showcase::Colors& c) { return c.lavenderSoft; }
QColor peach(const showcase::Colors& c) { return c.peachSoft; }
QColor goldSoft(const showcase::Colors& c) { return c.goldSoft; }
QColor slate(const showcase::Colors& c) { return c.slate; }
QColor ink(const showcase::Colors& c) { return c.ink; }
QColor white(const showcase::Colors& c) { return c.white; }
} // namespace

const TolvaneFeatureInfo& featureInfo(TolvaneFeature feature)
{
    // Filled once, on the first call. The Desktop Controls subtitle is therefore fixed with the
    // dock name found at that moment.
    static const TolvaneFeatureInfo infos[] = {
        {u"RID Adazi"_s, u"wand.and.stars"_s, u"VaraVadidEdodIcon"_s, u"RID Adazi"_s,
         u"Simple tools to fix, merge, compress, and convert everyday files."_s,
         u"Merge, split, sign and organise PDFs without another website."_s, std::nullopt, lavender, ink},
        {u"Didoduze Viriruro"_s, u"arrow.down.circle.fill"_s, u"DidoduzeViriruroNavIcon"_s, u"Download Videos"_s,
         u"Paste a supported public video link and save it as video or audio."_s,
         u"Paste a link, choose what you need and keep the result."_s, std::nullopt, peach, ink},
        {u"Battery"_s, u"battery.100.bolt"_s, u"BatterySoundIcon"_s, u"Battery"_s,
         u"Turn battery and charger moments into sounds."_s, u"Choose when Tolvane warns you, and how often."_s,
         std::nullopt, goldSoft, ink},
        {u"Desktop Controls"_s, u"slider.horizontal.3"_s, u"ControlsIcon"_s, u"Desktop Controls"_s,
         desktopControlsSubtitle(currentDesktopDockName()),
         u"Reach useful desktop controls without digging through settings."_s, std::nullopt, goldSoft, ink},
        {u"Zuzeda"_s, u"photo.on.rectangle.angled"_s, u"DazurAdazoIcon"_s, u"Zuzeda"_s,
         u"Convert, compress, resize, and clean up images on your computer."_s,
         u"Resize, convert and handle everyday image jobs in one place."_s, std::nullopt, lavender, ink},
        {u"Dudar Udi Dev"_s, u"hand.tap.fill"_s, u"KnockIcon"_s, u"Dudar Udi Dev"_s,
         u"Choose what happens when your computer detects a real knock or tap."_s,
         u"Trigger a sound or action with a real knock on supported laptops."_s,
         u"Knock input requires supported hardware. Other Tolvane tools still work without it."_s, slate, white},
    };
    // There is no range check: the value must be one of the enum's, with a row in the table.
    return infos[int(feature)];
}

QString featureAccessibilitySummary(TolvaneFeature feature)
{
    const TolvaneFeatureInfo& info = featureInfo(feature);
    QString summary = info.title + u". "_s + info.outcome;
    // The note is added after a space, so it reads as one more sentence; of the present rows only
    // the knock feature has one.
    if (info.hardwareNote)
        summary += u' ' + *info.hardwareNote;
    return summary;
}

// The widget is created without a parent and belongs to the caller until a layout or parent takes
// it, as FeaturePreviewCanvas does.
QWidget* makeFeatureDemoVisual(TolvaneFeature feature)
{
    // Without a default case compilers can warn about an enumerator that is not handled.
    switch (feature) {
    case TolvaneFeature::pdfForge:
        return new PDFForgeDemoVisual;
    case TolvaneFeature::didoduzeViriruro:
        return new DidoduzeViriruroDemoVisual;
    case TolvaneFeature::battery:
        return new BatteryDemoVisual;
    case TolvaneFeature::macControls:
        return new MacControlsDemoVisual;
    case TolvaneFeature::pixels:
        return new PixelsDemoVisual;
    case TolvaneFeature::knockTheMac:
        return new KnockDemoVisual;
    }
    return nullptr;
}

QString tolvaneFeatureName(TolvaneFeature feature)
{
    static const char* names[] = {"pdfForge", "didoduzeViriruro", "battery", "macControls", "pixels", "knockTheMac"};
    return QString::fromLatin1(names[int(feature)]);
}

std::optional<TolvaneFeature> tolvaneFeatureFromName(const QString& name)
{
    for (TolvaneFeature f : allTolvaneFeatures()) {
        // The match is exact and case-sensitive: "battery" gives the feature, while "Battery" or
        // an empty string gives nullopt, which callers have to handle.
        if (tolvaneFeatureName(f) == name)
            return f;
    }
    return std::nullopt;
}

} // namespace tolvane
