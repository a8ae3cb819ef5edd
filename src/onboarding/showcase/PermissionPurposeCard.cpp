/*
 * A card that explains one permission, made half of child widgets and half of painting. The
 * constructor lays out the title and description as wrapping labels below a reserved strip, and
 * paintEvent fills that strip with the icon tile and the optional badge. The two halves share the
 * numbers 14 and 38, which must change together.
 */
#include "onboarding/showcase/PermissionPurposeCard.h"

#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "onboarding/showcase/MiniPaint.h"

#include <QBoxLayout>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace tolvane {

using namespace showcase;

PermissionPurposeCard::PermissionPurposeCard(const QString& icon, const QString& title, const QString& description,
                                             bool isMuted, std::optional<QString> statusText, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_title(title), m_muted(isMuted), m_status(std::move(statusText))
{
    // The labels receive their colours here, so the parent chain must already carry the wanted
    // appearance when the card is built.
    const Colors c = colorsOf(this);
    // Reads m_status because statusText has been moved from by now.
    setAccessibleName(m_status ? title + u", "_s + *m_status : title);
    setAccessibleDescription(description);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14 + 38 + 10, 14, 14); // the top row is painted
    column->setSpacing(3);
    column->addWidget(
        new kit::KitLabel(title, showcase::font(13.5, QFont::DemiBold), c.textPrimary, kit::KitLabel::Lines::wrap));
    column->addWidget(new kit::KitLabel(description, showcase::font(12), c.textSecondary, kit::KitLabel::Lines::wrap));
    // Takes up spare height, so the text stays under the icon when the card is stretched.
    column->addStretch(1);
}

void PermissionPurposeCard::paintEvent(QPaintEvent*)
{
    const Colors c = colorsOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    drawBox(p, rect(), 16, c.card, c.border);
    const QRectF tile(14, 14, 38, 38);
    p.fillPath(kit::continuousRect(tile, 11), m_muted ? c.tile : c.goldSoft);
    drawSymbol(p, QRectF(tile.center() - QPointF(7.5, 7.5), QSizeF(15, 15)), m_icon, m_muted ? c.textSecondary : c.ink);
    if (m_status) {
        const QFont f = showcase::font(9.5, QFont::DemiBold);
        // The badge has 7 of padding on either side of its text, ends 14 before the card's edge
        // and is centred on the tile, at y = 33.
        const qreal w = textWidth(f, *m_status) + 14;
        const qreal h = QFontMetricsF(f).height() + 5;
        const QRectF badge(width() - 14 - w, tile.center().y() - h / 2, w, h);
        drawCapsule(p, badge, c.tile);
        drawLine(p, badge, *m_status, f, c.textSecondary, Qt::AlignCenter);
    }
}

} // namespace tolvane
