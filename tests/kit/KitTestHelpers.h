/*
 * Hosts widgets in an unseen parent and checks the colours they paint. A test hands a widget to
 * show(), reads a pixel from a grab of it and compares that with an expected colour, which over()
 * works out for translucent paint. The comparison allows a small difference per channel, so
 * rounding in the blend doesn't fail a test.
 */
#pragma once

#include "TestSupport.h"
#include "platform/Fonts.h"

#include <QColor>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

namespace tolvane::test {

// `top` composited over the opaque `below`.
inline QColor over(const QColor& below, const QColor& top)
{
    // Half-transparent white over black gives 1 * 0.5 + 0 * 0.5 = 0.5 in each channel. The alpha
    // of `below` is ignored and the result is opaque.
    const qreal a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)),
                            float(top.greenF() * a + below.greenF() * (1 - a)),
                            float(top.blueF() * a + below.blueF() * (1 - a)));
}

inline bool near(const QColor& a, const QColor& b, int tolerance = 6)
{
    // Alpha is not compared.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

inline ::testing::AssertionResult colorNear(const QColor& actual, const QColor& expected, int tolerance = 6)
{
    if (near(actual, expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << actual.name().toStdString() << ", expected "
                                         << expected.name().toStdString();
}

inline QColor pixelAt(QWidget& widget, int x, int y) { return widget.grab().toImage().pixelColor(x, y); }

// Widgets of the kit in a shown host, so clicks, hover and animations behave as on screen.
class KitTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { fonts::registerBundledFonts(); }

protected:
    void SetUp() override
    {
        host = std::make_unique<QWidget>();
        host->setAttribute(Qt::WA_DontShowOnScreen);
        host->resize(600, 400);
    }
    template <typename W>
    W* show(W* widget)
    {
        // Reparenting hides a widget, so it has to be shown again afterwards. The host now owns it
        // and deletes it.
        widget->setParent(host.get());
        host->show();
        widget->show();
        widget->resize(widget->sizeHint().expandedTo(widget->minimumSizeHint()));
        return widget;
    }
    std::unique_ptr<QWidget> host;
};

} // namespace tolvane::test
