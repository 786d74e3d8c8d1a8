/*
 * Drives the message editor through its widgets and checks what reaches the store and the call
 * list of a FakeShow. A test opens a sheet for a new message or a stored item, fills the named
 * fields, then saves, cancels or attaches a photo. Saving, photo imports and the letter
 * measurement may finish later, so tests wait with qWaitFor, which keeps the event loop running.
 * Expected texts and limits are written out, except the letter height, which is asked from the
 * same show.
 */
#include "fake_show.hpp"
#include "ui/brand.hpp"
#include "ui/message_editor.hpp"
#include "ui/segmented_choice.hpp"
#include "ui_test_support.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace ambertide {
namespace {

using testing::child;
using testing::FakeShow;

// Each test gets a new fixture, and with it its own show and storage. Sheets are held by QPointer,
// which turns null when a sheet deletes itself; closed() and TearDown() both depend on that.
class MessageEditorTest : public ::testing::Test {
protected:
    // A sheet deletes itself once closed; the ones left open go with the test.
    QPointer<MessageEditor> open(const std::optional<std::string>& id = std::nullopt) {
        QPointer<MessageEditor> editor = new MessageEditor(*show, id);
        editor->show();
        opened.push_back(editor);
        return editor;
    }
    void TearDown() override {
        // Sheets go while the show they refer to still exists. For one already closed the pointer
        // is null, and deleting null does nothing.
        for (auto& editor : opened) {
            delete editor.data();
        }
    }
    // Closed sheets are gone once the main thread has run their deferred deletion.
    static bool closed(const QPointer<MessageEditor>& editor) {
        // Gives up and returns false after the default timeout of qWaitFor, so callers assert on
        // it before they look at the results of a save.
        return QTest::qWaitFor([&] { return editor.isNull(); });
    }
    // Replaces both fields whole, without key presses, so what an earlier call put there does not
    // matter.
    static void type(MessageEditor& editor, const QString& table, const QString& message) {
        child<QLineEdit>(&editor, "tableField")->setText(table);
        child<QPlainTextEdit>(&editor, "messageField")->setPlainText(message);
    }
    static QPushButton* save(MessageEditor& editor) {
        return child<QPushButton>(&editor, "saveButton");
    }

    std::shared_ptr<FakeShow> show = std::make_shared<FakeShow>();
    std::vector<QPointer<MessageEditor>> opened;
};

// While the operator types, the editor measures the letters the draft gets on the wall and warns
// when they come out below the legible height; the warning never holds Save back.
TEST_F(MessageEditorTest, WarnsWhileTypingWhenTheLettersOnTheWallComeOutSmall) {
    QString longMessage;
    // The phrase has 46 characters, so 22 rounds give 1012, cut to 1000 below: the longest text
    // that Save still accepts. That way the warning can be seen with Save enabled.
    while (longMessage.size() < 1000) {
        longMessage += QStringLiteral("We wish you all the best for the years ahead! ");
    }
    longMessage.truncate(1000);
    // Asks the show for the height, so the expected number follows the renderer and the settings
    // instead of being fixed here.
    const auto lettersOf = [&](const QString& message) {
        return show->wallLetterHeight({std::nullopt, "DESK", message.toStdString(), {}, {}});
    };
    const std::int64_t small = lettersOf(longMessage);
    // These checks secure the starting point: the long text must fall below the legible height and
    // the short one must reach it, or the waits below would prove nothing.
    ASSERT_GT(small, 0);
    ASSERT_LT(small, show->config().legibleWallLetterHeight());
    ASSERT_GE(lettersOf(QStringLiteral("Happy birthday")),
              show->config().legibleWallLetterHeight());

    auto editor = open();
    auto* warning = child<QLabel>(editor, "wallLetterWarning");
    type(*editor, QStringLiteral("DESK"), longMessage);
    ASSERT_TRUE(QTest::qWaitFor([&] { return warning->isVisible(); }));
    EXPECT_EQ(warning->text(),
              QStringLiteral("Long message: letters on the wall are %1 px tall").arg(small));
    EXPECT_TRUE(save(*editor)->isEnabled());

    type(*editor, QStringLiteral("DESK"), QStringLiteral("Happy birthday"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !warning->isVisible(); }));
    // A short message warns too once the setting asks for taller letters than it gets.
    show->updateSettings({{"minWallLetterHeight", 8192}});
    // The exclamation mark makes this a different draft from the one measured before the setting
    // changed, and the expected height below is taken for this exact text.
    type(*editor, QStringLiteral("DESK"), QStringLiteral("Happy birthday!"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return warning->isVisible(); }));
    EXPECT_EQ(warning->text(), QStringLiteral("Long message: letters on the wall are %1 px tall")
                                   .arg(lettersOf(QStringLiteral("Happy birthday!"))));
}

TEST_F(MessageEditorTest, SaveNeedsALabelAndAMessageOfAtMostAThousandUnits) {
    // A row with an empty counter leaves the counter and its warning unchecked.
    struct Case {
        const char* name;
        QString table;
        QString message;
        bool valid;
        QString counter;
        bool warning;
    };
    const QString thousand(1000, QLatin1Char('a'));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\x89"); // two UTF-16 units
    // Save and counter measure differently. The counter takes the text as typed, while Save leaves
    // surrounding spaces and newlines out: 2 + 1000 + 2 units show as 1004 with a warning, yet can
    // be saved. Units are UTF-16, so 500 emoji fill the limit exactly and 501 make 1002.
    const Case cases[] = {
        {"plain", QStringLiteral("DESK"), QStringLiteral("Hello"), true,
         QStringLiteral("Characters: 5 / 1000"), false},
        {"spaces and newlines only", QStringLiteral("DESK"), QStringLiteral("  \n \t\n"), false,
         QStringLiteral("Characters: 6 / 1000"), false},
        {"empty label", QString(), QStringLiteral("Hello"), false, {}, false},
        {"label of spaces", QStringLiteral("  "), QStringLiteral("Hello"), false, {}, false},
        {"1000 units plus surrounding spaces", QStringLiteral("7"),
         QStringLiteral("  ") + thousand + QStringLiteral(" \n"), true,
         QStringLiteral("Characters: 1004 / 1000"), true},
        {"1001 units", QStringLiteral("7"), thousand + QStringLiteral("b"), false,
         QStringLiteral("Characters: 1001 / 1000"), true},
        {"500 emoji", QStringLiteral("7"), emoji.repeated(500), true,
         QStringLiteral("Characters: 1000 / 1000"), false},
        {"501 emoji", QStringLiteral("7"), emoji.repeated(501), false,
         QStringLiteral("Characters: 1002 / 1000"), true},
    };
    auto editor = open();
    EXPECT_EQ(child<QLabel>(editor, "sheetTitle")->text(), QStringLiteral("New Message"));
    EXPECT_EQ(child<QLineEdit>(editor, "tableField")->text(), QStringLiteral("DESK"));
    // The label is already filled in, so it is the empty message that holds Save back.
    EXPECT_FALSE(save(*editor)->isEnabled());
    // One sheet serves all rows, so Save must also recover after a row that disabled it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        type(*editor, c.table, c.message);
        EXPECT_EQ(save(*editor)->isEnabled(), c.valid);
        auto* counter = child<QLabel>(editor, "characterCounter");
        if (!c.counter.isEmpty()) {
            EXPECT_EQ(counter->text(), c.counter);
            EXPECT_EQ(counter->property("warning").toBool(), c.warning);
        }
    }
}

TEST_F(MessageEditorTest, SavingANewMessageTrimsSpacesAndRendersIt) {
    auto editor = open();
    type(*editor, QStringLiteral(" \t12 "), QStringLiteral("\t Happy birthday\nJohanna!\n  "));
    QTest::mouseClick(save(*editor), Qt::LeftButton);
    ASSERT_TRUE(closed(editor));
    const auto items = show->state().snapshot().items;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].tableNumber, "12");
    // Only spaces and tabs are trimmed from the ends: the leading tab and the last two spaces go,
    // while the newline before them stays.
    EXPECT_EQ(items[0].message, "Happy birthday\nJohanna!\n");
    EXPECT_EQ(items[0].photoAssetId, std::nullopt);
    // The record carries the stored item's id, which shows that the save went through
    // saveMessage().
    EXPECT_EQ(show->calls().back(), "render " + items[0].id);
}

TEST_F(MessageEditorTest, EscapeCancelsWithoutSaving) {
    auto editor = open();
    type(*editor, QStringLiteral("DESK"), QStringLiteral("Never mind"));
    // The key goes to the field that would have the focus, not to the sheet, so the sheet has to
    // react to Escape from within its fields.
    QTest::keyClick(child<QLineEdit>(editor, "tableField"), Qt::Key_Escape);
    ASSERT_TRUE(closed(editor));
    EXPECT_TRUE(show->state().snapshot().items.empty());
    EXPECT_EQ(show->calls(), std::vector<std::string>{});
}

TEST_F(MessageEditorTest, ReturnSavesAndShiftReturnStartsANewLine) {
    auto editor = open();
    auto* message = child<QPlainTextEdit>(editor, "messageField");
    // Shown empty at the height of three lines, as after the first letter.
    const int empty = message->height();
    QTest::keyClicks(message, QStringLiteral("L"));
    EXPECT_EQ(message->height(), empty);
    message->clear();
    type(*editor, QStringLiteral("DESK"), QStringLiteral("Line one"));
    // Setting the text leaves the cursor at the start. Without this move the keys below would give
    // an empty line and "Line twoLine one".
    message->moveCursor(QTextCursor::End);
    QTest::keyClick(message, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(message, QStringLiteral("Line two"));
    EXPECT_EQ(message->toPlainText(), QStringLiteral("Line one\nLine two"));
    // The same key without Shift must not reach the text: the stored message below has no newline
    // at its end.
    QTest::keyClick(message, Qt::Key_Return);
    ASSERT_TRUE(closed(editor));
    EXPECT_EQ(show->state().snapshot().items.at(0).message, "Line one\nLine two");
}

TEST_F(MessageEditorTest, PhotoChecksHappenBeforeAnythingIsSent) {
    // 26214400 bytes are 25 * 1024 * 1024, the 25 MB in the error text, and the large file below
    // is one byte over. Settings changes are not in calls(), so the check for no calls still
    // holds.
    show->updateSettings({{"maxUploadSizeBytes", 26214400}});
    testing::TempDir files;
    const std::string gif = files.write("party.GIF", "GIF89a");
    const std::string large = files.write("large.jpg", std::string(26214401, 'x'));
    struct Case {
        const char* name;
        std::string path;
        std::string error;
    };
    // The upper-case GIF ending checks that case does not matter, and gone.png is a path that was
    // never written.
    const Case cases[] = {
        {"gif", gif, "Use a JPG, PNG or WebP photo."},
        {"too large", large, "Photo is too large. The limit is 25 MB."},
        {"unreadable", files.file("gone.png"), "Could not read the selected file."},
    };
    auto editor = open();
    auto* layout = child<SegmentedChoice>(editor, "layoutChoice");
    EXPECT_FALSE(layout->isEnabled());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The refusal is there as soon as the call returns, so no waiting is needed.
        editor->importPhotoFile(QString::fromStdString(c.path));
        EXPECT_EQ(editor->errorText(), c.error);
        EXPECT_EQ(editor->photoAssetId(), std::nullopt);
    }
    // importPhoto() records before anything else, so an empty list proves it was never reached.
    EXPECT_EQ(show->calls(), std::vector<std::string>{});
    EXPECT_FALSE(layout->isEnabled());
}

TEST_F(MessageEditorTest, ImportedPhotoIsAttachedAndCanBeRemovedAgain) {
    testing::TempDir files;
    // A picture that can really be decoded, because the test later waits for its thumbnail.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString path = QString::fromStdString(files.file("Guest.PNG"));
    ASSERT_TRUE(picture.save(path, "PNG"));
    QueueItem item = show->state().createItem("4", "With photo", std::nullopt, CardLayout::Auto);

    auto editor = open(item.id);
    EXPECT_EQ(child<QLabel>(editor, "sheetTitle")->text(), QStringLiteral("Edit Message"));
    // Ready to go on typing at the end of the text.
    EXPECT_EQ(child<QPlainTextEdit>(editor, "messageField")->textCursor().position(),
              QStringLiteral("With photo").size());
    // A refused file first: its error line goes again with the photo that follows.
    editor->importPhotoFile(QString::fromStdString(files.file("missing.png")));
    EXPECT_EQ(editor->errorText(), "Could not read the selected file.");
    // A second sheet on the same item that never showed an error. Equal heights further down prove
    // that the first sheet gave back the room of its error line.
    auto clean = open(item.id);
    clean->importPhotoFile(path);
    editor->importPhotoFile(path);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return editor->photoAssetId().has_value() && clean->photoAssetId().has_value(); }));
    EXPECT_EQ(editor->errorText(), std::nullopt);
    // Lets pending layout work run before the heights are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->height(), clean->height());
    // The first 26 characters are the record without the byte count, which depends on the PNG
    // encoder. As the first record, it also shows that the missing file was never imported.
    EXPECT_EQ(show->calls().at(0).substr(0, 26), "import Guest.PNG image/png");
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->hasThumbnail(); }));
    auto* layout = child<SegmentedChoice>(editor, "layoutChoice");
    EXPECT_TRUE(layout->isEnabled());
    EXPECT_EQ(child<QPushButton>(editor, "choosePhotoButton")->text(),
              QStringLiteral("Replace photo"));
    // Index 2 is the stacked layout, as the stored item and the reopened sheet confirm below.
    QTest::mouseClick(layout->button(2), Qt::LeftButton);
    // Read before saving, since the sheet is gone afterwards.
    const auto attached = editor->photoAssetId();
    QTest::mouseClick(save(*editor), Qt::LeftButton);
    ASSERT_TRUE(closed(editor));
    auto stored = *show->store().getQueueItem(item.id);
    EXPECT_EQ(stored.photoAssetId, attached);
    EXPECT_EQ(stored.layout, CardLayout::Stacked);

    // Opening again shows the photo; removing it and saving stores the item without one.
    auto again = open(item.id);
    EXPECT_EQ(again->photoAssetId(), stored.photoAssetId);
    EXPECT_EQ(child<SegmentedChoice>(again, "layoutChoice")->currentIndex(), 2);
    QTest::mouseClick(child<QPushButton>(again, "removePhotoButton"), Qt::LeftButton);
    EXPECT_EQ(again->photoAssetId(), std::nullopt);
    QTest::mouseClick(save(*again), Qt::LeftButton);
    ASSERT_TRUE(closed(again));
    // The cleared photo arrives as an update to none, so the stored reference is removed and not
    // merely left alone.
    EXPECT_EQ(show->store().getQueueItem(item.id)->photoAssetId, std::nullopt);
}

TEST_F(MessageEditorTest, EditingALiveItemIsRefusedAndTheSheetStaysOpen) {
    QueueItem item = show->add("3", "On air");
    show->makeLive(item.id);
    auto editor = open(item.id);
    type(*editor, QStringLiteral("3"), QStringLiteral("Changed"));
    QTest::mouseClick(save(*editor), Qt::LeftButton);
    // The state refuses the update by throwing, and the message may reach the sheet only later,
    // hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->errorText().has_value(); }));
    EXPECT_EQ(editor->errorText(), "Only waiting or failed items can be edited");
    EXPECT_EQ(child<QLabel>(editor, "errorText")->text(),
              QStringLiteral("Only waiting or failed items can be edited"));
    EXPECT_TRUE(editor->isVisible());
    // Save is usable again after the refusal, and the sheet keeps what was typed.
    EXPECT_TRUE(save(*editor)->isEnabled());
    EXPECT_EQ(show->store().getQueueItem(item.id)->message, "On air");
}

TEST(MessageEditorTextsTest, MimeTypesAndTheSizeLimit) {
    // The ending decides, in either case. A name without a dot, such as "jpg", has no ending and
    // gets the general type, as does a GIF.
    const std::pair<const char*, const char*> types[] = {
        {"a.jpg", "image/jpeg"},
        {"a.JPEG", "image/jpeg"},
        {"a.png", "image/png"},
        {"a.webp", "image/webp"},
        {"a.HEIC", "image/heic"},
        {"a.heif", "image/heif"},
        {"a.gif", "application/octet-stream"},
        {"jpg", "application/octet-stream"},
    };
    for (const auto& [name, type] : types) {
        EXPECT_EQ(mimeTypeForFile(name), type) << name;
    }
    EXPECT_EQ(photoTooLargeText(26214400), "Photo is too large. The limit is 25 MB.");
    // Limits are shown in whole units of 1048576 bytes: 1572864 is 1.5 and reads 2, and 30000000
    // is about 28.6 and reads 29.
    EXPECT_EQ(photoTooLargeText(1572864), "Photo is too large. The limit is 2 MB.");
    EXPECT_EQ(photoTooLargeText(30000000), "Photo is too large. The limit is 29 MB.");
}

} // namespace
} // namespace ambertide
