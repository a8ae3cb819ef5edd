#pragma once

#include <QObject>

namespace tolvane {

class Preferences;

// Whether the first-run flow counts as complete, and the page it was left on. One store per preferences file,
// made on first use and kept as long as the file's object; `shared()` works on the application's preferences.
// Completion needs both "tolvane.onboarding.completed" true and a flow version of this flow or newer, so a user
// who finished an older flow meets this one once.
class OnboardingProgressStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool onboardingCompleted READ onboardingCompleted NOTIFY onboardingCompletedChanged)
public:
    static constexpr int currentOnboardingFlowVersion = 2;

    static OnboardingProgressStore& shared();
    // The store of `preferences` (a child of it), made and loaded on first use.
    static OnboardingProgressStore& forPreferences(Preferences& preferences);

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
    explicit OnboardingProgressStore(Preferences& preferences);

    Preferences& m_preferences;
    bool m_completed = false;
};

} // namespace tolvane
