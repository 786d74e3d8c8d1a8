/*
 * Checks how an item's age is put into words and how a row of the queue draws its message, badge,
 * photo and age. The first tests call relativeTime() or build a QueueRowView directly, with no
 * window. QueueRowWindowTest goes through the show instead, so its rows appear only after the
 * event loop has run, and it waits for them.
 */
#include "fake_show.hpp"
#include "ui/clamped_text.hpp"
#include "ui/queue_row_view.hpp"
#include "ui/relative_time.hpp"
#include "ui_test_support.hpp"
#include "window_fixture.hpp"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <set>

namespace ambertide {
namespace {

using testing::child;

TEST(RelativeTimeTest, SaysHowLongAgoInWordsThenTheDay) {
    // A fixed time passed in as now keeps the cases independent of the clock. It falls on New
    // Year's Day, so two days earlier is 30 December of the year before.
    const QDateTime now(QDate(2027, 1, 1), QTime(21, 30), QTimeZone::utc());
    struct Case {
        qint64 secondsAgo;
        QString said;
    };
    // Units are cut off, not rounded: 150 s is 2 min, 3599 s is still 59 min and 3600 s is 1 h. 23
    // * 3600 + 3599 = 86399 s, one second short of a day, is still 23 h. The last case expects the
    // month in the default locale's language, so it passes on any machine.
    const Case cases[] = {
        {0, QStringLiteral("just now")},
        {59, QStringLiteral("just now")},
        {-90, QStringLiteral("just now")}, // a clock a little ahead of this one
        {60, QStringLiteral("1 min ago")},
        {2 * 60 + 30, QStringLiteral("2 min ago")},
        {59 * 60 + 59, QStringLiteral("59 min ago")},
        {60 * 60, QStringLiteral("1 h ago")},
        {23 * 3600 + 3599, QStringLiteral("23 h ago")},
        {2 * 24 * 3600, QLocale().toString(QDate(2026, 12, 30), QStringLiteral("d MMM"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondsAgo);
        const std::string stamp =
            now.addSecs(-c.secondsAgo).toString(Qt::ISODateWithMs).toStdString();
        EXPECT_EQ(relativeTime(stamp, now), c.said);
    }
    // A stamp that cannot be parsed gives an empty text instead of a wrong age.
    EXPECT_EQ(relativeTime("yesterday-ish", now), QString());
}

// A long message takes two lines and ends in an ellipsis; a short one keeps its one line.
TEST(QueueRowTest, TheMessageStopsAtTwoLinesWithAnEllipsis) {
    struct Case {
        const char* message;
        int lines;
        bool clamped;
    };
    // Line breaks count as lines: two short lines fit exactly and are not clamped, and a third one
    // is.
    const Case cases[] = {
        {"Hi", 1, false},
        {"Happy birthday Johanna, from everyone at table seven and the bar staff too, "
         "who sang loudly all night long and will again tomorrow",
         2, true},
        {"one\ntwo", 2, false},
        {"one\ntwo\nthree", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        QueueItem item;
        item.tableNumber = "7";
        item.message = c.message;
        QueueRowView row(item, false);
        auto* text = child<ClampedText>(&row, "rowMessage");
        ASSERT_NE(text, nullptr);
        // Measured from the label's own font, so the expected height holds whatever font is
        // installed.
        const int lineHeight = QFontMetrics(text->font()).lineSpacing();
        EXPECT_EQ(text->heightForWidth(260), c.lines * lineHeight);
        EXPECT_EQ(text->isClampedAt(260), c.clamped);
        // The whole message is still there for the tooltip and the screen reader.
        EXPECT_EQ(text->toolTip(), QString::fromUtf8(c.message));
        EXPECT_TRUE(row.summary().endsWith(QString::fromUtf8(c.message)));
    }
}

TEST(QueueRowTest, EveryStatusBadgeIsAsTallAsTheOthers) {
    // Heights go into a set, so equal ones collapse and a single entry at the end means that all
    // badges agree.
    std::set<int> heights;
    for (QueueItemStatus status :
         {QueueItemStatus::Queued, QueueItemStatus::Live, QueueItemStatus::Canceled,
          QueueItemStatus::Expired, QueueItemStatus::Deleted, QueueItemStatus::Failed,
          QueueItemStatus::Held}) {
        for (bool next : {false, true}) {
            QueueItem item;
            item.tableNumber = "12";
            item.message = "Table 12 says hi";
            item.status = status;
            QueueRowView row(item, false, next);
            row.resize(300, row.heightForWidth(300));
            row.show();
            // Lets the layout run; before that the badge's height would not be the one it is drawn
            // with.
            QApplication::processEvents();
            heights.insert(child<StatusBadge>(&row, "statusBadge")->height());
        }
    }
    EXPECT_EQ(heights.size(), 1u);
}

class QueueRowWindowTest : public testing::WindowFixture {
protected:
    QListWidget* list() { return find<QListWidget>("queueList"); }
    // Null while the id has no row, so it can be polled until the list has caught up.
    QueueRowView* rowFor(const std::string& id) {
        const int row = testing::rowOf(*list(), id);
        return row < 0 ? nullptr
                       : dynamic_cast<QueueRowView*>(list()->itemWidget(list()->item(row)));
    }
};

TEST_F(QueueRowWindowTest, ARowWithAPhotoShowsItsThumbnail) {
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    // The picture is encoded in memory, so the import gets real PNG bytes without a file on disk.
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const PhotoAsset asset = show->importPhoto("red.png", "image/png", png.toStdString());
    const QueueItem withPhoto =
        show->state().createItem("4", "With a photo", asset.id, CardLayout::Auto);
    const QueueItem without = show->add("5", "Without");
    // Covers each stage on the way: no row yet, a row without the photo label, and a label whose
    // picture has not arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* row = rowFor(withPhoto.id);
        auto* photo = row ? child<QLabel>(row, "rowPhoto") : nullptr;
        return photo && !photo->pixmap().isNull();
    }));
    // PNG is lossless and the picture is one colour, so the thumbnail's pixel must be exactly red
    // at any size.
    EXPECT_EQ(child<QLabel>(rowFor(withPhoto.id), "rowPhoto")->pixmap().toImage().pixelColor(4, 4),
              QColor(Qt::red));
    EXPECT_EQ(child<QLabel>(rowFor(without.id), "rowPhoto"), nullptr);
    // Rows built again later take the thumbnail already read.
    show->add("6", "Another");
    ASSERT_TRUE(QTest::qWaitFor([&] { return list()->count() == 3; }));
    // Read without waiting for the picture, so the row must have it as soon as it is built.
    EXPECT_FALSE(child<QLabel>(rowFor(withPhoto.id), "rowPhoto")->pixmap().isNull());
}

TEST_F(QueueRowWindowTest, AgesAreSaidAgainWithoutRebuildingTheList) {
    const QueueItem item = show->add("7", "Happy birthday Johanna!");
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowFor(item.id) != nullptr; }));
    QueueRowView* row = rowFor(item.id);
    EXPECT_EQ(child<QLabel>(row, "rowAge")->text(), QStringLiteral("just now"));
    const QDateTime created =
        QDateTime::fromString(QString::fromStdString(item.createdAt), Qt::ISODateWithMs);
    // 5 * 60 + 10 = 310 s after the item's own creation time, which is cut to 5 min. Counting from
    // createdAt keeps the result free of the time the test takes.
    window->refreshAges(created.addSecs(5 * 60 + 10));
    // The same pointer as before shows that the row was updated in place and not replaced.
    EXPECT_EQ(rowFor(item.id), row);
    EXPECT_EQ(child<QLabel>(row, "rowAge")->text(), QStringLiteral("5 min ago"));
}

} // namespace
} // namespace ambertide
