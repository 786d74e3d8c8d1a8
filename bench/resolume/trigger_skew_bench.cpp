// How far apart the two surfaces start playing a sent card, REST against the OSC bundle, against
// the stand-in (load 40 ms, connect 25 ms): the skew the send log line reports, the true gap
// between the two clips' connects as the stand-in took them, and send to confirmed. Modes
// alternate within every round; figures are medians of the rounds' medians with their range.

#include "show_rig.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

namespace ambertide::bench {
namespace {

constexpr int SENDS_PER_ROUND = 20;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    auto n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

struct Figures {
    std::vector<double> reported, connectGap, confirm;
};

void sendRound(Rig& rig, TriggerMode mode, Figures& into) {
    rig.config.triggerMode = mode;
    Figures round;
    for (int i = 0; i < SENDS_PER_ROUND; ++i) {
        auto [live, timings] = rig.sendFresh(true);
        int clip = static_cast<int>(rig.config.wallStartSlot + *live.activeSlot);
        auto wall = rig.sim.connectedAt(static_cast<int>(rig.config.wallLayer), clip);
        auto screen = rig.sim.connectedAt(static_cast<int>(rig.config.screenLayer), clip);
        round.reported.push_back(timings.positionSkewMs.value_or(-1));
        round.connectGap.push_back(
            std::fabs(std::chrono::duration<double, std::milli>(*wall - *screen).count()));
        round.confirm.push_back(timings.triggerToConfirmMs);
    }
    into.reported.push_back(median(round.reported));
    into.connectGap.push_back(median(round.connectGap));
    into.confirm.push_back(median(round.confirm));
}

void print(const char* what, const std::vector<double>& rounds) {
    auto [low, high] = std::minmax_element(rounds.begin(), rounds.end());
    std::printf("  %-34s %7.2f ms (%.2f-%.2f)\n", what, median(rounds), *low, *high);
}

} // namespace
} // namespace ambertide::bench

int main() {
    using namespace ambertide;
    using namespace ambertide::bench;
    int rounds = std::getenv("ROUNDS") ? std::atoi(std::getenv("ROUNDS")) : 5;
    std::printf("trigger skew against the stand-in: %d alternating rounds of %d pre-staged "
                "sends per mode\nload average (1, 5, 15 min): %s at the start\n",
                rounds, SENDS_PER_ROUND, loadAverage().c_str());
    Rig rig;
    std::map<TriggerMode, Figures> figures;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < 2; ++i) {
            auto mode = (round + i) % 2 ? TriggerMode::OscBundle : TriggerMode::Rest;
            sendRound(rig, mode, figures[mode]);
        }
    }
    for (auto mode : {TriggerMode::Rest, TriggerMode::OscBundle}) {
        std::printf("%s\n", std::string(toText(mode)).c_str());
        print("position skew in the send log line", figures[mode].reported);
        print("gap between the clips' connects", figures[mode].connectGap);
        print("trigger to confirmed", figures[mode].confirm);
    }
    std::printf("load average (1, 5, 15 min): %s at the end\n", loadAverage().c_str());
    return 0;
}
