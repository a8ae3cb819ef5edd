#pragma once

#include <QWidget>

class QGridLayout;

namespace tolvane {

// The pages' card grid: two columns of equal width, 18 apart both ways, filled row by row. Each card is
// as wide as its column and as tall as its content, held at the top of its row.
class CardGrid : public QWidget {
    Q_OBJECT
public:
    explicit CardGrid(QWidget* parent = nullptr);

    // Puts `card` in the next cell.
    void addCard(QWidget* card);
    int count() const { return m_count; }

    static constexpr int columns = 2;
    static constexpr int spacing = 18;

private:
    QGridLayout* m_grid;
    int m_count = 0;
};

} // namespace tolvane
