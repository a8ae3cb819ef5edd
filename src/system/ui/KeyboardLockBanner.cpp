/*
 * Paints a fixed-size notice that the keyboard is locked and keeps at most one such window
 * current. showKeyboardLockBanner() creates, places and discards the window, and paintEvent()
 * draws the whole content by hand, without child widgets. The banner only informs: it reads no
 * keys and runs no timer.
 */
#include "system/ui/KeyboardLockBanner.h"

#include "platform/Fonts.h"
#include "platform/SymbolCatalog.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace tolvane {

KeyboardLockBannerView::KeyboardLockBannerView(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Leaves the corners outside the rounded panel clear and lets the panel's own alpha of 235
    // show through.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(u"Keyboard Locked"_s);
    // The same size stands in sizeHint(), and showKeyboardLockBanner() uses half the width, 200,
    // to centre; change them together.
    setFixedSize(400, 72);
}

void KeyboardLockBannerView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(panel, QColor(28, 28, 30, 235));

    // Row: padded 16 left/right, 12 top/bottom, spacing 12, centred vertically.
    const int symbolSize = 18;
    const QPixmap symbol = SymbolCatalog::pixmap(u"keyboard.fill"_s, QSize(symbolSize, symbolSize),
                                                 QColor(255, 255, 255, int(0.8 * 255)), devicePixelRatioF());
    p.drawPixmap(QPointF(16, (height() - symbolSize) / 2.0), symbol);

    const QFont titleFont = fonts::ui(12, QFont::DemiBold);
    const QFont bodyFont = fonts::ui(10, QFont::Normal);
    // 16 + 18 + 12 = 46, which leaves 400 - 46 - 16 = 338 for the text.
    const double left = 16 + symbolSize + 12;
    const double textWidth = width() - left - 16;
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF bodyMetrics(bodyFont);
    const QString body = u"Hold Esc for 3 seconds, or toggle off in Tolvane, to unlock. Auto-unlocks in 2 min."_s;
    // The 1000 is only a generous height limit, so the wrapped text reports the height it really
    // needs.
    const QRectF bodyBounds = bodyMetrics.boundingRect(QRectF(0, 0, textWidth, 1000), Qt::TextWordWrap, body);
    const double total = titleMetrics.height() + 2 + bodyBounds.height();
    double y = (height() - total) / 2.0;
    p.setPen(Qt::white);
    p.setFont(titleFont);
    p.drawText(QRectF(left, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               u"Keyboard Locked"_s);
    y += titleMetrics.height() + 2;
    p.setPen(QColor(255, 255, 255, int(0.6 * 255)));
    p.setFont(bodyFont);
    p.drawText(QRectF(left, y, textWidth, bodyBounds.height()), Qt::AlignLeft | Qt::TextWordWrap, body);
}

void showKeyboardLockBanner(bool shown)
{
    // A QPointer turns null if the window is deleted elsewhere, so a later call can build a new
    // one.
    static QPointer<KeyboardLockBannerView> banner;
    if (!shown) {
        if (banner) {
            banner->hide();
            banner->deleteLater();
        }
        // Cleared at once because deleteLater() waits for the event loop; a show before then must
        // create a fresh banner.
        banner = nullptr;
        return;
    }
    if (banner || !QGuiApplication::primaryScreen())
        return;
    banner = new KeyboardLockBannerView;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // On a 1920 wide area starting at 0,0 the centre is 959, so the banner goes to 759,48.
    banner->move(area.center().x() - 200, area.top() + 48);
    banner->show();
}

} // namespace tolvane
