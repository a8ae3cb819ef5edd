#pragma once

#include "app/NavItem.h"

#include <QWidget>

namespace tolvane {

// The page of a destination whose tools are not part of this build yet: its header (the page's title and
// subtitle) at the top of the page and nothing else, so nothing pretends to work.
class PlainPage : public QWidget {
    Q_OBJECT
public:
    PlainPage(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    explicit PlainPage(NavItem item, QWidget* parent = nullptr);

    // The header subtitle each page carries (empty for pages whose header has none).
    static QString subtitleFor(NavItem item);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvane
