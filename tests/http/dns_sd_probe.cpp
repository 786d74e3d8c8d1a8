// Serves one advertised NWHTTPServer for the DNS-SD test: arguments are the service type, the
// name and KEY=VALUE pairs of the TXT record. Prints "port N" once listening and serves until its
// standard input closes.
#include "http/http_server.hpp"

#include <cstdint>
#include <iostream>
#include <map>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: " << argv[0] << " TYPE NAME [KEY=VALUE...]\n";
        return 2;
    }
    std::map<std::string, std::string> txt;
    for (int i = 3; i < argc; ++i) {
        const std::string pair = argv[i];
        const std::size_t equals = pair.find('=');
        txt[pair.substr(0, equals)] = equals == std::string::npos ? "" : pair.substr(equals + 1);
    }
    ambertide::NWHTTPServer server(
        0,
        [](ambertide::HTTPRequest, std::shared_ptr<ambertide::HTTPReply> reply) {
            reply->respond(ambertide::HTTPResponse{200, {}, "served"});
        },
        argv[1], argv[2], txt);
    // Bound before anything is printed: the server's log line on standard error flushes standard
    // output first, which must not hand the script "port " without its number.
    const std::uint16_t port = server.start();
    std::cout << "port " << port << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    server.stop();
    return 0;
}
