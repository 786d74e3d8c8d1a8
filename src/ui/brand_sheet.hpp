#pragma once
// A modal sheet in the brand look: a title, the caller's content, the error line, and "Cancel"
// (Escape) and "Save" (Return) with a busy indicator. Main thread only. A sheet closed while a
// call still runs stays alive, hidden, until that call has answered.

#include "ui/background_calls.hpp"

#include <QDialog>
#include <optional>
#include <string>

class QLabel;
class QPainter;
class QProgressBar;
class QVBoxLayout;

namespace ambertide {

class BrandButton;

class BrandSheet : public QDialog {
    Q_OBJECT

public:
    BrandSheet(const QString& title, QWidget* parent);

    bool isBusy() const { return busy; }
    const std::optional<std::string>& errorText() const { return error; }
    BrandButton* saveButton() const { return save; }

protected:
    // Where subclasses put their fields.
    QVBoxLayout* content() const { return fields; }
    void setTitle(const QString& title);
    void setErrorText(const std::optional<std::string>& text);
    void setBusy(bool value);
    // Shows why a call failed and lets the sheet be used again.
    void showFailure(const std::string& failure);
    // Runs the save off the main thread, busy meanwhile; closes the sheet once it is done, or shows
    // the failure.
    template <typename Work> void saveInBackground(Work work) {
        setBusy(true);
        calls.run(
            std::move(work),
            [this](auto&&...) {
                setBusy(false);
                accept();
            },
            [this](const std::string& failure) { showFailure(failure); });
    }
    // Whether Save may be pressed now, besides not being busy.
    virtual bool canSave() const { return true; }
    virtual void startSave() = 0;
    // Re-reads canSave().
    void updateSaveButton();
    void paintEvent(QPaintEvent* event) override;

    BackgroundCalls calls{this};

private:
    QLabel* titleLabel;
    QVBoxLayout* fields;
    QWidget* errorRow;
    QLabel* errorLabel;
    BrandButton* cancel;
    BrandButton* save;
    QProgressBar* busyIndicator;
    std::optional<std::string> error;
    bool busy = false;
    bool closed = false;
};

// The sheet's radial background and its thin magenta border.
void paintSheetBackground(QPainter& painter, const QRect& rect);
// A field caption in the sheet's style.
QLabel* sheetCaption(const QString& text, QWidget* parent);

} // namespace ambertide
