/*
 * Fades a widget from its old look to its new one by laying a still picture of it on top and
 * lowering the picture's opacity to 0. crossFade() grabs the target at once, so it must be called
 * before the change it is to soften.
 */
#include "onboarding/showcase/CrossFade.h"

#include <QPainter>
#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

namespace tolvane::showcase {

namespace {
class FadingPicture : public QWidget {
public:
    FadingPicture(QWidget* target, QPixmap picture) : QWidget(target), m_picture(std::move(picture))
    {
        // Clicks reach the live widget below during the fade.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(target->rect());
    }
    void setOpacity(qreal opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    qreal m_opacity = 1;
};
} // namespace

void crossFade(QWidget* target, int ms)
{
    if (!target || target->size().isEmpty())
        return;
    auto* picture = new FadingPicture(target, target->grab());
    // A child added to an already visible parent stays hidden until shown.
    picture->show();
    picture->raise();
    // Owned by the picture, itself the target's child, so destroying the target ends both.
    auto* animation = new QVariantAnimation(picture);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    animation->setDuration(ms);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(animation, &QVariantAnimation::valueChanged, picture,
                     [picture](const QVariant& value) { picture->setOpacity(value.toReal()); });
    QObject::connect(animation, &QVariantAnimation::finished, picture, &QObject::deleteLater);
    animation->start();
}

} // namespace tolvane::showcase
