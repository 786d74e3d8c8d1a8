// An open settings sheet follows a change made while it is open, from the command line.

#include "app/admin_commands.hpp"
#include "fake_show.hpp"
#include "ui/settings_view.hpp"
#include "ui_test_support.hpp"
#include "window_fixture.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <future>
#include <gtest/gtest.h>

namespace ambertide {
namespace {

class SettingsRefreshTest : public testing::WindowFixture {
protected:
    SettingsView* sheet() { return dynamic_cast<SettingsView*>(find<QDialog>("settingsView")); }
    QLineEdit* field(const char* key) {
        return testing::child<QLineEdit>(sheet(), (std::string(key) + "Field").c_str());
    }
    // As `ambertide config set` hands it to the running show, off the main thread.
    nlohmann::json changeFromTheCommandLine(const nlohmann::json& patch) {
        return std::
            async(std::launch::async,
                  [&] {
                      return answerControlRequest(*show, {{"command", "update"}, {"patch", patch}});
                  })
                .get();
    }
};

TEST_F(SettingsRefreshTest, AnOpenSheetShowsAChangeFromTheCommandLineAndKeepsWhatWasTyped) {
    window->openSettings();
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(field("autoClearAfterMs")->text(), QStringLiteral("180"));
    EXPECT_FALSE(testing::child<QLabel>(sheet(), "changedElsewhereNote")->isVisible());
    // The operator is in the middle of changing the fade.
    field("fadeDurationMs")->setText(QStringLiteral("450"));

    const auto answer = changeFromTheCommandLine({{"autoClearAfterMs", 90000},
                                                  {"fadeDurationMs", 700},
                                                  {"lanPort", 41500},
                                                  {"autoplay", true}});
    ASSERT_FALSE(answer.contains("error")) << answer.dump();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return field("lanPort")->text() == QStringLiteral("41500"); }));
    EXPECT_EQ(field("autoClearAfterMs")->text(), QStringLiteral("90"));
    EXPECT_EQ(field("fadeDurationMs")->text(), QStringLiteral("450"));
    EXPECT_TRUE(testing::child<QCheckBox>(sheet(), "autoplayBox")->isChecked());
    EXPECT_TRUE(testing::child<QLabel>(sheet(), "changedElsewhereNote")->isVisible());

    // Saving keeps the command line's change and the operator's own.
    QTest::mouseClick(testing::child<QPushButton>(sheet(), "saveButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet() == nullptr || !sheet()->isVisible(); }));
    const AppConfig stored = show->config();
    EXPECT_EQ(stored.autoClearAfterMs, 90000);
    EXPECT_EQ(stored.fadeDurationMs, 450);
    EXPECT_EQ(stored.lanPort, 41500);
    EXPECT_TRUE(stored.autoplay);
}

} // namespace
} // namespace ambertide
