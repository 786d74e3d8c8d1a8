// Serves the LAN API over a fresh show in a scratch directory, for the DNS-SD test and for trying
// clients by hand: the staff PIN is 2468, other arguments are ignored. Prints "port N" once
// listening and serves until its standard input closes.
#include "lan/lan_server.hpp"
#include "stand_in_show.hpp"
#include "test_support.hpp"

#include <iostream>

int main(int argc, char** argv) {
    using namespace ambertide;
    const std::uint16_t wanted =
        argc > 1 && std::string(argv[1]).starts_with("--port=")
            ? static_cast<std::uint16_t>(std::stoi(std::string(argv[1]).substr(7)))
            : 0;
    testing::TempDir dir;
    const auto storage = Storage::makeDirectories(dir.path().string());
    auto store = std::make_shared<SQLiteStore>(storage.dbPath);
    auto state = std::make_shared<ShowState>(store);
    state->updateConfig({{"pin", "2468"}});
    auto show = std::make_shared<testing::StandInShow>(
        store, state, [&state](const DeliveryRequest& request) {
            return DeliveryResult{
                state->createItem("LAN", request.message, std::nullopt, request.layout).id};
        });
    auto server = LANServer::create(show, storage.directories());
    // The port before any output: a log line of the start flushes standard output first.
    const std::uint16_t port = server->start(wanted);
    std::cout << "port " << port << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    server->stop();
    return 0;
}
