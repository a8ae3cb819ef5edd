/*
 * Tests the desktop controls: emptying the Trash, reading and writing GNOME settings, and refusing
 * politely on an unknown desktop. The Trash tests work on real folders. The GNOME tests let the
 * service run against a small compiled test schema and check its writes with a separate gsettings
 * call, so a value that changed only in memory would not pass. The service answers asynchronously,
 * so the tests block until each call is done, except the last one, which destroys the service
 * while a call is still running.
 */
#include "system/MacControlService.h"
#include "platform/JobService.h"
#include "platform/WaitForResult.h"
#include "system/ScreenCleanPresenter.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::test;

namespace {
// Creates missing parent folders and replaces a file that exists. It has to return void because
// ASSERT_TRUE leaves the function with a plain return.
void writeFile(const QString& path, const QByteArray& content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The first Trash test really empties this folder, so the data location must be a throwaway one
// when the tests run.
QString trashFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
}

// The fields are filled by position, so reordering them in Options changes what these values mean.
// The desktop name decides which backend the service uses.
MacControlService::Options quietOptions(const QString& desktop)
{
    return MacControlService::Options{desktop, {}, false};
}
} // namespace

TEST(Trash, EmptiesFilesAndInfoWithoutFollowingLinks)
{
    const QString trash = trashFolder();
    const QString outside = makeTempFolder(QStringLiteral("Outside"));
    writeFile(outside + QStringLiteral("/keep.txt"));
    writeFile(trash + QStringLiteral("/files/a.txt"));
    writeFile(trash + QStringLiteral("/files/folder/inner/deep.txt"));
    writeFile(trash + QStringLiteral("/files/.hidden"));
    // Deleting must remove the link itself. Following it would delete keep.txt, which is checked
    // below.
    ASSERT_TRUE(QFile::link(outside, trash + QStringLiteral("/files/link-to-outside")));
    // "orphan" has an info record but no file, so clearing only the records that belong to deleted
    // files would leave it behind.
    for (const char* name : {"a.txt", "folder", ".hidden", "link-to-outside", "orphan"})
        writeFile(trash + QStringLiteral("/info/") + QLatin1String(name) + QStringLiteral(".trashinfo"),
                  "[Trash Info]\n");
    writeFile(trash + QStringLiteral("/directorysizes"));

    HeadlessScreenClean serviceScreenClean;

    JobService jobs;
    MacControlService service(serviceScreenClean, jobs, quietOptions(QStringLiteral("none")));
    EXPECT_TRUE(waitForResult(service.emptyTrash()).hasValue());
    // Hidden and System are needed because QDir otherwise passes over dot files and broken links,
    // and the folder would count as empty with those still in it.
    EXPECT_TRUE(QDir(trash + QStringLiteral("/files"))
                    .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QDir(trash + QStringLiteral("/info")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/keep.txt")));
    EXPECT_FALSE(QFile::exists(trash + QStringLiteral("/directorysizes")));
    // Emptying an empty Trash, or one never made, is a success.
    EXPECT_TRUE(waitForResult(service.emptyTrash()).hasValue());
    EXPECT_TRUE(emptyTrashFolder(makeTempFolder(QStringLiteral("NoTrash")) + QStringLiteral("/Trash")).hasValue());
}

TEST(Trash, NamesTheFirstThreeFailuresInNameOrder)
{
    const QString trash = makeTempFolder(QStringLiteral("Trash"));
    for (const char* name : {"e", "b", "d", "a", "c", "ok"})
        writeFile(trash + QStringLiteral("/files/") + QLatin1String(name));
    // Stands in for the real deletion: five names fail and only "ok" is removed. The files are
    // created out of order, so "a, b, c" shows that the names are sorted before the list is cut to
    // three, with d and e dropped. That "ok" is gone shows that failures do not stop the rest.
    const auto message = emptyTrashFolder(trash, [](const QString& path) {
        if (path.endsWith(QStringLiteral("/ok")))
            return QFile::remove(path);
        return false;
    });
    ASSERT_FALSE(message);
    EXPECT_EQ(message.error(), QStringLiteral("Could not delete: a, b, c"));
    EXPECT_FALSE(QFile::exists(trash + QStringLiteral("/files/ok")));
}

TEST(DesktopSettings, GVariantStringLists)
{
    // gsettings prints an empty list with its type in front, because the brackets alone do not
    // tell what it holds.
    EXPECT_EQ(parseGVariantStringList(QStringLiteral("@as []")), QStringList());
    // In the text itself the quote is preceded by one backslash. Reading drops that backslash and
    // formatting puts it back, so a name with a quote survives both ways.
    EXPECT_EQ(parseGVariantStringList(QStringLiteral("['a@b', 'it\\'s']")),
              (QStringList{QStringLiteral("a@b"), QStringLiteral("it's")}));
    EXPECT_EQ(formatGVariantStringList({QStringLiteral("a@b"), QStringLiteral("it's")}),
              QStringLiteral("['a@b', 'it\\'s']"));
    // No type prefix is needed when writing, since gsettings knows the type from the key's schema.
    EXPECT_EQ(formatGVariantStringList({}), QStringLiteral("[]"));
}

TEST(DesktopSettings, UnknownDesktopReportsEveryControlUnsupported)
{
    HeadlessScreenClean serviceScreenClean;
    JobService jobs;
    MacControlService service(serviceScreenClean, jobs, quietOptions(QStringLiteral("Sway")));
    QCoro::waitFor(service.refresh());
    EXPECT_FALSE(service.darkModeSupported());
    EXPECT_FALSE(service.desktopIconsSupported());
    EXPECT_FALSE(service.dockAutoHideSupported());
    // Setting an unsupported control leaves its state as it was and gives a message to show
    // instead.
    QCoro::waitFor(service.setDockAutoHide(true));
    EXPECT_FALSE(service.dockAutoHide());
    EXPECT_FALSE(service.dockMessage().isEmpty());
    QCoro::waitFor(service.setDesktopIconsHidden(true));
    EXPECT_FALSE(service.desktopIconsHidden());
    // The refusal must also end the busy state, or the control would stay blocked.
    EXPECT_FALSE(service.desktopIconsBusy());
    // A non-finite progress never reaches the published value.
    service.setEscHoldProgress(std::numeric_limits<double>::quiet_NaN());
    // NaN equals nothing, not even itself, so this comparison fails if the value got through.
    EXPECT_EQ(service.escHoldProgress(), 0.0);
}

// Lets gsettings run against a schema made for the tests. The settings travel through environment
// variables, which the programs started by the test and by the service inherit.
class GnomeBackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveProgram(QStringLiteral("gsettings")) || !haveProgram(QStringLiteral("glib-compile-schemas")))
            GTEST_SKIP() << "gsettings and glib-compile-schemas are needed";
        const QString schemas = makeTempFolder(QStringLiteral("schemas"));
        QFile::copy(QStringLiteral(TOLVANE_SYSTEM_TEST_DIR "/tolvane-test.gschema.xml"),
                    schemas + QStringLiteral("/tolvane-test.gschema.xml"));
        // gsettings reads only the compiled form, so copying the XML file is not enough.
        ASSERT_EQ(runCommand(QStringLiteral("glib-compile-schemas"), {schemas}), 0);
        qputenv("GSETTINGS_SCHEMA_DIR", schemas.toUtf8());
        // Each gsettings call is its own process, so written values must be stored in a file to be
        // seen by the next call. This also keeps the writes out of the user's dconf database.
        qputenv("GSETTINGS_BACKEND", "keyfile");
    }
    void TearDown() override
    {
        qunsetenv("GSETTINGS_SCHEMA_DIR");
        qunsetenv("GSETTINGS_BACKEND");
    }
    // Returns the value as gsettings prints it, without the line end. Strings keep their single
    // quotes, which is why the expected texts contain them.
    static QString get(const QString& schema, const QString& key)
    {
        QByteArray output;
        runCommand(QStringLiteral("gsettings"), {QStringLiteral("get"), schema, key}, &output);
        return QString::fromUtf8(output).trimmed();
    }
};

TEST_F(GnomeBackendTest, ReadsAndWritesTheThreeControls)
{
    HeadlessScreenClean serviceScreenClean;
    JobService jobs;
    // The desktop name can be a list separated by colons; GNOME has to be found among its entries.
    MacControlService service(serviceScreenClean, jobs, quietOptions(QStringLiteral("ubuntu:GNOME")));
    QCoro::waitFor(service.refresh());
    EXPECT_EQ(service.desktopBackend().name(), QStringLiteral("GNOME"));
    // GNOME's bar is its Dock; elsewhere the same control hides a panel, and the texts say so.
    EXPECT_EQ(service.dockName(), QStringLiteral("Dock"));
    EXPECT_EQ(desktopControlsSubtitle(service.dockName()),
              QStringLiteral("Quick tools for your desktop, Dock, sleep, and cleaning modes."));
    EXPECT_EQ(desktopSettingsBackend(QStringLiteral("XFCE"))->dockName(), QStringLiteral("Panel"));
    EXPECT_EQ(desktopControlsSubtitle(QStringLiteral("Panel")),
              QStringLiteral("Quick tools for your desktop, panel, sleep, and cleaning modes."));
    // Texts drawn without the service (the first-run miniatures) ask the desktop itself.
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    // std::pair turns the literals into plain pointers, so both entries have the same type
    // although their texts differ in length.
    for (const auto& [name, dock] : {std::pair{"XFCE", "Panel"}, std::pair{"ubuntu:GNOME", "Dock"}}) {
        qputenv("XDG_CURRENT_DESKTOP", name);
        EXPECT_EQ(currentDesktopDockName(), QString::fromLatin1(dock)) << name;
    }
    qputenv("XDG_CURRENT_DESKTOP", desktop);
    ASSERT_TRUE(service.darkModeSupported());
    ASSERT_TRUE(service.dockAutoHideSupported());
    ASSERT_TRUE(service.desktopIconsSupported());
    EXPECT_FALSE(service.isDarkMode());
    EXPECT_FALSE(service.dockAutoHide()); // a fixed dock does not hide
    EXPECT_FALSE(service.desktopIconsHidden());

    QCoro::waitFor(service.setDarkMode(true));
    EXPECT_TRUE(service.isDarkMode());
    EXPECT_EQ(get(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme")),
              QStringLiteral("'prefer-dark'"));

    // The stored key has the opposite sense: switching auto-hide on writes false to dock-fixed.
    QCoro::waitFor(service.setDockAutoHide(true));
    EXPECT_TRUE(service.dockAutoHide());
    EXPECT_EQ(get(QStringLiteral("org.gnome.shell.extensions.dash-to-dock"), QStringLiteral("dock-fixed")),
              QStringLiteral("false"));

    // Icons are hidden by adding their extension to the disabled list. The entry already there
    // belongs to another extension and must survive both this and the change back.
    QCoro::waitFor(service.setDesktopIconsHidden(true));
    EXPECT_TRUE(service.desktopIconsHidden());
    EXPECT_EQ(get(QStringLiteral("org.gnome.shell"), QStringLiteral("disabled-extensions")),
              QStringLiteral("['other@example.org', 'ding@rastersoft.com']"));
    QCoro::waitFor(service.setDesktopIconsHidden(false));
    EXPECT_EQ(get(QStringLiteral("org.gnome.shell"), QStringLiteral("disabled-extensions")),
              QStringLiteral("['other@example.org']"));
    // Taking the extension off the disabled list is not enough to show icons; it must also stand
    // in the enabled list.
    EXPECT_EQ(get(QStringLiteral("org.gnome.shell"), QStringLiteral("enabled-extensions")),
              QStringLiteral("['ding@rastersoft.com']"));

    // A fresh service reads the state back from the desktop.
    HeadlessScreenClean againScreenClean;
    MacControlService again(againScreenClean, jobs, quietOptions(QStringLiteral("GNOME")));
    QCoro::waitFor(again.refresh());
    EXPECT_TRUE(again.isDarkMode());
    EXPECT_TRUE(again.dockAutoHide());
    EXPECT_FALSE(again.desktopIconsHidden());
    EXPECT_TRUE(again.desktopMessage().isEmpty());
}

TEST_F(GnomeBackendTest, AServiceGoneBeforeTheDesktopAnswersIsLeftAlone)
{
    // The commands answer after the service is destroyed: the running calls finish without touching it.
    HeadlessScreenClean screenClean;
    JobService jobs;
    auto service = std::make_unique<MacControlService>(screenClean, jobs, quietOptions(QStringLiteral("GNOME")));
    // A QCoro task starts running when it is called, so the refresh is already under way when the
    // service is destroyed on the next line.
    QCoro::Task<> refreshing = service->refresh();
    service.reset();
    // Runs the event loop until the refresh ends. Any use of the destroyed service would happen
    // here.
    QCoro::waitFor(std::move(refreshing));

    service = std::make_unique<MacControlService>(screenClean, jobs, quietOptions(QStringLiteral("GNOME")));
    // This service must know first that dark mode is supported, or the write below would not be a
    // real one.
    QCoro::waitFor(service->refresh());
    ASSERT_TRUE(service->darkModeSupported());
    QCoro::Task<> writing = service->setDarkMode(true);
    service.reset();
    QCoro::waitFor(std::move(writing));
    // The write was already started, so the setting must arrive even though nobody is left to
    // publish it.
    EXPECT_EQ(get(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme")),
              QStringLiteral("'prefer-dark'"));
}
