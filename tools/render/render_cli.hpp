#pragma once
// The card preview and photo intake command line. Runs on the main thread of its process, after
// the Qt application object exists.

#include <QStringList>

namespace ambertide {

// Prints one JSON object on standard output; errors go to standard error with a non-zero code.
int runRenderCli(const QStringList& arguments);

} // namespace ambertide
