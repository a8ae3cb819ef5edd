/*
 * Keeps the completion state of the first-run flow in memory and mirrors it, with the page index,
 * in the preferences. Loading emits only on a change, while completing writes on every call.
 */
#include "onboarding/OnboardingProgressStore.h"

#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"

namespace tolvane {

OnboardingProgressStore::OnboardingProgressStore(Preferences& preferences, QObject* parent)
    : QObject(parent), m_preferences(preferences)
{
    loadOnboardingState();
}

void OnboardingProgressStore::loadOnboardingState()
{
    const qint64 version = m_preferences.intValue(prefkeys::onboardingFlowVersion).value_or(0);
    // A true flag with version 1, or with no version at all, counts as incomplete.
    const bool completed = m_preferences.boolValue(prefkeys::onboardingCompleted).value_or(false) && version > 1;
    if (completed == m_completed)
        return;
    m_completed = completed;
    emit onboardingCompletedChanged(m_completed);
}

qint64 OnboardingProgressStore::storedPage() const
{
    return m_preferences.intValue(prefkeys::onboardingCurrentPage).value_or(0);
}

void OnboardingProgressStore::storeCurrentPage(int index)
{
    m_preferences.setInt(prefkeys::onboardingCurrentPage, index);
}

void OnboardingProgressStore::completeOnboarding()
{
    const bool changed = !m_completed;
    // Set before the signal, so observers read the new state from the store; the preferences still
    // hold the old values at that moment.
    m_completed = true;
    if (changed)
        emit onboardingCompletedChanged(true);
    m_preferences.setBool(prefkeys::onboardingCompleted, true);
    m_preferences.setInt(prefkeys::onboardingFlowVersion, currentOnboardingFlowVersion);
}

} // namespace tolvane
