// A tiny server on the HTTP library for the comparison with nginx: GET /card.png answers the
// given file, opened per request and sent from the page cache as an asset route does, GET
// /status a small JSON object. Prints "port N" and serves until stdin closes.
#include "http/http_server.hpp"

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: " << argv[0] << " FILE PORT\n";
        return 2;
    }
    const std::string card = argv[1];
    const nlohmann::json status = {{"resolume", "online"}, {"wall", "live"}, {"queue", 3}};
    ambertide::NWHTTPServer server(
        static_cast<std::uint16_t>(std::stoi(argv[2])),
        [&](ambertide::HTTPRequest request, std::shared_ptr<ambertide::HTTPReply> reply) {
            if (request.path() == "/card.png") {
                ambertide::HTTPResponse response{200, {{"Content-Type", "image/png"}}, {}};
                response.file = ambertide::BodyFile::open(card);
                reply->respond(std::move(response));
            } else if (request.path() == "/status") {
                reply->respond(ambertide::HTTPResponse::json(200, status));
            } else {
                reply->respond(ambertide::HTTPResponse::json(404, {{"error", "Not found"}}));
            }
        });
    // The port before any output: a log line of the start flushes standard output first.
    const auto port = server.start();
    std::cout << "port " << port << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    server.stop();
    return 0;
}
