/*
 * Checks how a request for a page travels through the application and how the main window behaves
 * around it. A request leaves the page title in the preferences, then posts through the
 * notification centre that the fixture installs as the shared one, where a Recorder notes the
 * names in the order they arrive. The window tests cover lookup, the icon, and closing as a form
 * of hiding.
 */
#include "app/Navigation.h"
#include "app/MainWindow.h"
#include "platform/NotificationCenter.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"

#include "ShellFixture.h"

#include <QIcon>
#include <QTest>
#include <gtest/gtest.h>

using namespace tolvane;

namespace {
// The observers capture this, so a Recorder has to stay at its address for as long as the centre
// can still post to it.
struct Recorder {
    QStringList posted;
    explicit Recorder(NotificationCenter& center)
    {
        for (const QString& name :
             {navigation::navigateToSettings, navigation::navigateToMacControls, navigation::navigateToFeedback,
              navigation::closePanel, navigation::showEmptyTrashConfirmation})
            center.addObserver(name, nullptr, [this, name](const QVariantMap&) { posted << name; });
    }
};

using NavigationTest = test::ShellFixture;
} // namespace

TEST_F(NavigationTest, RequestPageStoresThenClosesThePanelThenNotifies)
{
    Recorder recorder(center);
    MainWindow window;
    // Hidden first, so that the visibility check at the end proves the request itself brought the
    // window up.
    window.hide();
    navigation::requestPage("Settings", navigation::navigateToSettings);
    EXPECT_EQ(prefs->stringValue(prefkeys::navigationPending), QString("Settings"));
    EXPECT_EQ(recorder.posted, QStringList({navigation::closePanel, navigation::navigateToSettings}));
    EXPECT_TRUE(window.isVisible());
}

TEST_F(NavigationTest, EmptyTrashAsksForConfirmationAfterTheMacControlsPage)
{
    Recorder recorder(center);
    navigation::requestEmptyTrash();
    EXPECT_EQ(prefs->stringValue(prefkeys::navigationPending), QString("Mac Controls"));
    EXPECT_EQ(recorder.posted, QStringList({navigation::closePanel, navigation::navigateToMacControls}));
    // The confirmation is posted later than the first two names, which are already there when the
    // call returns, so the test waits for a third entry.
    ASSERT_TRUE(test::waitFor([&] { return recorder.posted.size() == 3; }, 2000));
    EXPECT_EQ(recorder.posted.last(), navigation::showEmptyTrashConfirmation);
}

// Without an installed theme icon the window still has one: the bundled logo, sharp at every size.
TEST_F(NavigationTest, TheApplicationIconFallsBackToTheBundledLogo)
{
    const QIcon icon = applicationIcon();
    ASSERT_FALSE(icon.isNull());
    for (const int side : {16, 48, 256})
        EXPECT_EQ(icon.pixmap(side).size(), QSize(side, side)) << side;
}

TEST_F(NavigationTest, TheMainWindowIsFoundByTitleFirst)
{
    QWidget other;
    other.setWindowTitle("Something");
    MainWindow window;
    EXPECT_EQ(navigation::findMainWindow(), &window);
}

TEST_F(NavigationTest, ClosingTheMainWindowOnlyHidesIt)
{
    MainWindow window;
    window.show();
    // A false result means the window refused the close event; it stays alive and reopen() can
    // show it again.
    EXPECT_FALSE(window.close());
    EXPECT_FALSE(window.isVisible());
    window.reopen();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.minimumSize(), QSize(1180, 560));
    EXPECT_EQ(window.size(), QSize(1280, 820));
    EXPECT_EQ(window.windowTitle(), "Tolvane");
}
