// The one session check of the keyboard grab and the key poster, with one set of reasons.
#include "TestSupport.h"

#include "platform/linux/X11KeyPoster.h"
#include "platform/linux/X11Session.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tolvane;

namespace {
// Sets the session's variables for one case and puts them back afterwards.
class SessionEnvironment {
public:
    SessionEnvironment(const QByteArray& wayland, const QByteArray& sessionType, const QByteArray& display)
    {
        for (const auto& [name, value] : {std::pair{"WAYLAND_DISPLAY", wayland},
                                          std::pair{"XDG_SESSION_TYPE", sessionType}, std::pair{"DISPLAY", display}}) {
            m_saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    ~SessionEnvironment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

private:
    QList<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};
} // namespace

TEST(X11Session, ReasonsWhenKeysCannotBeTakenOrPosted)
{
    const QString wayland = u"Wayland sessions do not let applications take the keyboard."_s;
    // A display no server can answer: its socket would lie in a fresh, empty folder.
    const QString unanswered = test::makeTempFolder(u"no-display"_s) + u"/X0"_s;
    const struct {
        QByteArray wayland, sessionType, display;
        QString displayName;
        QString reason;
    } cases[] = {
        {"wayland-0", "x11", ":0", {}, wayland},
        {{}, "wayland", ":0", u":0"_s, wayland},
        {{}, "x11", {}, {}, u"No X11 display."_s},
        {{}, "x11", {}, unanswered, u"The X11 display cannot be opened."_s},
    };
    for (const auto& c : cases) {
        SessionEnvironment environment(c.wayland, c.sessionType, c.display);
        const auto check = x11::checkInputControl(c.displayName);
        ASSERT_FALSE(check) << c.reason.toStdString();
        EXPECT_EQ(check.error(), c.reason);
        // The key poster gives the same reason.
        const auto poster = makeX11KeyPoster(c.displayName)->available();
        ASSERT_FALSE(poster);
        EXPECT_EQ(poster.error(), c.reason);
    }
}

TEST(X11Session, AnX11DisplayWithXTestAllowsInputControl)
{
    if (!test::haveProgram(u"Xvfb"_s))
        GTEST_SKIP() << "Xvfb is not installed";
    test::VirtualDisplay xvfb;
    ASSERT_TRUE(xvfb.isRunning());
    SessionEnvironment environment({}, "x11", xvfb.display().toLatin1());
    // The poster keeps its connection open; Xvfb resets (and refuses connections a moment) whenever its last
    // client leaves, which the checks below would otherwise make it do.
    auto poster = makeX11KeyPoster(xvfb.display());
    const auto available = poster->available();
    EXPECT_TRUE(available) << (available ? std::string() : available.error().toStdString());
    EXPECT_TRUE(x11::checkInputControl());
    EXPECT_TRUE(x11::checkInputControl(xvfb.display()));
    const auto unknownKey = poster->post({{}, u"NoSuchKeyName"_s});
    ASSERT_FALSE(unknownKey);
    EXPECT_EQ(unknownKey.error(), u"no key code for NoSuchKeyName"_s);
}
