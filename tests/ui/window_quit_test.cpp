// Closing or quitting the window with a message on the wall: the operator chooses whether it
// comes off first, and logging out takes it off without asking.

#include "core/errors.hpp"
#include "fake_show.hpp"
#include "ui/operator_window.hpp"
#include "ui_test_support.hpp"

#include <QAction>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <future>
#include <gtest/gtest.h>

namespace ambertide {
namespace {

using testing::FakeShow;

// The tests match these labels whole, both to find a button to click and to compare the dialog's
// full set of choices, so they must equal the dialog's texts to the letter.
const QString CLEAR = QStringLiteral("Clear the wall and quit");
const QString LEAVE = QStringLiteral("Quit and leave it on air");
const QString CANCEL = QStringLiteral("Cancel");

class WindowQuitTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<OperatorWindow>(show);
        window->show();
    }
    void TearDown() override { window.reset(); }

    // Looked up afresh on each call: a null result is how the tests see that no question is open,
    // and no pointer to a closed dialog is kept.
    QMessageBox* dialog() { return testing::child<QMessageBox>(window.get(), "quitDialog"); }
    QMessageBox* alert() { return testing::child<QMessageBox>(window.get(), "alert"); }
    // Runs the event loop while it polls the condition, and gives false once Qt's default timeout
    // has passed. Whatever the window does later, after close() or click() has returned, needs
    // this wait.
    bool settled(const std::function<bool()>& condition) { return QTest::qWaitFor(condition); }
    void putOnAir() { show->makeLive(show->add("1", "ON AIR").id); }
    // Searches the calls the fake show recorded, so it tells that a clear was asked for, not that
    // it worked: the "clear refused" case expects true here as well.
    bool cleared() {
        const auto calls = show->calls();
        return std::find(calls.begin(), calls.end(), "clear") != calls.end();
    }
    // Needs an open dialog, since dialog() is dereferenced unchecked. An unknown label gives null,
    // which the callers would click on, so a changed label has to be changed in the constants too.
    QPushButton* dialogButton(const QString& text) {
        for (QAbstractButton* button : dialog()->buttons()) {
            if (button->text() == text) {
                return static_cast<QPushButton*>(button);
            }
        }
        return nullptr;
    }

    std::shared_ptr<FakeShow> show = std::make_shared<FakeShow>();
    std::unique_ptr<OperatorWindow> window;
};

TEST_F(WindowQuitTest, WithNothingOnAirTheWindowClosesAtOnce) {
    EXPECT_TRUE(window->close());
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(cleared());
}

TEST_F(WindowQuitTest, WithAnItemOnAirTheOperatorChoosesHowToQuit) {
    struct Case {
        const char* name;
        QString choice;
        bool clearFails;
        // Whether a clear is attempted; clearFails decides whether that attempt succeeds.
        bool clears;
        bool quits;
    };
    const Case cases[] = {
        {"clear", CLEAR, false, true, true},
        {"clear refused", CLEAR, true, true, false},
        {"leave on air", LEAVE, false, false, true},
        {"cancel", CANCEL, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own show and window, because recorded calls and a hidden window would
        // otherwise carry over into the next case.
        show = std::make_shared<FakeShow>();
        window = std::make_unique<OperatorWindow>(show);
        window->show();
        putOnAir();
        if (c.clearFails) {
            show->onClear = [] { throw ShowError::upstream("Resolume is unreachable"); };
        }
        // Ctrl+Q, Ctrl+W and the window's close all ask.
        EXPECT_FALSE(window->close());
        ASSERT_NE(dialog(), nullptr);
        QStringList texts;
        for (QAbstractButton* button : dialog()->buttons()) {
            texts << button->text();
        }
        // The order of a message box's buttons depends on the platform's style, so only the sorted
        // set is compared.
        texts.sort();
        EXPECT_EQ(texts, (QStringList{CANCEL, CLEAR, LEAVE}));

        dialogButton(c.choice)->click();
        // Each outcome has its own sign to wait for: a hidden window after quitting, an alert
        // after a refused clear. Cancel has only the dialog's going, which is awaited below for
        // all four cases.
        if (c.quits) {
            ASSERT_TRUE(settled([&] { return !window->isVisible(); }));
        } else if (c.clearFails) {
            ASSERT_TRUE(settled([&] { return alert() != nullptr; }));
            EXPECT_EQ(alert()->text(), QStringLiteral("Couldn't clear the wall, so Ambertide is "
                                                      "still running. Resolume is unreachable"));
        }
        EXPECT_TRUE(settled([&] { return dialog() == nullptr; }));
        EXPECT_EQ(window->isVisible(), !c.quits);
        EXPECT_EQ(cleared(), c.clears);
        // The title must be the plain one again, also after a refused clear that leaves the window
        // running.
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Ambertide"));
    }
}

TEST_F(WindowQuitTest, TheWindowShowsItIsClearingUntilTheClearAnswers) {
    putOnAir();
    std::promise<void> release;
    // Shared, because the lambda keeps its own copy of the future and a plain std::future can't be
    // copied.
    std::shared_future<void> released = release.get_future().share();
    show->onClear = [released] { released.wait(); };
    window->close();
    dialogButton(CLEAR)->click();
    // The clear is still held at this point, so this can pass only if the call is recorded before
    // onClear returns and the wait doesn't block the main thread.
    ASSERT_TRUE(settled([&] { return cleared(); }));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ambertide \u2013 Clearing the wall\u2026"));
    EXPECT_FALSE(window->centralWidget()->isEnabled());
    // A second close while clearing neither asks again nor quits.
    EXPECT_FALSE(window->close());
    EXPECT_EQ(dialog(), nullptr);
    // Must come before the wait for the window to hide, which depends on the clear's answer. If an
    // ASSERT above returns early, destroying the promise makes the future ready too, so the held
    // clear still ends.
    release.set_value();
    EXPECT_TRUE(settled([&] { return !window->isVisible(); }));
}

TEST_F(WindowQuitTest, LoggingOutClearsTheWallAndQuitsWithoutAsking) {
    for (bool clearFails : {false, true}) {
        SCOPED_TRACE(clearFails ? "clear refused" : "clear taken");
        show = std::make_shared<FakeShow>();
        window = std::make_unique<OperatorWindow>(show);
        window->show();
        putOnAir();
        if (clearFails) {
            show->onClear = [] { throw ShowError::upstream("Resolume is unreachable"); };
        }
        // Nothing is awaited after this call: the clear must have been tried and the window hidden
        // by the time it returns, and a refused clear must not keep the window open.
        window->endShowForLogout();
        EXPECT_TRUE(cleared());
        EXPECT_EQ(dialog(), nullptr);
        EXPECT_FALSE(window->isVisible());
    }
}

} // namespace
} // namespace ambertide
