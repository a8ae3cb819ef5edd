#pragma once

#include <QObject>

namespace tolvane {

class Preferences;

// Whether the first-run flow counts as complete, and the page it was left on. The application makes one store
// over its preferences (AppServices) and hands it to the root view and the flow.
// Completion needs both "tolvane.onboarding.completed" true and a flow version of this flow or newer, so a user
// who finished an older flow meets this one once.
class OnboardingProgressStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool onboardingCompleted READ onboardingCompleted NOTIFY onboardingCompletedChanged)
public:
    static constexpr int currentOnboardingFlowVersion = 2;

    // Loads the stored state.
    explicit OnboardingProgressStore(Preferences& preferences, QObject* parent = nullptr);

    Preferences& preferences() const { return m_preferences; }
    bool onboardingCompleted() const { return m_completed; }
    // The start-up test: complete when the stored flag is true and the stored version is above 1.
    void loadOnboardingState();
    // The stored page index; absent or of another type reads as 0 (not clamped: the flow clamps).
    qint64 storedPage() const;
    void storeCurrentPage(int index);
    // Marks onboarding complete (observers first) and stores the flag and this flow's version; every call writes.
    void completeOnboarding();

signals:
    void onboardingCompletedChanged(bool completed);

private:
    Preferences& m_preferences;
    bool m_completed = false;
};

} // namespace tolvane
