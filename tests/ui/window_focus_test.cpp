// After a save the keyboard is on the new row, so the operator can go on from there.

#include "fake_show.hpp"
#include "ui/brand.hpp"
#include "ui/message_editor.hpp"
#include "ui/operator_window.hpp"
#include "ui_test_support.hpp"
#include "window_fixture.hpp"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace ambertide {
namespace {

class WindowFocusTest : public testing::WindowFixture {
protected:
    // Saves a new message through the editor, as the operator would from the keyboard.
    void saveThroughTheEditor(const QString& table, const QString& message) {
        window->openEditor(std::nullopt);
        auto* editor = find<MessageEditor>("messageEditor");
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(testing::child<QLineEdit>(editor, "tableField"), table);
        testing::child<QPlainTextEdit>(editor, "messageField")->setPlainText(message);
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->saveButton()->isEnabled(); }));
        editor->saveButton()->click();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return find<MessageEditor>("messageEditor") == nullptr; }));
    }
    QListWidget* list() { return find<QListWidget>("queueList"); }
};

TEST_F(WindowFocusTest, TheNewRowHasTheKeyboardAfterASaveAndTheGoKeySendsIt) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Enough older rows that the new one would start out of view in a short window.
    for (int older = 0; older < 12; ++older) {
        show->add(std::to_string(older), "Older message " + std::to_string(older));
    }
    window->resize(1000, 420);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list()->count() == 12; }));
    list()->scrollToBottom();

    saveThroughTheEditor(QStringLiteral("9"), QStringLiteral("Just saved"));
    // The window manager gives the window back its activation once the sheet is gone; the bare
    // test platform leaves that to the test.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list()->hasFocus(); }));
    ASSERT_TRUE(window->selection().has_value());
    const auto saved = show->store().getQueueItem(*window->selection());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->message, "Just saved");
    QListWidgetItem* current = list()->currentItem();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->data(Qt::UserRole).toString().toStdString(), saved->id);
    EXPECT_TRUE(list()->viewport()->rect().intersects(list()->visualItemRect(current)));

    // The keyboard goes on from the new row: Down moves on, Up comes back, Space sends it.
    QTest::keyClick(list(), Qt::Key_Down);
    EXPECT_NE(window->selection(), saved->id);
    QTest::keyClick(list(), Qt::Key_Up);
    ASSERT_EQ(window->selection(), saved->id);
    QTest::keyClick(list(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return show->snapshot().activeItemId == saved->id; }));
}

} // namespace
} // namespace ambertide
