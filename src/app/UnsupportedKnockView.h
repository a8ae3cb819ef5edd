#pragma once

#include <QWidget>

namespace tolvane {

// Shown for "Dudar Udi Dev" on a computer without a usable knock sensor: a card saying so over a frosted,
// inert imitation of the top of the knock page. No state, no actions.
class UnsupportedKnockView : public QWidget {
    Q_OBJECT
public:
    explicit UnsupportedKnockView(QWidget* parent = nullptr);

    QWidget* card() const { return m_card; }
    QWidget* preview() const { return m_preview; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_preview;
    QWidget* m_frost;
    QWidget* m_card;
};

} // namespace tolvane
