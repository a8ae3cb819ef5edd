#pragma once

#include "kit/Buttons.h"

#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;

namespace tolvane {

// The keys the flow and the gate answer (pages, Return, Escape): the flow's buttons pass them on instead of
// moving the focus with them. Returns true when `event` was passed on.
bool passFlowKey(QKeyEvent* event);

// The filled navy button that moves the user on (kit::Button::Style::onboardingPrimary): a 15-point symbol slot (or a
// still progress mark) before a 14-point semibold title, 40 high, 16 of side space unless a fixed width is
// given. Disabled it is drawn at 0.4 and does not react.
class OnboardingPrimaryButton : public kit::Button {
    Q_OBJECT
public:
    OnboardingPrimaryButton(const QString& title, const QString& icon, std::function<void()> action,
                            std::optional<qreal> fixedWidth = std::nullopt, bool showsProgress = false,
                            QWidget* parent = nullptr);
};

// The quiet outlined button for the other choice (kit::Button::Style::onboardingSecondary): 13-point medium title
// after its symbol, 36 high, on the raised surface. It takes the keyboard focus only when asked
// (kit::Button::requestFocus, deferred to the next turn of the event loop, so the newest request wins) and shows a navy
// ring 2 outside its face while focused.
class OnboardingSecondaryButton : public kit::Button {
    Q_OBJECT
public:
    OnboardingSecondaryButton(const QString& title, const QString& icon, std::function<void()> action,
                              QWidget* parent = nullptr);
};

// The application's mark and name over the flow and the gate; read out as the single element "Tolvane".
class OnboardingIdentityHeader : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingIdentityHeader(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The large picture of a page: an asset, a navy symbol at 0.62 of its size, or the application's mark; it
// never takes less than 120 by 120.
class OnboardingHero : public QWidget {
    Q_OBJECT
public:
    enum class Kind { asset, symbol, appMark };
    OnboardingHero(Kind kind, const QString& name, qreal size, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The symbol's font size (0.62 × size).
    qreal symbolSize() const { return 0.62 * m_size; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
    QString m_name;
    qreal m_size;
};

} // namespace tolvane
