#include "ui/settings_view.hpp"

#include "app/join_code.hpp"
#include "core/message_template.hpp"
#include "state/show_operations.hpp"
#include "ui/brand.hpp"
#include "ui/preflight.hpp"
#include "ui/segmented_choice.hpp"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <array>
#include <charconv>
#include <limits>

namespace ambertide {

namespace {

constexpr std::int64_t MEGABYTE = 1048576;

// A patch key, the integer field it comes from (or none for text), and its caption for input
// errors. Listed in the order the patch is built.
struct PatchKey {
    const char* key;
    bool integer;
    const char* caption;
};
constexpr std::array<PatchKey, 23> PATCH_KEYS{{
    {"wallWidth", true, "Wide wall width"},
    {"wallHeight", true, "Wide wall height"},
    {"wallLayer", true, "Wide wall Layer"},
    {"wallStartSlot", true, "Wide wall Slots"},
    {"wallClipCount", true, "Wide wall Count"},
    {"wallClearClip", true, "Wide wall Clear"},
    {"screenLayer", true, "4K screens Layer"},
    {"screenStartSlot", true, "4K screens Slots"},
    {"screenClipCount", true, "4K screens Count"},
    {"screenClearClip", true, "4K screens Clear"},
    {"textColor", false, "Text color"},
    {"textOutline", false, "Outline"},
    {"minWallLetterHeight", true, "Smallest letters (px)"},
    {"fadeDurationMs", true, "Fade (ms)"},
    {"autoClearAfterMs", true, "Auto clear (ms)"},
    {"queueOrdering", false, "Queue order"},
    {"flaggedWords", false, "Flagged words"},
    {"autoplayGapMs", true, "Autoplay gap (ms)"},
    {"resolumeHost", false, "Host"},
    {"resolumeRestPort", true, "REST port"},
    {"pin", false, "Staff PIN"},
    {"maxUploadSizeBytes", true, "Max upload (MB)"},
    {"lanPort", true, "LAN port"},
}};

std::optional<std::int64_t> parseInteger(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

QString number(std::int64_t value) {
    return QString::number(value);
}

QString outlineLabel(TextOutline outline) {
    const std::string_view text = toText(outline);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString orderingLabel(QueueOrdering ordering) {
    switch (ordering) {
    case QueueOrdering::Newest:
        return QStringLiteral("Newest first");
    case QueueOrdering::Oldest:
        return QStringLiteral("Oldest first");
    }
    return {};
}

// The words of a comma-separated list, trimmed, without empty ones.
nlohmann::json wordList(const QString& text) {
    nlohmann::json words = nlohmann::json::array();
    for (const QString& word : text.split(QLatin1Char(','))) {
        if (!word.trimmed().isEmpty()) {
            words.push_back(word.trimmed().toStdString());
        }
    }
    return words;
}

} // namespace

SettingsView::SettingsView(ShowOperations& showOperations, QWidget* parent)
    : BrandSheet(QStringLiteral("Settings"), parent), operations(showOperations) {
    setObjectName(QStringLiteral("settingsView"));
    setFixedWidth(640);
    setMaximumHeight(720);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget "
                                         "{ background: transparent; }"));
    auto* sections = new QWidget(scroll);
    auto* column = new QVBoxLayout(sections);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(12);
    scroll->setWidget(sections);
    content()->addWidget(scroll);

    auto addRow = [](QWidget* panel, const QString& caption, QWidget* widget) {
        static_cast<QFormLayout*>(panel->layout())->addRow(sheetCaption(caption, panel), widget);
    };
    auto fieldRow = [this](QWidget* panel,
                           std::initializer_list<std::pair<const char*, QString>> parts) {
        auto* row = new QWidget(panel);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        for (const auto& [key, caption] : parts) {
            auto* cell = new QVBoxLayout;
            cell->setSpacing(3);
            cell->addWidget(sheetCaption(caption, row));
            auto* input = field(key, QString(), 80);
            input->setParent(row);
            cell->addWidget(input);
            line->addLayout(cell);
        }
        line->addStretch(1);
        return row;
    };

    auto addNote = [](QWidget* panel, const QString& text) {
        auto* note = new QLabel(text, panel);
        note->setWordWrap(true);
        note->setFont(Brand::font(12));
        setTextColor(*note, Brand::supporting());
        static_cast<QFormLayout*>(panel->layout())->addRow(note);
    };

    QWidget* resolume = section(QStringLiteral("Resolume"));
    addRow(resolume, QStringLiteral("Host"),
           field("resolumeHost", QStringLiteral("127.0.0.1"), 220));
    addRow(resolume, QStringLiteral("REST port"),
           field("resolumeRestPort", QStringLiteral("8080"), 120));
    addNote(resolume,
            QStringLiteral("Resolume's webserver must be enabled under Preferences > Webserver."));
    preflight = new QLabel(resolume);
    preflight->setObjectName(QStringLiteral("preflightList"));
    preflight->setAccessibleName(QStringLiteral("Before doors open"));
    preflight->setWordWrap(true);
    preflight->setFont(Brand::font(13));
    preflight->setTextFormat(Qt::PlainText);
    static_cast<QFormLayout*>(resolume->layout())
        ->addRow(sheetCaption(QStringLiteral("Before doors open"), resolume), preflight);
    column->addWidget(resolume);
    auto* preflightTicker = new QTimer(this);
    preflightTicker->setInterval(1000);
    connect(preflightTicker, &QTimer::timeout, this, [this] { showPreflight(); });
    preflightTicker->start();
    showPreflight();

    QWidget* wall = section(QStringLiteral("Wide wall"));
    auto* size = new QWidget(wall);
    auto* sizeLine = new QHBoxLayout(size);
    sizeLine->setContentsMargins(0, 0, 0, 0);
    sizeLine->setSpacing(6);
    sizeLine->addWidget(field("wallWidth", QString(), 100));
    sizeLine->addWidget(new QLabel(QStringLiteral("\u00d7"), size));
    sizeLine->addWidget(field("wallHeight", QString(), 100));
    sizeLine->addStretch(1);
    addRow(wall, QStringLiteral("Size"), size);
    static_cast<QFormLayout*>(wall->layout())
        ->addRow(fieldRow(wall, {{"wallLayer", QStringLiteral("Layer")},
                                 {"wallStartSlot", QStringLiteral("Slots")},
                                 {"wallClipCount", QStringLiteral("Count")},
                                 {"wallClearClip", QStringLiteral("Clear")}}));
    column->addWidget(wall);

    QWidget* screen = section(QStringLiteral("4K screens"));
    static_cast<QFormLayout*>(screen->layout())
        ->addRow(fieldRow(screen, {{"screenLayer", QStringLiteral("Layer")},
                                   {"screenStartSlot", QStringLiteral("Slots")},
                                   {"screenClipCount", QStringLiteral("Count")},
                                   {"screenClearClip", QStringLiteral("Clear")}}));
    column->addWidget(screen);

    QWidget* style = section(QStringLiteral("Card style"));
    addRow(style, QStringLiteral("Text color"), field("textColor", QStringLiteral("#FFFFFF"), 140));
    outline = new EnumChoice<TextOutline>(outlineLabel, 300, style);
    outline->setObjectName(QStringLiteral("outlineChoice"));
    outline->setAccessibleName(QStringLiteral("Outline"));
    addRow(style, QStringLiteral("Outline"), outline);
    addRow(style, QStringLiteral("Smallest letters (px)"),
           field("minWallLetterHeight", QStringLiteral("0"), 100));
    addNote(style, QStringLiteral("Messages whose letters on the wall come out smaller are pointed "
                                  "out before they air. 0: a tenth of the wall's height."));
    column->addWidget(style);

    QWidget* show = section(QStringLiteral("Show"));
    addRow(show, QStringLiteral("Fade (ms)"), field("fadeDurationMs", QString(), 110));
    addRow(show, QStringLiteral("Auto clear (ms)"), field("autoClearAfterMs", QString(), 140));
    ordering = new EnumChoice<QueueOrdering>(orderingLabel, 300, show);
    ordering->setObjectName(QStringLiteral("orderingChoice"));
    ordering->setAccessibleName(QStringLiteral("Queue order"));
    addRow(show, QStringLiteral("Queue order"), ordering);
    column->addWidget(show);

    QWidget* saved = section(QStringLiteral("Templates"));
    templatesField = new QPlainTextEdit(saved);
    templatesField->setObjectName(QStringLiteral("templatesField"));
    templatesField->setAccessibleName(QStringLiteral("Templates, one a line"));
    templatesField->setTabChangesFocus(true);
    templatesField->setFixedHeight(110);
    static_cast<QFormLayout*>(saved->layout())->addRow(templatesField);
    addNote(saved, QStringLiteral("One template a line; ____ marks the blank the cursor goes to."));
    column->addWidget(saved);
    QWidget* flow = section(QStringLiteral("Approval and autoplay"));
    approval = new QCheckBox(QStringLiteral("Phone messages need approval"), flow);
    approval->setObjectName(QStringLiteral("phoneMessagesNeedApprovalBox"));
    static_cast<QFormLayout*>(flow->layout())->addRow(approval);
    addRow(flow, QStringLiteral("Flagged words"),
           field("flaggedWords", QStringLiteral("word, another word"), 340));
    addNote(flow, QStringLiteral("A phone message with one of these words waits for approval "
                                 "whatever the setting above. Separate them with commas."));
    autoplay = new QCheckBox(QStringLiteral("Autoplay the queue, oldest first"), flow);
    autoplay->setObjectName(QStringLiteral("autoplayBox"));
    static_cast<QFormLayout*>(flow->layout())->addRow(autoplay);
    addRow(flow, QStringLiteral("Autoplay gap (ms)"), field("autoplayGapMs", QString(), 110));
    column->addWidget(flow);

    QWidget* lan = section(QStringLiteral("LAN"));
    addRow(lan, QStringLiteral("Staff PIN"), field("pin", QStringLiteral("4821"), 120));
    addRow(lan, QStringLiteral("LAN port"), field("lanPort", QString(), 120));
    addRow(lan, QStringLiteral("Max upload (MB)"), field("maxUploadSizeBytes", QString(), 120));
    column->addWidget(lan);
    column->addStretch(1);

    // Before the sheet is filled the fields hold the defaults; then the stored values.
    load(AppConfig::defaults());
    load(operations.config());
    QStringList lines;
    for (const std::string& text : operations.templates()) {
        lines << QString::fromStdString(text);
    }
    templatesField->setPlainText(lines.join(QLatin1Char('\n')));
    const int wanted = sections->sizeHint().height() + 200;
    resize(640, std::min(720, wanted));
}

void SettingsView::showPreflight() {
    const auto port = operations.listeningLanPort();
    const std::vector<std::string> addresses = lanAddresses();
    const std::optional<std::string> address =
        port ? std::optional(joinUrl(addresses.empty() ? "127.0.0.1" : addresses.front(), *port))
             : std::nullopt;
    QStringList lines;
    for (const PreflightCheck& check : preflightChecks(operations.status(), operations.config(),
                                                       address, operations.signedInPhones())) {
        lines << QString::fromStdString(preflightLine(check));
    }
    preflight->setText(lines.join(QLatin1Char('\n')));
}

QWidget* SettingsView::section(const QString& title) {
    auto* panel = new BrandContentPanel(14, 12, this);
    panel->setObjectName(QStringLiteral("section") + QString(title).remove(QLatin1Char(' ')));
    auto* form = new QFormLayout(panel);
    form->setContentsMargins(panel->contentsMargins());
    panel->setContentsMargins(0, 0, 0, 0);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setHorizontalSpacing(14);
    form->setVerticalSpacing(8);
    auto* heading = new QLabel(title, panel);
    heading->setFont(Brand::font(15, QFont::Bold));
    setTextColor(*heading, Brand::magenta());
    form->addRow(heading);
    return panel;
}

QLineEdit* SettingsView::field(const std::string& key, const QString& placeholder, int width) {
    auto* input = new QLineEdit(this);
    input->setObjectName(QString::fromStdString(key) + QStringLiteral("Field"));
    input->setPlaceholderText(placeholder);
    input->setFixedWidth(width);
    for (const PatchKey& entry : PATCH_KEYS) {
        if (key == entry.key) {
            input->setAccessibleName(QString::fromUtf8(entry.caption));
            if (entry.integer) {
                // Whole numbers only.
                input->setValidator(new QRegularExpressionValidator(
                    QRegularExpression(QStringLiteral("-?[0-9]*")), input));
            }
        }
    }
    fields[key] = input;
    return input;
}

void SettingsView::load(const AppConfig& config) {
    auto set = [this](const char* key, const QString& value) { fields.at(key)->setText(value); };
    set("wallWidth", number(config.wallWidth));
    set("wallHeight", number(config.wallHeight));
    set("wallLayer", number(config.wallLayer));
    set("wallStartSlot", number(config.wallStartSlot));
    set("wallClipCount", number(config.wallClipCount));
    set("wallClearClip", number(config.wallClearClip));
    set("screenLayer", number(config.screenLayer));
    set("screenStartSlot", number(config.screenStartSlot));
    set("screenClipCount", number(config.screenClipCount));
    set("screenClearClip", number(config.screenClearClip));
    set("textColor", QString::fromStdString(config.textColor));
    set("minWallLetterHeight", number(config.minWallLetterHeight));
    set("fadeDurationMs", number(config.fadeDurationMs));
    set("autoClearAfterMs", number(config.autoClearAfterMs));
    set("autoplayGapMs", number(config.autoplayGapMs));
    QStringList words;
    for (const std::string& word : config.flaggedWords) {
        words << QString::fromStdString(word);
    }
    set("flaggedWords", words.join(QStringLiteral(", ")));
    approval->setChecked(config.phoneMessagesNeedApproval);
    autoplay->setChecked(config.autoplay);
    set("resolumeHost", QString::fromStdString(config.resolumeHost));
    set("resolumeRestPort", number(config.resolumeRestPort));
    set("pin", QString::fromStdString(config.pin));
    set("maxUploadSizeBytes", number(config.maxUploadSizeBytes / MEGABYTE));
    set("lanPort", number(config.lanPort));
    outline->setCurrent(config.textOutline);
    ordering->setCurrent(config.queueOrdering);
}

nlohmann::json SettingsView::patch(std::string& inputError) const {
    nlohmann::json result = nlohmann::json::object();
    for (const PatchKey& entry : PATCH_KEYS) {
        const std::string key = entry.key;
        if (key == "textOutline") {
            result[key] = std::string(toText(outline->current()));
            continue;
        }
        if (key == "queueOrdering") {
            result[key] = std::string(toText(ordering->current()));
            continue;
        }
        if (key == "flaggedWords") {
            result[key] = wordList(fields.at(key)->text());
            continue;
        }
        const std::string text = fields.at(key)->text().toStdString();
        if (!entry.integer) {
            result[key] = text;
            continue;
        }
        auto value = parseInteger(text);
        if (!value) {
            inputError = std::string("Enter a whole number for ") + entry.caption + ".";
            return nullptr;
        }
        if (key == "maxUploadSizeBytes") {
            constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max() / MEGABYTE;
            if (*value > largest || *value < -largest) {
                inputError = "Max upload (MB) is too large.";
                return nullptr;
            }
            *value *= MEGABYTE;
        }
        result[key] = *value;
    }
    result["phoneMessagesNeedApproval"] = approval->isChecked();
    result["autoplay"] = autoplay->isChecked();
    return result;
}

void SettingsView::startSave() {
    std::string inputError;
    nlohmann::json changes = patch(inputError);
    if (changes.is_null()) {
        setErrorText(inputError);
        return;
    }
    // Templates are checked here, so a refused one stops the save before anything is stored.
    std::vector<std::string> templates;
    for (const QString& line : templatesField->toPlainText().split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty()) {
            templates.push_back(line.toStdString());
        }
    }
    try {
        templates = checkedTemplates(templates);
    } catch (const ShowError& refused) {
        setErrorText(refused.what());
        return;
    }
    saveInBackground([&show = operations, changes, templates] {
        AppConfig saved = show.updateSettings(changes);
        show.saveTemplates(templates);
        return saved;
    });
}

} // namespace ambertide
