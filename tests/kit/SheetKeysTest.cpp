#include "kit/SheetKeys.h"
#include "kit/Buttons.h"
#include "kit/WindowFit.h"

#include "TestSupport.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace Qt::StringLiterals;

namespace {

// A sheet with a field, a cancel, a close, a primary and a plain button; each press is counted by name.
class KeySheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialog = new QDialog;
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto* column = new QVBoxLayout(dialog);
        field = new QLineEdit;
        column->addWidget(field);
        auto button = [this, column](KitButton* made, const QString& name) {
            QObject::connect(made, &QAbstractButton::clicked, [this, name] { pressed << name; });
            column->addWidget(made);
            return made;
        };
        cancel = button(new SecondaryButton(u"Cancel"_s, {}, {}), u"cancel"_s);
        primary = button(new PrimaryButton(u"Run"_s, {}, {}), u"primary"_s);
        other = button(new SecondaryButton(u"Other"_s, {}, {}), u"other"_s);
        close = new SymbolButton(u"xmark"_s, 12, Qt::black, [this] { pressed << u"close"_s; });
        column->addWidget(close);
        kit::setSheetRole(cancel, kit::SheetRole::cancel);
        kit::setSheetRole(primary, kit::SheetRole::primary);
        kit::setSheetRole(close, kit::SheetRole::close);
        kit::installSheetKeys(dialog);
        dialog->show();
        QApplication::setActiveWindow(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        field->setFocus();
        ASSERT_TRUE(test::waitFor([this] { return field->hasFocus(); }));
    }
    void TearDown() override { delete dialog.data(); }

    // A key as the keyboard sends it: to the focused widget, through the shortcut map.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : dialog.data();
        QTest::keyClick(target, key, modifiers);
    }

    QPointer<QDialog> dialog;
    QLineEdit* field = nullptr;
    KitButton* cancel = nullptr;
    KitButton* primary = nullptr;
    KitButton* other = nullptr;
    SymbolButton* close = nullptr;
    QStringList pressed;
};

} // namespace

TEST_F(KeySheet, ReturnPressesThePrimaryButtonOnlyWhileItCanBePressed)
{
    key(Qt::Key_Return);
    key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(pressed, QStringList({u"primary"_s, u"primary"_s}));
    primary->setEnabled(false);
    key(Qt::Key_Return);
    primary->setEnabled(true);
    primary->hide();
    key(Qt::Key_Return);
    EXPECT_EQ(pressed.size(), 2);
    EXPECT_TRUE(dialog->isVisible());

    // A focused button is the one Return presses, as a focused push button would be.
    primary->show();
    other->setFocus();
    ASSERT_TRUE(test::waitFor([this] { return other->hasFocus(); }));
    key(Qt::Key_Return);
    EXPECT_EQ(pressed.last(), u"other"_s);
    // Modified Return is not the sheet's.
    field->setFocus();
    key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(pressed.size(), 3);
}

TEST_F(KeySheet, EscapeAndCtrlWPressCancelThenCloseThenCloseTheDialog)
{
    key(Qt::Key_Escape);
    EXPECT_EQ(pressed, QStringList({u"cancel"_s}));
    // While running the sheet shows no Cancel: its close button is how the run is cancelled.
    cancel->hide();
    key(Qt::Key_Escape);
    key(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(pressed, QStringList({u"cancel"_s, u"close"_s, u"close"_s}));
    EXPECT_TRUE(dialog->isVisible());
    // A disabled cancel button is passed over.
    cancel->show();
    cancel->setEnabled(false);
    key(Qt::Key_Escape);
    EXPECT_EQ(pressed.last(), u"close"_s);
    // Without either button Escape closes the dialog itself.
    close->hide();
    cancel->hide();
    key(Qt::Key_Escape);
    EXPECT_TRUE(test::waitFor([this] { return !dialog; }));
    EXPECT_EQ(pressed.size(), 4);
}

TEST(WindowFit, DesignedSizeWhenTheWorkAreaHoldsItElseTheRoomThereIs)
{
    const QMargins frame(0, 30, 0, 0);
    struct Case {
        QSize designed;
        QRect area;
        QSize minimum;
        QSize expected;
    } cases[] = {
        {{1280, 820}, {0, 0, 1920, 1050}, {}, {1280, 820}}, // room enough
        {{1280, 820}, {0, 0, 1366, 736}, {}, {1280, 706}}, // a 1366 × 768 screen with a panel
        {{1280, 840}, {0, 28, 1280, 692}, {}, {1280, 662}}, // panel on top, width just fits
        {{1280, 820}, {0, 0, 1024, 600}, {1180, 560}, {1180, 570}}, // never under the minimum
        {{560, 640}, {}, {}, {560, 640}}, // no screen: as designed
    };
    for (const Case& c : cases)
        EXPECT_EQ(kit::fittedSize(c.designed, c.area, frame, c.minimum), c.expected)
            << c.area.width() << "x" << c.area.height();
}
