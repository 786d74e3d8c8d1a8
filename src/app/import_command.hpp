#pragma once
// `ambertide import FILE`: a prepared list queued in the show of a data directory, from the
// command line. The show must not be open in another process (it would not see the new rows);
// the cards are drawn when the show next starts, as for every waiting message.

#include <ostream>
#include <string>

namespace ambertide {

// Reports every refused line on `err` as "FILE:LINE: reason: text", and what was queued on
// `out`. Returns the exit status: 0 when the list was queued, 1 when nothing was.
int runImportCommand(const std::string& file, const std::string& root, std::ostream& out,
                     std::ostream& err);

} // namespace ambertide
