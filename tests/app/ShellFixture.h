#pragma once

#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "standins/ScriptedShellServices.h"

#include "TestSupport.h"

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

} // namespace tolvane::test
