/*
 * Turns the settings into JSON and applies a patch: the text is parsed, its content checked, and
 * only then handed to the show, whose result becomes the answer.
 */
#include "lan/operator_config.hpp"

#include "core/errors.hpp"
#include "core/setting_checks.hpp"

namespace ambertide {

nlohmann::json operatorSettings(const ShowOperations& show) {
    return settingValues(show.config());
}

nlohmann::json patchOperatorSettings(ShowOperations& show, const std::string& body) {
    // With exceptions off, broken text parses to a discarded value, which is no object, so the
    // next test refuses it too.
    const nlohmann::json patch = nlohmann::json::parse(body, nullptr, false);
    if (!patch.is_object()) {
        throw ShowError::badRequest("Send the settings as a JSON object");
    }
    try {
        checkSettingsPatch(patch);
    } catch (const ConfigValidationError& refused) {
        throw ShowError::badRequest(refused.what());
    }
    return settingValues(show.updateSettings(patch));
}

} // namespace ambertide
