#pragma once
// What the operator has yet to notice: phone messages that came in, until seen, and the start of
// a Resolume outage. While the window is not the active one, each is also told to the desktop.
// Main thread only.

#include "state/show_snapshot.hpp"
#include "ui/desktop_notifier.hpp"

#include <memory>
#include <optional>
#include <set>
#include <string>

namespace ambertide {

class ShowAttention {
public:
    explicit ShowAttention(std::unique_ptr<DesktopNotifier> desktop);

    void setNotifier(std::unique_ptr<DesktopNotifier> desktop) { notifier = std::move(desktop); }
    // Takes in the show as it is now. What was listed at the first look is not new; `looking`:
    // the window is the active one, so the desktop is not told.
    void observe(const ShowSnapshot& snapshot, bool looking);

    bool isUnseen(const std::string& id) const { return unseen.contains(id); }
    std::size_t unseenCount() const { return unseen.size(); }
    void markSeen(const std::string& id) { unseen.erase(id); }
    void markAllSeen() { unseen.clear(); }

private:
    std::unique_ptr<DesktopNotifier> notifier;
    // Every item listed so far; none before the first look.
    std::optional<std::set<std::string>> known;
    std::set<std::string> unseen;
    bool inOutage = false;
};

} // namespace ambertide
