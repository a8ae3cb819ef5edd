#pragma once

#include "onboarding/OnboardingServices.h"
#include "system/PermissionStatus.h"

#include <QPointer>
#include <QVector>
#include <QWidget>

class QLabel;

namespace tolvane {

class AccessibilityHelpLink;
class OnboardingPrimaryButton;
class OnboardingSecondaryButton;

namespace kit {
class KitLabel;
}

// One item of the gate as its card shows it.
struct PermissionGateCard : PermissionCardFacts {
    enum class Item { sensorAccess, backgroundPowerControl, accessibility };
    Item item = Item::sensorAccess;
    bool operator==(const PermissionGateCard&) const = default;
};

// The cards the gate shows for a state, in order: Sensor Access (informational without the sensor), Background
// Power Control where lid-closed awake applies, Accessibility (informational where the session cannot offer it).
QVector<PermissionGateCard> permissionGateCards(const PermissionState& state);

// One item's card: a tinted symbol tile, title and status badge over the description, then the set-up button
// (until the item is ready) and the check button, which reads "Checked" for 0.9 s after each press.
class PermissionSetupRow : public QWidget {
    Q_OBJECT
public:
    PermissionSetupRow(std::function<void()> primaryAction, std::function<void()> secondaryAction,
                       QWidget* parent = nullptr);
    void setCard(const PermissionGateCard& card);
    const PermissionGateCard& card() const { return m_card; }
    bool justChecked() const { return m_justChecked; }
    OnboardingPrimaryButton* primaryButton() const { return m_primary; }
    OnboardingSecondaryButton* secondaryButton() const { return m_secondary; }
    static constexpr int checkedMs = 900;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void pressSecondary();
    void setJustChecked(bool checked);
    QColor tint() const;

    PermissionGateCard m_card;
    std::function<void()> m_primaryAction;
    std::function<void()> m_secondaryAction;
    kit::KitLabel* m_title;
    QWidget* m_badge;
    kit::KitLabel* m_description;
    QWidget* m_tile;
    OnboardingPrimaryButton* m_primary = nullptr;
    OnboardingSecondaryButton* m_secondary;
    bool m_justChecked = false;
};

// The full-window screen between the first-run flow and the main window: every required item with its state,
// set-up and check buttons, a status line, help while keyboard access is missing, and "Next" once every
// required item is in place. Accessibility is re-checked every 0.75 s while it is missing and the gate is on
// screen; the check stops when the gate is hidden or destroyed.
class PermissionSetupGateView : public QWidget {
    Q_OBJECT
public:
    explicit PermissionSetupGateView(OnboardingServices& services, QWidget* parent = nullptr);
    ~PermissionSetupGateView() override;

    void refresh();
    QVector<PermissionSetupRow*> rows() const { return m_rows; }
    OnboardingPrimaryButton* nextButton() const { return m_next; }
    AccessibilityHelpLink* helpLink() const { return m_help; }
    QString statusText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void pressNext();
    void stopPolling();

    QPointer<OnboardingServices> m_services;
    QVector<PermissionSetupRow*> m_rows;
    QWidget* m_helpRow;
    AccessibilityHelpLink* m_help;
    QWidget* m_statusIcon;
    kit::KitLabel* m_status;
    OnboardingPrimaryButton* m_next;
};

} // namespace tolvane
