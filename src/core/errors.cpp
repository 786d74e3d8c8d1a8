/*
 * Sorts failures for reporting: a ShowError maps its kind to an HTTP status, and other exceptions
 * count as 500. Stored exceptions are examined by rethrowing them inside a try block, so the
 * matching handler picks the case.
 */
#include "core/errors.hpp"

#include <cerrno>
#include <fcntl.h>
#include <typeinfo>
#include <unistd.h>

namespace ambertide {

int ShowError::statusCode() const {
    switch (errorKind) {
    case Kind::NotFound:
        return 404;
    case Kind::Conflict:
        return 409;
    case Kind::Unavailable:
        return 503;
    case Kind::BadRequest:
        return 400;
    case Kind::Upstream:
        return 502;
    case Kind::InternalError:
        return 500;
    case Kind::Custom:
        return carriedStatus;
    }
    return 500;
}

// Probes by opening /dev/null and closing it again at once; errno is consulted only when that open
// fails.
bool outOfFileHandles() {
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (probe >= 0) {
        ::close(probe);
        return false;
    }
    return errno == EMFILE || errno == ENFILE;
}

// Call it only inside a catch block: a bare throw with no exception being handled terminates the
// program. A ShowError already has its meaning and passes through unchanged.
void rethrowNamingShortage() {
    try {
        throw;
    } catch (const ShowError&) {
        throw;
    } catch (...) {
        if (outOfFileHandles()) {
            throw FileHandleShortage();
        }
        throw;
    }
}

std::string describe(const std::exception_ptr& error) {
    if (!error) {
        return "Unknown error";
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::string text = e.what();
        // The reference keeps the dynamic type, so typeid names the derived class even though
        // std::exception is caught.
        return text.empty() ? std::string("Unexpected error (") + typeid(e).name() + ")" : text;
    } catch (...) {
        return "Unknown error";
    }
}

int statusCode(const std::exception_ptr& error) {
    if (!error) {
        return 500;
    }
    try {
        std::rethrow_exception(error);
    } catch (const ShowError& e) {
        return e.statusCode();
    } catch (...) {
        return 500;
    }
}

} // namespace ambertide
