/*
 * Carries out one administration command and turns its result or failure into an exit status and
 * two texts. Check and import take paths of their own; the others build a patch, empty for a plain
 * read, and pass it to settingsOf. That function takes the instance lock and works on the store
 * itself, or, when a show holds the lock, asks that show over the control socket.
 * answerControlRequest is the other end of that exchange, and its "error" and "refused" fields
 * become the same exit statuses as a local failure.
 */
#include "app/admin_commands.hpp"

#include "app/control_socket.hpp"
#include "app/import_command.hpp"
#include "app/instance_lock.hpp"
#include "core/errors.hpp"
#include "core/setting_checks.hpp"
#include "store/sqlite_store.hpp"
#include "store/storage.hpp"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <variant>

namespace ambertide {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Keys whose values are masked in the full list and left out of the check's report. Get, set and
// the PIN command still print them to standard output.
bool isPin(const std::string& key) {
    return key == "pin" || key == "vjPin";
}

// As `config set` takes it back: text bare, a list as its words with commas between them.
std::string valueText(const json& value) {
    // Each word goes through this function again, so ["a", "b"] becomes a, b without quotes.
    // Anything else that is not text keeps its JSON form, such as true, 5 or null.
    if (value.is_array()) {
        std::string words;
        for (const json& word : value) {
            words += (words.empty() ? "" : ", ") + valueText(word);
        }
        return words;
    }
    return value.is_string() ? value.get<std::string>() : value.dump();
}

AdminOutcome failure(int status, const std::string& message) {
    return {status, "", message + "\n"};
}

AdminOutcome checkStored(const std::string& root) {
    const auto problems = invalidStoredSettings(root);
    // No value means there is nothing stored to check; an empty list means that everything stored
    // passed.
    if (!problems) {
        return {ADMIN_OK, "No show data in " + root + " yet: the defaults apply.\n", ""};
    }
    AdminOutcome outcome;
    for (const auto& problem : *problems) {
        outcome.err += "Invalid setting " + problem + "\n";
        outcome.status = ADMIN_FAILED;
    }
    if (outcome.status == ADMIN_OK) {
        outcome.out = "Every stored setting of " + root + " is valid.\n";
    }
    return outcome;
}

// The settings after the command, from the running show or else from the store.
std::variant<json, AdminOutcome> settingsOf(const std::string& root, const json& patch) {
    fs::create_directories(root);
    // Held until the function returns, so no other holder of the lock can change the store between
    // opening and updating it. The store is declared later and therefore closes before the lock is
    // released.
    auto acquired = InstanceLock::acquire(root);
    if (auto* busy = std::get_if<InstanceLock::Busy>(&acquired)) {
        // The running show owns the store, so the change is sent to it instead of being written
        // here.
        json request = patch.empty() ? json{{"command", "settings"}}
                                     : json{{"command", "update"}, {"patch", patch}};
        auto reply = ControlSocket::ask(root, request);
        if (!reply || !reply->is_object()) {
            return failure(ADMIN_FAILED, InstanceLock::busyMessage(root, *busy) +
                                             " It does not answer on its control socket; try "
                                             "again once it has started.");
        }
        if (reply->contains("error")) {
            // Keeps a refused value (status 2) apart from any other failure (status 1) across the
            // socket.
            return failure(reply->value("refused", false) ? ADMIN_REFUSED : ADMIN_FAILED,
                           reply->value("error", std::string()));
        }
        return reply->value("settings", json::object());
    }
    SQLiteStore store(Storage::makeDirectories(root).dbPath);
    return settingValues(patch.empty() ? store.getConfig() : store.updateConfig(patch));
}

} // namespace

std::optional<std::vector<std::string>> invalidStoredSettings(const std::string& root) {
    if (!fs::exists(root)) {
        return std::nullopt;
    }
    const std::string dbPath = Storage::makeDirectories(root).dbPath;
    // Tested before the store is opened, so a check does not open one where no show has been
    // saved.
    if (!fs::exists(dbPath)) {
        return std::nullopt;
    }
    SQLiteStore store(dbPath);
    const json stored = store.storedConfig();
    std::vector<std::string> problems;
    for (const auto& problem : settingProblems(stored)) {
        // Problems read "key: reason", so the key is the part before the first colon. With -5
        // stored, "autoplayGapMs: reason" becomes "autoplayGapMs: reason (stored: -5)". The key
        // must be present in `stored`, or at() throws.
        const std::string key = problem.substr(0, problem.find(':'));
        problems.push_back(isPin(key) ? problem
                                      : problem + " (stored: " + valueText(stored.at(key)) + ")");
    }
    return problems;
}

AdminOutcome runAdminCommand(const AdminCommand& command, const std::string& root) {
    using Kind = AdminCommand::Kind;
    try {
        if (command.kind == Kind::Check) {
            return checkStored(root);
        }
        if (command.kind == Kind::Import) {
            std::ostringstream out, err;
            const int status = runImportCommand(command.key, root, out, err);
            return {status, out.str(), err.str()};
        }
        // Stays empty for every command but set, which makes settingsOf read without writing.
        json patch = json::object();
        const auto& keys = settableKeys();
        // An unknown name is refused here, before the lock is tried or a running show is asked.
        if (command.kind == Kind::Get &&
            std::find(keys.begin(), keys.end(), command.key) == keys.end()) {
            return failure(ADMIN_REFUSED, command.key + ": no such setting");
        }
        if (command.kind == Kind::Set) {
            patch[command.key] = settingFromText(command.key, command.value);
        }
        auto settings = settingsOf(root, patch);
        if (auto* outcome = std::get_if<AdminOutcome>(&settings)) {
            return *outcome;
        }
        const json& values = std::get<json>(settings);
        AdminOutcome outcome;
        switch (command.kind) {
        case Kind::List:
            for (const auto& [key, value] : values.items()) {
                outcome.out += key + "=" + (isPin(key) ? "****" : valueText(value)) + "\n";
            }
            break;
        case Kind::Get:
        case Kind::Set:
            // For a set, this is the value as it stands after the update, not the text that was
            // typed. A key missing from the answer prints as null.
            outcome.out = command.key + "=" + valueText(values.value(command.key, json())) + "\n";
            break;
        case Kind::Pins:
            outcome.out = "Staff PIN: " + valueText(values.value("pin", json())) +
                          "\nVJ PIN: " + valueText(values.value("vjPin", json())) + "\n";
            break;
        case Kind::Check:
        case Kind::Import:
            break; // answered above
        }
        return outcome;
    } catch (const ConfigValidationError& error) {
        // Caught ahead of the general case, so that a refused value ends with status 2 rather than
        // 1.
        return failure(ADMIN_REFUSED, error.what());
    } catch (const std::exception& error) {
        return failure(ADMIN_FAILED, error.what());
    }
}

json answerControlRequest(ShowOperations& show, const json& request) {
    // A request without a command gets an empty one and falls through to the unknown command
    // answer.
    const std::string command = request.value("command", std::string());
    try {
        if (command == "settings") {
            return {{"settings", settingValues(show.config())}};
        }
        if (command == "update") {
            const json patch = request.value("patch", json::object());
            // Throws on a value that is not allowed, so a refused patch never reaches the show.
            checkSettingsPatch(patch);
            return {{"settings", settingValues(show.updateSettings(patch))}};
        }
        return {{"error", "Unknown command: " + command}};
    } catch (const ConfigValidationError& error) {
        // settingsOf reads this flag at the other end and exits as it would have for a local
        // refusal.
        return {{"error", error.what()}, {"refused", true}};
    } catch (...) {
        // Any other failure goes back as text without the flag, which the asking side reports as
        // ADMIN_FAILED.
        return {{"error", describe(std::current_exception())}};
    }
}

} // namespace ambertide
