#pragma once
// What a phone is told when something failed: the failure's own text, with the show computer's
// file paths cut down to their file names, since they name its user and folders to anyone on
// the Wi-Fi. Pure functions, safe from any thread.

#include "http/http_message.hpp"

#include <exception>
#include <string>
#include <string_view>

namespace ambertide {

// Every absolute path in the text (alone, or quoted when it holds spaces) replaced by its last
// name; links (http://...) are left alone.
std::string withoutLocalPaths(std::string_view text);

// errorAnswer with the failure's text, paths cut.
HTTPResponse failureAnswer(int status, const std::exception_ptr& error);

} // namespace ambertide
