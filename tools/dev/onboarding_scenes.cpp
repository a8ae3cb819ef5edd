// Scenes and the probe of the first-run flow: the flow on any page, the feature showcase, the Home miniature,
// the permission gate in its states, and `probe onboarding`, which drives the real flow with keys and swipes.
#include "dev/DevRegistry.h"

#include "onboarding/OnboardingPages.h"
#include "onboarding/OnboardingProgressStore.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/PermissionSetupGateView.h"
#include "onboarding/showcase/FeatureSelector.h"
#include "onboarding/showcase/HomeMiniPreview.h"
#include "onboarding/showcase/ShowcaseColors.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "standins/ScriptedShellServices.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QWheelEvent>

using namespace tolvane;
using namespace tolvane::dev;
using namespace Qt::StringLiterals;

namespace {
// Scenes work on throw-away preferences and stand-in services, never the user's.
struct OnboardingWorld {
    // Declaration order matters here. The folder must exist before the preferences take their path
    // from it, and the progress store is built on those preferences. Members are destroyed in
    // reverse, so the folder and the file in it go last, once nothing uses them.
    QTemporaryDir folder;
    Preferences preferences{folder.path() + u"/preferences.json"_s};
    OnboardingProgressStore progress{preferences};
    ScriptedShellServices services;
};

// One static world serves the whole process. Each call resets the permission state to all granted
// and then applies the switches, so callers must ask for the world first and change the state
// afterwards. The preferences are not reset: a page number stored by an earlier call is still
// there.
OnboardingWorld& world(const DevArgs& args)
{
    static OnboardingWorld w;
    PermissionState& s = w.services.permissionState;
    s = ScriptedShellServices::allGranted();
    // Both switches are negative: without them the knock hardware is supported and the lid setting
    // applies.
    s.knockHardwareSupported = !args.has(u"no-knock"_s);
    s.lidClosedAwakeApplicable = !args.has(u"no-lid"_s);
    return w;
}

// Width and height fall back separately: --width 900 with a fallback of 1280 by 820 gives 900 by
// 820. The widget is returned so that a scene can create, size and hand it over in one expression.
QWidget* sized(QWidget* w, const DevArgs& args, QSize fallback)
{
    w->resize(int(args.number(u"width"_s).value_or(fallback.width())),
              int(args.number(u"height"_s).value_or(fallback.height())));
    return w;
}

// No --feature means pdfForge, while a name that is not known prints the accepted names and gives
// an empty result. The scenes turn that empty result into a null widget instead of showing some
// other feature.
std::optional<TolvaneFeature> featureArgument(const DevArgs& args)
{
    if (!args.has(u"feature"_s))
        return TolvaneFeature::pdfForge;
    const auto feature = tolvaneFeatureFromName(args.value(u"feature"_s));
    if (!feature) {
        QStringList names;
        for (TolvaneFeature f : allTolvaneFeatures())
            names << tolvaneFeatureName(f);
        out() << "unknown feature; one of: " << names.join(u", "_s) << Qt::endl;
    }
    return feature;
}

// The showcase on a plain background in the scene's appearance.
class ShowcaseScene : public QWidget {
public:
    // The selector, the caption and the canvas each get the feature when they are created, so all
    // three must be given the same one.
    explicit ShowcaseScene(TolvaneFeature feature)
    {
        showcase::setAppearance(this, appearance::current());
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(32, 28, 32, 28);
        column->setSpacing(14);
        column->addWidget(new FeatureSelectorBar(feature, {}), 0, Qt::AlignHCenter);
        column->addWidget(new FeatureOutcomeCaption(feature), 0, Qt::AlignHCenter);
        auto* canvas = new FeaturePreviewCanvas(feature);
        // The canvas size is worked out from 1280 by 820, the default size of the onboarding
        // scene, and not from this scene's own 1100 by 640. Resizing the scene therefore leaves
        // the miniature as it is.
        canvas->setFixedSize(onboardingMiniatureSize({1280, 820}));
        column->addWidget(canvas, 0, Qt::AlignHCenter);
    }

protected:
    // The colours are looked up for this widget at each paint, from the appearance set on it in
    // the constructor. The temporary painter ends with the statement.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), showcase::colorsOf(this).background); }
};

class MiniatureScene : public QWidget {
public:
    MiniatureScene()
    {
        showcase::setAppearance(this, appearance::current());
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(30, 30, 30, 20);
        column->addWidget(new TolvaneHomeMiniPreview);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), showcase::colorsOf(this).background); }
};

// The start page travels through the preferences: it is written before the view is created,
// because the view's constructor takes only the progress store, the services and the motion
// switch. The view has no parent, so the caller owns it.
OnboardingView* makeFlow(OnboardingWorld& w, const DevArgs& args)
{
    // Without --page the stored value is left alone. With --page but no readable number, page 0 is
    // stored.
    if (args.has(u"page"_s))
        w.preferences.setInt(prefkeys::onboardingCurrentPage, qint64(args.number(u"page"_s).value_or(0)));
    const bool reduceMotion = args.has(u"reduce-motion"_s);
    return new OnboardingView(w.progress, w.services, reduceMotion);
}
} // namespace

TOLVANE_DEV_SCENE("onboarding",
                  "the first-run flow [--page 0|1|2|3] [--feature pdfForge|didoduzeViriruro|battery|macControls|"
                  "pixels|knockTheMac] [--no-knock] [--no-lid]",
                  [](const DevArgs& args) -> QWidget* {
                      // The feature name is checked before the world and the view are made, so an
                      // unknown name ends the scene with nothing to clean up.
                      const auto feature = featureArgument(args);
                      if (!feature)
                          return nullptr;
                      OnboardingView* view = makeFlow(world(args), args);
                      // The cast gives null on the other pages, so --feature has a visible effect
                      // only when the flow opens on the proof page.
                      if (auto* proof = qobject_cast<OnboardingProofPage*>(view->currentPageWidget()))
                          proof->select(*feature);
                      return sized(view, args, {1280, 820});
                  });

TOLVANE_DEV_SCENE("showcase", "the feature selector, caption and preview canvas --feature F",
                  [](const DevArgs& args) -> QWidget* {
                      const auto feature = featureArgument(args);
                      if (!feature)
                          return nullptr;
                      return sized(new ShowcaseScene(*feature), args, {1100, 640});
                  });

TOLVANE_DEV_SCENE("home-miniature", "the Home miniature of the first onboarding page",
                  [](const DevArgs& args) -> QWidget* {
                      return sized(new MiniatureScene, args, {920, 460});
                  });

TOLVANE_DEV_SCENE("permission-gate",
                  "the permission gate [--granted] [--unsupported] [--no-lid] [--sensor repair|update] "
                  "[--setting-up] [--no-x11]",
                  [](const DevArgs& args) -> QWidget* {
                      OnboardingWorld& w = world(args);
                      // This is a reference into the services the gate is built on. All changes to
                      // it are made before the gate is created further down, so the gate starts
                      // from the finished state.
                      PermissionState& s = w.services.permissionState;
                      // This replaces what world() took from --no-knock: in this scene
                      // --unsupported alone decides. The lid flag that world() set from --no-lid
                      // stays in force.
                      s.knockHardwareSupported = !args.has(u"unsupported"_s);
                      s.accessibilityApplicable = !args.has(u"no-x11"_s);
                      // Set outside the branch below, so the gate waits for confirmation with
                      // --granted too.
                      s.permissionGateAwaitingConfirmation = true;
                      // With --granted the statuses stay as world() left them, and --sensor and
                      // --setting-up are not read.
                      if (!args.has(u"granted"_s)) {
                          s.accessibilityStatus = PermissionStatus::needed;
                          s.lidClosedAwakeStatus = PermissionStatus::needed;
                          const QString sensor = args.value(u"sensor"_s);
                          // A missing or unknown --sensor value falls through to the plain needed
                          // status.
                          s.sensorAccessStatus = sensor == u"repair"_s ? PermissionStatus::needsRepair
                              : sensor == u"update"_s                  ? PermissionStatus::updateAvailable
                                                                       : PermissionStatus::needed;
                          // One switch drives the sensor, the lid and the overall progress flags
                          // together, and it also picks the titles below. For example, --sensor
                          // update --setting-up gives the title "Updating..." beside the status
                          // updateAvailable.
                          const bool running = args.has(u"setting-up"_s);
                          s.sensorSetupInProgress = running;
                          s.lidClosedAwakeSetupInProgress = running;
                          s.setupInProgress = running;
                          const QString action = sensor == u"repair"_s
                              ? (running ? u"Restoring..."_s : u"Restore Sensor"_s)
                              : sensor == u"update"_s ? (running ? u"Updating..."_s : u"Update Sensor"_s)
                                                      : (running ? u"Setting up..."_s : u"Set Up Sensor"_s);
                          s.sensorActionTitle = action;
                          const bool keysBlock = s.accessibilityApplicable;
                          // Every applicable permission is still needed in this branch, so the
                          // requirements count as met only when none applies: --unsupported,
                          // --no-lid and --no-x11 given together. Leaving out one of the three
                          // makes this false.
                          s.requiredPermissionsSatisfied = !s.knockHardwareSupported && !s.lidClosedAwakeApplicable
                              && !keysBlock;
                          s.gateStatusMessage = running ? u"Setting up Sensor..."_s
                                                        : u"Complete the required permissions to continue."_s;
                      }
                      auto* gate = new PermissionSetupGateView(w.services);
                      return sized(gate, args, {1280, 820});
                  });

// The probe reports the page after showing the flow, after the swipe and after each key, then
// prints the stored progress. Input goes straight to the widgets with sendEvent, so each event has
// been handled when the call returns.
TOLVANE_DEV_PROBE(
    "onboarding", "onboarding [--keys \"Right Right Return\"] [--swipe -80] [--page N] [--reduce-motion]",
    [](const DevArgs& args) {
        OnboardingWorld& w = world(args);
        OnboardingView* view = makeFlow(w, args);
        view->resize(1280, 820);
        view->show();
        QCoreApplication::processEvents();
        auto report = [&](const QString& step) {
            out() << step << ": page " << view->flow().currentIndex() << " ("
                  << onboardingPageTitle(view->flow().currentPage()) << ")" << Qt::endl;
        };
        report(u"shown"_s);
        if (args.has(u"swipe"_s)) {
            const int dx = int(args.number(u"swipe"_s).value_or(0));
            // One touchpad gesture in three steps, then momentum.
            const Qt::ScrollPhase phases[] = {Qt::ScrollBegin, Qt::ScrollUpdate, Qt::ScrollUpdate, Qt::ScrollMomentum};
            for (Qt::ScrollPhase phase : phases) {
                // The integer division drops the remainder: -80 gives -26 for each event, so the
                // three gesture steps add up to -78 and the momentum event brings another -26.
                // Values from -2 to 2 give no movement at all.
                const QPoint pixels(dx / 3, 0);
                QWheelEvent event(QPointF(200, 200), QPointF(200, 200), pixels, pixels, Qt::NoButton, Qt::NoModifier,
                                  phase, false);
                QApplication::sendEvent(view->pageArea(), &event);
            }
            // The transition is ended before the report, so the probe does not have to wait for
            // the page change to play out.
            view->finishTransition();
            report(u"swipe "_s + QString::number(dx));
        }
        // Without --keys the list is empty and the loop does not run. Doubled spaces are skipped,
        // so they do not turn into empty key names.
        const QStringList keys = args.value(u"keys"_s).split(u' ', Qt::SkipEmptyParts);
        for (const QString& name : keys) {
            const QKeySequence sequence(name);
            if (sequence.isEmpty()) {
                out() << "unknown key " << name << Qt::endl;
                return 2;
            }
            // The focus is looked up again for each key, because the key before it may have
            // changed the page or moved the focus. With no focus widget the view itself gets the
            // key.
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : view;
            // Only the key of the first combination is used and the events carry no modifiers, so
            // "Ctrl+Right" would be sent as plain Right.
            const int key = sequence[0].key();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
            // The release is sent as well, because Qt buttons pressed with the space bar act only
            // when the key comes up.
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QApplication::sendEvent(target, &release);
            view->finishTransition();
            QCoreApplication::processEvents();
            report(u"key "_s + name);
        }
        const Preferences& p = w.preferences;
        // The values are optional, so a key that was never written prints "absent" and can be told
        // from a stored 0 or false.
        auto show = [](const auto& value) { return value ? QVariant::fromValue(*value).toString() : u"absent"_s; };
        out() << "tolvane.onboarding.currentPage = " << show(p.intValue(prefkeys::onboardingCurrentPage)) << Qt::endl;
        out() << "tolvane.onboarding.completed = " << show(p.boolValue(prefkeys::onboardingCompleted)) << Qt::endl;
        out() << "tolvane.onboarding.flowVersion = " << show(p.intValue(prefkeys::onboardingFlowVersion)) << Qt::endl;
        delete view;
        return 0;
    });
