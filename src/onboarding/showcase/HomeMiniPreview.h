#pragma once

#include "onboarding/showcase/MiniWindow.h"

namespace tolvane {

// A still miniature of the Home page: the miniature window with Home selected, the dark Desktop Controls card
// over the Download Videos, RID Adazi and Battery cards. One accessibility element with its own label.
class TolvaneHomeMiniPreview : public TolvaneMiniWindowChrome {
    Q_OBJECT
public:
    explicit TolvaneHomeMiniPreview(QWidget* parent = nullptr);
    static QString accessibilityLabel();
    static void paintWorkspace(QPainter& painter, const QRectF& area, const showcase::Colors& colors);
};

} // namespace tolvane
