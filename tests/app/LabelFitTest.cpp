/*
 * Guards against text being cut off in the permission gate, the home page and the menu bar panel.
 * Each test builds a view in several states or sizes, lets its layout settle and then compares the
 * labels' real heights with what their text needs. The last test measures the gap between text and
 * button inside the home cards instead. The views must be laid out before they are measured, since
 * the geometry is not final until then.
 */
#include "app/AppRootView.h"
#include "app/HomeView.h"
#include "app/MenuBarPanelView.h"
#include "kit/KitLabel.h"
#include "onboarding/PermissionSetupGateView.h"
#include "platform/PreferenceKeys.h"
#include "standins/ScriptedShellServices.h"

#include "ShellFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLayout>
#include <gtest/gtest.h>

using namespace tolvane;

namespace {
// Every shown kit label under `root` that is shorter than its text needs at its width.
QStringList cutLabels(QWidget* root)
{
    QStringList cut;
    for (auto* label : root->findChildren<kit::KitLabel*>()) {
        // Asks whether the label would show once the root does, so labels on hidden branches are
        // left out.
        if (!label->isVisibleTo(root) || label->text().isEmpty())
            continue;
        // A wrapping label needs more height the narrower it is, so it is asked for its present
        // width; others have one fixed hint. A label 20 high that needs 40 at width 300 is
        // reported with those three numbers.
        const int needed = label->hasHeightForWidth() ? label->heightForWidth(label->width())
                                                      : label->sizeHint().height();
        if (label->height() < needed)
            cut << QStringLiteral("\"%1\" is %2 high, needs %3 at width %4")
                       .arg(label->text())
                       .arg(label->height())
                       .arg(needed)
                       .arg(label->width());
    }
    return cut;
}

void layOut(QWidget* view, QSize size)
{
    view->resize(size);
    view->show();
    // Cards that grow with their text settle over a few passes of the event loop.
    for (int pass = 0; pass < 4; ++pass) {
        // Runs the layout requests queued by the previous pass; activate() then applies the result
        // at once, so the next pass starts from the new sizes.
        QApplication::processEvents();
        if (view->layout())
            view->layout()->activate();
    }
}

class LabelFitTest : public test::ShellFixture {};
} // namespace

TEST_F(LabelFitTest, ThePermissionGateShowsEverySentenceWhole)
{
    const struct {
        const char* name;
        bool knockHardware;
        bool lidApplicable;
        bool keysAvailable;
        QSize size;
    } cases[] = {
        {"supported", true, true, true, {1280, 820}},
        {"no sensor, no X11", false, false, false, {1280, 820}},
        {"no sensor, narrow", false, true, false, {700, 900}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The state is set before the gate is built, so each case measures labels created for that
        // state.
        services.permissionState.knockHardwareSupported = c.knockHardware;
        services.permissionState.lidClosedAwakeApplicable = c.lidApplicable;
        services.permissionState.accessibilityApplicable = c.keysAvailable;
        services.permissionState.accessibilityStatus = c.keysAvailable ? PermissionStatus::active
                                                                       : PermissionStatus::needed;
        PermissionSetupGateView gate(services);
        layOut(&gate, c.size);
        // Comparing with an empty list, and not just testing for emptiness, makes a failure print
        // the cut sentences.
        EXPECT_EQ(cutLabels(&gate), QStringList());
    }
}

TEST_F(LabelFitTest, HomeAndThePanelShowEverySentenceWhole)
{
    for (const int width : {640, 900, 1280}) {
        SCOPED_TRACE(width);
        HomeView home(true, false, {}, 640);
        layOut(&home, {width, 820});
        EXPECT_EQ(cutLabels(&home), QStringList());
    }
    for (const bool ready : {true, false}) {
        SCOPED_TRACE(ready);
        prefs->setBool(prefkeys::onboardingCompleted, ready);
        services.permissionState.knockHardwareSupported = ready;
        MenuBarPanelView panel(services, *prefs, [] {});
        // The panel gets exactly its own size hint, so a hint that is too small for the text fails
        // here.
        layOut(&panel, panel.sizeHint());
        EXPECT_EQ(cutLabels(&panel), QStringList());
    }
}

TEST_F(LabelFitTest, HomeCardsKeepTheSpaceAboveTheirButton)
{
    for (const int width : {640, 1050, 1280}) {
        SCOPED_TRACE(width);
        HomeView home(false, false, {}, 640);
        layOut(&home, {width, 820});
        const auto cards = home.findChildren<HomeCompactCard*>();
        // Without this check a page with no cards would skip the loop and pass.
        ASSERT_FALSE(cards.isEmpty());
        for (HomeCompactCard* card : cards) {
            const auto labels = card->findChildren<kit::KitLabel*>();
            const auto buttons = card->findChildren<QAbstractButton*>();
            ASSERT_FALSE(labels.isEmpty());
            // front() below relies on there being a button, and the gap is only clear with a
            // single one.
            ASSERT_EQ(buttons.size(), 1);
            // Becomes the lowest label edge in card coordinates. With labels ending at 60 and 96
            // it is 96, so a button at 114 leaves exactly 18 and passes, while one at 113 fails.
            int textBottom = 0;
            for (auto* label : labels)
                textBottom = std::max(textBottom, label->mapTo(card, QPoint(0, label->height())).y());
            const int buttonTop = buttons.front()->mapTo(card, QPoint(0, 0)).y();
            EXPECT_GE(buttonTop - textBottom, 18) << card->accessibleName().toStdString();
        }
    }
}
