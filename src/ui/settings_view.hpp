#pragma once
// The sheet in which the operator changes the show's settings, sent to the coordinator as one
// patch. Main thread only; the save runs through the sheet's BackgroundCalls.

#include "core/config.hpp"
#include "ui/brand_sheet.hpp"

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace ambertide {

template <class E> class EnumChoice;
class ShowOperations;

class SettingsView : public BrandSheet {
public:
    explicit SettingsView(ShowOperations& showOperations, QWidget* parent = nullptr);

    // The patch the fields make now, or the input error that keeps it from being sent.
    nlohmann::json patch(std::string& inputError) const;
    // The stored settings changed while the sheet is open (from the command line, the VJ's
    // page): the fields show them, but for those the operator has changed.
    void showStored(const AppConfig& config);

protected:
    void startSave() override;

private:
    QLineEdit* field(const std::string& key, const QString& placeholder, int width);
    // `title` in English, translated for the heading.
    QWidget* section(const char* title);
    // `keepEdits`: fields changed since the last load keep what was typed.
    void load(const AppConfig& config, bool keepEdits = false);
    // The pre-flight list, redrawn every second while the sheet is open.
    void showPreflight();

    ShowOperations& operations;
    std::map<std::string, QLineEdit*> fields;
    EnumChoice<TextOutline>* outline;
    EnumChoice<QueueOrdering>* ordering;
    QPlainTextEdit* templatesField;
    QCheckBox* approval;
    QCheckBox* autoplay;
    QLabel* preflight;
    QLabel* changedElsewhere;
    // The settings the fields were last filled from.
    AppConfig loaded = AppConfig::defaults();
};

} // namespace ambertide
