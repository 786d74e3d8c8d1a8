// The stand-in's command line, and the executable run as an operator would run it.

#include "resolume-sim/sim_command_line.hpp"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <httplib.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace ambertide {
namespace {

// The host, port, layer and clip values all differ from the defaults checked at the end of the
// test, so an option that is accepted but never stored fails here.
TEST(SimCommandLine, ReadsOptionsAndFaults) {
    auto line = parseSimCommandLine({"--host",
                                     "0.0.0.0",
                                     "--port",
                                     "9080",
                                     "--layers",
                                     "3",
                                     "--clips",
                                     "8",
                                     "--load-delay-ms",
                                     "0",
                                     "--latency-ms",
                                     "25",
                                     "--route-latency",
                                     "open=300",
                                     "--route-status",
                                     "connect=500",
                                     "--ignore-connect",
                                     "--stuck-open",
                                     "--restart-after-ms",
                                     "1000",
                                     "--autopilot-options",
                                     "Off,Random",
                                     "--empty-sections-null"});
    EXPECT_EQ(line.options.host, "0.0.0.0");
    EXPECT_EQ(line.options.port, 9080);
    EXPECT_EQ(line.options.layers, 3);
    EXPECT_EQ(line.options.clips, 8);
    EXPECT_EQ(line.options.loadDelayMs, 0);
    EXPECT_EQ(line.options.latencyMs, 25);
    // Route faults are kept as a list of route and number pairs: "open=300" is split at its "="
    // into {"open", 300}.
    EXPECT_EQ(line.routeLatencies, (std::vector<std::pair<std::string, int>>{{"open", 300}}));
    EXPECT_EQ(line.routeStatuses, (std::vector<std::pair<std::string, int>>{{"connect", 500}}));
    EXPECT_TRUE(line.ignoreConnect && line.stuckOpen && line.options.emptySectionsNull);
    EXPECT_EQ(line.restartAfterMs, 1000);
    EXPECT_EQ(line.options.autopilotOptions, (std::vector<std::string>{"Off", "Random"}));

    auto defaults = parseSimCommandLine({});
    EXPECT_EQ(defaults.options.port, 8080);
    EXPECT_EQ(defaults.options.host, "127.0.0.1");
    EXPECT_EQ(defaults.options.layers, 12);
    EXPECT_EQ(defaults.options.clips, 30);
}

TEST(SimCommandLine, TakesJoinedValuesAndTellsItsVersion) {
    // Only the first "=" parts an option from its value. "--route-latency=open=300" gives the
    // value "open=300", which is then split again into the route and its delay, just as in the
    // two-argument form.
    auto line = parseSimCommandLine({"--port=9081", "--route-latency=open=300", "--version"});
    EXPECT_EQ(line.options.port, 9081);
    EXPECT_EQ(line.routeLatencies, (std::vector<std::pair<std::string, int>>{{"open", 300}}));
    EXPECT_TRUE(line.version);
    EXPECT_THROW(parseSimCommandLine({"stray"}), std::invalid_argument);
}

TEST(SimCommandLine, RefusesBadOptions) {
    // Each row breaks one rule: a missing value, a port above 65535 or below 0, a count of zero,
    // text for a number, a route fault with no "=", an unknown route, a status outside what is
    // accepted, an unknown option, and a list whose entries are all blank.
    const std::vector<std::vector<std::string>> bad = {
        {"--port"},
        {"--port", "70000"},
        {"--port", "-1"},
        {"--layers", "0"},
        {"--clips", "x"},
        {"--route-latency", "open"},
        {"--route-status", "nowhere=500"},
        {"--route-status", "open=42"},
        {"--frobnicate"},
        {"--autopilot-options", ","},
    };
    for (const auto& args : bad) {
        EXPECT_THROW(parseSimCommandLine(args), std::invalid_argument) << args[0];
    }
}

// Runs the executable with its output on a pipe.
struct Child {
    // Set by fork(). exitCode() waits on exactly this process.
    pid_t pid = -1;
    FILE* out = nullptr;

    explicit Child(std::vector<std::string> args) {
        int pipeFds[2];
        EXPECT_EQ(pipe(pipeFds), 0);
        pid = fork();
        if (pid == 0) {
            // The child's standard output becomes the write end of the pipe. This has to happen
            // before execv, which keeps open descriptors but replaces everything else.
            dup2(pipeFds[1], STDOUT_FILENO);
            close(pipeFds[0]);
            // The array points into args, which stays alive until execv replaces the process. It
            // must end in a null pointer, and execv wants non-const pointers, hence the cast.
            std::vector<char*> argv{const_cast<char*>(RESOLUME_SIM_EXE)};
            for (auto& arg : args) {
                argv.push_back(arg.data());
            }
            argv.push_back(nullptr);
            execv(RESOLUME_SIM_EXE, argv.data());
            // Reached only if execv fails. _exit skips the exit handlers and stdio buffers copied
            // from the test process, which would otherwise run or be written twice.
            _exit(127);
        }
        // Without this the parent would hold a write end itself, and reading would never reach the
        // end of the output, even after the child has exited.
        close(pipeFds[1]);
        out = fdopen(pipeFds[0], "r");
    }
    ~Child() {
        if (out != nullptr) {
            fclose(out);
        }
    }
    std::string line() {
        // An empty result means end of output. A blank line still comes back as "\n", so loops can
        // stop on empty().
        char buffer[256] = {};
        return fgets(buffer, sizeof buffer, out) != nullptr ? buffer : "";
    }
    // Blocks until the child ends. A child killed by a signal gives -1, which no normal exit can
    // return.
    int exitCode() {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST(SimExecutable, ServesUntilTerminated) {
    // Port 0 lets the system pick a free port, so the printed line is the only way to learn it.
    Child sim({"--port", "0", "--layers", "2"});
    auto line = sim.line();
    const std::string prefix = "listening on http://127.0.0.1:";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    ASSERT_EQ(line.back(), '\n');
    auto port = std::stoi(line.substr(prefix.size()));
    // std::stoi stops at the first character that is no digit, so the line is rebuilt and compared
    // to catch anything trailing the port.
    ASSERT_EQ(line, prefix + std::to_string(port) + "\n");
    httplib::Client http("127.0.0.1", port);
    auto product = http.Get("/api/v1/product");
    ASSERT_TRUE(product);
    EXPECT_EQ(product->status, 200);
    // With two layers, layer 3 does not exist, which shows that --layers reached the running
    // server.
    EXPECT_EQ(http.Get("/api/v1/composition/layers/3")->status, 404);
    kill(sim.pid, SIGTERM);
    // An exit code of 0 requires the executable to handle SIGTERM itself; the default action would
    // end it by signal and give -1.
    EXPECT_EQ(sim.exitCode(), 0);
}

TEST(SimExecutable, HelpAndBadOptions) {
    Child help({"--help"});
    std::string text;
    // The output is read to its end before waiting, so the child cannot block on a full pipe while
    // the test waits for it to exit.
    for (auto line = help.line(); !line.empty(); line = help.line()) {
        text += line;
    }
    EXPECT_EQ(help.exitCode(), 0);
    for (const char* option : {"--host", "--port", "--layers", "--clips", "--load-delay-ms",
                               "--latency-ms", "--ignore-connect", "--stuck-open"}) {
        EXPECT_NE(text.find(option), std::string::npos) << option;
    }
    Child bad({"--frobnicate"});
    EXPECT_EQ(bad.exitCode(), 2);
}

} // namespace
} // namespace ambertide
