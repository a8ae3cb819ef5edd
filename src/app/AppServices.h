#pragma once

#include "app/LiveShellServices.h"

#include <memory>

namespace tolvane {

class KeyboardLockService;
class MacControlService;
class PermissionSetupService;
class ScreenCleanController;

// The application's services, each made once for the whole run and handed to what needs it.
class AppServices {
public:
    AppServices();
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    // What the shell (root view, content, tray panel) is handed.
    LiveShellServices::Services shellServices();

private:
    std::unique_ptr<ScreenCleanController> m_screenClean;
    std::unique_ptr<KeyboardLockService> m_keyboardLock;
    std::unique_ptr<MacControlService> m_mac;
    std::unique_ptr<PermissionSetupService> m_permissions;
};

} // namespace tolvane
