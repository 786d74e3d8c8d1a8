/*
 * Previews a prepared message list before queueing it, and writes the night to a ZIP archive while
 * a dialog shows how far it has come. For an import, chooseListToImport reads and parses the
 * chosen file on the spot and hands the result to an ImportListSheet; the messages are queued only
 * when the sheet is saved, through a background call. For an export, NightExporter::start asks for
 * the path, opens the progress dialog and runs exportNight in the background; success and failure
 * both end in finish. The `progress` pointer doubles as the mark of a running export.
 */
#include "ui/night_actions.hpp"

#include "core/errors.hpp"
#include "core/paths.hpp"
#include "state/show_operations.hpp"
#include "ui/brand.hpp"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressDialog>
#include <QVBoxLayout>

namespace ambertide {

namespace {

// Caps the rows of the preview only; startSave() still passes on the whole list.
constexpr int PREVIEW_ROWS_SHOWN = 200;

QString firstLine(const std::string& text) {
    const QString whole = QString::fromStdString(text);
    const qsizetype end = whole.indexOf(QLatin1Char('\n'));
    // "Happy birthday\nAnna" becomes "Happy birthday …", so each message keeps to one row; text
    // without a line break comes back unchanged.
    return end < 0 ? whole : whole.left(end) + QStringLiteral(" …");
}

QListWidget* previewList(QWidget* parent, const QString& name) {
    auto* list = new QListWidget(parent);
    list->setAccessibleName(name);
    list->setFont(Brand::font(13));
    list->setMinimumHeight(120);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    return list;
}

QLabel* noteLabel(const QString& text, QWidget* parent, const QColor& color) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(Brand::font(13));
    setTextColor(*label, color);
    return label;
}

} // namespace

// A list without messages still opens the sheet, so the refused lines and their reasons can be
// read; canSave() is false then.
ImportListSheet::ImportListSheet(ShowOperations& showOperations, const QString& fileName,
                                 MessageList messageList, QWidget* parent)
    : BrandSheet(tr("Import a list"), parent), operations(showOperations),
      list(std::move(messageList)) {
    setObjectName(QStringLiteral("importListSheet"));
    setFixedWidth(640);
    const auto count = static_cast<int>(list.messages.size());
    content()->addWidget(noteLabel(
        count == 0 ? tr("%1 holds no message the desk would take.").arg(fileName)
                   : tr("%n message(s) from %1 will be queued, in this order:", nullptr, count)
                         .arg(fileName),
        this, Qt::white));
    auto* queued = previewList(this, tr("Messages to import"));
    queued->setObjectName(QStringLiteral("importPreview"));
    for (const ListedMessage& message : list.messages) {
        // With 250 messages the list gets 200 rows and then "… and 50 more"; with exactly 200 the
        // loop ends first and no such row is added.
        if (queued->count() == PREVIEW_ROWS_SHOWN) {
            queued->addItem(tr("… and %1 more").arg(count - PREVIEW_ROWS_SHOWN));
            break;
        }
        queued->addItem(QString::fromStdString(message.tableNumber) + QStringLiteral(" · ") +
                        firstLine(message.message));
    }
    content()->addWidget(queued);
    if (!list.refused.empty()) {
        content()->addWidget(
            noteLabel(tr("%n line(s) will not be imported:", nullptr, int(list.refused.size())),
                      this, Brand::coral()));
        auto* refused = previewList(this, tr("Lines refused"));
        refused->setObjectName(QStringLiteral("importRefused"));
        for (const RefusedLine& line : list.refused) {
            // The reason and the text go in through one two-argument arg() call, which fills both
            // places in a single pass; a "%3" inside the reason is therefore not taken for a place
            // to fill.
            refused->addItem(
                tr("Line %1: %2 — %3")
                    .arg(line.line)
                    .arg(QString::fromStdString(line.reason), QString::fromStdString(line.text)));
        }
        content()->addWidget(refused);
    }
    if (list.blankLines > 0) {
        content()->addWidget(
            noteLabel(tr("%n empty line(s) skipped.", nullptr, int(list.blankLines)), this,
                      Brand::supporting()));
    }
    saveButton()->setText(tr("Import %1").arg(count));
    // Has to wait until `list` is set, because canSave() reads it.
    updateSaveButton();
}

void ImportListSheet::startSave() {
    // The messages are copied into the task, so the background call never reads the sheet's own
    // members. `operations` is held by reference and must outlive the call.
    saveInBackground(
        [&show = operations, messages = list.messages] { return show.importMessages(messages); });
}

void chooseListToImport(QWidget* parent, ShowOperations& operations,
                        const std::function<void(const std::string&)>& alert) {
    const QString path = QFileDialog::getOpenFileName(
        parent, ImportListSheet::tr("Import a list of messages"), QDir::homePath(),
        ImportListSheet::tr("Message lists (*.csv *.txt);;All files (*)"));
    // An empty path means the operator closed the chooser without picking a file, which is no
    // error.
    if (path.isEmpty()) {
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        alert(ImportListSheet::tr("Could not read the selected file.").toStdString());
        return;
    }
    const QByteArray bytes = file.readAll();
    const std::string name = QFileInfo(path).fileName().toStdString();
    try {
        // The view only borrows from `bytes`, which therefore has to live until the parsing is
        // done. The file's name decides which format it is read as.
        MessageList list = readMessageList(std::string_view(bytes.constData(), bytes.size()),
                                           messageListFormatFor(name));
        auto* sheet =
            new ImportListSheet(operations, QString::fromStdString(name), std::move(list), parent);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    } catch (...) {
        // Catches what parsing throws as well as a failure to build the sheet, so nothing escapes
        // into the event loop.
        alert(describe(std::current_exception()));
    }
}

NightExporter::NightExporter(ShowOperations& showOperations, QWidget* parent,
                             std::function<void(const std::string&)> alertWith)
    : QObject(parent), operations(showOperations), window(parent), alert(std::move(alertWith)) {}

NightExporter::~NightExporter() = default;

void NightExporter::start() {
    // A dialog still set means an export is running: it is brought forward and no second one
    // starts.
    if (progress) {
        progress->raise();
        return;
    }
    const QString suggested = QDir::home().filePath(QString::fromStdString(nightExportName()));
    const QString path = QFileDialog::getSaveFileName(window, tr("Export the night"), suggested,
                                                      tr("ZIP archives (*.zip)"));
    if (path.isEmpty()) {
        return;
    }
    // The empty button text leaves the dialog without a Cancel button. It is set before the call
    // starts, so that finish() has a dialog to take down.
    progress = new QProgressDialog(tr("Writing the night's messages, cards and photos…"), QString(),
                                   0, 100, window);
    progress->setObjectName(QStringLiteral("exportProgress"));
    progress->setWindowTitle(tr("Export the night"));
    progress->setAccessibleName(tr("Export progress"));
    // Without this, QProgressDialog would hold itself back for its default delay instead of
    // appearing at once.
    progress->setMinimumDuration(0);
    progress->setWindowModality(Qt::WindowModal);
    progress->setValue(0);
    // A report may still be queued when finish() has disposed of the dialog; the guarded pointer
    // is null by then and the report is ignored.
    QPointer<QProgressDialog> shown = progress;
    // Called on the export's thread; dropped once the exporter is gone.
    const auto report = [this, shown](double done) {
        QMetaObject::invokeMethod(
            this,
            [shown, done] {
                if (shown) {
                    // `done` is a fraction of the whole: 0.375 becomes 37 on the dialog's scale of
                    // 0 to 100.
                    shown->setValue(static_cast<int>(done * 100));
                }
            },
            Qt::QueuedConnection);
    };
    calls.run(
        [&show = operations, file = path.toStdString(), report] { show.exportNight(file, report); },
        [this, path] { finish(tr("The night is exported to %1.").arg(path).toStdString()); },
        [this](const std::string& failure) { finish(failure); });
}

// Ends an export either way. `progress` is cleared before the outcome is told, so a new export can
// start even while the alert is still open.
void NightExporter::finish(const std::string& outcome) {
    if (progress) {
        progress->deleteLater();
        progress = nullptr;
    }
    alert(outcome);
}

} // namespace ambertide
