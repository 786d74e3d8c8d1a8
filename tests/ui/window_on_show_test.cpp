// The window on a real coordinator driving the Resolume stand-in.
#include "coordinator_fixture.hpp"
#include "ui/item_detail_view.hpp"
#include "ui/message_editor.hpp"
#include "ui/operator_window.hpp"
#include "ui_test_support.hpp"

#include <QAction>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gmock/gmock.h>

namespace ambertide {
namespace {

using namespace std::chrono_literals;
using testing::child;

class WindowOnShowTest : public testing::CoordinatorFixture {
protected:
    void open() {
        window = std::make_unique<OperatorWindow>(coordinator);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    QPushButton* button(const char* name) {
        return child<ItemDetailView>(window.get(), "itemDetail")
            ->findChild<QPushButton*>(QLatin1String(name));
    }
    // Sends and clears go through Resolume, slower under the sanitizers.
    static bool settled(const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, 60000);
    }

    std::unique_ptr<OperatorWindow> window;
};

TEST_F(WindowOnShowTest, WindowAnswersWhileResolumeTimesOutAndRetrySendsAfterwards) {
    startShow();
    QueueItem item = rendered("Slow Resolume tonight");
    open();
    window->select(item.id);
    ASSERT_TRUE(
        settled([&] { return child<CardPreviewSlot>(window.get(), "wallPreview")->hasImage(); }));

    // Longer than a connect may take: the send times out.
    sim.setRouteLatency("connect", 1500ms);
    QTest::mouseClick(button("sendButton"), Qt::LeftButton);
    EXPECT_FALSE(button("sendButton")->isEnabled());
    // While Resolume takes its time the window still takes input.
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
    auto* editor = child<MessageEditor>(window.get(), "messageEditor");
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    editor->reject();

    QMessageBox* alert = nullptr;
    ASSERT_TRUE(settled([&] { return (alert = child<QMessageBox>(window.get(), "alert")); }));
    EXPECT_EQ(alert->text().toStdString(), *stored(item.id).lastError);
    EXPECT_THAT(alert->text().toStdString(), ::testing::EndsWith("Tap Retry."));
    alert->reject();
    ASSERT_TRUE(settled([&] { return button("sendButton")->text() == QStringLiteral("Retry"); }));
    EXPECT_TRUE(button("sendButton")->isEnabled());

    sim.setRouteLatency("connect", 0ms);
    QTest::mouseClick(button("sendButton"), Qt::LeftButton);
    // The item may show as live a moment before the send's own answer ends the busy state.
    ASSERT_TRUE(settled([&] {
        return button("cancelButton")->isVisible() && button("cancelButton")->isEnabled();
    }));
    EXPECT_EQ(stored(item.id).status, QueueItemStatus::Live);
    auto* clear = child<QAction>(window.get(), "clearAction");
    EXPECT_TRUE(clear->isEnabled());

    QTest::mouseClick(button("cancelButton"), Qt::LeftButton);
    ASSERT_TRUE(settled([&] { return !clear->isEnabled(); }));
    EXPECT_EQ(stored(item.id).status, QueueItemStatus::Canceled);
}

} // namespace
} // namespace ambertide
