#pragma once
// The answers for the browser app's page and files. A pure function, safe from any thread.

#include "http/http_message.hpp"

#include <string_view>

namespace ambertide {

// The app file at `path` ("/" or "/app/..."), with a policy that lets the page load and call
// nothing from elsewhere; 404 {"error": "Not found"} for a path the app does not have.
HTTPResponse webAppAnswer(std::string_view path);

} // namespace ambertide
