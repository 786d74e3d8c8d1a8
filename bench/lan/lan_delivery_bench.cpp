// LAN deliveries through the whole show: eight phones deliver 1 MB JPEGs over loopback to a
// coordinator running against the Resolume stand-in, while 100 event streams are open. Reports
// the deliveries answered per second beside photo intake alone on the same cores, and how long
// after a delivery's 202 its "queue:item_created" reaches each open stream.
#include "app/app_coordinator.hpp"
#include "fixtures.hpp"
#include "lan/lan_server.hpp"
#include "loopback_client.hpp"
#include "render/photo_processor.hpp"
#include "resolume-sim/resolume_sim.hpp"
#include "stand_in_show.hpp"
#include "test_support.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

namespace ambertide::bench {

namespace {

using Clock = std::chrono::steady_clock;
using testing::LoopbackClient;

// Three benchmarks put the same load, 8 phones with 6 photos each, on a growing part of the
// program: intake called directly, the LAN server in front of it, and the whole coordinator. The
// two with a server log in for a token and then use deliverFromPhones, whose duration becomes the
// iteration time. The last one also runs a reader thread per event stream; these threads record
// arrivals in a shared map, which is matched by item id with the times of the 202 answers.
constexpr int PHONES = 8;
constexpr int PHOTOS_PER_PHONE = 6;
constexpr int STREAMS = 100;

// A photo-like JPEG of about 1 MB, made once.
const std::string& photo() {
    // Initialisation of a local static is guarded by the language, so phones asking at the same
    // moment wait for one build and then share the bytes.
    static const std::string bytes =
        fixtures::jpegWithOrientation(fixtures::photoLike(2400, 1800), 1, 92);
    return bytes;
}

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Takes the value at the rank rounded down, without interpolating: for 4,800 values a share of
// 0.99 gives index 4751 and 1.0 the last one, 4799. The list is a copy because it gets sorted
// here; an empty one gives 0.
double percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
    return values[index];
}

// Returns when the last phone is done, so callers may let work refer to their local variables. An
// exception that leaves work ends the whole process, as on any std::thread.
void runOnPhones(const std::function<void(int phone)>& work) {
    std::vector<std::thread> phones;
    for (int phone = 0; phone < PHONES; ++phone) {
        phones.emplace_back(work, phone);
    }
    for (auto& thread : phones) {
        thread.join();
    }
}

// Photo intake alone, as many at once as there are phones.
void BM_IntakeOnly(benchmark::State& state) {
    for (auto _ : state) {
        // Each round gets an empty directory of its own, made before the clock starts.
        testing::TempDir dir;
        const StorageLayout layout = Storage::makeDirectories(dir.path().string());
        const auto start = Clock::now();
        runOnPhones([&](int) {
            for (int i = 0; i < PHOTOS_PER_PHONE; ++i) {
                PhotoProcessor::processSync(layout.uploadsDir, layout.processedDir,
                                            layout.thumbnailsDir, "photo.jpg", "image/jpeg",
                                            photo(), static_cast<std::int64_t>(photo().size()));
            }
        });
        const double seconds = milliseconds(Clock::now() - start) / 1000.0;
        state.SetIterationTime(seconds);
        // All 48 photos over the time of the slowest phone: 4 s would give 12 per second. The
        // counter is assigned anew in each round, so the last round's value is the one reported.
        state.counters["photos/s"] = PHONES * PHOTOS_PER_PHONE / seconds;
    }
    state.counters["photo MB"] = static_cast<double>(photo().size()) / 1e6;
}

// When each open stream saw each item's "queue:item_created".
struct Arrivals {
    std::mutex lock;
    // Holds one time per stream under each item id, so an item has reached everyone when its list
    // is STREAMS long. Readers append while the benchmark thread looks, hence the lock.
    std::map<std::string, std::vector<Clock::time_point>> _created;

    std::size_t seen(const std::string& id) {
        std::lock_guard hold(lock);
        // find instead of the index operator, so asking for an item that has not arrived leaves no
        // empty entry.
        const auto found = _created.find(id);
        return found == _created.end() ? 0 : found->second.size();
    }
};

// Reads one stream until it closes, noting each created item's arrival; what is read is let go.
void follow(LoopbackClient& stream, Arrivals& arrivals) {
    while (true) {
        try {
            // A false result and an exception both mean that the stream is over. This is the way
            // out of the loop, and the reader threads can be joined only after it.
            if (!stream.readUntil("\n\n", 1)) {
                return;
            }
        } catch (const std::exception&) {
            return;
        }
        // Taken before parsing and before the lock, so neither adds to the measured lag. Blocks
        // that came in together share this time.
        const auto now = Clock::now();
        // Takes finished blocks off the front; a block whose blank line is still to come stays in
        // pending for the next round.
        for (std::size_t end = stream.pending.find("\n\n"); end != std::string::npos;
             end = stream.pending.find("\n\n")) {
            const std::string block = stream.pending.substr(0, end);
            stream.pending.erase(0, end + 2);
            if (block.starts_with("event: queue:item_created\n")) {
                // Skips the event line: the 7 covers its newline and the six characters of "data:
                // ", so parsing starts at the JSON.
                const auto data = nlohmann::json::parse(block.substr(block.find('\n') + 7));
                std::lock_guard hold(arrivals.lock);
                arrivals._created[data.at("id").get<std::string>()].push_back(now);
            }
        }
    }
}

std::string login(std::uint16_t port, const std::string& pin) {
    LoopbackClient client(port);
    const std::string body = "{\"pin\":\"" + pin + "\"}";
    client.send(
        "POST /api/v1/auth HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body);
    // A missing response becomes an empty string, and the next line then throws instead of
    // returning an empty token.
    const std::string answer = client.readResponse().value_or("");
    // The 4 steps over the blank line between head and body.
    return nlohmann::json::parse(answer.substr(answer.find("\r\n\r\n") + 4)).at("token");
}

// Builds the body first because the head has to state its exact length. The boundary must not
// occur inside the photo, and the closing one carries two more hyphens, which mark the end of the
// form.
std::string deliveryRequest(const std::string& token) {
    const std::string boundary = "bench-boundary";
    const std::string body =
        "--" + boundary +
        "\r\nContent-Disposition: form-data; name=\"message\"\r\n\r\nBENCH\r\n--" + boundary +
        "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"p.jpg\"\r\n"
        "Content-Type: image/jpeg\r\n\r\n" +
        photo() + "\r\n--" + boundary + "--\r\n";
    return "POST /api/v1/deliveries HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer " + token +
           "\r\nContent-Type: multipart/form-data; boundary=" + boundary +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct Delivered {
    std::vector<std::pair<std::string, Clock::time_point>> answered; // id, when its 202 arrived
    double seconds = 0;
};

// Every phone delivers its photos one after another over one connection.
Delivered deliverFromPhones(std::uint16_t port, const std::string& token) {
    // Built once and only read by the phones, so composing the form is not in the measured time.
    const std::string request = deliveryRequest(token);
    std::mutex lock;
    Delivered delivered;
    const auto start = Clock::now();
    runOnPhones([&](int) {
        LoopbackClient phone(port);
        // The next photo goes out only after the answer to the last, so at most eight deliveries
        // are under way at once.
        for (int i = 0; i < PHOTOS_PER_PHONE; ++i) {
            phone.send(request);
            const std::string answer = phone.readResponse().value_or("");
            // Noted before the answer is checked and parsed, as it is the reference point for the
            // event lag.
            const auto now = Clock::now();
            if (!answer.starts_with("HTTP/1.1 202")) {
                throw std::runtime_error("delivery refused: " + answer);
            }
            const std::string id =
                nlohmann::json::parse(answer.substr(answer.find("\r\n\r\n") + 4)).at("id");
            // Guards the list that all phones append to; it is taken after the parsing, so they
            // hold each other up only for the append.
            std::lock_guard hold(lock);
            delivered.answered.emplace_back(id, now);
        }
    });
    delivered.seconds = milliseconds(Clock::now() - start) / 1000.0;
    return delivered;
}

// The LAN server alone in front of photo intake and the show state: what the server adds.
void BM_LanServerBeforeIntake(benchmark::State& state) {
    for (auto _ : state) {
        testing::TempDir dir;
        const StorageLayout layout = Storage::makeDirectories(dir.path().string());
        auto store = std::make_shared<SQLiteStore>(layout.dbPath);
        auto showState = std::make_shared<ShowState>(store);
        auto show = std::make_shared<testing::StandInShow>(
            store, showState, [&](const DeliveryRequest& request) {
                PhotoProcessor::processSync(layout.uploadsDir, layout.processedDir,
                                            layout.thumbnailsDir, "p.jpg", "image/jpeg",
                                            *request.photoData,
                                            static_cast<std::int64_t>(request.photoData->size()));
                return DeliveryResult{
                    showState->createItem("LAN", request.message, std::nullopt, request.layout).id};
            });
        auto server = LANServer::create(show, layout.directories());
        const std::uint16_t port = server->start(0);
        // The login is an argument and so is finished before deliverFromPhones starts its clock.
        const Delivered delivered = deliverFromPhones(port, login(port, show->config().pin));
        server->stop();
        state.SetIterationTime(delivered.seconds);
        state.counters["deliveries/s"] =
            static_cast<double>(delivered.answered.size()) / delivered.seconds;
    }
}

// The whole show against the stand-in, rendering and pre-staging every delivery, with 100
// event streams open.
void BM_LanDeliveries(benchmark::State& state) {
    for (auto _ : state) {
        testing::TempDir dir;
        ResolumeSim sim;
        sim.start();
        AppCoordinator::Options options;
        const StorageLayout layout = Storage::makeDirectories(dir.file("show"));
        options.dbPath = layout.dbPath;
        options.storageRoot = dir.file("show");
        // With port 0 the system picks a free one, which is asked for after the start.
        options.lanPort = 0;
        options.resolumeTargetOverride = [host = sim.host(), port = sim.port()] {
            return std::pair<std::string, int>(host, port);
        };
        options.log = [](const std::string&) {};
        auto coordinator = AppCoordinator::create(options);
        coordinator->start();
        const std::uint16_t port = coordinator->listeningLanPort().value_or(0);
        const std::string token = login(port, coordinator->config().pin);

        Arrivals arrivals;
        std::vector<std::unique_ptr<LoopbackClient>> streams;
        std::vector<std::thread> readers;
        for (int i = 0; i < STREAMS; ++i) {
            streams.push_back(std::make_unique<LoopbackClient>(port));
            streams.back()->send("GET /api/v1/events HTTP/1.1\r\nHost: localhost\r\n"
                                 "Authorization: Bearer " +
                                 token + "\r\n\r\n");
            // Reading here makes sure the server has answered on this stream before any delivery
            // begins.
            streams.back()->readUntil("\n\n", 3);
        }
        // Started only when the list is complete: the threads hold references to its elements,
        // which a growing vector would move.
        for (auto& stream : streams) {
            readers.emplace_back([&arrivals, &stream] { follow(*stream, arrivals); });
        }
        const Delivered delivered = deliverFromPhones(port, token);
        for (const auto& [id, at] : delivered.answered) {
            // The clock for deliveries has already stopped, so this wait does not affect the rate.
            // It gives each item's event time to reach all 100 streams before the lags are
            // collected.
            testing::waitFor([&, id = id] { return arrivals.seen(id) == STREAMS; },
                             std::chrono::seconds(30));
        }
        // Negative when the event reached the stream before the 202 reached the phone.
        std::vector<double> lag;
        {
            // The readers are still running at this point, so the map is read under its lock.
            std::lock_guard hold(arrivals.lock);
            for (const auto& [id, at] : delivered.answered) {
                for (const auto& arrived : arrivals._created[id]) {
                    // One value per item and stream, 48 times 100 or 4,800 when everything has
                    // arrived.
                    lag.push_back(milliseconds(arrived - at));
                }
            }
        }
        // Has to come before the joins: the readers return only when their streams end, and the
        // shutdown is what ends them.
        coordinator->shutdownSync();
        for (auto& thread : readers) {
            thread.join();
        }
        // Only the deliveries count; starting the show, opening the streams and waiting for events
        // stay outside.
        state.SetIterationTime(delivered.seconds);
        state.counters["deliveries/s"] =
            static_cast<double>(delivered.answered.size()) / delivered.seconds;
        state.counters["202 to event p50 ms"] = percentile(lag, 0.5);
        state.counters["202 to event p99 ms"] = percentile(lag, 0.99);
        state.counters["202 to event max ms"] = percentile(lag, 1.0);
    }
}

// Manual timing is needed because each round also sets up and clears away things that do not
// belong to the result.
BENCHMARK(BM_IntakeOnly)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_LanServerBeforeIntake)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_LanDeliveries)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

} // namespace ambertide::bench
