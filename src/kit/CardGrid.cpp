/*
 * Keeps the cards in a list in the order they were added and works out each one's cell from its
 * index and the column count. A new card needs one placement, while a changed column count moves
 * every card.
 */
#include "kit/CardGrid.h"

#include <QGridLayout>
#include <algorithm>

namespace tolvane {

CardGrid::CardGrid(QWidget* parent) : CardGrid(Spacing{}, parent) {}

CardGrid::CardGrid(Spacing spacing, QWidget* parent) : QWidget(parent), m_grid(new QGridLayout(this))
{
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(spacing.horizontal);
    m_grid->setVerticalSpacing(spacing.vertical);
    // No cards exist yet, so this only prepares the columns' stretch and minimum width.
    setColumns(defaultColumns);
}

void CardGrid::place(int index)
{
    // With 2 columns, index 3 lands in row 1, column 1.
    m_grid->addWidget(m_cards[index], index / m_columns, index % m_columns, Qt::AlignTop);
}

void CardGrid::addCard(QWidget* card)
{
    m_cards << card;
    place(int(m_cards.size()) - 1);
}

void CardGrid::setColumns(int columns)
{
    columns = std::max(1, columns);
    const int before = m_columns;
    m_columns = columns;
    // Removing a card from the layout leaves it a child widget and in the list, ready to be placed
    // again.
    for (QWidget* card : std::as_const(m_cards))
        m_grid->removeWidget(card);
    for (int i = 0; i < m_cards.size(); ++i)
        place(i);
    // Equal columns however wide their cards would like to be; a column no longer used takes no room.
    for (int column = 0; column < std::max(before, columns); ++column) {
        // Going from 3 columns to 2 also visits column 2 and resets it, since QGridLayout keeps a
        // column's settings after its cards have gone.
        m_grid->setColumnStretch(column, column < columns ? 1 : 0);
        m_grid->setColumnMinimumWidth(column, column < columns ? 10 : 0);
    }
}

} // namespace tolvane
