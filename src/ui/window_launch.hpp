#pragma once
// The program in window mode: builds the show, shows the operator window (or the failure panel,
// or the test host's placeholder), raises an already running window instead of starting a
// second show, and shuts the show down when the last window closes, on SIGINT, SIGTERM or SIGHUP
// and at logout (the wall cleared first). Runs on the main thread.

#include <QLabel>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ambertide {

struct CommandLine;
class ShowOperations;

// Why the show could not start: the wordmark, a title and the error, centred.
class FailurePanel : public QWidget {
    Q_OBJECT

public:
    explicit FailurePanel(const std::optional<std::string>& launchError, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// All a test host shows: nothing is built.
class TestHostPlaceholder : public QLabel {
public:
    explicit TestHostPlaceholder(QWidget* parent = nullptr);
};

struct WindowLaunch {
    // Names the show for the single-instance socket: its data directory.
    std::string instanceKey;
    // Builds the running show; a failure shows the failure panel.
    std::function<std::shared_ptr<ShowOperations>()> build;
    // Ends the show built by `build`, once the window has closed.
    std::function<void()> shutdown;
};

// The window's content for a launch: the operator window for a show, else the failure panel;
// the placeholder for a test host, where nothing is built. A failed build is written to
// standard error as an "[APP] " line.
std::unique_ptr<QWidget> launchContent(bool testHost, const WindowLaunch& launch);

// The whole window mode; returns the process exit status. `argc` and `argv` outlive the call,
// as Qt requires of its application object.
int runWindowApplication(int& argc, char** argv, const WindowLaunch& launch);

// The window mode of the command line: the show on its data directory, with the bundled
// Resolume stand-in for --demo.
int runWindowMode(const CommandLine& line, int& argc, char** argv);

} // namespace ambertide
