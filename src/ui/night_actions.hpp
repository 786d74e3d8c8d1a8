#pragma once
// The desk's work on the whole night: importing a prepared list (with a preview of what will be
// queued and every line refused, with why) and exporting the night as one ZIP, with progress.
// Main thread only; the import and the export run through background calls.

#include "core/message_list.hpp"
#include "ui/brand_sheet.hpp"

#include <QObject>
#include <functional>
#include <string>

class QProgressDialog;

namespace ambertide {

class ShowOperations;

class ImportListSheet : public BrandSheet {
    Q_OBJECT

public:
    // `list` is what the file held; the sheet queues its messages on Save.
    ImportListSheet(ShowOperations& showOperations, const QString& fileName, MessageList list,
                    QWidget* parent = nullptr);

protected:
    bool canSave() const override { return !list.messages.empty(); }
    void startSave() override;

private:
    ShowOperations& operations;
    const MessageList list;
};

// Asks for the file, reads it and opens the preview; a file that cannot be read or is no UTF-8
// text is told through `alert`.
void chooseListToImport(QWidget* parent, ShowOperations& operations,
                        const std::function<void(const std::string&)>& alert);

// Asks where to save, then writes the archive with a progress dialog; the outcome is told
// through `alert`. One export at a time.
class NightExporter : public QObject {
    Q_OBJECT

public:
    NightExporter(ShowOperations& showOperations, QWidget* parent,
                  std::function<void(const std::string&)> alertWith);
    ~NightExporter() override;

    void start();

private:
    void finish(const std::string& outcome);

    ShowOperations& operations;
    QWidget* window;
    std::function<void(const std::string&)> alert;
    QProgressDialog* progress = nullptr;
    BackgroundCalls calls{this};
};

} // namespace ambertide
