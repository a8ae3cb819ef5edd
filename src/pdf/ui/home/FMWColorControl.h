#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include <QColorDialog>

namespace tolvane {

namespace kit {
class Button;
} // namespace kit

// `color` in sRGB, or nothing when it has no sRGB form (invalid, or an extended colour outside 0…1).
std::optional<QColor> srgbColor(const QColor& color);

// The colour picker of one editor sheet: its own colour dialog (not the desktop's), a tool window kept
// above the sheet's window, that reports every colour the user picks while it is presented. It closes
// when the user closes it or presses Escape in it (the key goes no further), when a preset is chosen,
// and when the owner window hides, closes, goes away or is replaced. The dialog is made on the first
// `present` and kept, hidden, for the session's life. GUI thread only.
class FMWEditorColorPanelSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPresented READ isPresented NOTIFY isPresentedChanged)
public:
    explicit FMWEditorColorPanelSession(QObject* parent = nullptr);
    ~FMWEditorColorPanelSession() override;

    bool isPresented() const { return m_presented; }
    // Shows the dialog on `color` (black when it has no sRGB form) and sends every pick to `onColorChange`
    // (replacing an earlier receiver). It is kept above the owner window when one is known.
    void present(const QColor& color, std::function<void(const QColor&)> onColorChange);
    // Stops reporting picks; with `orderOut` the dialog is hidden too.
    void dismiss(bool orderOut);
    // The window the dialog belongs to; another window dismisses a presented dialog, the same changes nothing.
    void setOwnerWindow(QWidget* window);
    QWidget* ownerWindow() const { return m_owner; }
    QColorDialog* panel() const { return m_panel; }
    bool hasEscapeMonitor() const { return m_monitoring; }

    static inline const char* const panelTitle = "Watermark Font Colour";

signals:
    void isPresentedChanged(bool presented);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach();
    void setMonitoring(bool on);
    void setPresented(bool presented);

    bool m_presented = false;
    QPointer<QColorDialog> m_panel;
    QPointer<QWidget> m_owner;
    std::function<void(const QColor&)> m_onColorChange;
    bool m_monitoring = false;
};

// A zero-size widget that tells its sheet which window it is in: it reports `window()` when shown and when
// it moves to another parent, and no window when it leaves its window. Setting the receiver reports at once.
class FMWEditorWindowReader : public QWidget {
    Q_OBJECT
public:
    explicit FMWEditorWindowReader(std::function<void(QWidget*)> onWindowChange = {}, QWidget* parent = nullptr);
    void setOnWindowChange(std::function<void(QWidget*)> onWindowChange);
    // The window now: null while the reader sits in no window.
    QWidget* currentWindow() const;
    QSize sizeHint() const override { return {0, 0}; }

protected:
    bool event(QEvent* event) override;

private:
    void report();
    std::function<void(QWidget*)> m_onWindowChange;
};

// A colour swatch: the colour (radius 5) over a white and #D8D0C1 checkerboard of 5-point cells, a
// hairline frame of radius 6, clipped to it.
class FMWEditorColorSwatch : public QWidget {
    Q_OBJECT
public:
    FMWEditorColorSwatch(const QColor& color, qreal width, qreal height, QWidget* parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    static void paint(QPainter& painter, const QRectF& rect, const QColor& color);
    QSize sizeHint() const override { return m_size.toSize(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    QSizeF m_size;
};

// The font-colour row: "Font colour", a swatch of the colour and "Choose…" (which presents the sheet's
// colour session on the colour and writes every pick back), above eight preset swatches. A preset is
// marked while the colour matches it within 0.01 per sRGB component; choosing one dismisses the session
// first. The colour belongs to the owner: `setColor` shows it, `colorChanged` reports the user's changes.
class FMWEditorColorControl : public QWidget {
    Q_OBJECT
public:
    struct Preset {
        QString name;
        QColor color;
    };
    static const QList<Preset>& presets();
    // Every sRGB component (red, green, blue, alpha) closer than 0.01; a colour without an sRGB form
    // matches nothing.
    static bool colorsMatch(const QColor& a, const QColor& b);

    FMWEditorColorControl(const QColor& color, FMWEditorColorPanelSession& session, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    // The names of the presets marked now (at most one unless presets lie within the tolerance).
    QStringList selectedPresets() const;
    QAbstractButton* presetButton(const QString& name) const;
    kit::Button* chooseButton() const { return m_choose; }
    FMWEditorColorSwatch* swatch() const { return m_swatch; }

signals:
    void colorChanged(const QColor& color);

private:
    void userSet(const QColor& color);
    void refresh();

    QColor m_color;
    QPointer<FMWEditorColorPanelSession> m_session;
    FMWEditorColorSwatch* m_swatch;
    kit::Button* m_choose;
    QList<QAbstractButton*> m_presetButtons;
};

} // namespace tolvane
