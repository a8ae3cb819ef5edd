/*
 * Draws a miniature application window and two small controls as still pictures. The chrome widget
 * derives its geometry from its current size through windowRect, on which the sidebar rows and the
 * workspace are based, so nothing has to be updated on a resize. On each paint it resolves the
 * colours from its ancestors, draws the shadow, title bar and sidebar, and then calls the painter
 * function given at construction for the workspace. The switch and the progress bar only wrap the
 * shared drawing helpers in widgets.
 */
#include "onboarding/showcase/MiniWindow.h"

#include "kit/KitPaint.h"
#include "onboarding/showcase/MiniPaint.h"
#include "platform/Palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

using namespace Qt::StringLiterals;

namespace tolvane {

using namespace showcase;

// Must list the slots in the enum's order: sidebarRowRect places a row by its enum value, and the
// sidebar loop stops at the first row that does not fit.
const QVector<MiniSidebarSlot>& allMiniSidebarSlots()
{
    static const QVector<MiniSidebarSlot> all{
        MiniSidebarSlot::home,     MiniSidebarSlot::macControls, MiniSidebarSlot::didoduzeViriruro,
        MiniSidebarSlot::pdfForge, MiniSidebarSlot::pixels,      MiniSidebarSlot::knockTheMac,
        MiniSidebarSlot::battery,  MiniSidebarSlot::settings};
    return all;
}

const MiniSidebarSlotInfo& miniSidebarSlotInfo(MiniSidebarSlot slot)
{
    static const MiniSidebarSlotInfo infos[] = {
        {u"Home"_s, u"macwindow"_s, u"ComputerIcon"_s},
        {u"Desktop Controls"_s, u"slider.horizontal.3"_s, u"ControlsIcon"_s},
        {u"Download Videos"_s, u"arrow.down.circle.fill"_s, u"DidoduzeViriruroNavIcon"_s},
        {u"RID Adazi"_s, u"wand.and.stars"_s, u"VaraVadidEdodIcon"_s},
        {u"Zuzeda"_s, u"photo.on.rectangle.angled"_s, u"DazurAdazoIcon"_s},
        {u"Dudar Udi Dev"_s, u"hand.tap.fill"_s, u"KnockIcon"_s},
        {u"Battery"_s, u"battery.100.bolt"_s, u"BatterySoundIcon"_s},
        {u"Settings"_s, u"gearshape.fill"_s, u"SettingsIcon"_s},
    };
    // The enum value is the index, so the table above has to keep the enum's order and gain an
    // entry for each new slot.
    return infos[int(slot)];
}

TolvaneMiniWindowChrome::TolvaneMiniWindowChrome(MiniSidebarSlot selectedSlot, qreal sidebarWidth,
                                                 WorkspacePainter workspace, QWidget* parent)
    : QWidget(parent), m_selected(selectedSlot), m_sidebarWidth(sidebarWidth), m_workspace(std::move(workspace))
{}

// The margins hold the shadow, which is shifted 6 down and so needs more room below than above. A
// widget of 860 by 420 gives a window of 832 by 394.
QRectF TolvaneMiniWindowChrome::windowRect() const { return QRectF(rect()).adjusted(14, 2, -14, -24); }

// The extra 1 skips the divider that paintEvent draws just right of the sidebar.
QRectF TolvaneMiniWindowChrome::workspaceRect() const
{
    const QRectF w = windowRect();
    return QRectF(w.left() + m_sidebarWidth + 1, w.top() + titleBarHeight, w.width() - m_sidebarWidth - 1,
                  w.height() - titleBarHeight);
}

// Gives a rectangle for any slot, including those paintEvent leaves out for lack of height. The
// first row starts 37 below the title bar; the last, at index 7, starts 37 + 7 * 27 = 226 below
// it.
QRectF TolvaneMiniWindowChrome::sidebarRowRect(MiniSidebarSlot slot) const
{
    const QRectF w = windowRect();
    // 11 above, the header row (17 + 4 below), then rows of 22, 5 apart, inset 6 from the sidebar's edges.
    const qreal top = w.top() + titleBarHeight + 11 + 17 + 4 + 5 + int(slot) * (22 + 5);
    return QRectF(w.left() + 6, top, m_sidebarWidth - 12, 22);
}

void TolvaneMiniWindowChrome::paintEvent(QPaintEvent*)
{
    const Colors c = colorsOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF window = windowRect();
    const QPainterPath shape = kit::continuousRect(window, 16);
    // Painted before the clip is set, since the shadow lies mostly outside the window's shape.
    kit::paintShadow(painter, shape, QColor(0, 0, 0, int(0.13 * 255)), 8, QPointF(0, 6));
    painter.save();
    // The bars and panels below are plain rectangles; this clip is what rounds them at the
    // window's corners.
    painter.setClipPath(shape);
    painter.fillPath(shape, c.card);

    // Title bar: the word centred, this desktop's minimise, maximise and close buttons at the trailing edge,
    // drawn as thin glyphs in the text's neutral tone.
    const QFont titleFont = showcase::font(10.5, QFont::DemiBold);
    const QRectF bar(window.left(), window.top(), window.width(), titleBarHeight);
    painter.fillRect(bar, c.raised);
    painter.fillRect(QRectF(bar.left(), bar.bottom() - 1, bar.width(), 1), c.border);
    drawLine(painter, bar, u"Tolvane"_s, titleFont, c.textSecondary, Qt::AlignCenter);
    // Keeps the glyphs' pen and brush from reaching the drawing that follows.
    painter.save();
    painter.setPen(QPen(c.textSecondary, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    constexpr qreal glyph = 8;
    constexpr qreal pitch = 20;
    const qreal top = bar.center().y() - glyph / 2;
    // The buttons are laid out from the trailing edge: close ends 14 before it, and each further
    // glyph sits 20 to the left, which leaves gaps of 12.
    const qreal closeLeft = bar.right() - 14 - glyph;
    const QRectF close(closeLeft, top, glyph, glyph);
    const QRectF maximise(closeLeft - pitch, top, glyph, glyph);
    const QRectF minimise(closeLeft - 2 * pitch, top, glyph, glyph);
    painter.drawLine(QLineF(minimise.left(), minimise.bottom(), minimise.right(), minimise.bottom()));
    painter.drawRect(maximise);
    painter.drawLine(close.topLeft(), close.bottomRight());
    painter.drawLine(close.topRight(), close.bottomLeft());
    painter.restore();

    // Sidebar.
    const QRectF sidebar(window.left(), window.top() + titleBarHeight, m_sidebarWidth,
                         window.height() - titleBarHeight);
    painter.fillRect(sidebar, c.background);
    painter.fillRect(QRectF(sidebar.right(), sidebar.top(), 1, sidebar.height()), c.border);
    const QRectF header(sidebar.left() + 10, sidebar.top() + 11, m_sidebarWidth - 20, 17);
    drawIconTile(painter, QRectF(header.topLeft(), QSizeF(17, 17)), u"app.fill"_s, u"AppLogo"_s, c.navy, 17);
    drawLine(painter, header.adjusted(24, 0, 0, 0), u"Tolvane"_s, showcase::font(11, QFont::Bold), c.textPrimary);
    for (MiniSidebarSlot slot : allMiniSidebarSlots()) {
        const MiniSidebarSlotInfo& info = miniSidebarSlotInfo(slot);
        const bool selected = slot == m_selected;
        const QRectF row = sidebarRowRect(slot);
        // Rows run downwards, so once one would pass the sidebar's bottom the later ones would
        // too. All eight need a widget at least 302 high: 276 from the window's top to the last
        // row's end, and 26 of margins.
        if (row.bottom() > sidebar.bottom())
            break;
        if (selected)
            drawBox(painter, row, 6, c.card, c.border);
        drawIconTile(painter, QRectF(row.left() + 8, row.center().y() - 7.5, 15, 15), info.symbolName, info.assetName,
                     selected ? c.navy : c.textTertiary, 13);
        // The title starts 30 in, past the icon, and ends 8 before the row's edge: a 168 sidebar
        // has rows of 156 and leaves 118 for it.
        drawLine(painter, QRectF(row.left() + 30, row.top(), row.width() - 38, row.height()), info.title,
                 showcase::font(9.5, selected ? QFont::DemiBold : QFont::Medium),
                 selected ? c.textPrimary : c.textSecondary);
    }

    // Workspace.
    const QRectF work = workspaceRect();
    painter.fillRect(work, c.background);
    // An empty function is allowed and leaves the workspace as plain background.
    if (m_workspace) {
        painter.save();
        // Intersecting, rather than replacing, keeps the rounded corner clip in force while the
        // caller's function paints.
        painter.setClipRect(work, Qt::IntersectClip);
        m_workspace(painter, work, c);
        painter.restore();
    }
    // Drops the rounded clip first, so the outline is drawn whole and on top of the fills that
    // reach the edge.
    painter.restore();
    kit::strokeShape(painter, shape, c.border, 1);
}

MiniToggleSwitch::MiniToggleSwitch(bool isOn, const QColor& tint, const QColor& track, const QColor& knobColor,
                                   QWidget* parent)
    : QWidget(parent), m_on(isOn), m_tint(tint), m_track(track), m_knob(knobColor)
{
    // Has to equal switchSize, because drawSwitch paints at that size whatever the widget's own.
    setFixedSize(28, 16);
}

void MiniToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    drawSwitch(painter, QPointF(0, 0), m_on, m_tint, m_track, m_knob);
}

MiniProgressCapsule::MiniProgressCapsule(qreal fraction, QWidget* parent) : QWidget(parent), m_fraction(fraction)
{
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Uses the same function as drawProgress, so the reported width is the painted one.
qreal MiniProgressCapsule::filledWidth() const { return progressFillWidth(width(), m_fraction); }

void MiniProgressCapsule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    drawProgress(painter, rect(), m_fraction, colorsOf(this));
}

} // namespace tolvane
