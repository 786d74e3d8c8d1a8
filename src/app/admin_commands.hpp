#pragma once
// The administration commands: a show's settings read and changed from the command line. While a
// show runs on the data directory a change goes to it through its control socket and takes
// effect as a settings save does; else it is stored, checked the same way, under the
// directory's instance lock. PIN values are written to standard output only, never to standard
// error, which may be a log.

#include "app/command_line.hpp"
#include "state/show_operations.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace ambertide {

// Exit statuses of the commands.
inline constexpr int ADMIN_OK = 0;
inline constexpr int ADMIN_FAILED = 1;
inline constexpr int ADMIN_REFUSED = 2;

struct AdminOutcome {
    int status = ADMIN_OK;
    // For standard output and standard error.
    std::string out;
    std::string err;
};

// Every stored setting of `root` that the settings view's checks refuse, as "key: reason
// (stored: value)", a PIN without its value; none when `root` holds no show yet.
std::optional<std::vector<std::string>> invalidStoredSettings(const std::string& root);

// Runs the command on the show data under `root`.
AdminOutcome runAdminCommand(const AdminCommand& command, const std::string& root);

// The running show's side of the control socket: {"command": "settings"} answers
// {"settings": {...}}, {"command": "update", "patch": {...}} saves the patch and answers the new
// settings, a failure {"error": text, "refused": true when the value was refused}.
nlohmann::json answerControlRequest(ShowOperations& show, const nlohmann::json& request);

} // namespace ambertide
