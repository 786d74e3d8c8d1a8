/*
 * Follows a delivery from a phone's multipart form to the show and back to the HTTP answer. The
 * tests post forms to the fixture's server and compare the status and error text, or what the show
 * was handed, which the fixture records. A handler set by the test stands for the show and may
 * return an id, throw, or wait at a gate. Later tests cover large photos, which wait in a file
 * instead of in memory, first by calling the spilling function directly and then through a server
 * that receives into the uploads folder.
 */
#include "core/errors.hpp"
#include "lan/delivery.hpp"
#include "lan_test_support.hpp"
#include "render/image_checks.hpp"

#include <condition_variable>
#include <filesystem>
#include <fstream>

namespace ambertide {
namespace {

using testing::Answer;
using testing::FormPart;
using testing::LanServerTest;
using testing::LoopbackClient;

// The parts are given as field name, content type, body and file name. The body is not a real
// image, and deliveries with it are still accepted, so the server itself checks the declared type
// and not the picture.
const FormPart PHOTO{"photo", "image/jpeg", "\xff\xd8 photo bytes", "party.jpg"};

// A text field as a form sends it, with neither a content type nor a file name.
FormPart message(const std::string& text) {
    return {"message", "", text, ""};
}
FormPart layout(const std::string& text) {
    return {"layout", "", text, ""};
}

// Each of these takes four bytes in UTF-8. The tests accept 500 of them and refuse 1000 against a
// limit of 1000 characters, so one counts as two characters, as it does in UTF-16.
std::string emoji(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "\xf0\x9f\x8e\x89";
    }
    return text;
}

// The checks run in a fixed order and the first that fails gives the answer: message present and
// UTF-8, layout, message length, photo present, photo type, photo size. Several cases break two
// rules at once to pin that order.
TEST_F(LanServerTest, RefusesDeliveriesStepByStepInOrder) {
    // This is 1.5 times 1048576 bytes. The error text gives whole megabytes, so the limit is
    // reported as 2 MB.
    state->updateConfig({{"maxUploadSizeBytes", 1572864}});
    const std::string token = login();
    struct Case {
        std::string label;
        std::vector<FormPart> parts;
        int status;
        std::string error;
    };
    const std::string typeError = "Use a JPG, PNG or WebP photo.";
    // The length is taken after trimming, and a message made up only of invisible characters
    // counts as empty. The "no photo" case has exactly 1000 letters and a layout with white space
    // around it. Both pass, which is why it gets as far as the missing file. A photo part without
    // a type, without bytes or under another name counts as no photo at all.
    const Case cases[] = {
        {"no message", {layout("side"), PHOTO}, 400, "message is required"},
        {"message not UTF-8", {message("caf\xe9"), PHOTO}, 400, "message is required"},
        {"message checked before layout", {layout("wide")}, 400, "message is required"},
        {"capital layout",
         {message("hi"), layout("Side"), PHOTO},
         400,
         "layout must be one of auto, side, stacked"},
        {"empty layout",
         {message("hi"), layout(""), PHOTO},
         400,
         "layout must be one of auto, side, stacked"},
        {"layout before length",
         {message("   "), layout("diagonal")},
         400,
         "layout must be one of auto, side, stacked"},
        {"only white space",
         {message(" \r\n\t\u2028 "), PHOTO},
         400,
         "message must be 1-1000 characters after trim"},
        {"1001 letters",
         {message(std::string(1001, 'a')), PHOTO},
         400,
         "message must be 1-1000 characters after trim"},
        {"1000 emoji",
         {message(emoji(1000)), PHOTO},
         400,
         "message must be 1-1000 characters after trim"},
        {"length before photo", {message("")}, 400, "message must be 1-1000 characters after trim"},
        {"five zero-width spaces",
         {message("\u200b\u200b\u200b\u200b\u200b"), PHOTO},
         400,
         "message must be 1-1000 characters after trim"},
        {"three Hangul fillers",
         {message("\u3164\u3164\u3164"), PHOTO},
         400,
         "message must be 1-1000 characters after trim"},
        {"fillers, joiners and blank Braille",
         {message("\u115f\u1160\uffa0\u200d\u2060\ufeff\u00ad\u2800\u180e"), PHOTO},
         400,
         "message must be 1-1000 characters after trim"},
        {"no photo", {message(std::string(1000, 'a')), layout(" side \r\n")}, 400, "Missing file"},
        {"photo without type",
         {message("hi"), {"photo", "", "bytes", "a.jpg"}},
         400,
         "Missing file"},
        {"empty photo", {message("hi"), {"photo", "image/png", "", "a.png"}}, 400, "Missing file"},
        {"photo named otherwise",
         {message("hi"), {"picture", "image/png", "x", "a.png"}},
         400,
         "Missing file"},
        {"gif", {message("hi"), {"photo", "image/gif", "GIF89a", "a.gif"}}, 415, typeError},
        {"gif with a parameter",
         {message("hi"), {"photo", "image/gif; q=1", "GIF89a", "a.gif"}},
         415,
         typeError},
        {"type before size",
         {message("hi"), {"photo", "text/plain", std::string(1572865, 'x'), "a.txt"}},
         415,
         typeError},
        {"one byte over the limit",
         {message("hi"), {"photo", "image/webp", std::string(1572865, 'x'), "a.webp"}},
         413,
         "Photo is too large. The limit is 2 MB."},
    };
    for (const Case& c : cases) {
        const Answer answer = deliver(token, c.parts);
        EXPECT_EQ(answer.status, c.status) << c.label;
        EXPECT_EQ(answer.error(), c.error) << c.label;
    }
    // A refused delivery must not reach the show, not even in part.
    EXPECT_TRUE(delivered().empty());
}

TEST_F(LanServerTest, RefusesBodiesThatAreNotMultipartForms) {
    const std::string token = login();
    const std::string notForm = "Use multipart/form-data with a message and an optional photo.";
    struct Case {
        std::string headers;
        std::string body;
        std::string error;
    };
    // Two different errors: a body of another type is told what to use, while one that claims to
    // be multipart but cannot be split is called malformed. That happens when the boundary is not
    // in the body, and also when the header does not name one, however good the body is.
    const Case cases[] = {
        {"", "message=hi", notForm},
        {"Content-Type: application/x-www-form-urlencoded\r\n", "message=hi", notForm},
        {testing::formHeader(), "no boundary in here", "Malformed multipart body"},
        {"Content-Type: multipart/form-data\r\n", testing::formBody({message("hi")}),
         "Malformed multipart body"},
    };
    for (const Case& c : cases) {
        const Answer answer = call("POST", "/api/v1/deliveries", token, c.body, c.headers);
        EXPECT_EQ(answer.status, 400) << c.headers;
        EXPECT_EQ(answer.error(), c.error) << c.headers;
    }
}

TEST_F(LanServerTest, HandsAValidDeliveryToTheShowAndAnswersItsId) {
    onDelivery([](const DeliveryRequest&) {
        return DeliveryResult{"0b7e4cbb-7a43-4c1e-9d59-1f0a1c8e0d11"};
    });
    const std::string token = login();
    // The part without a name is passed over, and of two messages or two photos the first counts.
    // Message and layout are trimmed, while the photo's type and file name are handed on as sent,
    // with their capitals and the space.
    const Answer answer = deliver(token, {{"", "", "unnamed", ""},
                                          message("  Happy birthday, Sam!\r\n"),
                                          message("second message"),
                                          layout("\tside \n"),
                                          {"photo", "image/JPEG", PHOTO.body, "IMG 0001.JPG"},
                                          {"photo", "image/png", "later", "b.png"}});
    ASSERT_EQ(answer.status, 202) << answer.body;
    EXPECT_EQ(answer.json(), (nlohmann::json{{"id", "0b7e4cbb-7a43-4c1e-9d59-1f0a1c8e0d11"}}));
    // A single entry also shows that the repeated fields did not make a second delivery.
    const std::vector<DeliveryRequest> expected = {
        {"Happy birthday, Sam!", CardLayout::Side, "IMG 0001.JPG", "image/JPEG", PHOTO.body}};
    EXPECT_EQ(delivered(), expected);

    // Without a layout, or one that is not text, the card lays itself out.
    deliver(token, {message(emoji(500)), PHOTO});
    // A layout that is not UTF-8 is treated as not given, whereas a message that is not UTF-8 is
    // refused. The empty file name reaches the show as no name.
    deliver(token, {message("x"), layout("\xff"), {"photo", "image/webp", "w", ""}});
    const auto all = delivered();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].layout, CardLayout::Auto);
    EXPECT_EQ(all[1].message, emoji(500));
    EXPECT_EQ(all[2].layout, CardLayout::Auto);
    EXPECT_EQ(all[2].photoFilename, std::nullopt);
}

// A photo type's parameters say nothing about the image and are left out; one visible character
// among invisible ones makes a message.
TEST_F(LanServerTest, TakesPhotoTypesWithParametersAndMessagesWithOneVisibleCharacter) {
    const std::string token = login();
    struct Case {
        std::string type;
        std::string handedOn;
    };
    // The type is cut at the semicolon and the space before it is dropped, but its case stays:
    // "Image/PNG ;q=1" is handed on as "Image/PNG".
    const Case cases[] = {
        {"image/jpeg; charset=x", "image/jpeg"},
        {"Image/PNG ;q=1", "Image/PNG"},
        {"image/webp;", "image/webp"},
    };
    for (const Case& c : cases) {
        const Answer answer =
            deliver(token, {message("\u200b.\u3164"), {"photo", c.type, "bytes", "a.jpg"}});
        ASSERT_EQ(answer.status, 202) << c.type << " " << answer.body;
        EXPECT_EQ(delivered().back().photoMimeType, c.handedOn);
        // The invisible characters stay in the message. They matter only when deciding whether
        // there is anything to see.
        EXPECT_EQ(delivered().back().message, "\u200b.\u3164");
    }
}

TEST_F(LanServerTest, AcceptsAPhotoOfTheDefaultLimitAndNotOneByteMore) {
    const std::string token = login();
    // 25 times 1048576 bytes, the limit when the setting has not been changed. A photo of exactly
    // this size is taken, and the byte added below tips it over.
    std::string photo(26214400, 'x');
    EXPECT_EQ(deliver(token, {message("big"), {"photo", "image/jpeg", photo, "a.jpg"}}).status,
              202);
    photo.push_back('x');
    const Answer answer = deliver(token, {message("big"), {"photo", "image/jpeg", photo, "a.jpg"}});
    EXPECT_EQ(answer.status, 413);
    EXPECT_EQ(answer.error(), "Photo is too large. The limit is 25 MB.");
}

TEST_F(LanServerTest, AnswersAFailedDeliveryByItsKind) {
    const std::string token = login();
    struct Case {
        // Runs inside the delivery handler, so whatever it throws is thrown from the show's side
        // of the call.
        std::function<DeliveryResult()> outcome;
        int status;
        std::string error;
    };
    // A ShowError brings its own status and text, the custom one included. An image the show
    // cannot use becomes a 415, and any other exception a 500 with its message. An empty id is no
    // success either: it means the show is stopping and is answered with a 503.
    const Case cases[] = {
        {[]() -> DeliveryResult { throw ShowError::notFound("gone"); }, 404, "gone"},
        {[]() -> DeliveryResult { throw ShowError::conflict("busy"); }, 409, "busy"},
        {[]() -> DeliveryResult { throw ShowError::unavailable("later"); }, 503, "later"},
        {[]() -> DeliveryResult { throw ShowError::badRequest("Missing file"); }, 400,
         "Missing file"},
        {[]() -> DeliveryResult { throw ShowError::upstream("Arena said no"); }, 502,
         "Arena said no"},
        {[]() -> DeliveryResult { throw ShowError::internalError("oops"); }, 500, "oops"},
        {[]() -> DeliveryResult { throw ShowError::custom("teapot", 418); }, 418, "teapot"},
        {[]() -> DeliveryResult { throw UnsupportedImageError::unreadable(); }, 415,
         "That file isn't a readable image"},
        {[]() -> DeliveryResult { throw UnsupportedImageError::tooLarge(); }, 415,
         UnsupportedImageError::tooLarge().what()},
        {[]() -> DeliveryResult { throw std::runtime_error("disk full"); }, 500, "disk full"},
        {[] { return DeliveryResult{""}; }, 503, SHOW_STOPPING_MESSAGE},
    };
    for (const Case& c : cases) {
        // A copy: the fixture keeps the handler after this loop, with the server.
        onDelivery([outcome = c.outcome](const DeliveryRequest&) { return outcome(); });
        const Answer answer = deliver(token, {message("hi"), PHOTO});
        EXPECT_EQ(answer.status, c.status) << c.error;
        EXPECT_EQ(answer.error(), c.error);
    }
}

// Deliveries held up in the show never hold up other phones: more of them wait at once than
// the HTTP server has handler threads, and a login and an asset fetch still get their answers.
TEST_F(LanServerTest, WaitingDeliveriesLeaveOtherRequestsAnswered) {
    const auto gate = std::make_shared<testing::CallGate>();
    onDelivery([gate](const DeliveryRequest&) {
        gate->enter();
        return DeliveryResult{"item"};
    });
    // Whatever happens below, the held deliveries end before the server goes.
    const auto release = testing::releaseAtEnd(gate);
    const std::string token = login();
    std::vector<std::unique_ptr<LoopbackClient>> phones;
    for (int phone = 0; phone < 6; ++phone) {
        phones.push_back(std::make_unique<LoopbackClient>(port));
        // Each phone has its own connection and only sends here. The answers are read after the
        // release, since reading one now would block until the gate opens.
        phones.back()->send(testing::requestBytes(
            "POST", "/api/v1/deliveries", token,
            testing::formBody(
                {message("hi"), {"photo", "image/jpeg", std::string(2000000, 'j'), "a.jpg"}}),
            testing::formHeader()));
    }
    // All six deliveries must be held before the login and the asset fetch are tried, or those
    // could slip through while handlers were still free.
    EXPECT_TRUE(gate->waitForHeld(6));
    EXPECT_EQ(loginWith(std::string(R"({"pin":")") + testing::STAFF_PIN + "\"}").status, 200);
    // No such card exists, so the 404 is the finished answer of the asset route. What counts is
    // that it arrives while the deliveries wait.
    EXPECT_EQ(call("GET", "/api/v1/assets/cards/none.png", token).status, 404);
    gate->release();
    for (auto& phone : phones) {
        EXPECT_EQ(testing::readAnswer(*phone).status, 202);
    }
}

TEST(SpilledPhoto, OnlyALargePhotoWaitsOnDiskAndOnlyWhereItCanBeWritten) {
    const testing::TempDir dir;
    // Exactly the threshold, so a photo of this size already goes to disk.
    const std::string large(SPILLED_FROM_BYTES, 'j');
    struct Case {
        const char* name;
        std::string photo;
        std::string folder;
        bool spilled;
    };
    // With no folder, or one that does not exist, the large photo stays in memory, so a delivery
    // is not lost for want of a place to write.
    const std::vector<Case> cases{
        {"large", large, dir.path().string(), true},
        {"small", "small photo", dir.path().string(), false},
        {"no folder", large, "", false},
        {"folder missing", large, (dir.path() / "missing").string(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeliveryRequest delivery{"HELLO", CardLayout::Auto, "a.jpg", "image/jpeg", c.photo};
        spillPhoto(delivery, c.folder);
        // The photo is in one place or the other: once spilled, the copy in memory is given up,
        // and otherwise no file is named.
        EXPECT_EQ(delivery.photoFile.has_value(), c.spilled);
        EXPECT_EQ(delivery.photoData.has_value(), !c.spilled);
        if (c.spilled) {
            EXPECT_EQ(std::filesystem::path(*delivery.photoFile).parent_path(), dir.path());
            // The prefix marks a photo still on its way. The test of large deliveries below counts
            // leftover files by the same prefix.
            EXPECT_TRUE(std::filesystem::path(*delivery.photoFile)
                            .filename()
                            .string()
                            .starts_with(".incoming-"));
            std::ifstream in(*delivery.photoFile, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.photo);
        } else {
            EXPECT_EQ(*delivery.photoData, c.photo);
        }
    }
}

} // namespace
} // namespace ambertide

namespace ambertide {
namespace {

TEST_F(LanServerTest, AnOptionalTableFieldNamesTheSendersTable) {
    const std::string token = login();
    struct Case {
        std::optional<std::string> table; // none: no table field
        int status;
        std::string delivered; // the table the show gets; the error otherwise
    };
    // A missing, blank or non-UTF-8 table gives the default name LAN and does not fail the
    // delivery. Other names are trimmed, and 40 characters is the longest taken. One of 41 is
    // refused, not shortened.
    const Case cases[] = {
        {std::nullopt, 202, "LAN"},
        {"", 202, "LAN"},
        {" \t ", 202, "LAN"},
        {"  Table 12 \r\n", 202, "Table 12"},
        {"\xff", 202, "LAN"},
        {std::string(40, 'x'), 202, std::string(40, 'x')},
        {std::string(41, 'x'), 400, "table must be at most 40 characters"},
    };
    for (const Case& c : cases) {
        std::vector<FormPart> parts = {message("Hello"), PHOTO};
        if (c.table) {
            parts.push_back({"table", "", *c.table, ""});
        }
        // The record of deliveries grows from case to case, so each case is measured against the
        // count just before it.
        const std::size_t before = delivered().size();
        const Answer answer = deliver(token, parts);
        EXPECT_EQ(answer.status, c.status) << c.table.value_or("(none)") << " " << answer.body;
        if (c.status == 202) {
            ASSERT_EQ(delivered().size(), before + 1);
            EXPECT_EQ(delivered().back().tableNumber, c.delivered);
        } else {
            EXPECT_EQ(answer.error(), c.delivered);
            EXPECT_EQ(delivered().size(), before);
        }
    }
}

} // namespace
} // namespace ambertide

namespace ambertide {
namespace {

// A delivery with a large photo arrives in a file of the uploads folder; the show is told where
// its photo lies in it and reads it there, and the file is gone by the time the phone is answered,
// whether the delivery was taken or refused.
TEST_F(LanServerTest, ALargeDeliveryIsReadWhereItArrivedAndItsFileGoesBeforeTheAnswer) {
    // Must be set before the new server is made, so that the show and the server work with the
    // same uploads folder.
    store->setPathOverride("uploadsDir", storage.uploads);
    state->updateConfig({}); // the folder as the show imposes it
    server->stop();
    // Replaces the fixture's server with one that is also given the store. The old one is stopped
    // first, and port 0 lets the system pick a free port, so the fixture's port has to be updated
    // before the login below.
    server = LANServer::create(
        show, storage, [this] { return clock.load(); }, store);
    port = server->start(0);
    std::string photo(3 * SPILLED_FROM_BYTES, '\0');
    for (std::size_t i = 0; i < photo.size(); ++i) {
        // Gives bytes that differ from their neighbours and repeat only every 251 places: index 1
        // gives 138 and index 2 gives 25. A photo read from a slightly wrong offset would
        // therefore not match, as it would if all bytes were equal.
        photo[i] = static_cast<char>(i * 7919 % 251);
    }
    // The handler runs on a thread of the server while the test body runs on its own, so the bytes
    // passed between them are guarded.
    std::mutex seenLock;
    std::string seenPhoto;
    // The captures are references to locals, so the handler may be called only while this body
    // runs. Each delivery here is answered before it ends.
    onDelivery([&](const DeliveryRequest& request) {
        EXPECT_FALSE(request.photoData);
        EXPECT_TRUE(request.photoFile && request.photoFileLength);
        // The ASSERT macros return without a value and cannot be used in a function that returns
        // one. This early return keeps the lines below from reading an empty optional.
        if (!request.photoFile || !request.photoFileLength) {
            return DeliveryResult{"item"};
        }
        EXPECT_EQ(std::filesystem::path(*request.photoFile).parent_path(), storage.uploads);
        std::ifstream in(*request.photoFile, std::ios::binary);
        // The file holds more than the photo, as the other parts of the form come in with it. The
        // photo is the stretch of photoFileLength bytes from photoFileOffset on.
        in.seekg(static_cast<std::streamoff>(request.photoFileOffset));
        std::string bytes(static_cast<std::size_t>(*request.photoFileLength), '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::lock_guard hold(seenLock);
        seenPhoto = bytes;
        return DeliveryResult{"item"};
    });
    // Counts the files still waiting in the uploads folder by the prefix of their names.
    const auto incoming = [&] {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(storage.uploads)) {
            count += entry.path().filename().string().starts_with(".incoming-") ? 1 : 0;
        }
        return count;
    };
    const std::string token = login();
    struct Case {
        const char* name;
        std::vector<FormPart> parts;
        int status;
        std::string error;
    };
    // Both refused forms carry the large photo too, so they also arrive in a file that has to go.
    // The message of 70000 characters must still get the usual length error.
    const Case cases[] = {
        {"taken", {message("big one"), {"photo", "image/png", photo, "big.png"}}, 202, ""},
        {"no message", {{"photo", "image/png", photo, "big.png"}}, 400, "message is required"},
        {"a message far too long to read",
         {message(std::string(70000, 'm')), {"photo", "image/png", photo, "big.png"}},
         400,
         "message must be 1-1000 characters after trim"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer answer = deliver(token, c.parts);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        if (!c.error.empty()) {
            EXPECT_EQ(answer.error(), c.error);
        }
        // Checked as soon as the answer is in, with no waiting, so a file removed only after
        // answering could be caught here.
        EXPECT_EQ(incoming(), 0u);
    }
    std::lock_guard hold(seenLock);
    // Only the first case reaches the handler, so these are its bytes. Comparing inside
    // EXPECT_TRUE keeps a mismatch from printing both photos.
    EXPECT_TRUE(seenPhoto == photo) << "the photo read in place";
}

} // namespace
} // namespace ambertide
