#pragma once

#include <QList>
#include <QWidget>

class QGridLayout;

namespace tolvane {

// The pages' card grid: columns of equal width (two unless told otherwise), filled row by row. Each card is
// as wide as its column and as tall as its content, held at the top of its row.
class CardGrid : public QWidget {
    Q_OBJECT
public:
    struct Spacing {
        int horizontal = 18;
        int vertical = 18;
    };
    explicit CardGrid(QWidget* parent = nullptr);
    explicit CardGrid(Spacing spacing, QWidget* parent = nullptr);

    // Puts `card` in the next cell.
    void addCard(QWidget* card);
    int count() const { return int(m_cards.size()); }
    // Lays the cards out again in `columns` columns (at least one).
    void setColumns(int columns);
    int columnCount() const { return m_columns; }

    static constexpr int defaultColumns = 2;

private:
    void place(int index);

    QGridLayout* m_grid;
    QList<QWidget*> m_cards;
    int m_columns = defaultColumns;
};

} // namespace tolvane
