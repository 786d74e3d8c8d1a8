#include "app/import_command.hpp"

#include "app/app_coordinator.hpp"
#include "app/instance_lock.hpp"
#include "core/errors.hpp"
#include "core/message_list.hpp"
#include "state/show_state.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace ambertide {

int runImportCommand(const std::string& file, const std::string& root, std::ostream& out,
                     std::ostream& err) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    if (!(in && bytes << in.rdbuf())) {
        err << "Could not read " << file << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    MessageList list;
    try {
        list = readMessageList(bytes.str(), messageListFormatFor(file));
    } catch (const ShowError& refused) {
        err << file << ": " << refused.what() << "\n";
        return 1;
    }
    for (const RefusedLine& line : list.refused) {
        err << file << ":" << line.line << ": " << line.reason << ": " << line.text << "\n";
    }
    if (list.messages.empty()) {
        err << "Nothing to import from " << file << ".\n";
        return 1;
    }
    std::filesystem::create_directories(root);
    auto acquired = InstanceLock::acquire(root);
    if (auto* busy = std::get_if<InstanceLock::Busy>(&acquired)) {
        err << InstanceLock::busyMessage(root, *busy)
            << " Import the list from its window instead (Import a list).\n";
        return 1;
    }
    const auto options = AppCoordinator::productionOptions(root);
    ShowState state(std::make_shared<SQLiteStore>(options.dbPath));
    state.createItems(list.messages);
    out << "Queued " << list.messages.size() << " message(s) from " << file << " in " << root
        << "; " << list.refused.size()
        << " line(s) refused. Their cards are drawn when the show starts.\n";
    return 0;
}

} // namespace ambertide
