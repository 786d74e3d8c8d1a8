/*
 * Writes JSON text by two routes. Single strings, numbers and booleans are formatted here, while
 * arrays and objects go whole to the nlohmann serializer. The routes differ for reals: 3.0 alone
 * becomes "3", but inside an array the serializer writes "3.0".
 */
#include "core/json_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace ambertide {

std::string jsonEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    // Control characters are single bytes in UTF-8, so bytes can be scanned directly.
    for (char c : text) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned char>(c));
                out += buffer;
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
    return out;
}

namespace {

std::string realText(double value) {
    // JSON has no notation for NaN or infinity.
    if (!std::isfinite(value)) {
        return "null";
    }
    // The magnitude limit keeps the cast well inside the 64-bit range. So 3.0 gives "3" and -0.0
    // gives "0", while 2.5 falls through to the shortest text that reads back as the same double.
    if (std::round(value) == value && std::fabs(value) < 1e15) {
        return std::to_string(static_cast<std::int64_t>(value));
    }
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars adds no terminating zero, so the end pointer sets the length.
    return std::string(buffer, result.ptr);
}

} // namespace

std::string jsonScalar(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::string:
        return jsonEscape(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::boolean:
        return value.get<bool>() ? "true" : "false";
    case nlohmann::json::value_t::number_integer:
        return std::to_string(value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
        return std::to_string(value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
        return realText(value.get<double>());
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object:
        // nlohmann keeps object keys sorted ascending.
        return encodeJSON(value);
    default:
        return "null";
    }
}

std::string encodeJSON(const nlohmann::json& value) {
    try {
        // The strict handler throws on invalid UTF-8, and one bad string anywhere inside turns the
        // entire value into "null".
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        return "null";
    }
}

} // namespace ambertide
