/*
 * Lets the user pick a colour from a row of presets or a colour dialog that stays open while it is
 * used. A control shows the current colour and asks the session to present the dialog; each pick
 * comes back through a stored callback, which repaints the swatch, re-marks the presets and
 * signals a change. The session keeps one dialog, reuses it, and dismisses it on Escape or when
 * the dialog or its owner window closes or hides. A zero-size helper widget tells a callback which
 * top-level window it sits in.
 */
#include "pdf/ui/home/FMWColorControl.h"

#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "pdf/ui/home/FMWEditorKit.h"
#include "platform/Palette.h"

#include <QApplication>
#include <QBoxLayout>
#include <QColorDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QWindow>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace colors = kit::colors;

// Gives nothing for an invalid colour or one that plain sRGB cannot hold, so callers must handle
// the empty case: present falls back to black and colorsMatch answers false.
std::optional<QColor> srgbColor(const QColor& color)
{
    if (!color.isValid())
        return std::nullopt;
    if (color.spec() == QColor::ExtendedRgb) {
        // Extended RGB may exceed the unit range, so a red of 1.2 is refused rather than clipped.
        // The negated test also refuses NaN, which fails both comparisons.
        for (float component : {color.redF(), color.greenF(), color.blueF(), color.alphaF()})
            if (!(component >= 0.0f && component <= 1.0f))
                return std::nullopt;
    }
    return color.toRgb();
}

FMWEditorColorPanelSession::FMWEditorColorPanelSession(QObject* parent) : QObject(parent) {}

FMWEditorColorPanelSession::~FMWEditorColorPanelSession()
{
    setMonitoring(false);
    delete m_panel; // the session's own dialog goes with it
}

// Signals only on a real change, which lets dismiss run twice for one closing and still announce
// it once.
void FMWEditorColorPanelSession::setPresented(bool presented)
{
    if (m_presented == presented)
        return;
    m_presented = presented;
    emit isPresentedChanged(presented);
}

// The application-wide filter is installed only while the panel is presented. The flag keeps
// installs and removals paired, and qApp is checked because the session may be destroyed after the
// application object.
void FMWEditorColorPanelSession::setMonitoring(bool on)
{
    if (on == m_monitoring)
        return;
    m_monitoring = on;
    if (on)
        qApp->installEventFilter(this);
    else if (qApp)
        qApp->removeEventFilter(this);
}

void FMWEditorColorPanelSession::attach()
{
    // A tool window transient to the owner's window: it stays above the owner and moves with it. Without
    // an owner it stands alone.
    m_panel->winId();
    // The winId() call creates the native window; without it a dialog that was never shown has no
    // window handle to attach.
    QWindow* panelWindow = m_panel->windowHandle();
    QWindow* ownerWindow = m_owner ? m_owner->window()->windowHandle() : nullptr;
    if (panelWindow && panelWindow->transientParent() != ownerWindow && ownerWindow)
        panelWindow->setTransientParent(ownerWindow);
}

// Presenting again while the panel is open keeps the same dialog and replaces the callback, so
// picks go to the latest caller only.
void FMWEditorColorPanelSession::present(const QColor& color, std::function<void(const QColor&)> onColorChange)
{
    if (!m_panel) {
        m_panel = new QColorDialog;
        m_panel->setWindowFlag(Qt::Tool);
        // With no OK or Cancel, every change in the dialog counts as a pick at once.
        m_panel->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
        m_panel->setWindowTitle(QString::fromUtf8(panelTitle));
        // Closing must leave the dialog alive, since the next present reuses it.
        m_panel->setAttribute(Qt::WA_DeleteOnClose, false);
        m_panel->installEventFilter(this);
        // Connected once, when the dialog is created. It reads m_onColorChange at the time of each
        // pick, so swapping or clearing that member is enough to redirect or silence picks.
        connect(m_panel, &QColorDialog::currentColorChanged, this, [this](const QColor& picked) {
            if (m_onColorChange)
                m_onColorChange(picked);
        });
    }
    m_onColorChange = nullptr; // setting the dialog's colour is not a pick
    m_panel->setCurrentColor(srgbColor(color).value_or(QColor(Qt::black)));
    m_onColorChange = std::move(onColorChange);
    attach();
    setMonitoring(true);
    setPresented(true);
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
}

// Pass true to hide the dialog as well, false when it is already closing or hiding by itself.
// Calling it with nothing presented changes no state.
void FMWEditorColorPanelSession::dismiss(bool orderOut)
{
    if (m_panel) {
        if (orderOut && m_panel->isVisible()) {
            m_onColorChange = nullptr;
            // hide() sends a Hide event back through eventFilter while m_presented is still true,
            // so a nested dismiss(false) does the clean-up first. The steps below then run again
            // without effect.
            m_panel->hide();
        }
        // Drops the tie to the owner, because attach leaves the old parent in place when the next
        // owner has no window handle.
        if (QWindow* window = m_panel->windowHandle())
            window->setTransientParent(nullptr);
    }
    m_onColorChange = nullptr;
    setPresented(false);
    setMonitoring(false);
}

void FMWEditorColorPanelSession::setOwnerWindow(QWidget* window)
{
    if (window == m_owner.data())
        return;
    // Runs before m_owner changes, as the open panel and its callback belong to the old owner.
    if (m_presented)
        dismiss(true);
    if (m_owner) {
        m_owner->removeEventFilter(this);
        disconnect(m_owner, &QObject::destroyed, this, nullptr);
    }
    m_owner = window;
    if (!window)
        return;
    window->installEventFilter(this);
    // Covers an owner deleted while the panel is still presented.
    connect(window, &QObject::destroyed, this, [this] {
        if (m_presented)
            dismiss(true);
    });
}

// While monitoring, this sees events for the whole application, and those of the panel and owner a
// second time through their own filters. The m_presented checks make the second pass do nothing.
bool FMWEditorColorPanelSession::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Escape counts only while the panel is the active window; pressed elsewhere it passes through
    // untouched.
    if (m_monitoring && type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && m_panel
        && QApplication::activeWindow() == m_panel.data()) {
        dismiss(true);
        return true; // consumed: the sheet behind never sees it
    }
    if (watched == m_panel.data() && (type == QEvent::Close || type == QEvent::Hide) && m_presented) {
        dismiss(false); // the user closed the dialog
    } else if (watched == m_owner.data() && (type == QEvent::Hide || type == QEvent::Close) && m_presented) {
        dismiss(true);
    }
    return QObject::eventFilter(watched, event);
}

FMWEditorWindowReader::FMWEditorWindowReader(std::function<void(QWidget*)> onWindowChange, QWidget* parent)
    : QWidget(parent), m_onWindowChange(std::move(onWindowChange))
{
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

// Reports at once, so a new callback learns the current window without waiting for the next event.
void FMWEditorWindowReader::setOnWindowChange(std::function<void(QWidget*)> onWindowChange)
{
    m_onWindowChange = std::move(onWindowChange);
    report();
}

// A widget without a parent is its own window(), which is reported as null, meaning not placed in
// a window yet.
QWidget* FMWEditorWindowReader::currentWindow() const
{
    QWidget* top = window();
    return top == this ? nullptr : top;
}

void FMWEditorWindowReader::report()
{
    if (m_onWindowChange)
        m_onWindowChange(currentWindow());
}

// The base class handles the event first. The same window can be reported repeatedly, so the
// callback must tolerate repeats.
bool FMWEditorWindowReader::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)
        report();
    return handled;
}

FMWEditorColorSwatch::FMWEditorColorSwatch(const QColor& color, qreal width, qreal height, QWidget* parent)
    : QWidget(parent), m_color(color), m_size(width, height)
{
    setFixedSize(m_size.toSize());
}

void FMWEditorColorSwatch::setColor(const QColor& color)
{
    m_color = color;
    update();
}

// Draws a checkerboard of 5-unit squares under the colour so that transparency shows. A 30 by 22
// swatch needs 6 columns and ceil(4.4) = 5 rows; the clip trims what spills past the edge.
void FMWEditorColorSwatch::paint(QPainter& painter, const QRectF& rect, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath clip = kit::continuousRect(rect, 6);
    painter.setClipPath(clip);
    const int columns = int(std::ceil(rect.width() / 5));
    const int rows = int(std::ceil(rect.height() / 5));
    const QColor dark = palette::borderStrong();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            painter.fillRect(QRectF(rect.left() + 5 * c, rect.top() + 5 * r, 5, 5), (c + r) % 2 ? dark : Qt::white);
    if (rect.width() > 0 && rect.height() > 0)
        painter.fillPath(kit::continuousRect(rect, 5), color);
    kit::strokeShape(painter, clip, colors::line(), 1);
    painter.restore();
}

void FMWEditorColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_color);
}

namespace {
// One preset: its 24-point swatch and, while it is the colour, a navy ring 2 outside it.
class PresetButton : public QAbstractButton {
public:
    PresetButton(const FMWEditorColorControl::Preset& preset, std::function<void()> action) : m_preset(preset)
    {
        // The 24-unit swatch plus 2 on each side, which leaves room for the selection ring.
        setFixedSize(28, 28);
        setToolTip(preset.name);
        setAccessibleName(u"Use "_s + preset.name + u" font colour"_s);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    }
    void setMarked(bool marked)
    {
        m_marked = marked;
        setAccessibleDescription(marked ? u"Selected"_s : u"Not selected"_s);
        update();
    }
    bool isMarked() const { return m_marked; }
    const FMWEditorColorControl::Preset& preset() const { return m_preset; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF swatch(2, 2, 24, 24);
        FMWEditorColorSwatch::paint(painter, swatch, m_preset.color);
        if (m_marked)
            kit::strokeShape(painter, kit::continuousRect(swatch.adjusted(-1, -1, 1, 1), 7), colors::ink(), 2);
        if (hasFocus())
            kit::paintFocusRing(painter, QRectF(rect()), 8, kit::withOpacity(colors::ink(), 0.55));
    }

private:
    FMWEditorColorControl::Preset m_preset;
    bool m_marked = false;
};
} // namespace

// Built on the first call and kept, so the palette colours are read once. The names also serve as
// lookup keys in presetButton.
const QList<FMWEditorColorControl::Preset>& FMWEditorColorControl::presets()
{
    static const QList<Preset> table{
        {u"Black"_s, QColor(Qt::black)},       {u"White"_s, QColor(Qt::white)},
        {u"Grey"_s, palette::textSecondary()}, {u"Tolvane navy"_s, palette::navy()},
        {u"Gold"_s, palette::warning()},       {u"Red"_s, palette::presetRed()},
        {u"Blue"_s, palette::presetBlue()},    {u"Green"_s, palette::presetGreen()},
    };
    return table;
}

// Compares in sRGB, alpha included, with a tolerance below 0.01 per component. In 8-bit terms a
// difference of 2 (0.0078) matches and 3 (0.0118) does not. Two colours that cannot be converted
// never match, even when equal.
bool FMWEditorColorControl::colorsMatch(const QColor& a, const QColor& b)
{
    const auto first = srgbColor(a);
    const auto second = srgbColor(b);
    if (!first || !second)
        return false;
    return std::abs(first->redF() - second->redF()) < 0.01f && std::abs(first->greenF() - second->greenF()) < 0.01f
        && std::abs(first->blueF() - second->blueF()) < 0.01f && std::abs(first->alphaF() - second->alphaF()) < 0.01f;
}

FMWEditorColorControl::FMWEditorColorControl(const QColor& color, FMWEditorColorPanelSession& session, QWidget* parent)
    : QWidget(parent), m_color(color), m_session(&session)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = kit::column(9, this);
    auto* header = kit::row(8);
    header->addWidget(kit::label(u"Font colour"_s, 10, QFont::DemiBold, colors::slate(), kit::KitLabel::Lines::elide),
                      1);
    header->addSpacing(8);
    m_swatch = new FMWEditorColorSwatch(color, 30, 22);
    header->addWidget(m_swatch);
    m_choose = new kit::Button(u"Choose…"_s, std::nullopt, kit::Button::Style::editorBordered, [this] {
        if (!m_session)
            return;
        // The session keeps the callback and may outlive this control, so a pick that arrives
        // after its destruction is dropped.
        QPointer<FMWEditorColorControl> self(this);
        m_session->present(m_color, [self](const QColor& picked) {
            if (self)
                self->userSet(picked);
        });
    });
    m_choose->setToolTip(u"Open the colour picker"_s);
    header->addWidget(m_choose);
    stack->addLayout(header);

    auto* row = kit::row(7);
    for (const Preset& preset : presets()) {
        auto* button = new PresetButton(preset, [this, preset] {
            // Dismissing first clears the dialog's callback, so no later pick there can replace
            // the preset.
            if (m_session)
                m_session->dismiss(true);
            userSet(preset.color);
        });
        m_presetButtons << button;
        row->addWidget(button);
    }
    row->addStretch(1);
    stack->addLayout(row);
    refresh();
}

// Updates the display without a signal, for changes that come from outside; user picks go through
// userSet.
void FMWEditorColorControl::setColor(const QColor& color)
{
    m_color = color;
    refresh();
}

void FMWEditorColorControl::userSet(const QColor& color)
{
    // Compared before setColor overwrites m_color. QColor's comparison includes the colour spec,
    // so the same shade held as HSV and as RGB counts as a change.
    const bool changed = color != m_color;
    setColor(color);
    if (changed)
        emit colorChanged(color);
}

// Can be empty, or hold several names if presets lie within the matching tolerance of each other.
// The cast relies on the constructor adding nothing but PresetButton to the list.
QStringList FMWEditorColorControl::selectedPresets() const
{
    QStringList names;
    for (QAbstractButton* button : m_presetButtons)
        if (static_cast<PresetButton*>(button)->isMarked())
            names << static_cast<PresetButton*>(button)->preset().name;
    return names;
}

// Needs the exact preset name and returns null when none has it.
QAbstractButton* FMWEditorColorControl::presetButton(const QString& name) const
{
    for (QAbstractButton* button : m_presetButtons)
        if (static_cast<PresetButton*>(button)->preset().name == name)
            return button;
    return nullptr;
}

// Marks are recomputed from m_color rather than remembered from a click, so a dialog pick close
// enough to a preset marks it too.
void FMWEditorColorControl::refresh()
{
    m_swatch->setColor(m_color);
    for (QAbstractButton* button : m_presetButtons) {
        auto* preset = static_cast<PresetButton*>(button);
        preset->setMarked(colorsMatch(m_color, preset->preset().color));
    }
}

} // namespace tolvane
