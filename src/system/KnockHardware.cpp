#include "system/KnockHardware.h"

#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/linux/HardwareProbe.h"

using namespace Qt::StringLiterals;

namespace tolvane {

bool knockHardwareSupported() { return hardware::hasAccelerometer(); }
bool knockHardwareSupported(const QString& sysfsRoot) { return hardware::hasAccelerometer(sysfsRoot); }

const QSet<QString>& knockSupportedModelsA()
{
    static const QSet<QString> set{u"Mac14,2"_s,  u"Mac14,15"_s, u"Mac15,12"_s,
                                   u"Mac15,13"_s, u"Mac16,12"_s, u"Mac16,13"_s};
    return set;
}

const QSet<QString>& knockSupportedModelsB()
{
    static const QSet<QString> set{u"Mac14,7"_s,  u"Mac14,9"_s, u"Mac14,5"_s,  u"Mac14,10"_s, u"Mac14,6"_s,
                                   u"Mac15,3"_s,  u"Mac15,6"_s, u"Mac15,10"_s, u"Mac15,8"_s,  u"Mac15,7"_s,
                                   u"Mac15,11"_s, u"Mac15,9"_s, u"Mac16,1"_s,  u"Mac16,8"_s,  u"Mac16,6"_s,
                                   u"Mac16,7"_s,  u"Mac16,5"_s, u"Mac17,2"_s,  u"Mac17,9"_s,  u"Mac17,7"_s,
                                   u"Mac17,8"_s,  u"Mac17,6"_s};
    return set;
}

const QSet<QString>& knockSupportedModels()
{
    static const QSet<QString> set = knockSupportedModelsA() + knockSupportedModelsB();
    return set;
}

bool slapSoundsEnabled(const Preferences& preferences)
{
    return preferences.boolValue(prefkeys::slapSoundsEnabled).value_or(false);
}

} // namespace tolvane
