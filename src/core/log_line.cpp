/*
 * Writes log text to standard error, adding a priority prefix when that stream is the systemd
 * journal. A caller may give the priority; otherwise it is inferred from words in the text. The
 * journal check runs once, and its answer holds for the life of the process.
 */
#include "core/log_line.hpp"

#include <array>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace ambertide {

LogPriority priorityOf(std::string_view line) {
    // Words of the program's own failure and warning lines.
    static constexpr std::array<std::string_view, 8> FAILURES{
        "failed", "Failed", "error", "Error", "Unreachable", "Could not", "Cannot", "in use"};
    static constexpr std::array<std::string_view, 6> WARNINGS{
        "unavailable", "trying again", "neither surface", "Invalid", "Left ", "refused"};
    // Failure words are tried first, so "Could not connect, trying again" is an error although it
    // also has a warning word. Matching is case-sensitive and finds parts of words.
    for (std::string_view word : FAILURES) {
        if (line.find(word) != std::string_view::npos) {
            return LogPriority::Error;
        }
    }
    for (std::string_view word : WARNINGS) {
        if (line.find(word) != std::string_view::npos) {
            return LogPriority::Warning;
        }
    }
    return LogPriority::Info;
}

// systemd sets JOURNAL_STREAM to "device:inode" of the stream it connected. Child processes
// inherit the variable even when their output is redirected, so the descriptor's own numbers must
// match it.
bool isJournalStream(int descriptor, const std::optional<std::string>& journalStream) {
    struct stat status {};
    if (!journalStream || ::fstat(descriptor, &status) != 0) {
        return false;
    }
    return *journalStream == std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

bool logsToJournal() {
    static const bool journal = [] {
        const char* stream = std::getenv("JOURNAL_STREAM");
        return isJournalStream(STDERR_FILENO,
                               stream ? std::optional<std::string>(stream) : std::nullopt);
    }();
    return journal;
}

std::string logText(std::string_view text, LogPriority priority, bool journal) {
    std::string prefix;
    if (journal) {
        prefix.append("<").append(std::to_string(static_cast<int>(priority))).append(">");
    }
    std::string result;
    std::size_t start = 0;
    // Each line gets its own prefix because the journal reads priorities line by line. The <= lets
    // empty text still produce one line; after the last piece, start is size + 1 and the loop
    // ends.
    while (start <= text.size()) {
        std::size_t end = std::min(text.find('\n', start), text.size());
        result += prefix;
        result += text.substr(start, end - start);
        result += '\n';
        start = end + 1;
    }
    return result;
}

void writeLog(std::string_view text, std::optional<LogPriority> priority) {
    const std::string lines = logText(text, priority.value_or(priorityOf(text)), logsToJournal());
    // One write; a failing write is ignored.
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, lines.data(), lines.size());
}

} // namespace ambertide
