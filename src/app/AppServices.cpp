#include "app/AppServices.h"

#include "reactions/PowerMonitor.h"
#include "reactions/SlapDetectionService.h"
#include "reactions/SoundManager.h"
#include "system/KeyboardLockService.h"
#include "system/MacControlService.h"
#include "system/PermissionSetupService.h"
#include "system/ui/KeyboardLockBanner.h"
#include "system/ui/ScreenClean.h"

namespace tolvane {

AppServices::AppServices()
{
    m_screenClean = std::make_unique<ScreenCleanController>();
    KeyboardLockService::Options lockOptions;
    lockOptions.showBanner = showKeyboardLockBanner;
    m_keyboardLock = std::make_unique<KeyboardLockService>(std::move(lockOptions));
    m_mac = std::make_unique<MacControlService>(*m_screenClean, MacControlService::Options{});
    PermissionSetupService::Options permissionOptions;
    permissionOptions.keyboardLock = m_keyboardLock.get();
    m_permissions = std::make_unique<PermissionSetupService>(std::move(permissionOptions));
}

AppServices::~AppServices() = default;

LiveShellServices::Services AppServices::shellServices()
{
    return {m_permissions.get(), m_mac.get(), m_keyboardLock.get(), &PowerMonitor::shared(),
            [] () -> SlapDetectionService& { return SlapDetectionService::shared(); },
            [] () -> SoundManager& { return SoundManager::shared(); }};
}

} // namespace tolvane
