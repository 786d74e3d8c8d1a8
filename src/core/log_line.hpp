#pragma once
// The program's log: one line per write to standard error, so lines of concurrent threads never
// interleave. When standard error is the systemd journal (its JOURNAL_STREAM names that very
// stream), each line carries its syslog priority, so that `journalctl -p err` finds the
// failures. Safe from any thread.

#include <optional>
#include <string>
#include <string_view>

namespace ambertide {

enum class LogPriority { Error = 3, Warning = 4, Info = 6 };

// The priority a line of the log reads as: a failure, a warning, or news.
LogPriority priorityOf(std::string_view line);

// True when JOURNAL_STREAM ("device:inode") names the stream open as `descriptor`.
bool isJournalStream(int descriptor, const std::optional<std::string>& journalStream);

// Whether standard error is the journal, decided once per process.
bool logsToJournal();

// `text` as the log's lines: with a "<N>" priority prefix on every line for the journal.
std::string logText(std::string_view text, LogPriority priority, bool journal);

// Writes `text` (one or more lines, without the final line break) to standard error, of the
// priority given or else read from the line.
void writeLog(std::string_view text, std::optional<LogPriority> priority = std::nullopt);

} // namespace ambertide
