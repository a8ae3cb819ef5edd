// The main of every test program: each test process gets its own HOME and XDG folders, the runtime one
// included (removed at the end), no access to the developer's real D-Bus buses, and a Qt application object.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#ifdef TOLVANE_TEST_GUI
#include <QApplication>
#endif

#include <cstring>
#include <gtest/gtest.h>
#include <memory>

int main(int argc, char** argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;

    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tolvane-test-XXXXXX"));
    if (!listing && home.isValid()) {
        const QByteArray root = QFile::encodeName(home.path());
        for (const char* sub : {"/config", "/data", "/cache", "/state", "/tmp", "/runtime"})
            QDir().mkpath(home.path() + QString::fromLatin1(sub));
        QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("HOME", root);
        qputenv("XDG_CONFIG_HOME", root + "/config");
        qputenv("XDG_DATA_HOME", root + "/data");
        qputenv("XDG_CACHE_HOME", root + "/cache");
        qputenv("XDG_STATE_HOME", root + "/state");
        qputenv("XDG_RUNTIME_DIR", root + "/runtime");
        qputenv("TMPDIR", root + "/tmp");
        qputenv("TOLVANE_TEST_HOME", root);
    }
    // Tests start their own private buses when they need one; never the developer's.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tolvane-test-session-bus");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tolvane-test-system-bus");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tests run as root in CI, where Chromium refuses its sandbox; ctest's ENVIRONMENT property cannot carry
    // this through gtest_discover_tests (its list is split into separate properties). A test that needs the
    // sandbox on runs a child with TOLVANE_TEST_WEB_SANDBOX set.
    if (!qEnvironmentVariableIsSet("TOLVANE_TEST_WEB_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();
#ifdef TOLVANE_TEST_GUI
    // Offscreen, the screen is a desktop's (1920 × 1200) unless a test chooses one: windows fit their screen,
    // and the default 800 × 600 would shrink them all.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && home.isValid()) {
        const QString config = home.path() + QStringLiteral("/offscreen-screen.json");
        QFile file(config);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1200,)"
                       R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
            file.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
        }
    }
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
