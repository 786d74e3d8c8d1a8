/*
 * Turns the reported server status, the configuration, the join address and the phone count into a
 * fixed list of five checks, and formats one check as a line of text. Nothing is probed here: the
 * first three checks all follow from the one Resolume state, the other two from the arguments.
 */
#include "ui/preflight.hpp"

#include "ui/status_texts.hpp"

#include <QCoreApplication>

namespace ambertide {

namespace {

// The context must match the one in the QT_TRANSLATE_NOOP marks below, or the lookup finds nothing
// and returns the English source.
QString translated(const char* source) {
    return QCoreApplication::translate("ambertide::Preflight", source);
}

} // namespace

// A missing `joinAddress` means that the LAN server is not listening, and fails that check. The
// phone count picks its own wording: 0 gives "None yet", 1 "1 phone", 2 "2 phones".
std::vector<PreflightCheck> preflightChecks(const ServerStatus& status, const AppConfig& config,
                                            const std::optional<std::string>& joinAddress,
                                            std::size_t signedInPhones) {
    // Validation checks the layers and loads the clear clips; it passes only with both.
    const bool validated = status.resolume == ResolumeState::Connected;
    // Shown for the layers and the clips while validation is outstanding, since nothing is known
    // about either yet.
    const std::string pending =
        translated(
            QT_TRANSLATE_NOOP("ambertide::Preflight", "Checked once the composition is validated"))
            .toStdString();
    return {
        {translated(QT_TRANSLATE_NOOP("ambertide::Preflight", "Composition validated"))
             .toStdString(),
         validated, validated ? status.message.value_or("") : resolumeStatusText(status)},
        {translated(QT_TRANSLATE_NOOP("ambertide::Preflight", "Wall layer %1 and 4K layer %2"))
             .arg(config.wallLayer)
             .arg(config.screenLayer)
             .toStdString(),
         validated, validated ? "" : pending},
        {translated(QT_TRANSLATE_NOOP("ambertide::Preflight",
                                      "Clear clips loaded (wall clip %1, 4K clip %2)"))
             .arg(config.wallClearClip)
             .arg(config.screenClearClip)
             .toStdString(),
         validated, validated ? "" : pending},
        {translated(QT_TRANSLATE_NOOP("ambertide::Preflight", "LAN listening")).toStdString(),
         joinAddress.has_value(),
         joinAddress.value_or(
             translated(QT_TRANSLATE_NOOP("ambertide::Preflight",
                                          "Phones cannot join: the LAN server is not listening"))
                 .toStdString())},
        {translated(QT_TRANSLATE_NOOP("ambertide::Preflight", "Phones signed in")).toStdString(),
         signedInPhones > 0,
         signedInPhones == 0
             ? translated(QT_TRANSLATE_NOOP("ambertide::Preflight", "None yet")).toStdString()
         : signedInPhones == 1
             ? translated(QT_TRANSLATE_NOOP("ambertide::Preflight", "1 phone")).toStdString()
             : translated(QT_TRANSLATE_NOOP("ambertide::Preflight", "%1 phones"))
                   .arg(signedInPhones)
                   .toStdString()},
    };
}

std::string preflightLine(const PreflightCheck& check) {
    std::string line = (check.ok ? "\u2713 " : "\u2717 ") + check.label;
    // A passed layer check has no detail, so with layers 2 and 3 the line ends after "Wall layer 2
    // and 4K layer 3", without a dangling dash.
    if (!check.detail.empty()) {
        line += " \u2014 " + check.detail;
    }
    return line;
}

} // namespace ambertide
