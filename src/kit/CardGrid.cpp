#include "kit/CardGrid.h"

#include <QGridLayout>

namespace tolvane {

CardGrid::CardGrid(QWidget* parent) : QWidget(parent), m_grid(new QGridLayout(this))
{
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(spacing);
    m_grid->setVerticalSpacing(spacing);
    for (int column = 0; column < columns; ++column) {
        m_grid->setColumnStretch(column, 1);
        // Equal columns however wide their cards would like to be.
        m_grid->setColumnMinimumWidth(column, 10);
    }
}

void CardGrid::addCard(QWidget* card)
{
    m_grid->addWidget(card, m_count / columns, m_count % columns, Qt::AlignTop);
    ++m_count;
}

} // namespace tolvane
