#pragma once
// Error kinds that operations report to the operator window and to the LAN API, and the two
// single points that turn any failure into text or an HTTP status.

#include <exception>
#include <stdexcept>
#include <string>

namespace ambertide {

class ShowError : public std::runtime_error {
public:
    enum class Kind {
        NotFound,
        Conflict,
        Unavailable,
        BadRequest,
        Upstream,
        InternalError,
        Custom
    };

    ShowError(Kind kind, const std::string& message, int customStatus = 500)
        : std::runtime_error(message), errorKind(kind), carriedStatus(customStatus) {}

    static ShowError notFound(const std::string& m) { return {Kind::NotFound, m}; }
    static ShowError conflict(const std::string& m) { return {Kind::Conflict, m}; }
    static ShowError unavailable(const std::string& m) { return {Kind::Unavailable, m}; }
    static ShowError badRequest(const std::string& m) { return {Kind::BadRequest, m}; }
    static ShowError upstream(const std::string& m) { return {Kind::Upstream, m}; }
    static ShowError internalError(const std::string& m) { return {Kind::InternalError, m}; }
    static ShowError custom(const std::string& m, int status) { return {Kind::Custom, m, status}; }

    Kind kind() const { return errorKind; }
    int statusCode() const;

private:
    Kind errorKind;
    int carriedStatus;
};

// Raised when an item refers to a photo that cannot be used for rendering.
class PhotoMissingError : public std::runtime_error {
public:
    PhotoMissingError()
        : std::runtime_error(
              "The photo for this message is missing. Remove it or upload it again.") {}
};

// The process or the system has no file descriptor to spare: a passing shortage of this
// computer, not a fault of the photo, the message or Resolume.
class FileHandleShortage : public ShowError {
public:
    FileHandleShortage()
        : ShowError(Kind::Unavailable, "The show computer is out of file handles. Nothing was "
                                       "lost; try again in a moment.") {}
};

// True when a new descriptor cannot be had right now (EMFILE or ENFILE), as after a failure
// whose cause is not otherwise known.
bool outOfFileHandles();
// Rethrows the failure being handled, as FileHandleShortage when descriptors are short right now
// (the failure then most likely came from the shortage).
[[noreturn]] void rethrowNamingShortage();

// The text of any failure: its own message when it carries one, else a generic rendering.
std::string describe(const std::exception_ptr& error);
// A ShowError by its kind; every other failure is 500.
int statusCode(const std::exception_ptr& error);

} // namespace ambertide
