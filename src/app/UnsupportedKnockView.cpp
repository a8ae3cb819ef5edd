/*
 * Shows a message card over a blurred, inert imitation of the knock page. Three overlapping
 * children make up the picture: the imitation, a translucent wash and the card, stacked in the
 * order they are given to the page. No layout manages them, so resizeEvent places all three by
 * hand. The classes before the page only paint and arrange fixed content; none of them reacts to
 * input.
 */
#include "app/UnsupportedKnockView.h"

#include "kit/Icons.h"
#include "kit/KitAccessible.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"

#include <QBoxLayout>
#include <QGraphicsBlurEffect>
#include <QLabel>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace {
// A rectangle of one colour drawn with continuous corners.
class Swatch : public QWidget {
public:
    // A dimension of zero or less is left to the layout. QSize(0, 120) fixes only the height and
    // lets the width stretch, while the default QSize is -1 by -1 and fixes neither.
    Swatch(const QColor& color, qreal radius, QSize fixed = {}) : m_color(color), m_radius(radius)
    {
        if (fixed.width() > 0)
            setFixedWidth(fixed.width());
        if (fixed.height() > 0)
            setFixedHeight(fixed.height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(kit::continuousRect(QRectF(rect()), m_radius), m_color);
    }

private:
    QColor m_color;
    qreal m_radius;
};

// The knock page's header card, imitated: icon tile, title, subtitle and a pill placeholder.
class KnockHeaderImitation : public QWidget {
public:
    KnockHeaderImitation()
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(24, 24, 24, 24);
        row->setSpacing(20);
        auto* tile = new Swatch(kit::withOpacity(Qt::white, 0.16), 26, QSize(96, 96));
        // The tile paints the background and its layout centres the symbol: a 34 pixel symbol in a
        // 96 pixel tile leaves 31 pixels on each side.
        auto* tileLayout = new QVBoxLayout(tile);
        tileLayout->setContentsMargins(0, 0, 0, 0);
        auto* symbol = new TolvaneIconImage(std::nullopt, u"hand.tap.fill"_s, kit::withOpacity(Qt::white, 0.5));
        symbol->setFixedSize(34, 34);
        tileLayout->addWidget(symbol, 0, Qt::AlignCenter);
        row->addWidget(tile, 0, Qt::AlignLeft | Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(8);
        texts->addWidget(
            new kit::KitLabel(u"Knock reactions"_s, fonts::ui(22, QFont::DemiBold), palette::textOnDark()));
        texts->addWidget(new kit::KitLabel(u"Choose what happens when your computer detects a real knock or tap."_s,
                                           fonts::ui(13), palette::textOnDarkSecondary()));
        // A radius of 10 is half the height of 20, which makes the ends fully round.
        texts->addWidget(new Swatch(kit::withOpacity(Qt::white, 0.14), 10, QSize(46, 20)), 0, Qt::AlignLeft);
        row->addLayout(texts, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(kit::continuousRect(QRectF(rect()), 24), palette::heroBackground());
    }
};

// The frosted layer over the imitation: a light, mostly clear wash.
class Frost : public QWidget {
protected:
    // At 0.42 opacity the white covers a little under half of what lies below, so the blurred
    // shapes still show through.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kit::withOpacity(Qt::white, 0.42)); }
};

// Has no size of its own set here; the page asks its layout how tall it must be for a given width.
class MessageCard : public QWidget {
public:
    MessageCard()
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(10);
        auto* symbol = new TolvaneIconImage(std::nullopt, u"waveform.slash"_s, palette::textSecondary());
        symbol->setFixedSize(30, 30);
        column->addWidget(symbol, 0, Qt::AlignHCenter);
        auto addText = [column](const QString& text, const QFont& font, const QColor& color) {
            auto* label = new QLabel(text);
            label->setFont(font);
            // Wrapping makes the label's height depend on its width, which is what resizeEvent
            // relies on when it calls heightForWidth. Without it a long text would stay on one
            // line and be cut off by the card's width.
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            // The label's own palette is copied and only the text role changed, so its other
            // colours stay as they were.
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, color);
            label->setPalette(pal);
            column->addWidget(label);
        };
        addText(u"Dudar Udi Dev is not supported on this computer"_s, fonts::ui(15, QFont::DemiBold),
                palette::textPrimary());
        addText(u"Physical knock detection requires a compatible laptop accelerometer. "
                "All other Tolvane features remain available."_s,
                fonts::ui(12), palette::textSecondary());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the outer half of a one-pixel outline inside the widget,
        // where it would otherwise be clipped.
        kit::paintFramedShape(p, kit::continuousRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20),
                              palette::surface(), palette::border());
    }
};
} // namespace

UnsupportedKnockView::UnsupportedKnockView(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"UnsupportedKnockView"_s);

    // Created first so that it lies at the bottom: among sibling widgets, one added later is drawn
    // above the earlier ones.
    m_preview = new QWidget(this);
    // The blurred imitation is a picture of a page that is not there: out of the accessibility tree.
    kit::accessibility::hideFromTree(m_preview);
    auto* previewColumn = new QVBoxLayout(m_preview);
    previewColumn->setContentsMargins(32, 32, 32, 32);
    previewColumn->setSpacing(18);
    previewColumn->addWidget(new KnockHeaderImitation);
    previewColumn->addWidget(new Swatch(palette::surface(), 20, QSize(0, 120)));
    previewColumn->addStretch(1);
    // Disabling the container disables its children too, so nothing in the imitation can be
    // operated or take the keyboard focus. The mouse attribute additionally lets events pass
    // through to the page behind.
    m_preview->setEnabled(false);
    m_preview->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_preview->setFocusPolicy(Qt::NoFocus);
    // A graphics effect applies to a widget together with its children. The wash and the card are
    // therefore siblings of the preview and not children, or the message would be blurred as well.
    auto* blur = new QGraphicsBlurEffect(m_preview);
    blur->setBlurRadius(12);
    m_preview->setGraphicsEffect(blur);

    m_frost = new Frost;
    kit::accessibility::hideFromTree(m_frost);
    m_frost->setParent(this);
    m_frost->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Added last, so it stays above the wash and its text is not whitened.
    m_card = new MessageCard;
    m_card->setParent(this);
}

// Runs before the page is first shown and after each change of size, so the layers need no placing
// in the constructor.
void UnsupportedKnockView::resizeEvent(QResizeEvent* event)
{
    m_preview->setGeometry(rect());
    m_frost->setGeometry(rect());
    // The card: at most 340 wide, its texts wrapping inside, centred in the page.
    const int cardWidth = std::max(0, std::min(340, width() - 32));
    // The height follows from the width chosen above. In a page 900 wide the card is 340 wide and
    // starts at x = 280; in one 300 wide it is 268 wide with 16 on each side. Below 32 the width
    // is held at 0 instead of turning negative.
    const int cardHeight = m_card->layout()->heightForWidth(cardWidth);
    m_card->setGeometry((width() - cardWidth) / 2, (height() - cardHeight) / 2, cardWidth, cardHeight);
    QWidget::resizeEvent(event);
}

void UnsupportedKnockView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), palette::appBackground()); }

} // namespace tolvane
