#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <functional>
#include <optional>

namespace tolvane {

// The shared button family: a symbol before a one-line 12-point semibold title on a filled,
// stroked rounded face. Pressing dims the face; a disabled button is faded and calls nothing.
class KitButton : public QAbstractButton {
    Q_OBJECT
public:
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
    };

    // The face as drawn in the current state: a disabled face of its own, or the look's colours at the
    // state's opacity; `stroke` is transparent when there is no line.
    struct Face {
        QColor fill;
        QColor stroke;
        QColor text;
        qreal opacity;
    };

    KitButton(const QString& title, const QString& icon, Look look, std::function<void()> action,
              QWidget* parent = nullptr);

    const Look& look() const { return m_look; }
    // Changes the face (a state the caller draws, such as a disabled fill that keeps full opacity).
    void setLook(Look look);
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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Shared by every face of the family: the opacity for pressed and disabled states.
    static qreal stateOpacity(const QAbstractButton& button, qreal pressed = 0.7, qreal disabled = 0.45);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal symbolSide() const;
    qreal titleAdvance(const QString& title) const;

    QString m_icon;
    Look m_look;
    bool m_showsProgress = false;
};

// A flat button that is one symbol (close and remove buttons): `symbolSize` points with `padding` around it,
// faded while pressed or disabled, a navy ring while focused.
class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    SymbolButton(const QString& symbol, int symbolSize, const QColor& tint, std::function<void()> action,
                 int padding = 3, QWidget* parent = nullptr);

    QColor tint() const { return m_tint; }
    void setTint(const QColor& tint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QColor m_tint;
    int m_padding;
};

// The faces of the family by role, each one named variant.
namespace kit::buttons {
// Filled navy over a soft shadow; a grey face of its own while disabled.
KitButton::Look primary();
// Navy on the soft surface with a hairline border and a faint shadow.
KitButton::Look secondary();
// The accent on a tint of itself; shrinks with the title.
KitButton::Look outline(const QColor& accent);
// A page's flat filled navy button (inset 13 × 8, radius 12): disabled it shows a grey face of its own.
KitButton::Look pagePrimary();
// A page's flat navy-on-light button with a hairline border; disabled it keeps its face and border.
KitButton::Look pageSecondary();
// The PDF tools' flat filled button (inset 14 × 9, radius 10, no border); disabled it turns grey.
KitButton::Look toolPrimary();
// The PDF tools' navy-on-light button with a hairline border and a medium title.
KitButton::Look toolSecondary();
// The PDF editors' small buttons (toolbars, inspectors): a 10-point title after an 11-point symbol, the face
// half a point inside the edges, drawn at 0.82 while pressed, a navy ring. Navy on white with a hairline border.
KitButton::Look editorBordered();
// White on navy, no border.
KitButton::Look editorProminent();
// Red title and border on white.
KitButton::Look editorDestructive();
// The editors' export button: a 12-point title on navy (inset 14 × 9, radius 10); disabled it shows navy text
// on a pale face with a hairline border.
KitButton::Look editorPrimary();
// The onboarding's filled navy button: a 15-point symbol slot 8 before a 14-point title, 40 high, 16 of side
// space, 0.4 while disabled, a white ring inside the face.
KitButton::Look onboardingPrimary();
// The onboarding's quiet outlined button: a 13-point symbol 6 before a 13-point medium title on the raised
// surface, 36 high with 2 of room around it for a navy ring outside the face.
KitButton::Look onboardingSecondary();
} // namespace kit::buttons

// A page's primary or secondary button that can be made unavailable: it then takes no click from the mouse,
// the keys or the program and no keyboard focus; the primary shows its grey face, the secondary is drawn at
// half opacity.
class RoleButton : public KitButton {
    Q_OBJECT
public:
    enum class Kind { primary, secondary };
    struct Behaviour {
        // Unavailable, the button stays enabled for Qt: its look's grey fill is its face, it is read out as
        // "Unavailable" and ignores hits. Otherwise it is disabled.
        bool staysEnabled = false;
        // Return and Enter press it as Space does.
        bool returnClicks = false;
        // The focus it takes while available.
        Qt::FocusPolicy focus = Qt::StrongFocus;
    };

    RoleButton(Kind kind, Behaviour behaviour, const QString& title, const QString& icon, bool isDisabled,
               std::function<void()> action, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    bool isDisabled() const { return m_disabled; }
    void setDisabled(bool disabled);

    // The face of a kind: pagePrimary or pageSecondary, with the grey fill as the fill of an unavailable
    // primary that stays enabled.
    static Look lookFor(Kind kind, bool staysEnabled, bool disabled);

protected:
    bool hitButton(const QPoint& pos) const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Kind m_kind;
    Behaviour m_behaviour;
    bool m_disabled = false;
    std::function<void()> m_action;
};

class PrimaryButton : public KitButton {
    Q_OBJECT
public:
    PrimaryButton(const QString& title, const QString& icon, std::function<void()> action, QWidget* parent = nullptr);
};

class SecondaryButton : public KitButton {
    Q_OBJECT
public:
    SecondaryButton(const QString& title, const QString& icon, std::function<void()> action, QWidget* parent = nullptr);
};

class OutlineButton : public KitButton {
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
