/*
 * A sheet for writing a new message or editing an existing one, with a layout and an optional
 * photo. Each text change updates the counter, the field's height and the save button at once,
 * while the wall's letter height is measured in the background after a pause in typing. A chosen
 * photo is imported straight away and the editor then holds only its asset id. Saving gathers the
 * fields into a MessageDraft and, once the dialog is accepted, hands the saved id to `onSaved`.
 */
#include "ui/message_editor.hpp"

#include "core/text.hpp"
#include "render/image_checks.hpp"
#include "state/show_operations.hpp"
#include "ui/brand.hpp"
#include "ui/brand_icons.hpp"
#include "ui/segmented_choice.hpp"
#include "ui/status_texts.hpp"
#include "ui/template_choice.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <map>
#include <memory>

namespace ambertide {

namespace {

// Counted in UTF-16 units, see utf16Length. The counter's text spells out 1000 itself, so the two
// have to change together.
constexpr qsizetype MESSAGE_LIMIT = 1000;
// Long enough that fast typing fits one measurement, short enough to follow a pause.
constexpr int MEASURE_DELAY_MS = 300;

// Saving trims only spaces and tabs: line breaks the operator typed stay.
std::string trimSpacesAndTabs(const std::string& text) {
    // Finds the first and last characters to keep. "  Hi\n\t" has them at 2 and 4, so three
    // characters remain: "Hi\n". Text made of blanks alone gives an empty string.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The string holds UTF-8, so its own size would count bytes. An "é" is two bytes but one unit
// here, and an emoji outside the basic plane is four bytes and two units.
qsizetype utf16Length(const std::string& text) {
    return QString::fromStdString(text).size();
}

QString layoutLabel(CardLayout layout) {
    switch (layout) {
    case CardLayout::Auto:
        return MessageEditor::tr("Auto");
    case CardLayout::Side:
        return MessageEditor::tr("Side by side");
    case CardLayout::Stacked:
        return MessageEditor::tr("Stacked");
    }
    return {};
}

} // namespace

// Goes by the name alone and never looks at the content. The table's keys are lower case, so the
// extension passes through asciiLower before the lookup. A name without an extension, one ending
// in a dot and an unknown extension all give the general binary type.
std::string mimeTypeForFile(const std::string& fileName) {
    static const std::map<std::string, std::string, std::less<>> MIME_BY_EXTENSION{
        {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"}, {"png", "image/png"},
        {"webp", "image/webp"}, {"heic", "image/heic"}, {"heif", "image/heif"},
    };
    const auto dot = fileName.find_last_of('.');
    const auto slash = fileName.find_last_of('/');
    // A dot before the last slash belongs to a folder: in "a.b/photo" the dot is at 1 and the
    // slash at 3, so the file has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return "application/octet-stream";
    }
    auto found = MIME_BY_EXTENSION.find(asciiLower(fileName.substr(dot + 1)));
    return found == MIME_BY_EXTENSION.end() ? "application/octet-stream" : found->second;
}

std::string photoTooLargeText(std::int64_t maxUploadSizeBytes) {
    // Rounded to whole units of 1048576 bytes: 10485760 reads as 10 and 1572864, which is 1.5, as
    // 2.
    const auto megabytes = std::llround(double(maxUploadSizeBytes) / 1048576.0);
    // Named in full: lupdate does not resolve the class from this free function.
    return QCoreApplication::translate("ambertide::MessageEditor",
                                       "Photo is too large. The limit is %1 MB.")
        .arg(megabytes)
        .toStdString();
}

// Without `itemId` the sheet starts a new message; with one it loads that item from the snapshot.
// The widgets and the timer are created before any field is filled, because filling them already
// runs inputChanged and measureSoon.
MessageEditor::MessageEditor(ShowOperations& showOperations,
                             const std::optional<std::string>& itemId, QWidget* parent)
    : BrandSheet(tr("New Message"), parent), operations(showOperations) {
    setObjectName(QStringLiteral("messageEditor"));
    setFixedWidth(640);

    content()->addWidget(sheetCaption(tr("Table / label"), this));
    tableField = new QLineEdit(QStringLiteral("DESK"), this);
    tableField->setObjectName(QStringLiteral("tableField"));
    tableField->setAccessibleName(tr("Table / label"));
    tableField->setFixedWidth(260);
    content()->addWidget(tableField);

    content()->addWidget(sheetCaption(tr("Message"), this));
    messageField = new QPlainTextEdit(this);
    messageField->setObjectName(QStringLiteral("messageField"));
    messageField->setAccessibleName(tr("Message"));
    messageField->setTabChangesFocus(true);
    messageField->setFont(Brand::font(16));
    // Lets eventFilter handle Return and refit the height when the field's style changes.
    messageField->installEventFilter(this);
    content()->addWidget(messageField);
    // Templates are offered only for a new message. The choice needs the finished field, so it is
    // created after it and then inserted at the field's index, which places it above.
    if (const auto saved = operations.templates(); !itemId && !saved.empty()) {
        content()->insertWidget(content()->indexOf(messageField),
                                new TemplateChoice(saved, *messageField, this));
    }
    counter = new QLabel(this);
    counter->setObjectName(QStringLiteral("characterCounter"));
    counter->setFont(Brand::font(12));
    content()->addWidget(counter);
    wallLetters = new QLabel(this);
    wallLetters->setObjectName(QStringLiteral("wallLetterWarning"));
    wallLetters->setFont(Brand::font(12));
    wallLetters->setWordWrap(true);
    setTextColor(*wallLetters, Brand::coral());
    wallLetters->hide();
    content()->addWidget(wallLetters);
    measureTimer = new QTimer(this);
    measureTimer->setSingleShot(true);
    measureTimer->setInterval(MEASURE_DELAY_MS);
    connect(measureTimer, &QTimer::timeout, this, [this] { measureWallLetters(); });

    content()->addWidget(sheetCaption(tr("Layout"), this));
    layoutChoice = new EnumChoice<CardLayout>(layoutLabel, 420, this);
    layoutChoice->setObjectName(QStringLiteral("layoutChoice"));
    layoutChoice->setAccessibleName(tr("Layout"));
    layoutChoice->onPicked([this](CardLayout picked) {
        layout = picked;
        measureSoon();
    });
    content()->addWidget(layoutChoice);

    auto* photoRow = new QHBoxLayout;
    photoRow->setSpacing(10);
    thumbnailView = new QLabel(this);
    thumbnailView->setObjectName(QStringLiteral("photoThumbnail"));
    thumbnailView->setAccessibleName(tr("Attached photo"));
    thumbnailView->setFixedSize(44, 44);
    thumbnailView->setScaledContents(true);
    photoRow->addWidget(thumbnailView);
    removePhoto = new BrandButton(tr("Remove"), ButtonStyle::Destructive, this);
    removePhoto->setObjectName(QStringLiteral("removePhotoButton"));
    // Push buttons in a QDialog are auto-default and can answer Return. Switching that off here
    // and on the chooser button keeps Return for saving.
    removePhoto->setAutoDefault(false);
    photoRow->addWidget(removePhoto);
    choosePhoto = new BrandButton(tr("Choose photo…"), ButtonStyle::Secondary, this);
    choosePhoto->setObjectName(QStringLiteral("choosePhotoButton"));
    choosePhoto->setIcon(brandIcon(BrandIcon::Photo, Qt::white));
    choosePhoto->setAutoDefault(false);
    photoRow->addWidget(choosePhoto);
    photoRow->addStretch(1);
    content()->addLayout(photoRow);

    connect(tableField, &QLineEdit::textChanged, this, [this] { inputChanged(); });
    connect(messageField, &QPlainTextEdit::textChanged, this, [this] {
        inputChanged();
        measureSoon();
    });
    connect(removePhoto, &QPushButton::clicked, this, [this] { setPhoto(std::nullopt); });
    connect(choosePhoto, &QPushButton::clicked, this, [this] { chooseFile(); });

    // A local copy that must stay in scope, since `item` points into its list.
    const ShowSnapshot snapshot = operations.snapshot();
    const QueueItem* item = nullptr;
    if (itemId) {
        setTitle(tr("Edit Message"));
        for (const QueueItem& candidate : snapshot.items) {
            if (candidate.id == *itemId) {
                item = &candidate;
            }
        }
        // Goes into each draft, for measuring and for saving, so both refer to the item being
        // edited.
        editingItemId = itemId;
    }
    if (item) {
        tableField->setText(QString::fromStdString(item->tableNumber));
        messageField->setPlainText(QString::fromStdString(item->message));
        messageField->moveCursor(QTextCursor::End); // ready to go on typing
        layout = item->layout;
        layoutChoice->setCurrent(layout);
        setPhoto(item->photoAssetId);
    } else {
        // Called even without a photo, as it also brings the photo row into its starting state: no
        // thumbnail, no Remove button and the layout choice disabled.
        setPhoto(std::nullopt);
    }
    // Needed for a new message, where no text has changed yet and so no signal has set the
    // counter, the height and the save button.
    inputChanged();
    messageField->setFocus();
}

// Each block is one typed line and counts as many lines as it wraps to, so a line wrapping once, a
// short one and an empty one make four. Beyond six the field scrolls.
void MessageEditor::fitMessageHeight() {
    // Grows from three to six visible lines with the text.
    const QFontMetrics metrics(messageField->font());
    int lines = 0;
    for (QTextBlock block = messageField->document()->begin(); block.isValid();
         block = block.next()) {
        // A block that has not been laid out yet reports no lines, or has no layout at all, but
        // still takes up one.
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    }
    lines = std::clamp(lines, 3, 6);
    // What surrounds the text: the frame and the document margin on both sides, plus 4 spare
    // pixels. With a frame of 1 and a margin of 4 that is 2 + 8 + 4 = 14, so four lines of 20
    // pixels need 94.
    const int frame =
        2 * messageField->frameWidth() + int(2 * messageField->document()->documentMargin()) + 4;
    messageField->setFixedHeight(lines * metrics.lineSpacing() + frame);
}

void MessageEditor::inputChanged() {
    const std::string text = messageField->toPlainText().toStdString();
    const qsizetype length = utf16Length(text);
    counter->setText(tr("Characters: %1 / 1000").arg(length));
    const bool over = length > MESSAGE_LIMIT;
    counter->setProperty("warning", over);
    setTextColor(*counter, over ? Brand::coral() : Brand::supporting());
    fitMessageHeight();
    updateSaveButton();
}

void MessageEditor::measureSoon() {
    ++measurement; // a result still on its way is out of date
    // Starting a running timer sets it back to the full delay. Changes at 0, 200 and 400 ms lead
    // to a single measurement at 700 ms.
    measureTimer->start();
}

void MessageEditor::measureWallLetters() {
    // Trimmed in the same way as in startSave, so the text measured is the text that would be
    // saved.
    const std::string message = trimSpacesAndTabs(messageField->toPlainText().toStdString());
    // Line breaks survive the first trim, so a message of nothing but empty lines is caught by
    // this stricter one and is not measured.
    if (trimWhitespace(message).empty()) {
        wallLetters->hide();
        return;
    }
    const MessageDraft draft{editingItemId, "", message, photo, layout};
    // The number is fixed when the measurement starts. If it is 7 and the operator types on,
    // `measurement` becomes 8 and the answer for 7 is ignored; the label then keeps its state
    // until the next answer.
    const std::uint64_t number = measurement;
    // The draft is copied into the work, so the background never reads the widgets.
    calls.run([&show = operations,
               draft] { return wallLetterWarning(show.wallLetterHeight(draft), show.config()); },
              [this, number](std::optional<std::string> warning) {
                  if (number != measurement) {
                      return;
                  }
                  wallLetters->setText(QString::fromStdString(warning.value_or("")));
                  wallLetters->setVisible(warning.has_value());
              },
              // A photo that cannot be found is said on saving; no figure, no warning.
              [this, number](const std::string&) {
                  if (number == measurement) {
                      wallLetters->hide();
                  }
              });
}

// Whitespace alone does not count as a table or a message. The limit applies to the trimmed text
// and the counter to the raw text: 995 letters and ten trailing spaces show 1005, yet may be
// saved. Exactly 1000 is still allowed.
bool MessageEditor::canSave() const {
    const std::string table = trimWhitespace(tableField->text().toStdString());
    const std::string message = trimWhitespace(messageField->toPlainText().toStdString());
    return !table.empty() && !message.empty() && utf16Length(message) <= MESSAGE_LIMIT;
}

bool MessageEditor::eventFilter(QObject* watched, QEvent* event) {
    // Return saves, as everywhere in the sheet; Shift+Return starts a new line.
    if (watched == messageField && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Key_Enter is the one on the number pad; both keys behave alike.
        const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (isReturn && !(key->modifiers() & Qt::ShiftModifier)) {
            // Clicking a disabled button does nothing, so Return cannot save when the mouse could
            // not. Returning true keeps the field from adding a line break as well.
            saveButton()->click();
            return true;
        }
        if (isReturn) {
            // Qt's own Shift+Return puts a line separator inside the same block; a newline starts
            // a new block.
            messageField->insertPlainText(QStringLiteral("\n"));
            return true;
        }
    }
    // The sheet's style sheet gives the field its font and frame only once it is shown.
    if (watched == messageField &&
        (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
         event->type() == QEvent::Show)) {
        fitMessageHeight();
    }
    // The refit above does not consume the event, so the field still gets its font, style and show
    // events.
    return BrandSheet::eventFilter(watched, event);
}

void MessageEditor::setPhoto(const std::optional<std::string>& assetId) {
    photo = assetId;
    measureSoon(); // a photo narrows the wall's text
    // The old picture is dropped before the new one loads, so the row never shows one photo's
    // thumbnail for another. The showPhoto call below draws the empty state, and loadThumbnail
    // calls it again once the picture is there.
    thumbnail = QImage();
    if (photo) {
        loadThumbnail(*photo);
    }
    showPhoto();
}

void MessageEditor::loadThumbnail(const std::string& assetId) {
    calls.run(
        [&show = operations, assetId] {
            auto asset = show.photoAsset(assetId);
            if (!asset || !asset->localThumbnailPath) {
                // A null image stands for "no thumbnail"; the photo still counts as attached and
                // showPhoto leaves the picture blank.
                return QImage();
            }
            return QImage(QString::fromStdString(*asset->localThumbnailPath));
        },
        [this, assetId](QImage image) {
            // The asset id itself marks a late answer: after Remove or a replacement it no longer
            // matches `photo`, and the picture is discarded. An empty `photo` equals no id.
            if (photo == assetId) {
                thumbnail = std::move(image);
                showPhoto();
            }
        },
        [](const std::string&) {});
}

void MessageEditor::showPhoto() {
    const bool attached = photo.has_value();
    thumbnailView->setVisible(attached);
    thumbnailView->setPixmap(thumbnail.isNull() ? QPixmap() : QPixmap::fromImage(thumbnail));
    removePhoto->setVisible(attached);
    choosePhoto->setText(attached ? tr("Replace photo") : tr("Choose photo…"));
    // The layout can be picked only with a photo attached. The value in `layout` is kept meanwhile
    // and still goes into the draft.
    layoutChoice->setEnabled(attached);
}

void MessageEditor::chooseFile() {
    auto* chooser = new QFileDialog(this, tr("Choose photo"));
    chooser->setObjectName(QStringLiteral("photoChooser"));
    // open() below returns at once and does not wait for a choice, so the dialog has to delete
    // itself when closed and the path arrives by signal.
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setFileMode(QFileDialog::ExistingFile);
    // Both spellings are listed because name patterns can be case-sensitive, depending on the
    // platform.
    chooser->setNameFilter(tr("Photos (*.jpg *.jpeg *.png *.webp *.heic *.heif *.JPG *.JPEG *.PNG "
                              "*.WEBP *.HEIC *.HEIF)"));
    connect(chooser, &QFileDialog::fileSelected, this,
            [this](const QString& path) { importPhotoFile(path); });
    chooser->open();
}

// The checks run from cheap to costly, and all of them come before setBusy, so an early return
// leaves the sheet usable. Only a file that passes them all is handed to the import.
void MessageEditor::importPhotoFile(const QString& path) {
    if (path.isEmpty() || isBusy()) {
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setErrorText(tr("Could not read the selected file.").toStdString());
        return;
    }
    const std::string name = QFileInfo(path).fileName().toStdString();
    const std::string mimeType = asciiLower(mimeTypeForFile(name));
    if (!allowedMimes.contains(mimeType)) {
        setErrorText(tr("Use a JPG, PNG or WebP photo.").toStdString());
        return;
    }
    // The size is known before reading, so an oversized file is never loaded.
    const std::int64_t limit = operations.config().maxUploadSizeBytes;
    // The limit itself is allowed: with 10485760, a file of that size passes and one byte more is
    // refused.
    if (file.size() > limit) {
        setErrorText(photoTooLargeText(limit));
        return;
    }
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got, even after an error, so a short read shows only in the
    // error state or in a size that differs from the file's.
    if (file.error() != QFileDevice::NoError || bytes.size() != file.size()) {
        setErrorText(tr("Could not read the selected file.").toStdString());
        return;
    }
    setBusy(true);
    // The work owns a copy of the bytes, and the string view passed on points into that copy,
    // which lives until the import has returned.
    calls.run(
        [&show = operations, name, mimeType, bytes] {
            return show.importPhoto(name, mimeType,
                                    std::string_view(bytes.constData(), std::size_t(bytes.size())));
        },
        [this](PhotoAsset asset) {
            // The photo changes only after a successful import, so a failed one leaves the earlier
            // photo attached. The error text from an earlier attempt is cleared as well.
            setPhoto(asset.id);
            setErrorText(std::nullopt);
            setBusy(false);
        },
        [this](const std::string& message) { showFailure(message); });
}

void MessageEditor::startSave() {
    const std::string table = trimSpacesAndTabs(tableField->text().toStdString());
    const std::string message = trimSpacesAndTabs(messageField->toPlainText().toStdString());
    const MessageDraft draft{editingItemId, table, message, photo, layout};
    // Written by the save, read once it has answered on the main thread.
    auto savedId = std::make_shared<std::string>();
    // Connected before the save starts, so the acceptance cannot be missed. Each attempt adds a
    // handler with an id of its own; after a failed save that id stays empty, so when a retry
    // succeeds, only the retry's handler reports.
    connect(this, &QDialog::accepted, this, [this, savedId] {
        if (onSaved && !savedId->empty()) {
            onSaved(*savedId);
        }
    });
    saveInBackground(
        [&show = operations, draft, savedId] { *savedId = show.saveMessage(draft).id; });
}

} // namespace ambertide
