#include "ui/preflight.hpp"

#include "ui/status_texts.hpp"

namespace ambertide {

std::vector<PreflightCheck> preflightChecks(const ServerStatus& status, const AppConfig& config,
                                            const std::optional<std::string>& joinAddress,
                                            std::size_t signedInPhones) {
    // Validation checks the layers and loads the clear clips; it passes only with both.
    const bool validated = status.resolume == ResolumeState::Connected;
    const std::string pending = "Checked once the composition is validated";
    const auto number = [](std::int64_t value) { return std::to_string(value); };
    return {
        {"Composition validated", validated,
         validated ? status.message.value_or("") : resolumeStatusText(status)},
        {"Wall layer " + number(config.wallLayer) + " and 4K layer " + number(config.screenLayer),
         validated, validated ? "" : pending},
        {"Clear clips loaded (wall clip " + number(config.wallClearClip) + ", 4K clip " +
             number(config.screenClearClip) + ")",
         validated, validated ? "" : pending},
        {"LAN listening", joinAddress.has_value(),
         joinAddress.value_or("Phones cannot join: the LAN server is not listening")},
        {"Phones signed in", signedInPhones > 0,
         signedInPhones == 0   ? std::string("None yet")
         : signedInPhones == 1 ? std::string("1 phone")
                               : number(static_cast<std::int64_t>(signedInPhones)) + " phones"},
    };
}

std::string preflightLine(const PreflightCheck& check) {
    std::string line = (check.ok ? "\u2713 " : "\u2717 ") + check.label;
    if (!check.detail.empty()) {
        line += " \u2014 " + check.detail;
    }
    return line;
}

} // namespace ambertide
