/*
 * Draws random bytes from the kernel, builds UUIDs from them, and converts times to and from
 * fixed-width UTC text. Formatting and parsing use the same column positions, and parsing also
 * accepts text without milliseconds. Both work in UTC, whatever the local time zone.
 */
#include "core/ids.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <sys/random.h>

namespace ambertide {

std::string randomBytes(std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t filled = 0;
    while (filled < count) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // continues from what is already filled.
        ssize_t got = getrandom(bytes.data() + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error("The system's random source is unavailable");
        }
        filled += static_cast<std::size_t>(got);
    }
    return bytes;
}

std::string newUUID() {
    std::string b = randomBytes(16);
    // The top four bits of byte 6 become 0100, the version, and the top two of byte 8 become 10,
    // the variant. The text thus has '4' as its 13th hex digit and 8, 9, a or b as its 17th.
    b[6] = static_cast<char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<char>((b[8] & 0x3f) | 0x80);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out.push_back('-');
        }
        // Without the unsigned cast, a byte from 0x80 up could be negative where char is signed
        // and index outside the table.
        auto byte = static_cast<unsigned char>(b[i]);
        out.push_back(hex[byte >> 4]);
        out.push_back(hex[byte & 0x0f]);
    }
    return out;
}

std::string formatTimestamp(Timestamp time) {
    using namespace std::chrono;
    auto ms = floor<milliseconds>(time.time_since_epoch()).count();
    // Rounds down before the epoch too, so millis stays within 0 to 999. For -1 ms, (-1 - 999) /
    // 1000 gives second -1 and millis 999, written as 1969-12-31T23:59:59.999Z.
    auto secs = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    int millis = static_cast<int>(ms - static_cast<long long>(secs) * 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return buffer;
}

std::string nowTimestamp() {
    return formatTimestamp(std::chrono::system_clock::now());
}

namespace {

// Reads exactly count ASCII digits, with no sign or spaces allowed; out is written only on
// success.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
    if (at + count > text.size()) {
        return false;
    }
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    out = value;
    return true;
}

} // namespace

std::optional<Timestamp> parseTimestamp(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SS then ".sssZ" or "Z".
    int year, month, day, hour, minute, second, millis = 0;
    // The length test must come first, since the separators are then indexed directly. Twenty
    // characters is the shortest form, the one ending in "Z" without milliseconds.
    if (text.size() < 20 || !digits(text, 0, 4, year) || text[4] != '-' ||
        !digits(text, 5, 2, month) || text[7] != '-' || !digits(text, 8, 2, day) ||
        text[10] != 'T' || !digits(text, 11, 2, hour) || text[13] != ':' ||
        !digits(text, 14, 2, minute) || text[16] != ':' || !digits(text, 17, 2, second)) {
        return std::nullopt;
    }
    std::string_view rest = text.substr(19);
    if (rest.size() == 5 && rest[0] == '.' && rest[4] == 'Z') {
        if (!digits(rest, 1, 3, millis)) {
            return std::nullopt;
        }
    } else if (rest != "Z") {
        return std::nullopt;
    }
    // A day past the end of its month (31 April, 29 February outside leap years) is no date.
    const std::chrono::year_month_day date{std::chrono::year(year),
                                           std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    // Second 60 is accepted for leap seconds; timegm carries it over, so 23:59:60 becomes midnight
    // of the next day.
    if (!date.ok() || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    std::time_t secs = timegm(&tm);
    return Timestamp{} + std::chrono::seconds(secs) + std::chrono::milliseconds(millis);
}

} // namespace ambertide
