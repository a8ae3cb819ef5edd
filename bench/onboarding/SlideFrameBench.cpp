// One frame of a page change of the first-run flow at 1280×820: the slide and the cross-fade, each drawn from the
// two still pictures taken when the change began. The pages are built once per change, never per frame; the
// benchmark counts the pages built while it draws frames and reports it.
#include "onboarding/OnboardingProgressStore.h"
#include "onboarding/OnboardingView.h"
#include "platform/Preferences.h"
#include "standins/ScriptedShellServices.h"

#include <QApplication>
#include <QChildEvent>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace tolvane;

namespace {
// Counts the pages added to the page area (one per page built).
class PageCounter : public QObject {
public:
    int added = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child()->isWidgetType())
            ++added;
        return false;
    }
};

void frames(benchmark::State& state, bool reduceMotion)
{
    QTemporaryDir folder;
    Preferences preferences(folder.path() + "/p.json");
    ScriptedShellServices services;
    services.permissionState = ScriptedShellServices::allGranted();
    OnboardingProgressStore store(preferences);
    OnboardingView view(store, services, reduceMotion);
    view.resize(1280, 820);
    view.show();
    QCoreApplication::processEvents();
    view.flow().advance(); // promise → proof: both pictures taken now
    PageCounter counter;
    view.pageArea()->installEventFilter(&counter);
    QImage target(view.pageArea()->size(), QImage::Format_ARGB32_Premultiplied);
    qreal progress = 0;
    for (auto _ : state) {
        progress = progress >= 1 ? 0 : progress + 1.0 / 15;
        view.setTransitionProgress(progress);
        QPainter painter(&target);
        view.paintTransition(painter, target.rect());
        painter.end();
        benchmark::DoNotOptimize(target.bits());
    }
    state.counters["pages_built_while_drawing"] = counter.added;
    view.finishTransition();
}

void BM_SlideFrame(benchmark::State& state) { frames(state, false); }
void BM_FadeFrame(benchmark::State& state) { frames(state, true); }
} // namespace

BENCHMARK(BM_SlideFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FadeFrame)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
