/*
 * Checks the shared records and small conversions that other code and stored data depend on:
 * equality of live views, the JSON form of a queue item, the HTTP status and text for an
 * exception, new ids, timestamps and the text forms of enums. Each test stands alone. Much of it
 * fixes exact output, since a changed key, width or spelling would break whoever reads it.
 */
#include "core/errors.hpp"
#include "core/ids.hpp"
#include "core/records.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>
#include <set>

namespace ambertide {
namespace {

using nlohmann::json;

TEST(SurfaceLiveView, ComparesEveryFieldAndStartsAsNothing) {
    EXPECT_NE(SurfaceLiveView::card("a", "card.png"), SurfaceLiveView::card("b", "card.png"));
    EXPECT_NE(SurfaceLiveView::other("Intro", 3), SurfaceLiveView::other("Intro", 4));
    // A missing number must differ from a present one, or a change from known to unknown would go
    // unnoticed.
    EXPECT_NE(SurfaceLiveView::other("Intro", 3), SurfaceLiveView::other("Intro", std::nullopt));
    EXPECT_EQ(ServerStatus::initial().surfaces,
              (std::map<SurfaceId, SurfaceLiveView>{{SurfaceId::Wall, SurfaceLiveView::none()},
                                                    {SurfaceId::Screen, SurfaceLiveView::none()}}));
}

TEST(QueueItemJson, AbsentOptionalsAreLeftOut) {
    QueueItem item;
    item.id = "i";
    item.message = "Hello";
    item.createdAt = item.updatedAt = "2026-01-01T00:00:00.000Z";
    item.activeSlot = 3;
    json j = item.json();
    EXPECT_EQ(j["status"], "queued");
    EXPECT_EQ(j["layout"], "auto");
    EXPECT_EQ(j["activeSlot"], 3);
    EXPECT_FALSE(j.contains("photoAssetId"));
    EXPECT_FALSE(j.contains("lastError"));
    EXPECT_EQ(j["source"], "desk");
    // The exact count catches an optional field written as null, or a new key, that the checks
    // above do not name.
    EXPECT_EQ(j.size(), 9u);
}

TEST(Errors, StatusCodesAndDescriptions) {
    struct Case {
        std::exception_ptr error;
        int status;
        std::string text;
    };
    // The errors travel as exception_ptr so that any thrown thing can be described, even an int,
    // which has no what(). Whatever is not a ShowError with its own status falls back to 500.
    const Case cases[] = {
        {std::make_exception_ptr(ShowError::notFound("gone")), 404, "gone"},
        {std::make_exception_ptr(ShowError::conflict("busy")), 409, "busy"},
        {std::make_exception_ptr(ShowError::unavailable("later")), 503, "later"},
        {std::make_exception_ptr(ShowError::badRequest("bad")), 400, "bad"},
        {std::make_exception_ptr(ShowError::upstream("up")), 502, "up"},
        {std::make_exception_ptr(ShowError::internalError("oops")), 500, "oops"},
        {std::make_exception_ptr(ShowError::custom("teapot", 418)), 418, "teapot"},
        {std::make_exception_ptr(PhotoMissingError()), 500,
         "The photo for this message is missing. Remove it or upload it again."},
        {std::make_exception_ptr(std::runtime_error("file error")), 500, "file error"},
        {std::make_exception_ptr(42), 500, "Unknown error"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(statusCode(c.error), c.status) << c.text;
        EXPECT_EQ(describe(c.error), c.text);
    }
}

TEST(Ids, UuidsAreLowerCaseVersion4AndDistinct) {
    // The third group must start with 4, the version, and the fourth with 8, 9, a or b, the
    // variant bits of a random UUID.
    std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string id = newUUID();
        EXPECT_TRUE(std::regex_match(id, shape)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Timestamps, FormatAndParseRoundTrip) {
    // 1798610400 seconds and 123 milliseconds after the epoch; the odd milliseconds show whether
    // the fraction survives the round trip.
    auto t = Timestamp{} + std::chrono::milliseconds(1798610400123LL);
    std::string text = formatTimestamp(t);
    EXPECT_EQ(text, "2026-12-30T06:00:00.123Z");
    EXPECT_EQ(text.size(), 24u);
    EXPECT_EQ(parseTimestamp(text), t);
    EXPECT_EQ(parseTimestamp("2026-12-30T06:00:00Z"), t - std::chrono::milliseconds(123));
    EXPECT_EQ(nowTimestamp().size(), 24u);
    // A fraction needs three digits, the zone must be Z and the separator T. The day is checked
    // against its month: 1900 has no 29 February because it divides by 100 but not by 400, whereas
    // 2000 below does.
    for (const char* bad :
         {"", "2026-12-30", "2026-12-30T06:00:00.12Z", "2026-13-01T00:00:00Z",
          "2026-12-30T06:00:00.123", "2026-12-30 06:00:00Z", "2024-02-31T00:00:00.000Z",
          "2023-02-29T00:00:00.000Z", "2024-04-31T12:00:00Z", "1900-02-29T00:00:00Z",
          "2024-01-00T00:00:00Z"}) {
        EXPECT_EQ(parseTimestamp(bad), std::nullopt) << bad;
    }
    // The last day of each month's neighbours that do exist.
    for (const char* good : {"2024-02-29T00:00:00.000Z", "2000-02-29T00:00:00Z",
                             "2024-04-30T23:59:59.999Z", "2024-12-31T00:00:00Z"}) {
        EXPECT_TRUE(parseTimestamp(good).has_value()) << good;
        // Comparing the date part shows that the day was not silently rolled over into the next
        // month.
        EXPECT_EQ(formatTimestamp(*parseTimestamp(good)).substr(0, 10), std::string(good, 10));
    }
    // The fixed width and falling order of units make text order equal time order, so timestamps
    // can be sorted as strings.
    EXPECT_LT(formatTimestamp(t), formatTimestamp(t + std::chrono::milliseconds(1)));
}

TEST(Enums, TextFormsAndFallbacks) {
    EXPECT_EQ(toText(QueueItemStatus::Canceled), "canceled");
    EXPECT_EQ(fromText("stacked", CardLayout::Auto), CardLayout::Stacked);
    // Unknown text yields the fallback passed in rather than an error.
    EXPECT_EQ(fromText("sideways", CardLayout::Auto), CardLayout::Auto);
    EXPECT_EQ(fromText("Queued", QueueItemStatus::Queued), QueueItemStatus::Queued);
    EXPECT_EQ(enumFromText<QueueOrdering>("oldest"), QueueOrdering::Oldest);
}

} // namespace
} // namespace ambertide
