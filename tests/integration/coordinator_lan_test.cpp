// The coordinator's LAN server over real loopback sockets: a delivery becomes a stored item that
// every open event stream sees and that is then rendered; the listener follows the show's start
// and shutdown; and an answered delivery survives the program being killed right after it.

#include "coordinator_fixture.hpp"
#include "fixtures.hpp"
#include "loopback_client.hpp"
#include "program.hpp"
#include "render/image_checks.hpp"

#include <cerrno>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>

namespace ambertide {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::eventually;
using testing::expectShowError;
using testing::LoopbackClient;

// Requests are put together by hand as HTTP text, sent over a loopback socket, and the answers cut
// into status, head and body. A login comes first, because both the reads and the deliveries carry
// its token. Tests on the fixture run the coordinator in this process and compare its answers with
// its store, while the last two launch the real program on a data directory prepared beforehand
// through SQLiteStore. Event streams pile up as text, and a test waits for the blank line that
// closes an event before parsing it. Cards are rendered after a delivery is answered, so checks on
// them have to wait.
struct Answer {
    int status = 0;
    std::string head;
    std::string body;
};

// Each call opens a connection of its own. Without an answer the result keeps status 0, so the
// caller's status check fails as well.
Answer ask(std::uint16_t port, const std::string& bytes) {
    LoopbackClient client(port);
    client.send(bytes);
    const auto raw = client.readResponse();
    if (!raw) {
        ADD_FAILURE() << "the connection closed without an answer";
        return {};
    }
    const std::size_t headEnd = raw->find("\r\n\r\n");
    // "HTTP/1.1 " is nine characters long, so "HTTP/1.1 202 Accepted" yields 202. The head keeps
    // the status line, and the 4 skips the blank line's "\r\n\r\n".
    return {std::stoi(raw->substr(9, 3)), raw->substr(0, headEnd), raw->substr(headEnd + 4)};
}

std::string login(std::uint16_t port, const std::string& pin,
                  const std::string& path = "/api/v1/auth") {
    const std::string body = R"({"pin":")" + pin + "\"}";
    const Answer answer = ask(port, "POST " + path +
                                        " HTTP/1.1\r\nHost: localhost\r\nContent-Type: "
                                        "application/json\r\nContent-Length: " +
                                        std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(answer.status, 200) << answer.body;
    return json::parse(answer.body, nullptr, false).value("token", "");
}

std::string get(const std::string& target, const std::string& token) {
    return "GET " + target + " HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer " + token +
           "\r\n\r\n";
}

std::string delivery(const std::string& token, const std::string& message,
                     const std::string& photo) {
    const std::string boundary = "lan-test-boundary";
    auto field = [&](const std::string& disposition, const std::string& extra,
                     const std::string& value) {
        // The extra header has to bring its own "\r\n". When it is empty, the line end after the
        // disposition and the one before the value still form the blank line that a part needs.
        return "--" + boundary + "\r\nContent-Disposition: form-data; " + disposition + "\r\n" +
               extra + "\r\n" + value + "\r\n";
    };
    const std::string body =
        field("name=\"message\"", "", message) + field("name=\"layout\"", "", "side") +
        field("name=\"photo\"; filename=\"party.jpg\"", "Content-Type: image/jpeg\r\n", photo) +
        "--" + boundary + "--\r\n";
    // Content-Length counts the bytes of the finished body, photo and closing boundary included,
    // so the body must be built before the head.
    return "POST /api/v1/deliveries HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer " + token +
           "\r\nContent-Type: multipart/form-data; boundary=" + boundary +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

const std::string& realJpeg() {
    // Encoded on the first call and kept until the process ends, so the returned reference stays
    // valid in every test.
    static const std::string bytes =
        fixtures::jpegWithOrientation(fixtures::photoLike(640, 480), 1, 90);
    return bytes;
}

// The data of every event of that name on the stream so far, oldest first.
std::vector<json> eventsNamed(const std::string& stream, const std::string& name) {
    std::vector<json> found;
    // The newline after the name keeps a longer name with the same beginning from matching. The
    // data must follow on the very next line and fill just one line.
    const std::string marker = "event: " + name + "\ndata: ";
    for (std::size_t at = stream.find(marker); at != std::string::npos;
         at = stream.find(marker, at + 1)) {
        const std::size_t begin = at + marker.size();
        const std::size_t end = stream.find('\n', begin);
        // An event whose data line has not fully arrived is left out, so half a JSON text is never
        // parsed.
        if (end != std::string::npos) {
            found.push_back(json::parse(stream.substr(begin, end - begin)));
        }
    }
    return found;
}

// How many whole events the stream holds before the first place the text appears.
std::size_t eventsBefore(const std::string& stream, const std::string& text) {
    // When the text is missing, find gives npos and substr returns the whole stream, so every
    // whole event is counted. For "a\n\nb\n\nc" and the text "c" the result is 2.
    const std::string before = stream.substr(0, stream.find(text));
    std::size_t count = 0;
    for (std::size_t at = before.find("\n\n"); at != std::string::npos;
         at = before.find("\n\n", at + 2)) {
        ++count;
    }
    return count;
}

class CoordinatorLan : public testing::CoordinatorFixture {
protected:
    void startLanShow(std::uint16_t port = 0) {
        AppCoordinator::Options chosen = options();
        chosen.lanEnabled = true;
        // Port 0 lets the system choose a free port, which port() reports once the show listens.
        chosen.lanPort = port;
        startShow(chosen);
    }
    // Gives 0 when nothing listens, so a port needed after shutdown has to be read before it.
    std::uint16_t port() const { return coordinator->listeningLanPort().value_or(0); }
    std::string pin() const { return coordinator->config().pin; }
};

TEST_F(CoordinatorLan, ADeliveredPhotoIsAnnouncedAtOnceAndListedWithItsCardsOnceRendered) {
    startLanShow();
    const std::string token = login(port(), pin());
    LoopbackClient stream(port());
    stream.send(get("/api/v1/events", token));
    // The response head ends in "\r\n\r\n", which contains no "\n\n", so this waits for three
    // whole events. Having them before the delivery shows the stream is open in time to see the
    // item created.
    ASSERT_TRUE(stream.readUntil("\n\n", 3));

    // The blanks around the message and its trailing line end must be gone from the created event
    // below.
    const Answer answer = ask(port(), delivery(token, "  HAPPY BIRTHDAY SAM \r\n", realJpeg()));
    ASSERT_EQ(answer.status, 202) << answer.body;
    const std::string id = json::parse(answer.body).at("id");

    ASSERT_TRUE(stream.readUntil("event: queue:item_created\n", 1));
    // The event's name can arrive ahead of its data. Counting from the start of the stream, the
    // fourth blank line comes after the three awaited above and closes this event.
    ASSERT_TRUE(stream.readUntil("\n\n", 4));
    const json created = eventsNamed(stream.pending, "queue:item_created").at(0);
    EXPECT_EQ(created.at("id"), id);
    EXPECT_EQ(created.at("tableNumber"), "LAN");
    EXPECT_EQ(created.at("message"), "HAPPY BIRTHDAY SAM");
    EXPECT_EQ(created.at("status"), "queued");
    EXPECT_EQ(created.at("layout"), "side");
    EXPECT_TRUE(created.contains("photoThumbnailUrl")) << created;
    EXPECT_FALSE(created.contains("wallCardUrl")) << "announced before its cards exist";

    // Once its cards are stored, a full state on the same stream lists them.
    ASSERT_TRUE(eventually([&] { return stored(id).cardKey.has_value(); }))
        << stored(id).lastError.value_or("");
    ASSERT_TRUE(stream.readUntil("\"wallCardUrl\"", 1));
    // The link can be found while its event is still arriving. With four whole events before it,
    // it sits in the fifth, so the wait is for five blank lines.
    ASSERT_TRUE(stream.readUntil("\n\n", eventsBefore(stream.pending, "\"wallCardUrl\"") + 1));
    const json full = eventsNamed(stream.pending, "queue:full_state").back();
    // Stays null if no item has this id; contains() is false on null, so the assertion below fails
    // with the full state printed.
    json listed;
    for (const json& item : full.at("items")) {
        if (item.at("id") == id) {
            listed = item;
        }
    }
    ASSERT_TRUE(listed.contains("wallCardUrl")) << full;
    for (const char* key : {"wallCardUrl", "screenCardUrl", "wallThumbUrl", "screenThumbUrl"}) {
        const Answer card = ask(port(), get(listed.at(key), token));
        EXPECT_EQ(card.status, 200) << key;
        EXPECT_NE(card.head.find("Content-Type: image/png"), std::string::npos) << key;
        EXPECT_TRUE(card.body.starts_with("\x89PNG")) << key;
    }
    const Answer thumbnail = ask(port(), get(listed.at("photoThumbnailUrl"), token));
    EXPECT_EQ(thumbnail.status, 200);
    EXPECT_NE(thumbnail.head.find("Content-Type: image/jpeg"), std::string::npos);

    const auto asset = inside(coordinator).store().getPhotoAsset(*stored(id).photoAssetId);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->originalFilename, "party.jpg");
    EXPECT_EQ(asset->mimeType, "image/jpeg");

    // The VJ's send answers with the item as the stream lists it, its links included.
    const std::string vj = login(port(), coordinator->config().vjPin, "/api/v1/operator/auth");
    const Answer sent =
        ask(port(), "POST /api/v1/operator/items/" + id +
                        "/send HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer " + vj +
                        "\r\n\r\n");
    ASSERT_EQ(sent.status, 200) << sent.body;
    const json live = json::parse(sent.body);
    EXPECT_EQ(live.at("status"), "live");
    for (const char* key :
         {"wallCardUrl", "screenCardUrl", "wallThumbUrl", "screenThumbUrl", "photoThumbnailUrl"}) {
        // A missing link reads as an empty string and fails the comparison, where at() would throw
        // and end the test.
        EXPECT_EQ(live.value(key, ""), listed.at(key)) << key;
    }
    waitForJobs(id);
}

TEST_F(CoordinatorLan, DeliverNeedsAPhotoAndNamesOneThatCameWithoutNameOrType) {
    startLanShow();
    try {
        // The last field is the photo's data. Its name and type are given, so their absence cannot
        // be the cause of the refusal.
        coordinator->deliver({"NO PHOTO", CardLayout::Auto, "a.jpg", "image/jpeg", std::nullopt});
        ADD_FAILURE() << "a delivery without a photo was taken";
    } catch (const ShowError& error) {
        EXPECT_EQ(error.kind(), ShowError::Kind::BadRequest);
        EXPECT_STREQ(error.what(), "Missing file");
    }
    EXPECT_TRUE(coordinator->snapshot().items.empty());

    // The fallbacks do not depend on the bytes: this is a real JPEG, yet it is stored as
    // application/octet-stream.
    const DeliveryResult result = coordinator->deliver(
        {"BARE PHOTO", CardLayout::Stacked, std::nullopt, std::nullopt, realJpeg()});
    const QueueItem item = stored(result.id);
    EXPECT_EQ(item.tableNumber, "LAN");
    EXPECT_EQ(item.status, QueueItemStatus::Queued);
    EXPECT_EQ(item.layout, CardLayout::Stacked);
    const auto asset = inside(coordinator).store().getPhotoAsset(*item.photoAssetId);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->originalFilename, "photo.jpg");
    EXPECT_EQ(asset->mimeType, "application/octet-stream");
    waitForJobs(result.id);
}

TEST_F(CoordinatorLan, APhotoThatCannotBeUsedIsRefusedAndNothingIsStored) {
    startLanShow();
    const std::string token = login(port(), pin());
    // The data opens with the two bytes of a JPEG's start marker and is labelled image/jpeg, so a
    // check of the first bytes or of the type alone would let it through.
    const Answer answer = ask(port(), delivery(token, "BROKEN", "\xff\xd8 not a picture"));
    EXPECT_EQ(answer.status, 415);
    EXPECT_EQ(json::parse(answer.body).at("error"), UnsupportedImageError::unreadable().what());
    EXPECT_TRUE(coordinator->snapshot().items.empty());
    // The uploads folder is checked as well as the queue, since a refused photo could leave a file
    // behind without any item.
    EXPECT_TRUE(fs::is_empty(coordinator->storage().uploads));
}

TEST_F(CoordinatorLan, ATakenPortIsLoggedOnceAndTheShowRunsOn) {
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The zeroed address means any interface and a port of the system's choosing; getsockname
    // below finds out which. The socket stays open and listening while the show starts, which
    // keeps the port taken.
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);

    ::testing::internal::CaptureStderr();
    // The capture has to begin before the start, as that is when the failed listen is reported.
    // startShow also asserts that the show reaches Resolume despite it.
    startLanShow(ntohs(address.sin_port));
    const std::string logged = ::testing::internal::GetCapturedStderr();
    ::close(taken);
    EXPECT_TRUE(logged.starts_with("[LAN] ")) << logged;
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
    EXPECT_NE(logged.find("in use"), std::string::npos) << logged;
    EXPECT_FALSE(coordinator->listeningLanPort());
    // The show itself runs on.
    EXPECT_TRUE(rendered("STILL HERE").cardKey.has_value());
}

TEST_F(CoordinatorLan, WithoutTheLanNothingListens) {
    // The fixture's options leave the LAN off, so the plain start is enough here.
    startShow();
    EXPECT_FALSE(coordinator->listeningLanPort());
    EXPECT_TRUE(rendered("DESK ONLY").cardKey.has_value());
}

TEST_F(CoordinatorLan, ShutdownClosesTheListenerAndItsStreamsAndTurnsDeliveriesAway) {
    startLanShow();
    const std::uint16_t lanPort = port();
    const std::string token = login(lanPort, pin());
    LoopbackClient stream(lanPort);
    stream.send(get("/api/v1/events", token));
    ASSERT_TRUE(stream.readUntil("\n\n", 3));
    // With the opening events dropped, whatever the stream holds afterwards came during or after
    // the shutdown.
    stream.pending.clear();

    coordinator->shutdownSync();
    // Events already on their way (a status the show had just reached, say) may still come
    // whole; then the stream ends.
    bool ended = false;
    try {
        // This text never comes, so the read can only finish by the stream ending, which readUntil
        // reports as false.
        ended = !stream.readUntil("\n\nno such event", 1);
    } catch (const std::runtime_error&) {
        // A connection reset is also an end of the stream. errno is read first thing, before
        // another call can change it.
        ended = errno == ECONNRESET;
    }
    EXPECT_TRUE(ended);
    // Nothing, or text closed by a blank line: the shutdown may not cut an event in the middle.
    EXPECT_TRUE(stream.pending.empty() || stream.pending.ends_with("\n\n")) << stream.pending;
    EXPECT_FALSE(coordinator->listeningLanPort());
    EXPECT_THROW(LoopbackClient{lanPort}, std::runtime_error);
    expectShowError(
        [&] {
            coordinator->deliver({"LATE", CardLayout::Auto, "a.jpg", "image/jpeg", realJpeg()});
        },
        503, SHOW_STOPPING_MESSAGE);
    // With the pointer empty, the fixture's destructor does not call shutdownSync on this
    // coordinator again.
    coordinator.reset();
}

// The program is killed the moment a delivery's 202 arrives; started again, it has the item and
// its photo.
TEST(CoordinatorLanProgram, AnAnsweredDeliverySurvivesAKillRightAfterItsAnswer) {
    testing::TempDir dir;
    const StorageLayout layout = Storage::makeDirectories(dir.file("show"));
    // The program runs as a separate process, so the test picks the port in advance and passes it
    // in.
    const std::uint16_t port = testing::freeLoopbackPort();
    std::string pin;
    {
        // Opening the store first creates the configuration the program will start with, which is
        // how the test learns the PIN. It is closed again before the program opens the same
        // database.
        SQLiteStore store(layout.dbPath);
        pin = store.updateConfig({{"lanPort", port}}).pin;
        store.close();
    }
    testing::Program program({"--headless", "--demo", "--data-dir", dir.file("show")},
                             {"AMBERTIDE_LAN_PORT=" + std::to_string(port)});
    ASSERT_TRUE(program.waitForOutput("Press Ctrl+C to stop.")) << program.text();
    // The printed line alone does not show that the port is open, so the test also waits until it
    // accepts a connection.
    ASSERT_TRUE(eventually([&] { return testing::acceptsConnections(port); })) << program.text();
    const std::string token = login(port, pin);

    LoopbackClient phone(port);
    phone.send(delivery(token, "KEEP ME", realJpeg()));
    const auto raw = phone.readResponse();
    // The kill comes before any check on the answer, so that the program gets as little time as
    // possible to finish work after sending it.
    program.signal(SIGKILL);
    ASSERT_TRUE(raw);
    ASSERT_TRUE(raw->starts_with("HTTP/1.1 202")) << *raw;
    // Death by a signal is reported as 128 plus its number, here 128 + 9 = 137, which shows the
    // program did not end by itself earlier.
    EXPECT_EQ(program.exitStatus(), 128 + SIGKILL);
    const std::string id = json::parse(raw->substr(raw->find("\r\n\r\n") + 4)).at("id");

    SQLiteStore store(layout.dbPath);
    const auto item = store.getQueueItem(id);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->tableNumber, "LAN");
    EXPECT_EQ(item->message, "KEEP ME");
    ASSERT_TRUE(item->photoAssetId);
    const auto asset = store.getPhotoAsset(*item->photoAssetId);
    ASSERT_TRUE(asset);
    // The original's path is a plain string and the other two are optional, so it is wrapped to
    // give the list a single type.
    for (const auto& path : {std::optional(asset->localOriginalPath), asset->localDisplayPath,
                             asset->localThumbnailPath}) {
        ASSERT_TRUE(path);
        EXPECT_GT(fs::file_size(*path), 0u) << *path;
    }
    store.close();
}

// A show's data directory moved (or restored from a copy) elsewhere: the program sends its
// message with a photo and serves the photo's thumbnail.
TEST(CoordinatorLanProgram, AMovedDataDirectorySendsAndServesItsPhotos) {
    testing::TempDir dir;
    const StorageLayout layout = Storage::makeDirectories(dir.file("show"));
    const std::uint16_t port = testing::freeLoopbackPort();
    AppConfig config;
    {
        SQLiteStore store(layout.dbPath);
        config = store.updateConfig({{"lanPort", port}});
        store.close();
    }
    std::string id;
    {
        testing::Program program({"--headless", "--demo", "--data-dir", dir.file("show")},
                                 {"AMBERTIDE_LAN_PORT=" + std::to_string(port)});
        ASSERT_TRUE(program.waitForOutput("Press Ctrl+C to stop.")) << program.text();
        ASSERT_TRUE(eventually([&] { return testing::acceptsConnections(port); }))
            << program.text();
        const Answer delivered =
            ask(port, delivery(login(port, config.pin), "MOVED WITH ME", realJpeg()));
        ASSERT_EQ(delivered.status, 202) << delivered.body;
        id = json::parse(delivered.body).at("id");
        // Unlike the kill above, this asks for an orderly end, and the exit status of 0 confirms
        // it.
        program.signal(SIGTERM);
        ASSERT_EQ(program.exitStatus(), 0) << program.text();
    }
    const std::string moved = dir.file("moved");
    // After the rename nothing exists at the old path, so a photo looked up by its former absolute
    // location could not be opened.
    fs::rename(dir.file("show"), moved);

    testing::Program program({"--headless", "--demo", "--data-dir", moved},
                             {"AMBERTIDE_LAN_PORT=" + std::to_string(port)});
    ASSERT_TRUE(program.waitForOutput("Press Ctrl+C to stop.")) << program.text();
    ASSERT_TRUE(eventually([&] { return testing::acceptsConnections(port); })) << program.text();
    // A send waits for nothing: the show must have found its Resolume first.
    ASSERT_TRUE(program.waitForOutput("[RESOLUME] Connected to")) << program.text();
    const std::string vj = login(port, config.vjPin, "/api/v1/operator/auth");
    const Answer sent = ask(
        port, "POST /api/v1/operator/items/" + id +
                  "/send HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer " + vj + "\r\n\r\n");
    ASSERT_EQ(sent.status, 200) << sent.body << program.text();
    const json live = json::parse(sent.body);
    EXPECT_EQ(live.at("status"), "live");
    // The link comes from the send's answer and is fetched with the VJ's token; a 200 means the
    // file was found in the moved directory.
    const Answer thumbnail = ask(port, get(live.at("photoThumbnailUrl"), vj));
    EXPECT_EQ(thumbnail.status, 200) << thumbnail.head;
    program.signal(SIGTERM);
    EXPECT_EQ(program.exitStatus(), 0) << program.text();
}

} // namespace
} // namespace ambertide
