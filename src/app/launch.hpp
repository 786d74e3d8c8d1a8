#pragma once
// Starting and ending the application from the command line. Runs on the main thread; SIGINT
// and SIGTERM are taken synchronously by that thread, never by a handler.

namespace ambertide {

// True when the process is a test host: the launch then builds nothing.
bool isRunningTests();

// The whole program: returns the process exit status. `argc` and `argv` outlive the call, as Qt
// requires of its application object.
int runApplication(int& argc, char** argv);

} // namespace ambertide
