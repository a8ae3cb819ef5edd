#include "kit/SheetKeys.h"
#include "kit/Buttons.h"
#include "kit/WindowFit.h"

#include "TestSupport.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <QWindow>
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
        auto button = [this, column](kit::Button* made, const QString& name) {
            QObject::connect(made, &QAbstractButton::clicked, [this, name] { pressed << name; });
            column->addWidget(made);
            return made;
        };
        cancel = button(new SecondaryButton(u"Cancel"_s, {}, {}), u"cancel"_s);
        primary = button(new PrimaryButton(u"Run"_s, {}, {}), u"primary"_s);
        other = button(new SecondaryButton(u"Other"_s, {}, {}), u"other"_s);
        close = new kit::IconButton(u"xmark"_s, 12, Qt::black, [this] { pressed << u"close"_s; });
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
    kit::Button* cancel = nullptr;
    kit::Button* primary = nullptr;
    kit::Button* other = nullptr;
    kit::IconButton* close = nullptr;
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

namespace {
// A sheet as the PDF tools build one: a header with its close button, a body whose first state is a Browse
// button and whose next state (a chosen file) is a remove button, a page grid and a field, and a footer with
// Cancel and the primary button. The widgets are made out of their visual order, as sheets make them.
class FocusSheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialog = new QDialog;
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        primary = counted(new PrimaryButton(u"Run"_s, {}, {}), u"primary"_s);
        cancel = counted(new SecondaryButton(u"Cancel"_s, {}, {}), u"cancel"_s);
        field = new QLineEdit;
        grid = new QListWidget;
        grid->addItems({u"Page 1"_s, u"Page 2"_s, u"Page 3"_s});
        grid->setCurrentRow(0);
        chosen = new QWidget;
        remove = counted(new kit::IconButton(u"xmark"_s, 12, Qt::black, {}), u"remove"_s);
        auto* chosenRow = new QHBoxLayout(chosen);
        chosenRow->addWidget(remove);
        chosenRow->addWidget(grid);
        chosenRow->addWidget(field);
        chosen->hide();
        browse = counted(new SecondaryButton(u"Browse PDF…"_s, {}, {}), u"browse"_s);
        close = counted(new kit::IconButton(u"xmark.circle.fill"_s, 12, Qt::black, {}), u"close"_s);
        auto* column = new QVBoxLayout(dialog);
        column->addWidget(close);
        column->addWidget(browse);
        column->addWidget(chosen);
        auto* footer = new QHBoxLayout;
        footer->addWidget(cancel);
        footer->addWidget(primary);
        column->addLayout(footer);
        kit::setSheetRole(close, kit::SheetRole::close);
        kit::setSheetRole(cancel, kit::SheetRole::cancel);
        kit::setSheetRole(primary, kit::SheetRole::primary);
        kit::installSheetKeys(dialog);
        kit::installSheetFocus(dialog);
        dialog->show();
        QApplication::setActiveWindow(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    }
    void TearDown() override { delete dialog.data(); }

    template <typename Button>
    Button* counted(Button* button, const QString& name)
    {
        QObject::connect(button, &QAbstractButton::clicked, [this, name] { pressed << name; });
        return button;
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : dialog.data();
        QTest::keyClick(target, key, modifiers);
    }
    bool focusLandsOn(QWidget* widget)
    {
        return test::waitFor([widget] { return QApplication::focusWidget() == widget; }, 2000);
    }
    // The file is chosen: the Browse button goes and the chosen file's controls come.
    void choose()
    {
        browse->hide();
        chosen->show();
    }

    QPointer<QDialog> dialog;
    kit::Button* primary = nullptr;
    kit::Button* cancel = nullptr;
    kit::Button* browse = nullptr;
    kit::IconButton* close = nullptr;
    kit::IconButton* remove = nullptr;
    QWidget* chosen = nullptr;
    QListWidget* grid = nullptr;
    QLineEdit* field = nullptr;
    QStringList pressed;
};
} // namespace

TEST_F(FocusSheet, OpensOnTheBodyAndAChoiceMovesTheFocusToTheNewState)
{
    // The first control of the body, never the header's close button.
    ASSERT_TRUE(focusLandsOn(browse));
    EXPECT_EQ(kit::sheetEntry(dialog), browse);

    // Chosen while the sheet is active (a drop, a chooser that answers at once).
    choose();
    ASSERT_TRUE(focusLandsOn(remove));

    // Chosen in a file dialog: the Browse button goes while another window is active; once the sheet is
    // active again the focus is in the new state, not on the close button the window system hands it.
    browse->show();
    chosen->hide();
    ASSERT_TRUE(focusLandsOn(browse));
    for (const bool cancelled : {true, false}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "chosen");
        QDialog files(dialog);
        files.show();
        QApplication::setActiveWindow(&files);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&files));
        if (!cancelled) {
            choose();
            close->setFocus(); // where the window system puts it back
        }
        files.hide();
        QTest::qWait(20); // the window system's own word on the hidden window comes first
        QApplication::setActiveWindow(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        EXPECT_TRUE(focusLandsOn(cancelled ? static_cast<QWidget*>(browse) : remove));
    }
    EXPECT_TRUE(pressed.isEmpty());
}

TEST_F(FocusSheet, TabFollowsTheLayoutAndLeavesTheGridWhoseArrowsMoveInside)
{
    choose();
    ASSERT_TRUE(focusLandsOn(remove));
    // Round the sheet in the layout's order, the grid once; Shift+Tab goes back the same way.
    const QList<QWidget*> order{remove, grid, field, cancel, primary, close, remove};
    EXPECT_EQ(kit::sheetTabStops(dialog), QList<QWidget*>({close, remove, grid, field, cancel, primary}));
    for (qsizetype i = 1; i < order.size(); ++i) {
        key(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i]) << "Tab " << i;
    }
    for (qsizetype i = order.size() - 2; i >= 0; --i) {
        key(Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), order[i]) << "Shift+Tab " << i;
    }
    grid->setFocus();
    key(Qt::Key_Down);
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST_F(FocusSheet, ReturnPressesThePrimaryButtonFromTheGridAndFieldsButAFocusedButtonAndAFieldThatUsesItKeepIt)
{
    choose();
    for (QWidget* focus : std::initializer_list<QWidget*>{grid, field}) {
        focus->setFocus();
        key(Qt::Key_Return);
    }
    remove->setFocus();
    key(Qt::Key_Return);
    // A field that applies what was typed on Return keeps it.
    kit::setUsesReturn(field);
    field->setFocus();
    key(Qt::Key_Return);
    EXPECT_EQ(pressed, QStringList({u"primary"_s, u"primary"_s, u"remove"_s}));
}

TEST_F(FocusSheet, EscapeClosesAnOpenPanelBeforeTheSheet)
{
    QWidget panel(nullptr, Qt::Tool);
    panel.resize(120, 80);
    panel.winId();
    panel.windowHandle()->setTransientParent(dialog->windowHandle());
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QApplication::setActiveWindow(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    key(Qt::Key_Escape);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(pressed.isEmpty());
    key(Qt::Key_Escape);
    EXPECT_EQ(pressed, QStringList({u"cancel"_s}));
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
