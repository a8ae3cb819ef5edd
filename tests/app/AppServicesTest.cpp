/*
 * Builds the application's real service composition and checks that the knock service is created
 * lazily, once, and wired to the same screenshot and sound objects the application hands out. Log
 * lines serve as the evidence: the fixture redirects them into a list, and a failed daemon call or
 * a played sound is counted there.
 */
#include "app/AppServices.h"
#include "platform/Log.h"
#include "platform/PreferenceKeys.h"
#include "reactions/ReactionModels.h"
#include "reactions/ScreenshotShortcutService.h"
#include "reactions/SlapDetectionService.h"
#include "reactions/SoundManager.h"

#include "ShellFixture.h"

#include <gtest/gtest.h>

using namespace tolvane;
using namespace Qt::StringLiterals;

namespace {
// The composition runs without a display: a knock's screenshot can then only say why it posted nothing.
class AppServicesTest : public test::ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // Kept so that TearDown can put the environment back for tests that run later in the same
        // process.
        m_display = qgetenv("DISPLAY");
        m_wayland = qgetenv("WAYLAND_DISPLAY");
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        // The sink captures this fixture, so TearDown must restore the previous one before the
        // fixture is destroyed.
        m_previousSink = log::setSink([this](bool, const QString& line) { lines << line; });
    }
    void TearDown() override
    {
        log::setSink(m_previousSink);
        // A variable that was unset reads as empty and is left unset.
        if (!m_display.isEmpty())
            qputenv("DISPLAY", m_display);
        if (!m_wayland.isEmpty())
            qputenv("WAYLAND_DISPLAY", m_wayland);
        ShellFixture::TearDown();
    }

    QStringList lines;

private:
    QByteArray m_display;
    QByteArray m_wayland;
    log::Sink m_previousSink;
};
} // namespace

TEST_F(AppServicesTest, TheKnockServiceIsMadeOnceOnFirstUseAndReactsThroughTheServicesTheApplicationOwns)
{
    // Made, the knock service sends its threshold to the daemon at once (here the call fails and is logged).
    const auto daemonCalls = [this] { return lines.filter(u"HelperXPCClient: XPC call failed"_s).size(); };
    AppServices app(*prefs);
    LiveShellServices::Services services = app.shellServices();
    EXPECT_EQ(daemonCalls(), 0); // nothing talks to the daemon before the content asks

    SlapDetectionService& knock = services.knock();
    EXPECT_EQ(daemonCalls(), 1);
    EXPECT_EQ(&services.knock(), &knock);
    EXPECT_EQ(&app.shellServices().knock(), &knock);
    EXPECT_EQ(&app.knock(), &knock);
    // Still one call after three more requests through different paths, so none of them built a
    // second service.
    EXPECT_EQ(daemonCalls(), 1);

    knock.setHardwareCheck([] { return true; });
    prefs->setBool(QString::fromLatin1(prefkeys::slapSoundsEnabled), true);
    prefs->setString(QString::fromLatin1(prefkeys::knockAction), rawValue(KnockAction::screenshot));
    // Empty before the knock and filled after it: the knock reached this very screenshot service.
    EXPECT_TRUE(app.screenshots().unavailableReason().isEmpty());
    knock.handleSlap(0.5, u"hard"_s, 1);
    EXPECT_FALSE(app.screenshots().unavailableReason().isEmpty());

    // Muted through the application's own object; isMuted=true in the line logged below shows that
    // the knock plays through the same one.
    app.sound().setMuted(true);
    prefs->setString(QString::fromLatin1(prefkeys::knockAction), rawValue(KnockAction::soundReaction));
    knock.handleSlap(0.5, u"hard"_s, 2);
    EXPECT_EQ(lines.filter(u"[Tolvane] playSlapSound: customPath='none' isMuted=true"_s).size(), 1);
    EXPECT_EQ(knock.slapCount(), 2);
}
