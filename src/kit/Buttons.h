#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <functional>
#include <optional>

class QKeyEvent;

namespace tolvane {

namespace kit {

// The kit's button: a symbol before a one-line 12-point semibold title on a filled, stroked rounded face, in
// one of the family's styles or a look of the caller's own. Pressing dims the face; a disabled button is faded
// and calls nothing.
class Button : public QAbstractButton {
    Q_OBJECT
public:
    // The faces of the family.
    enum class Style {
        // Filled navy over a soft shadow; a grey face of its own while disabled.
        primary,
        // Navy on the soft surface with a hairline border and a faint shadow.
        secondary,
        // The accent on a tint of itself; shrinks with the title.
        outline,
        // A page's flat filled navy button (inset 13 × 8, radius 12): disabled it shows a grey face of its own.
        pagePrimary,
        // A page's flat navy-on-light button with a hairline border; disabled it keeps its face and border,
        // unavailable the whole button is drawn at half opacity.
        pageSecondary,
        // The PDF tools' flat filled button (inset 14 × 9, radius 10, no border); disabled it turns grey.
        toolPrimary,
        // The PDF tools' navy-on-light button with a hairline border and a medium title.
        toolSecondary,
        // The PDF editors' small buttons (toolbars, inspectors): a 10-point title after an 11-point symbol, the
        // face half a point inside the edges, drawn at 0.82 while pressed, a navy ring. Navy on white with a
        // hairline border.
        editorBordered,
        // White on navy, no border.
        editorProminent,
        // Red title and border on white.
        editorDestructive,
        // The editors' export button: a 12-point title on navy (inset 14 × 9, radius 10); disabled it shows navy
        // text on a pale face with a hairline border.
        editorPrimary,
        // The onboarding's filled navy button: a 15-point symbol slot 8 before a 14-point title, 40 high, 16 of
        // side space, 0.4 while disabled, a white ring inside the face.
        onboardingPrimary,
        // The onboarding's quiet outlined button: a 13-point symbol 6 before a 13-point medium title on the
        // raised surface, 36 high with 2 of room around it for a navy ring outside the face.
        onboardingSecondary,
    };

    // A focus ring of a face's own: a `width` line whose centre lies `inset` inside the face's edge (outside
    // when negative), with corners of `radius`, not clipped to the face; `solid` draws it at full strength
    // while the face is dimmed.
    struct FocusRing {
        QColor color;
        qreal inset;
        qreal radius;
        qreal width;
        bool solid = false;
    };

    struct Look {
        QColor text;
        QColor fill;
        QColor stroke;
        qreal radius;
        int horizontalPadding;
        int verticalPadding;
        // Keeps its full one-line width (never shrinks); otherwise the title is cut short when narrow.
        bool fixedSize;
        std::optional<QColor> shadow;
        qreal shadowRadius = 0;
        qreal shadowOffsetY = 0;
        // A face of its own when disabled (fill and text, drawn at full strength so the title stays
        // readable); without one the whole button fades.
        std::optional<QColor> disabledFill = std::nullopt;
        std::optional<QColor> disabledText = std::nullopt;
        // The border of that face (none without one).
        std::optional<QColor> disabledStroke = std::nullopt;
        // The title's weight and size in points.
        QFont::Weight weight = QFont::DemiBold;
        int titleSize = 12;
        // The symbol's square, and how far inside it the symbol is drawn; without a size the square is about
        // as high as the title's line. The gap lies between the symbol and a title (none without one).
        std::optional<qreal> symbolSize = std::nullopt;
        qreal symbolInset = 1;
        qreal symbolGap = 5;
        // The face's height; without one, the content's and the vertical padding.
        std::optional<int> height = std::nullopt;
        // How far inside the button's edges the face lies. Its whole points are room around the face (for a
        // ring outside it) that the size includes; an inset face has its fill and line clipped to it (half a
        // point keeps the whole line inside), one at the edges is filled up to them under its line.
        qreal faceInset = 0;
        // The face's opacity while pressed, and while disabled without a disabled face of its own.
        qreal pressedOpacity = 0.7;
        qreal disabledOpacity = 0.45;
        // The title measured in whole points (rounded) for the size and the centring.
        bool wholePointTitle = false;
        // Without one: a 2-point ring just inside the face in the title's colour at 0.55, dimmed with it.
        std::optional<FocusRing> focusRing = std::nullopt;
        // The opacity of the whole button (face and all) while unavailable; without one it is not faded.
        std::optional<qreal> unavailableOpacity = std::nullopt;
    };

    // What the button does with the focus and the keys, and how it is unavailable (setUnavailable).
    struct Behaviour {
        // The focus it takes while available.
        Qt::FocusPolicy focus = Qt::TabFocus;
        bool pointingCursor = false;
        // Unavailable, the button stays enabled for Qt: its look's disabled fill is its face, it is read out as
        // "Unavailable" and ignores hits. Otherwise it is disabled.
        bool staysEnabled = false;
        // Return and Enter press it as Space does.
        bool returnClicks = false;
        // Sees every key first; true when it dealt with the key (the button then does nothing with it).
        std::function<bool(QKeyEvent*)> keyFilter = {};
    };

    // The face as drawn in the current state: a disabled face of its own, or the look's colours at the
    // state's opacity; `stroke` is transparent when there is no line.
    struct Face {
        QColor fill;
        QColor stroke;
        QColor text;
        qreal opacity;
    };

    // `icon` is a symbol name; without one (or an empty one) the button shows no symbol.
    Button(const QString& title, const std::optional<QString>& icon, Style style, std::function<void()> action,
           QWidget* parent = nullptr);
    Button(const QString& title, const std::optional<QString>& icon, Look look, std::function<void()> action,
           QWidget* parent = nullptr);

    // The look of a style; `accent` is the outline's colour.
    static Look lookFor(Style style, const QColor& accent = QColor());

    // The style the button was given (none for a look of the caller's own).
    std::optional<Style> style() const { return m_style; }
    void setStyle(Style style);
    const Look& look() const { return m_look; }
    // Changes the face (a state the caller draws, such as a disabled fill that keeps full opacity).
    void setLook(Look look);
    const Behaviour& behaviour() const { return m_behaviour; }
    void setBehaviour(Behaviour behaviour);

    QString icon() const { return m_icon; }
    void setIcon(const QString& icon);
    // Sets the title (also the accessible name).
    void setTitle(const QString& title);
    Face face() const;
    qreal symbolRoom() const; // the symbol and its gap; none without a symbol
    // A still progress mark (an open ring in the title's colour) in place of the symbol; the button keeps
    // its size and the title stays put.
    bool showsProgress() const { return m_showsProgress; }
    void setShowsProgress(bool shows);
    // The title as drawn at the current width.
    QString displayedTitle() const;
    // Lets the button share a row's width with its neighbours (it never shrinks below its title).
    void setFillsWidth(bool fills);

    // An unavailable button takes no click from the mouse, the keys or the program and no keyboard focus
    // (Behaviour::staysEnabled says whether Qt sees it disabled).
    bool isUnavailable() const { return m_unavailable; }
    void setUnavailable(bool unavailable);

    // Takes the keyboard focus on the next turn of the event loop when still shown (the newest request wins).
    void requestFocus();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Shared by every face of the family: the opacity for pressed and disabled states.
    static qreal stateOpacity(const QAbstractButton& button, qreal pressed = 0.7, qreal disabled = 0.45);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    qreal symbolSide() const;
    qreal titleAdvance(const QString& title) const;
    // The look drawn now: the given one, with the disabled fill while unavailable and enabled.
    void applyLook();

    QString m_icon;
    std::optional<Style> m_style;
    Look m_given;
    Look m_look;
    Behaviour m_behaviour;
    std::function<void()> m_action;
    bool m_showsProgress = false;
    bool m_unavailable = false;
};

// The kit's button that is one symbol: flat (close and remove buttons) or on a disc of its tint (the pages'
// round buttons). Faded while pressed or disabled; a ring while focused.
class IconButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        // The symbol's side and the room around it; the button is that square.
        int symbolSize;
        int padding = 3;
        // A disc of the tint at this opacity behind the symbol (none at 0); `clipped` draws everything inside it.
        qreal disc = 0;
        bool clipped = false;
        // The focus ring's colour; without one the accent.
        std::optional<QColor> ring = std::nullopt;
    };
    struct Behaviour {
        Qt::FocusPolicy focus = Qt::TabFocus;
        bool pointingCursor = true;
        // Return and Enter press it as Space does.
        bool returnClicks = false;
    };

    // A flat symbol of `symbolSize` points with `padding` around it and an accent ring.
    IconButton(const QString& symbol, int symbolSize, const QColor& tint, std::function<void()> action, int padding = 3,
               QWidget* parent = nullptr);
    IconButton(const QString& symbol, const QColor& tint, Look look, Behaviour behaviour, std::function<void()> action,
               QWidget* parent = nullptr);

    // A 26-point disc of the tint at 10 % holding the symbol at 14 points, ringed in `ring` while focused.
    static Look round(const QColor& ring, bool clipped);

    QString icon() const { return m_icon; }
    QColor tint() const { return m_tint; }
    void setTint(const QColor& tint);
    // An image asset drawn in place of the symbol when one of that name exists.
    void setAsset(std::optional<QString> asset);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_icon;
    std::optional<QString> m_asset;
    QColor m_tint;
    Look m_look;
    Behaviour m_behaviour;
};

} // namespace kit

// The kit's shared filled, quiet and outlined buttons.
class PrimaryButton : public kit::Button {
    Q_OBJECT
public:
    PrimaryButton(const QString& title, const QString& icon, std::function<void()> action, QWidget* parent = nullptr);
};

class SecondaryButton : public kit::Button {
    Q_OBJECT
public:
    SecondaryButton(const QString& title, const QString& icon, std::function<void()> action, QWidget* parent = nullptr);
};

class OutlineButton : public kit::Button {
    Q_OBJECT
public:
    OutlineButton(const QString& label, const QString& icon, const QColor& accent, std::function<void()> action,
                  QWidget* parent = nullptr);
};

// The dashed drop target for a custom sound: icon, "Upload custom sound" over "MP3 · max 5 seconds", a
// chevron; one click anywhere in it calls `action` once.
class UploadZone : public QAbstractButton {
    Q_OBJECT
public:
    UploadZone(const QColor& accent, std::function<void()> action, QWidget* parent = nullptr);

    QColor accent() const { return m_accent; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_accent;
};

} // namespace tolvane
