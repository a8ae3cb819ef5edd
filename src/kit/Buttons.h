#pragma once

#include <QAbstractButton>
#include <QColor>
#include <functional>
#include <optional>

namespace tolvane {

// The shared button family: a symbol before a one-line 12-point semibold title on a filled,
// stroked rounded face. Pressing dims the face; a disabled button is faded and calls nothing.
class KitButton : public QAbstractButton {
    Q_OBJECT
public:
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
    };

    KitButton(const QString& title, const QString& icon, Look look, std::function<void()> action,
              QWidget* parent = nullptr);

    const Look& look() const { return m_look; }
    // Changes the face (a state the caller draws, such as a disabled fill that keeps full opacity).
    void setLook(Look look);
    QString icon() const { return m_icon; }
    qreal symbolRoom() const; // the symbol and its gap; none without a symbol
    // The title as drawn at the current width.
    QString displayedTitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Shared by every face of the family: the opacity for pressed and disabled states.
    static qreal stateOpacity(const QAbstractButton& button);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    Look m_look;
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
