#include "fake_show.hpp"
#include "ui/item_detail_view.hpp"
#include "ui/message_editor.hpp"
#include "ui/night_actions.hpp"
#include "ui/phones_panel.hpp"
#include "ui/segmented_choice.hpp"
#include "ui_test_support.hpp"
#include "window_fixture.hpp"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <vector>

namespace ambertide {
namespace {

QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// Which segments a screen reader reads as chosen.
std::vector<bool> checkedSegments(const SegmentedChoice& choice, int count) {
    std::vector<bool> checked;
    for (int index = 0; index < count; ++index) {
        checked.push_back(accessible(choice.button(index))->state().checked);
    }
    return checked;
}

// The layout choice reads as a named group of radio buttons, one of them chosen, and the arrow
// keys move the choice round it as they do in any radio group.
TEST(SegmentedChoiceAccess, ReadsAsARadioGroupThatTheArrowKeysMoveThrough) {
    SegmentedChoice choice(
        {QStringLiteral("Auto"), QStringLiteral("Side by side"), QStringLiteral("Stacked")}, 420);
    choice.setAccessibleName(QStringLiteral("Layout"));
    std::vector<int> picked;
    choice.onChanged([&](int index) { picked.push_back(index); });
    choice.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&choice));

    QAccessibleInterface* group = accessible(&choice);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("Layout"));
    for (int index = 0; index < 3; ++index) {
        QAccessibleInterface* segment = accessible(choice.button(index));
        EXPECT_EQ(segment->role(), QAccessible::RadioButton) << index;
        EXPECT_TRUE(segment->state().checkable) << index;
        EXPECT_EQ(segment->text(QAccessible::Name), choice.button(index)->text()) << index;
        EXPECT_EQ(segment->parent()->object(), &choice) << index;
    }
    EXPECT_EQ(checkedSegments(choice, 3), (std::vector<bool>{true, false, false}));

    struct Case {
        const char* what;
        Qt::Key key;
        int index;
        std::vector<bool> checked;
    };
    choice.button(0)->setFocus();
    for (const Case& c : {Case{"right", Qt::Key_Right, 1, {false, true, false}},
                          Case{"down", Qt::Key_Down, 2, {false, false, true}},
                          Case{"right from the last", Qt::Key_Right, 0, {true, false, false}},
                          Case{"left from the first", Qt::Key_Left, 2, {false, false, true}},
                          Case{"up", Qt::Key_Up, 1, {false, true, false}}}) {
        QTest::keyClick(QApplication::focusWidget(), c.key);
        EXPECT_EQ(choice.currentIndex(), c.index) << c.what;
        EXPECT_EQ(QApplication::focusWidget(), choice.button(c.index)) << c.what;
        EXPECT_EQ(checkedSegments(choice, 3), c.checked) << c.what;
    }
    EXPECT_EQ(picked, (std::vector<int>{1, 2, 0, 2, 1}));

    // Pressing a segment through the screen reader chooses it, and only it.
    QAccessibleInterface* stacked = accessible(choice.button(2));
    ASSERT_NE(stacked->actionInterface(), nullptr);
    stacked->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(choice.currentIndex(), 2);
    EXPECT_EQ(checkedSegments(choice, 3), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(picked.back(), 2);
}

// A segment that cannot be chosen is passed over by the arrow keys, and Tab goes in at the chosen
// segment and out to the next control, as with any radio group.
TEST(SegmentedChoiceAccess, TabStopsOnceAtTheChosenSegmentAndArrowsPassOverOnesThatAreOff) {
    QWidget sheet;
    auto* column = new QVBoxLayout(&sheet);
    auto* before = new QLineEdit(&sheet);
    auto* choice = new SegmentedChoice(
        {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")}, 300, &sheet);
    auto* after = new QLineEdit(&sheet);
    for (QWidget* field : std::initializer_list<QWidget*>{before, choice, after}) {
        column->addWidget(field);
    }
    choice->button(1)->setEnabled(false);
    choice->setCurrentIndex(2);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), choice->button(2));
    QTest::keyClick(choice->button(2), Qt::Key_Left);
    EXPECT_EQ(choice->currentIndex(), 0);
    EXPECT_EQ(QApplication::focusWidget(), choice->button(0));
    QTest::keyClick(choice->button(0), Qt::Key_Right);
    EXPECT_EQ(choice->currentIndex(), 2);
    QTest::keyClick(choice->button(2), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    QTest::keyClick(after, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), choice->button(2));
}

class WindowAccess : public testing::WindowFixture {};

// Each card preview is named for its surface, with the card's size as its description.
TEST_F(WindowAccess, EachCardPreviewIsNamedForItsSurface) {
    window->select(show->add("4", "Cards").id);
    struct Case {
        const char* slot;
        QString name;
        QString description;
    };
    for (const Case& c : {Case{"wallPreview", QStringLiteral("Wide Wall card preview"),
                               QStringLiteral("3500 \u00d7 909 (config)")},
                          Case{"screenPreview", QStringLiteral("4K card preview"),
                               QStringLiteral("3840 \u00d7 2160")}}) {
        auto* area =
            find<CardPreviewSlot>(c.slot)->findChild<QLabel*>(QLatin1String("previewArea"));
        ASSERT_NE(area, nullptr) << c.slot;
        QAccessibleInterface* preview = accessible(area);
        EXPECT_EQ(preview->text(QAccessible::Name), c.name) << c.slot;
        EXPECT_EQ(preview->text(QAccessible::Description), c.description) << c.slot;
    }
}

// The controls under `root` that the keyboard reaches and a screen reader could not name.
QStringList unnamedControls(const QWidget& root) {
    QStringList unnamed;
    for (QWidget* control : root.findChildren<QWidget*>()) {
        if (!control->isVisible() || !(control->focusPolicy() & Qt::TabFocus)) {
            continue;
        }
        if (accessible(control)->text(QAccessible::Name).trimmed().isEmpty()) {
            unnamed << QString::fromLatin1(control->metaObject()->className()) + QLatin1Char('#') +
                           control->objectName();
        }
    }
    return unnamed;
}

// Every control the keyboard reaches in the window and its sheets has a name a screen reader
// can say.
TEST_F(WindowAccess, EveryControlTheKeyboardReachesHasAName) {
    window->select(show->add("4", "Cards").id);
    MessageEditor editor(*show, std::nullopt);
    PhonesPanel phones(*show);
    MessageList list;
    list.messages.push_back({1, "7", "Prost", CardLayout::Auto});
    list.refused.push_back({2, "x", "the message is empty"});
    ImportListSheet import(*show, QStringLiteral("list.csv"), std::move(list));
    for (QWidget* root : std::initializer_list<QWidget*>{window.get(), &editor, &phones, &import}) {
        root->show();
        EXPECT_EQ(unnamedControls(*root), QStringList()) << root->objectName().toStdString();
    }
}

} // namespace
} // namespace ambertide
