/*
 * Turns the autostart entry on and off and reads the real file at entryPath(). The first test
 * needs a start without an entry; the second needs the path of the entry's folder to be free, so
 * that a plain file can take it.
 */
#include "platform/Autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace tolvane;

TEST(Autostart, WritesAndRemovesTheDesktopEntry)
{
    ASSERT_FALSE(autostart::isEnabled());
    // The path holds a blank and a percent sign. Exec needs quotes around the blank, and a literal
    // % is doubled because a single one starts a field code such as %f.
    ASSERT_TRUE(autostart::setEnabled(true, "/opt/My Apps/100% tolvane"));
    EXPECT_TRUE(autostart::isEnabled());
    QFile file(autostart::entryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("Exec=\"/opt/My Apps/100%% tolvane\"\n")) << text.toStdString();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    file.close();
    ASSERT_TRUE(autostart::setEnabled(false));
    EXPECT_FALSE(autostart::isEnabled());
    EXPECT_TRUE(autostart::setEnabled(false)); // already off
}

TEST(Autostart, AnUnwritableFolderIsAFailure)
{
    const QString folder = QFileInfo(autostart::entryPath()).absolutePath();
    QDir().mkpath(QFileInfo(folder).absolutePath());
    QFile blocker(folder); // a plain file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto result = autostart::setEnabled(true);
    EXPECT_FALSE(result);
    EXPECT_FALSE(autostart::isEnabled());
}
