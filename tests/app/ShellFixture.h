#pragma once

#include "app/ContentView.h"
#include "pdf/ui/home/VaraVadidEdodView.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "standins/ScriptedShellServices.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QProcessEnvironment>
#include <QSize>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace tolvane::test {

// A private preferences file and notification centre installed as the shared ones, and stand-in services
// in which every permission is in place.
class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefs = std::make_unique<Preferences>(makeTempFolder("prefs") + "/p.json");
        Preferences::setShared(prefs.get());
        NotificationCenter::setShared(&center);
        services.permissionState = ScriptedShellServices::allGranted();
    }
    void TearDown() override
    {
        Preferences::setShared(nullptr);
        NotificationCenter::setShared(nullptr);
    }

    std::unique_ptr<Preferences> prefs;
    NotificationCenter center;
    ScriptedShellServices services;
};

// This process's environment with Qt's offscreen platform on one screen of `size` at 96 dpi, for a child test.
inline QProcessEnvironment offscreenScreen(QSize size)
{
    const QString config = makeTempFolder(QStringLiteral("screen")) + QStringLiteral("/screen.json");
    QFile file(config);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, "height": %2,)"
                              R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(size.width())
                   .arg(size.height())
                   .toUtf8());
    file.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    return environment;
}

// Opens every PDF tool sheet of the RID Adazi page in `content` in turn, hands it to `check` and closes it;
// stops at a fatal failure.
inline void forEachToolSheet(ContentView& content,
                             const std::function<void(VaraVadidEdodTool, VaraVadidEdodSheetDialog*)>& check)
{
    content.select(NavItem::varaVadidEdod);
    auto* page = content.findChild<VaraVadidEdodView*>();
    ASSERT_NE(page, nullptr);
    for (VaraVadidEdodTool tool : varaVadidEdodTool::allCases()) {
        SCOPED_TRACE(varaVadidEdodTool::toRaw(tool).toStdString());
        page->openTool(tool);
        QPointer<VaraVadidEdodSheetDialog> dialog = page->openSheet();
        ASSERT_TRUE(dialog);
        check(tool, dialog);
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_TRUE(dialog);
        dialog->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(waitFor([&] { return !dialog; }));
    }
}

} // namespace tolvane::test
