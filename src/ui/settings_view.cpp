/*
 * Builds the settings sheet, fills it from the stored configuration and turns it back into a JSON
 * patch when it is saved. Line edits are kept in a map under their configuration key, and one key
 * table gives their validators, accessible names and error captions as well as the order of the
 * patch. Every section has to be built before the first load, which looks its fields up by key.
 * The last loaded configuration is kept as the baseline that tells the operator's edits from
 * untouched values when the stored settings change under an open sheet. Saving checks the fields
 * and then the templates on the spot, and only then hands copies of both to a background job.
 */
#include "ui/settings_view.hpp"

#include "app/join_code.hpp"
#include "core/message_template.hpp"
#include "state/show_operations.hpp"
#include "ui/brand.hpp"
#include "ui/preflight.hpp"
#include "ui/segmented_choice.hpp"

#include <QCheckBox>
#include <QCoreApplication>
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

// Bytes in one megabyte, 1024 * 1024. The upload limit is stored in bytes and typed in megabytes,
// so fieldTexts() divides by this and patch() multiplies by it; both must use the same factor.
constexpr std::int64_t MEGABYTE = 1048576;

// A patch key, the integer field it comes from (or none for text), and its caption for input
// errors. Listed in the order the patch is built.
struct PatchKey {
    // The configuration's name for the value. It is also the key in the fields map and, with
    // "Field" appended, the object name of the line edit.
    const char* key;
    // True makes field() limit typing to a number and makes patch() send a JSON number; false
    // sends the text as it was typed.
    bool integer;
    // English source text, only marked for translation here. It is translated at each use, because
    // the table is a compile-time constant and knows no language.
    const char* caption;
};
// The size must match the list. A leftover entry would have a null key, which field() and patch()
// use as a string. Apart from textOutline and queueOrdering, which are segmented choices, each key
// here needs a line edit made by field(), or the lookup in patch() throws. The two check boxes are
// not listed; patch() adds them at its end.
constexpr std::array<PatchKey, 23> PATCH_KEYS{{
    {"wallWidth", true, QT_TRANSLATE_NOOP("SettingsView", "Wide wall width")},
    {"wallHeight", true, QT_TRANSLATE_NOOP("SettingsView", "Wide wall height")},
    {"wallLayer", true, QT_TRANSLATE_NOOP("SettingsView", "Wide wall Layer")},
    {"wallStartSlot", true, QT_TRANSLATE_NOOP("SettingsView", "Wide wall Slots")},
    {"wallClipCount", true, QT_TRANSLATE_NOOP("SettingsView", "Wide wall Count")},
    {"wallClearClip", true, QT_TRANSLATE_NOOP("SettingsView", "Wide wall Clear")},
    {"screenLayer", true, QT_TRANSLATE_NOOP("SettingsView", "4K screens Layer")},
    {"screenStartSlot", true, QT_TRANSLATE_NOOP("SettingsView", "4K screens Slots")},
    {"screenClipCount", true, QT_TRANSLATE_NOOP("SettingsView", "4K screens Count")},
    {"screenClearClip", true, QT_TRANSLATE_NOOP("SettingsView", "4K screens Clear")},
    {"textColor", false, QT_TRANSLATE_NOOP("SettingsView", "Text color")},
    {"textOutline", false, QT_TRANSLATE_NOOP("SettingsView", "Outline")},
    {"minWallLetterHeight", true, QT_TRANSLATE_NOOP("SettingsView", "Smallest letters (px)")},
    {"fadeDurationMs", true, QT_TRANSLATE_NOOP("SettingsView", "Fade (ms)")},
    {"autoClearAfterMs", true, QT_TRANSLATE_NOOP("SettingsView", "Auto clear (s)")},
    {"queueOrdering", false, QT_TRANSLATE_NOOP("SettingsView", "Queue order")},
    {"flaggedWords", false, QT_TRANSLATE_NOOP("SettingsView", "Flagged words")},
    {"autoplayGapMs", true, QT_TRANSLATE_NOOP("SettingsView", "Autoplay gap (ms)")},
    {"resolumeHost", false, QT_TRANSLATE_NOOP("SettingsView", "Host")},
    {"resolumeRestPort", true, QT_TRANSLATE_NOOP("SettingsView", "REST port")},
    {"pin", false, QT_TRANSLATE_NOOP("SettingsView", "Staff PIN")},
    {"maxUploadSizeBytes", true, QT_TRANSLATE_NOOP("SettingsView", "Max upload (MB)")},
    {"lanPort", true, QT_TRANSLATE_NOOP("SettingsView", "LAN port")},
}};

// Accepts a whole decimal number with an optional minus sign and nothing else. "-12" gives -12,
// while "", "-", "+5", " 5", "12a" and a number beyond 64 bits give none.
std::optional<std::int64_t> parseInteger(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars() stops at the first character it cannot use and still reports success, so "12a"
    // would pass as 12 without the comparison of stop with end.
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

QString number(std::int64_t value) {
    return QString::number(value);
}

// Stored milliseconds as seconds: "180", or "1.5" for a stored time that is no whole second, so
// saving it unchanged sends the same milliseconds back.
QString secondsText(std::int64_t ms) {
    QString text = number(ms / 1000);
    // The remainder is padded to three digits before its trailing zeros go, because its leading
    // zeros carry value: 1050 ms leaves 50, which becomes "050", then "05", and the text is
    // "1.05". Without the padding it would read "1.5".
    if (const std::int64_t rest = ms % 1000; rest != 0) {
        QString fraction = QString::number(rest < 0 ? -rest : rest).rightJustified(3, u'0');
        while (fraction.endsWith(u'0')) {
            fraction.chop(1);
        }
        text += u'.' + fraction;
    }
    return text;
}

// Seconds typed with at most three decimals ("." or ",") as milliseconds; none when not a number
// of seconds or too large to store.
std::optional<std::int64_t> secondsToMs(const std::string& text) {
    // Splits at the first separator. Without one, point is npos, whole takes the entire text and
    // the fraction stays empty. A second separator ends up in the fraction, where parseInteger()
    // refuses it.
    const auto point = text.find_first_of(".,");
    const std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    // More than three decimals would be finer than a millisecond. The check also keeps 3 -
    // fraction.size() below from wrapping round. "2." is refused as unfinished, though the field's
    // validator lets it be typed.
    if (fraction.size() > 3 || (point != std::string::npos && fraction.empty())) {
        return std::nullopt;
    }
    // ".5" counts as half a second, so its missing whole part is read as 0. An entirely empty text
    // gets no such help and is refused.
    const auto seconds = parseInteger(whole.empty() && !fraction.empty() ? "0" : whole);
    // Padding on the right turns the decimals into thousandths: "5" becomes "500", so "2.5" gives
    // 2 * 1000 + 500 = 2500. No decimals become "000", which adds nothing.
    const auto thousandths = parseInteger(fraction.append(3 - fraction.size(), '0'));
    // One below the quotient, so that the largest accepted seconds times 1000 plus 999 thousandths
    // still fits into 64 bits. The limit is tested before the multiplication because signed
    // overflow is undefined.
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max() / 1000 - 1;
    if (!seconds || !thousandths || *seconds < 0 || *seconds > largest) {
        return std::nullopt;
    }
    return *seconds * 1000 + *thousandths;
}

// The text each field shows for the configuration.
std::map<std::string, QString> fieldTexts(const AppConfig& config) {
    QStringList words;
    for (const std::string& word : config.flaggedWords) {
        words << QString::fromStdString(word);
    }
    // load() writes these texts into the fields and also compares the fields with them to find
    // edits, so a value must always be formatted the same way. Every key needs a line edit in the
    // map. The outline, the queue order and the two check boxes are missing here because load()
    // handles them on their own.
    return {
        {"wallWidth", number(config.wallWidth)},
        {"wallHeight", number(config.wallHeight)},
        {"wallLayer", number(config.wallLayer)},
        {"wallStartSlot", number(config.wallStartSlot)},
        {"wallClipCount", number(config.wallClipCount)},
        {"wallClearClip", number(config.wallClearClip)},
        {"screenLayer", number(config.screenLayer)},
        {"screenStartSlot", number(config.screenStartSlot)},
        {"screenClipCount", number(config.screenClipCount)},
        {"screenClearClip", number(config.screenClearClip)},
        {"textColor", QString::fromStdString(config.textColor)},
        {"minWallLetterHeight", number(config.minWallLetterHeight)},
        {"fadeDurationMs", number(config.fadeDurationMs)},
        // Shown in seconds; stored, as everywhere else, in milliseconds.
        {"autoClearAfterMs", secondsText(config.autoClearAfterMs)},
        {"autoplayGapMs", number(config.autoplayGapMs)},
        {"flaggedWords", words.join(QStringLiteral(", "))},
        {"resolumeHost", QString::fromStdString(config.resolumeHost)},
        {"resolumeRestPort", number(config.resolumeRestPort)},
        {"pin", QString::fromStdString(config.pin)},
        {"maxUploadSizeBytes", number(config.maxUploadSizeBytes / MEGABYTE)},
        {"lanPort", number(config.lanPort)},
    };
}

// The text is looked up at run time, so the translation tools cannot see it here. Callers wrap
// their literal in QT_TRANSLATE_NOOP to have it collected.
std::string settingsText(const char* text) {
    return QCoreApplication::translate("SettingsView", text).toStdString();
}

// Shows the enumeration's own text, the same one patch() sends, without translating it. The length
// is passed along because a string_view need not end in a null character.
QString outlineLabel(TextOutline outline) {
    const std::string_view text = toText(outline);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// These labels are only for display; patch() sends toText() of the case, so translating them does
// not change what is stored. A value outside the listed cases gets an empty label.
QString orderingLabel(QueueOrdering ordering) {
    switch (ordering) {
    case QueueOrdering::Newest:
        return QCoreApplication::translate("SettingsView", "Newest first");
    case QueueOrdering::Oldest:
        return QCoreApplication::translate("SettingsView", "Oldest first");
    }
    return {};
}

// The words of a comma-separated list, trimmed, without empty ones.
nlohmann::json wordList(const QString& text) {
    // Starts as an array rather than a null value, so that clearing the field sends an empty list.
    // "red, , blue," gives ["red", "blue"].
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
    : BrandSheet(QCoreApplication::translate("SettingsView", "Settings"), parent),
      operations(showOperations) {
    setObjectName(QStringLiteral("settingsView"));
    setFixedWidth(640);
    setMaximumHeight(720);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The sections follow the width of the viewport. With the horizontal scroll bar switched off,
    // anything wider could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The child selectors stop at the sections widget, so this rule does not take the background
    // from the panels inside it.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget "
                                         "{ background: transparent; }"));
    auto* sections = new QWidget(scroll);
    auto* column = new QVBoxLayout(sections);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(12);
    // The layout has to be on the widget before it is given to the scroll area, otherwise the
    // widget would not be shown properly.
    scroll->setWidget(sections);
    content()->addWidget(scroll);

    // Works only on panels made by section(), whose layout is a QFormLayout; the cast is not
    // checked.
    auto addRow = [](QWidget* panel, const QString& caption, QWidget* widget) {
        static_cast<QFormLayout*>(panel->layout())->addRow(sheetCaption(caption, panel), widget);
    };
    // Puts several short number fields side by side, each under its own caption, and returns them
    // as one widget that fills a single form row.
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
            // field() makes the input a child of the sheet. The cell's layout belongs to no widget
            // until addLayout() below, so the input is moved into the row by hand.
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

    QWidget* resolume = section(QT_TRANSLATE_NOOP("SettingsView", "Resolume"));
    addRow(resolume, QCoreApplication::translate("SettingsView", "Host"),
           field("resolumeHost", QStringLiteral("127.0.0.1"), 220));
    addRow(resolume, QCoreApplication::translate("SettingsView", "REST port"),
           field("resolumeRestPort", QStringLiteral("8080"), 120));
    addNote(resolume, QCoreApplication::translate(
                          "SettingsView",
                          "Resolume's webserver must be enabled under Preferences > Webserver."));
    preflight = new QLabel(resolume);
    preflight->setObjectName(QStringLiteral("preflightList"));
    preflight->setAccessibleName(QCoreApplication::translate("SettingsView", "Before doors open"));
    preflight->setWordWrap(true);
    preflight->setFont(Brand::font(13));
    // The lines are put together at run time; as plain text, characters such as < or & in them
    // appear as they are.
    preflight->setTextFormat(Qt::PlainText);
    static_cast<QFormLayout*>(resolume->layout())
        ->addRow(sheetCaption(QCoreApplication::translate("SettingsView", "Before doors open"),
                              resolume),
                 preflight);
    column->addWidget(resolume);
    // The checks can change while the sheet is open, so they are read again every second. The
    // timer is a child of the sheet and ends with it. The direct call after the start fills the
    // list at once instead of leaving it blank for the first second.
    auto* preflightTicker = new QTimer(this);
    preflightTicker->setInterval(1000);
    connect(preflightTicker, &QTimer::timeout, this, [this] { showPreflight(); });
    preflightTicker->start();
    showPreflight();

    QWidget* wall = section(QT_TRANSLATE_NOOP("SettingsView", "Wide wall"));
    auto* size = new QWidget(wall);
    auto* sizeLine = new QHBoxLayout(size);
    sizeLine->setContentsMargins(0, 0, 0, 0);
    sizeLine->setSpacing(6);
    // The two inputs share the caption "Size", so a screen reader tells them apart by the
    // accessible names field() takes from the key table.
    sizeLine->addWidget(field("wallWidth", QString(), 100));
    sizeLine->addWidget(new QLabel(QStringLiteral("\u00d7"), size));
    sizeLine->addWidget(field("wallHeight", QString(), 100));
    sizeLine->addStretch(1);
    addRow(wall, QCoreApplication::translate("SettingsView", "Size"), size);
    static_cast<QFormLayout*>(wall->layout())
        ->addRow(fieldRow(
            wall, {{"wallLayer", QCoreApplication::translate("SettingsView", "Layer")},
                   {"wallStartSlot", QCoreApplication::translate("SettingsView", "Slots")},
                   {"wallClipCount", QCoreApplication::translate("SettingsView", "Count")},
                   {"wallClearClip", QCoreApplication::translate("SettingsView", "Clear")}}));
    column->addWidget(wall);

    QWidget* screen = section(QT_TRANSLATE_NOOP("SettingsView", "4K screens"));
    static_cast<QFormLayout*>(screen->layout())
        ->addRow(fieldRow(
            screen, {{"screenLayer", QCoreApplication::translate("SettingsView", "Layer")},
                     {"screenStartSlot", QCoreApplication::translate("SettingsView", "Slots")},
                     {"screenClipCount", QCoreApplication::translate("SettingsView", "Count")},
                     {"screenClearClip", QCoreApplication::translate("SettingsView", "Clear")}}));
    column->addWidget(screen);

    QWidget* style = section(QT_TRANSLATE_NOOP("SettingsView", "Card style"));
    addRow(style, QCoreApplication::translate("SettingsView", "Text color"),
           field("textColor", QStringLiteral("#FFFFFF"), 140));
    // A choice always holds one of the enumeration's cases, so it needs no validator and no input
    // error. It lives outside the fields map, which is why load() and patch() treat it separately.
    outline = new EnumChoice<TextOutline>(outlineLabel, 300, style);
    outline->setObjectName(QStringLiteral("outlineChoice"));
    outline->setAccessibleName(QCoreApplication::translate("SettingsView", "Outline"));
    addRow(style, QCoreApplication::translate("SettingsView", "Outline"), outline);
    addRow(style, QCoreApplication::translate("SettingsView", "Smallest letters (px)"),
           field("minWallLetterHeight", QStringLiteral("0"), 100));
    addNote(style, QCoreApplication::translate(
                       "SettingsView", "Messages whose letters on the wall come out smaller are "
                                       "pointed out before they air. 0: a tenth of the wall's "
                                       "height."));
    column->addWidget(style);

    QWidget* show = section(QT_TRANSLATE_NOOP("SettingsView", "Show"));
    addRow(show, QCoreApplication::translate("SettingsView", "Fade (ms)"),
           field("fadeDurationMs", QString(), 110));
    addRow(show, QCoreApplication::translate("SettingsView", "Auto clear (s)"),
           field("autoClearAfterMs", QString(), 140));
    ordering = new EnumChoice<QueueOrdering>(orderingLabel, 300, show);
    ordering->setObjectName(QStringLiteral("orderingChoice"));
    ordering->setAccessibleName(QCoreApplication::translate("SettingsView", "Queue order"));
    addRow(show, QCoreApplication::translate("SettingsView", "Queue order"), ordering);
    column->addWidget(show);

    QWidget* saved = section(QT_TRANSLATE_NOOP("SettingsView", "Templates"));
    templatesField = new QPlainTextEdit(saved);
    templatesField->setObjectName(QStringLiteral("templatesField"));
    templatesField->setAccessibleName(
        QCoreApplication::translate("SettingsView", "Templates, one a line"));
    // Tab moves on to the next control instead of typing a tab character into a template.
    templatesField->setTabChangesFocus(true);
    templatesField->setFixedHeight(110);
    static_cast<QFormLayout*>(saved->layout())->addRow(templatesField);
    addNote(saved,
            QCoreApplication::translate(
                "SettingsView", "One template a line; ____ marks the blank the cursor goes to."));
    column->addWidget(saved);
    QWidget* flow = section(QT_TRANSLATE_NOOP("SettingsView", "Approval and autoplay"));
    approval = new QCheckBox(
        QCoreApplication::translate("SettingsView", "Phone messages need approval"), flow);
    approval->setObjectName(QStringLiteral("phoneMessagesNeedApprovalBox"));
    static_cast<QFormLayout*>(flow->layout())->addRow(approval);
    addRow(flow, QCoreApplication::translate("SettingsView", "Flagged words"),
           field("flaggedWords", QCoreApplication::translate("SettingsView", "word, another word"),
                 340));
    addNote(flow, QCoreApplication::translate(
                      "SettingsView", "A phone message with one of these words waits for "
                                      "approval whatever the setting above. Separate them with "
                                      "commas."));
    autoplay = new QCheckBox(
        QCoreApplication::translate("SettingsView", "Autoplay the queue, oldest first"), flow);
    autoplay->setObjectName(QStringLiteral("autoplayBox"));
    static_cast<QFormLayout*>(flow->layout())->addRow(autoplay);
    addRow(flow, QCoreApplication::translate("SettingsView", "Autoplay gap (ms)"),
           field("autoplayGapMs", QString(), 110));
    column->addWidget(flow);

    QWidget* lan = section(QT_TRANSLATE_NOOP("SettingsView", "LAN"));
    addRow(lan, QCoreApplication::translate("SettingsView", "Staff PIN"),
           field("pin", QStringLiteral("4821"), 120));
    addRow(lan, QCoreApplication::translate("SettingsView", "LAN port"),
           field("lanPort", QString(), 120));
    addRow(lan, QCoreApplication::translate("SettingsView", "Max upload (MB)"),
           field("maxUploadSizeBytes", QString(), 120));
    column->addWidget(lan);
    column->addStretch(1);

    changedElsewhere =
        new QLabel(QCoreApplication::translate(
                       "SettingsView", "The settings were changed elsewhere while this sheet was "
                                       "open: the fields show the stored values, except where you "
                                       "typed."),
                   this);
    changedElsewhere->setObjectName(QStringLiteral("changedElsewhereNote"));
    changedElsewhere->setWordWrap(true);
    changedElsewhere->setFont(Brand::font(12));
    setTextColor(*changedElsewhere, Brand::orange());
    changedElsewhere->hide();
    content()->addWidget(changedElsewhere);

    // Before the sheet is filled the fields hold the defaults; then the stored values.
    load(AppConfig::defaults());
    // Runs after all sections are built, because load() reaches every line edit through at(),
    // which throws for a missing key, and uses both choices and both check boxes.
    load(operations.config());
    QStringList lines;
    for (const std::string& text : operations.templates()) {
        lines << QString::fromStdString(text);
    }
    // The templates are not part of the configuration. load() does not touch this text, so
    // showStored() leaves it as it stands.
    templatesField->setPlainText(lines.join(QLatin1Char('\n')));
    // Measured once the fields are filled. Sections 400 high open the sheet at 600; sections 600
    // high would need 800, so it opens at the maximum of 720 and they scroll.
    const int wanted = sections->sizeHint().height() + 200;
    resize(640, std::min(720, wanted));
}

void SettingsView::showPreflight() {
    // Without a listening port there is no address to check. With a port but no LAN address, the
    // loopback address stands in, so the checks still get a join address.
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

// Takes the untranslated title, marked with QT_TRANSLATE_NOOP by the caller, since both the object
// name and the heading come from it: "Wide wall" gives "sectionWidewall". The panel belongs to the
// sheet until the caller adds it to the column.
QWidget* SettingsView::section(const char* title) {
    auto* panel = new BrandContentPanel(14, 12, this);
    // Named from the English title, so tests find it whatever the language.
    panel->setObjectName(QStringLiteral("section") +
                         QString::fromUtf8(title).remove(QLatin1Char(' ')));
    auto* form = new QFormLayout(panel);
    // The panel's margins move to its layout and are then cleared on the panel, as both would
    // otherwise add up. They must be read before they are set to 0.
    form->setContentsMargins(panel->contentsMargins());
    panel->setContentsMargins(0, 0, 0, 0);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setHorizontalSpacing(14);
    form->setVerticalSpacing(8);
    auto* heading = new QLabel(QCoreApplication::translate("SettingsView", title), panel);
    heading->setFont(Brand::font(15, QFont::Bold));
    setTextColor(*heading, Brand::magenta());
    form->addRow(heading);
    return panel;
}

// Creates the line edit for a key and records it in the fields map, through which load() and
// patch() reach it. The caller only has to place it. A key missing from the table would get
// neither an accessible name nor a validator.
QLineEdit* SettingsView::field(const std::string& key, const QString& placeholder, int width) {
    auto* input = new QLineEdit(this);
    input->setObjectName(QString::fromStdString(key) + QStringLiteral("Field"));
    input->setPlaceholderText(placeholder);
    input->setFixedWidth(width);
    for (const PatchKey& entry : PATCH_KEYS) {
        if (key == entry.key) {
            input->setAccessibleName(QCoreApplication::translate("SettingsView", entry.caption));
            // Tested before the integer flag, which this key carries too: the whole-number pattern
            // would not let a decimal separator be typed. Both patterns accept unfinished text
            // such as "", "-" or "2.", so patch() has to parse the text again.
            if (key == "autoClearAfterMs") {
                input->setValidator(new QRegularExpressionValidator(
                    QRegularExpression(QStringLiteral("[0-9]*([.,][0-9]{0,3})?")), input));
            } else if (entry.integer) {
                // Whole numbers only.
                input->setValidator(new QRegularExpressionValidator(
                    QRegularExpression(QStringLiteral("-?[0-9]*")), input));
            }
        }
    }
    fields[key] = input;
    return input;
}

void SettingsView::load(const AppConfig& config, bool keepEdits) {
    // What the fields showed after the previous load, rebuilt from the baseline. With keepEdits, a
    // port loaded as 8080 and still reading "8080" changes to a newly stored 9090, while a typed
    // "8081" differs from the baseline and stays.
    const std::map<std::string, QString> before = fieldTexts(loaded);
    // A field the operator changed keeps the change; the others show the stored value.
    auto untouched = [&](const std::string& key) {
        return !keepEdits || fields.at(key)->text() == before.at(key);
    };
    for (const auto& [key, text] : fieldTexts(config)) {
        if (untouched(key)) {
            fields.at(key)->setText(text);
        }
    }
    if (!keepEdits || approval->isChecked() == loaded.phoneMessagesNeedApproval) {
        approval->setChecked(config.phoneMessagesNeedApproval);
    }
    if (!keepEdits || autoplay->isChecked() == loaded.autoplay) {
        autoplay->setChecked(config.autoplay);
    }
    if (!keepEdits || outline->current() == loaded.textOutline) {
        outline->setCurrent(config.textOutline);
    }
    if (!keepEdits || ordering->current() == loaded.queueOrdering) {
        ordering->setCurrent(config.queueOrdering);
    }
    // Comes last because every comparison above needs the old baseline. It moves on even for
    // fields that kept an edit, so those still count as edited at the next load unless their text
    // equals the newly stored value.
    loaded = config;
}

void SettingsView::showStored(const AppConfig& config) {
    // An unchanged configuration must not raise the note, so this can be called again with the
    // same values without effect.
    if (config == loaded) {
        return;
    }
    load(config, true);
    // While the sheet's own save is on its way the change is that save.
    if (!isBusy()) {
        changedElsewhere->show();
    }
}

// Sends every setting, not just the changed ones. The first bad input in table order ends the
// work: inputError gets the message and the result is a null JSON value, which startSave() tests
// for. On success the result is an object and inputError is left alone.
nlohmann::json SettingsView::patch(std::string& inputError) const {
    nlohmann::json result = nlohmann::json::object();
    for (const PatchKey& entry : PATCH_KEYS) {
        const std::string key = entry.key;
        // The two choices are dealt with before any lookup in the fields map, which has no entry
        // for them.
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
        // Text goes out unchanged, so a PIN such as 0042 keeps its leading zeros.
        if (!entry.integer) {
            result[key] = text;
            continue;
        }
        // Must come before the whole-number parsing below, which would refuse "2.5".
        if (key == "autoClearAfterMs") {
            const auto ms = secondsToMs(text);
            if (!ms) {
                inputError = settingsText(QT_TRANSLATE_NOOP(
                    "SettingsView", "Enter the seconds for Auto clear (s), for example 180 "
                                    "or 2.5."));
                return nullptr;
            }
            result[key] = *ms;
            continue;
        }
        // Only the form of the number is checked here, not its range: "-3" passes, while an empty
        // field or a lone "-" is refused with the caption in the message.
        auto value = parseInteger(text);
        if (!value) {
            inputError = QCoreApplication::translate("SettingsView", "Enter a whole number for %1.")
                             .arg(QCoreApplication::translate("SettingsView", entry.caption))
                             .toStdString();
            return nullptr;
        }
        if (key == "maxUploadSizeBytes") {
            // The limit is 8796093022207 megabytes, the most that can be multiplied without
            // leaving 64 bits. It is tested first because the overflow itself would be undefined.
            // An entry of 50 is sent as 52428800.
            constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max() / MEGABYTE;
            if (*value > largest || *value < -largest) {
                inputError = settingsText(
                    QT_TRANSLATE_NOOP("SettingsView", "Max upload (MB) is too large."));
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
    // Nothing has been stored yet, so the operator can correct the field and save again.
    if (changes.is_null()) {
        setErrorText(inputError);
        return;
    }
    // Templates are checked here, so a refused one stops the save before anything is stored.
    std::vector<std::string> templates;
    for (const QString& line : templatesField->toPlainText().split(QLatin1Char('\n'))) {
        // Blank lines are skipped, but the others are passed on with their spaces, since trimming
        // is used only for the test.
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
    // The job gets copies of the patch and the templates, so it reads no widget and does not
    // depend on the locals of this method. The operations object is held by reference and must
    // outlive the job. The settings go first: if updating them throws, the templates are not
    // saved.
    saveInBackground([&show = operations, changes, templates] {
        AppConfig saved = show.updateSettings(changes);
        show.saveTemplates(templates);
        return saved;
    });
}

} // namespace ambertide
