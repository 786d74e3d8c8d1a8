/*
 * Drives the settings sheet against a fake show through the widgets an operator uses. A test
 * stores settings in the show, opens a sheet on them, reads or types into fields found by object
 * name, and saves; the outcome is read back from the patches the show recorded. An accepted save
 * destroys the sheet, which the tests notice by a QPointer turning null, while a refused one
 * leaves it open with an error text. The show lives for a whole test, so recorded patches add up
 * across the cases of a loop.
 */
#include "fake_show.hpp"
#include "ui/segmented_choice.hpp"
#include "ui/settings_view.hpp"
#include "ui_test_support.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace ambertide {
namespace {

using testing::child;
using testing::FakeShow;

// Must hold exactly the keys the sheet sends on save, since the round trip compares the whole
// patch with it. The upload size is 25 * 1048576, so showing it in whole megabytes loses nothing.
const nlohmann::json STORED = {
    {"wallWidth", 4000},
    {"wallHeight", 1000},
    {"wallLayer", 5},
    {"wallStartSlot", 3},
    {"wallClipCount", 6},
    {"wallClearClip", 2},
    {"screenLayer", 6},
    {"screenStartSlot", 4},
    {"screenClipCount", 7},
    {"screenClearClip", 1},
    {"textColor", "#FFCC00"},
    {"textOutline", "shadow"},
    {"minWallLetterHeight", 120},
    {"fadeDurationMs", 250},
    {"autoClearAfterMs", 60000},
    {"queueOrdering", "oldest"},
    {"resolumeHost", "10.0.0.5"},
    {"resolumeRestPort", 8081},
    {"pin", "4821"},
    {"maxUploadSizeBytes", 26214400},
    {"lanPort", 41300},
    {"flaggedWords", {"beer", "vin rouge"}},
    {"autoplayGapMs", 3000},
    {"phoneMessagesNeedApproval", true},
    {"autoplay", true},
};

class SettingsViewTest : public ::testing::Test {
protected:
    // The sheet is given no parent, so only its own closing or a delete in the test frees it. An
    // earlier sheet must be gone before this is called again, or the overwritten pointer would
    // leave it behind.
    QPointer<SettingsView> open() {
        sheet = new SettingsView(*show);
        sheet->show();
        return sheet;
    }
    // After an accepted save the pointer is already null and the delete does nothing; otherwise
    // this frees the sheet while the show it was built on still exists.
    void TearDown() override { delete sheet.data(); }
    QLineEdit* field(const char* key) {
        return child<QLineEdit>(sheet, (std::string(key) + "Field").c_str());
    }
    void save() { QTest::mouseClick(child<QPushButton>(sheet, "saveButton"), Qt::LeftButton); }

    std::shared_ptr<FakeShow> show = std::make_shared<FakeShow>();
    QPointer<SettingsView> sheet;
};

// The Resolume section lists what to check before doors open, from the show as it is.
TEST_F(SettingsViewTest, ThePreflightListFollowsTheShow) {
    show->setListeningLanPort(41238);
    show->phonesSignedIn = 3;
    open();
    const QString list = child<QLabel>(sheet, "preflightList")->text();
    // Nothing has validated a composition in this show, so the first line carries the cross, while
    // the port and the phones set before opening give ticks.
    EXPECT_TRUE(list.startsWith(QStringLiteral("\u2717 Composition validated")))
        << list.toStdString();
    EXPECT_TRUE(list.contains(QStringLiteral("\u2713 LAN listening \u2014 http://")))
        << list.toStdString();
    EXPECT_TRUE(list.endsWith(QStringLiteral("\u2713 Phones signed in \u2014 3 phones")))
        << list.toStdString();
}

TEST_F(SettingsViewTest, ShowsTheStoredValuesAndSendsThemBackUnchanged) {
    // Recorded as a patch too, which is why two are counted after the save.
    show->updateSettings(STORED);
    open();
    for (const auto& [key, value] : STORED.items()) {
        // Choices and checkboxes have no text field and the word list is joined with commas for
        // display, so these are checked by themselves after the loop.
        if (key == "textOutline" || key == "queueOrdering" || value.is_boolean() ||
            value.is_array()) {
            continue;
        }
        const std::string shown = field(key.c_str())->text().toStdString();
        if (key == "maxUploadSizeBytes") {
            EXPECT_EQ(shown, "25");
        } else if (key == "autoClearAfterMs") {
            EXPECT_EQ(shown, "60");
        } else {
            // dump() would put quotes around a string, so strings are compared bare and numbers by
            // their digits.
            EXPECT_EQ(shown, value.is_string() ? value.get<std::string>() : value.dump()) << key;
        }
    }
    EXPECT_EQ(child<SegmentedChoice>(sheet, "outlineChoice")->currentIndex(), 1);
    EXPECT_EQ(child<SegmentedChoice>(sheet, "orderingChoice")->currentIndex(), 1);
    EXPECT_EQ(field("flaggedWords")->text(), QStringLiteral("beer, vin rouge"));
    EXPECT_TRUE(child<QCheckBox>(sheet, "phoneMessagesNeedApprovalBox")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(sheet, "autoplayBox")->isChecked());

    save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }));
    ASSERT_EQ(show->sentPatches().size(), 2u);
    EXPECT_EQ(show->sentPatches().back(), STORED);
}

TEST_F(SettingsViewTest, UploadLimitIsShownInWholeMegabytes) {
    struct Case {
        std::int64_t stored;
        const char* shown;
        std::int64_t sent;
    };
    // 30000000 / 1048576 is about 28.6 and is shown as 28. Saving it untouched sends 28 * 1048576
    // = 29360128, so the stored limit drops to the whole megabyte.
    for (const Case& c : {Case{26214400, "25", 26214400}, Case{30000000, "28", 29360128}}) {
        SCOPED_TRACE(c.stored);
        show->updateSettings({{"maxUploadSizeBytes", c.stored}});
        open();
        EXPECT_EQ(field("maxUploadSizeBytes")->text(), QString::fromLatin1(c.shown));
        save();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }));
        EXPECT_EQ(show->sentPatches().back().at("maxUploadSizeBytes"), c.sent);
    }
}

// Auto clear is read and typed in seconds; the setting keeps its milliseconds.
TEST_F(SettingsViewTest, AutoClearIsShownAndTypedInSeconds) {
    struct Case {
        std::int64_t stored;
        const char* shown;
        QString typed; // empty: saved unchanged
        std::int64_t sent;
    };
    // 1500 ms reads as 1.5 and 1 ms as 0.001, so these come back exact from an untouched save. A
    // typed value may use a comma as its decimal sign or leave out the leading zero: "2,5" gives
    // 2500 and ".25" gives 250.
    const Case cases[] = {
        {180000, "180", QString(), 180000},
        {1500, "1.5", QString(), 1500},
        {1, "0.001", QString(), 1},
        {60000, "60", QStringLiteral("90"), 90000},
        {60000, "60", QStringLiteral("2,5"), 2500},
        {60000, "60", QStringLiteral(".25"), 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown + (" " + c.typed.toStdString()));
        show->updateSettings({{"autoClearAfterMs", c.stored}});
        open();
        EXPECT_EQ(field("autoClearAfterMs")->text(), QString::fromLatin1(c.shown));
        if (!c.typed.isEmpty()) {
            field("autoClearAfterMs")->setText(c.typed);
        }
        save();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }));
        EXPECT_EQ(show->sentPatches().back().at("autoClearAfterMs"), c.sent);
        EXPECT_EQ(show->config().autoClearAfterMs, c.sent);
    }
    // Typing takes seconds with at most three decimals.
    open();
    QLineEdit* seconds = field("autoClearAfterMs");
    seconds->clear();
    // The letter is dropped, and so is the 6, which would be a fourth decimal.
    QTest::keyClicks(seconds, QStringLiteral("1a2.3456"));
    EXPECT_EQ(seconds->text(), QStringLiteral("12.345"));
}

TEST_F(SettingsViewTest, OldestFirstSendsOldest) {
    open();
    // Button 1 is the choice that a stored "oldest" selects.
    auto* oldest = child<SegmentedChoice>(sheet, "orderingChoice")->button(1);
    QTest::mouseClick(oldest, Qt::LeftButton);
    // Return saves, also with the focus on the choice just made.
    oldest->setFocus();
    QTest::keyClick(oldest, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }));
    EXPECT_EQ(show->sentPatches().back().at("queueOrdering"), "oldest");
    EXPECT_EQ(show->state().snapshot().config.queueOrdering, QueueOrdering::Oldest);
}

TEST_F(SettingsViewTest, RefusedValuesKeepTheSheetOpenWithTheirMessage) {
    // The sent flag tells two kinds of refusal apart: false when the sheet stops the value itself,
    // true when the patch reaches the show and is refused there.
    struct Case {
        const char* key;
        QString typed;
        std::string error;
        bool sent;
    };
    // 9000000000000 * 1048576 is about 9.44e18, more than the 9.22e18 a signed 64-bit integer can
    // hold, so that size cannot be sent as a byte count.
    const Case cases[] = {
        {"textColor", QStringLiteral("red"), "Use a #RRGGBB color", true},
        {"maxUploadSizeBytes", QStringLiteral("9000000000000"), "Max upload (MB) is too large.",
         false},
        {"fadeDurationMs", QString(), "Enter a whole number for Fade (ms).", false},
        {"autoClearAfterMs", QString(),
         "Enter the seconds for Auto clear (s), for example 180 or 2.5.", false},
        {"autoClearAfterMs", QStringLiteral("1."),
         "Enter the seconds for Auto clear (s), for example 180 or 2.5.", false},
        {"autoClearAfterMs", QStringLiteral("0"), "autoClearAfterMs: out of range", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        open();
        const auto before = show->sentPatches().size();
        field(c.key)->setText(c.typed);
        save();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->errorText().has_value(); }));
        EXPECT_EQ(sheet->errorText(), c.error);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(field(c.key)->text(), c.typed);
        // The fake records a patch even when it refuses it, so the count grows by one in those
        // cases.
        EXPECT_EQ(show->sentPatches().size(), before + (c.sent ? 1 : 0));
        EXPECT_TRUE(child<QPushButton>(sheet, "saveButton")->isEnabled());
        // A refused sheet does not close itself and has to go before the next case opens another.
        delete sheet.data();
    }
    EXPECT_EQ(show->state().snapshot().config.textColor, "#FFFFFF");
}

TEST_F(SettingsViewTest, IntegerFieldsTakeWholeNumbersOnly) {
    open();
    QLineEdit* port = field("lanPort");
    port->clear();
    // Sent as key presses, because setText does not run a line edit's validator. The letter and
    // the point are dropped, leaving 41238.
    QTest::keyClicks(port, QStringLiteral("41a2.38"));
    EXPECT_EQ(port->text(), QStringLiteral("41238"));
    QLineEdit* host = field("resolumeHost");
    host->clear();
    QTest::keyClicks(host, QStringLiteral("arena.local"));
    EXPECT_EQ(host->text(), QStringLiteral("arena.local"));
}

} // namespace
} // namespace ambertide
