#pragma once
// The browser app's files, compiled into the program: "/" is the page, "/app/..." its files.
// Immutable after start-up; safe to read from any thread.

#include <string_view>
#include <vector>

namespace ambertide {

struct WebAsset {
    std::string_view path;        // the URL path it answers, "/" or "/app/..."
    std::string_view contentType; // the Content-Type header value
    std::string_view bytes;
};

// Every file of the app.
const std::vector<WebAsset>& webAssets();

// The file answering a URL path (without query), matched exactly; null for anything else.
const WebAsset* findWebAsset(std::string_view path);

// Sent with every file: the page may load and call nothing from anywhere but this server, and
// card images only from this server or from the object URLs it makes of them.
inline constexpr std::string_view WEB_CONTENT_SECURITY_POLICY =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob:; "
    "connect-src 'self'; manifest-src 'self'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

} // namespace ambertide
