/*
 * Builds the frame of a modal sheet and keeps its save cycle in order. A click on Save leads to
 * startSave, from which a subclass can call saveInBackground; that sets busy, and its outcome
 * comes back through setBusy(false) and accept, or through showFailure. The busy and closed flags
 * together decide when the sheet deletes itself: at closing when idle, otherwise when busy ends. A
 * sheet therefore has to be created with new.
 */
#include "ui/brand_sheet.hpp"

#include "ui/brand.hpp"
#include "ui/brand_icons.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

namespace ambertide {

BrandSheet::BrandSheet(const QString& title, QWidget* parent) : QDialog(parent) {
    setModal(true);
    setWindowTitle(title);
    setStyleSheet(QStringLiteral(
        "QLineEdit, QPlainTextEdit { background: rgba(0, 0, 0, 102); color: white; "
        "border: 1px solid rgba(124, 197, 234, 90); border-radius: 6px; padding: 5px 8px; "
        "selection-background-color: #006E96; }"
        "QLineEdit:focus, QPlainTextEdit:focus { border-color: #38B6FF; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(14);

    titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("sheetTitle"));
    titleLabel->setFont(Brand::font(22, QFont::Bold));
    column->addWidget(titleLabel);

    fields = new QVBoxLayout;
    fields->setSpacing(10);
    // The stretch of 1 gives spare height to the subclass's fields rather than to the title or
    // buttons.
    column->addLayout(fields, 1);

    errorRow = new QWidget(this);
    auto* errorLine = new QHBoxLayout(errorRow);
    errorLine->setContentsMargins(0, 0, 0, 0);
    errorLine->setSpacing(6);
    auto* icon = new QLabel(errorRow);
    icon->setPixmap(
        brandIcon(BrandIcon::Warning, Brand::coral()).pixmap(QSize(16, 16), devicePixelRatioF()));
    errorLine->addWidget(icon, 0, Qt::AlignTop);
    errorLabel = new QLabel(errorRow);
    errorLabel->setObjectName(QStringLiteral("errorText"));
    errorLabel->setWordWrap(true);
    errorLabel->setTextFormat(Qt::PlainText);
    setTextColor(*errorLabel, Brand::coral());
    errorLine->addWidget(errorLabel, 1);
    // A hidden row takes no room in the column until setErrorText shows it.
    errorRow->hide();
    column->addWidget(errorRow);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    busyIndicator = new QProgressBar(this);
    busyIndicator->setObjectName(QStringLiteral("busyIndicator"));
    busyIndicator->setAccessibleName(tr("Working"));
    // An empty range makes the bar show endless motion instead of a percentage.
    busyIndicator->setRange(0, 0);
    busyIndicator->setTextVisible(false);
    busyIndicator->setFixedSize(48, 6);
    busyIndicator->hide();
    buttons->addWidget(busyIndicator);
    cancel = new BrandButton(tr("Cancel"), ButtonStyle::Cancel, this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Buttons in a dialog are auto-default, so a focused Cancel would otherwise take the Return
    // key from Save.
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    save = new BrandButton(tr("Save"), ButtonStyle::PrimaryGradient, this);
    save->setObjectName(QStringLiteral("saveButton"));
    save->setDefault(true);
    buttons->addWidget(save);
    column->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, [this] {
        // Asks canSave() again, since the button's enabled state is only as fresh as the last
        // updateSaveButton().
        if (!busy && canSave()) {
            startSave();
        }
    });
    // Closed while a call runs: the answer still arrives here, then the sheet goes.
    connect(this, &QDialog::finished, this, [this] {
        closed = true;
        if (!busy) {
            deleteLater();
        }
    });
}

void BrandSheet::setTitle(const QString& title) {
    setWindowTitle(title);
    titleLabel->setText(title);
}

void BrandSheet::setErrorText(const std::optional<std::string>& text) {
    error = text;
    // Asks relative to the sheet, because plain isVisible() is false for every child while the
    // sheet itself is not shown.
    const bool wasShown = errorRow->isVisibleTo(this);
    errorLabel->setText(text ? QString::fromStdString(*text) : QString());
    errorRow->setVisible(text.has_value());
    if (wasShown && !text) {
        // The sheet gives back the room the error line took.
        layout()->activate();
        // Hiding the row only posts a layout request, so without activate() first the size hint
        // could still include it. The width stays as it is.
        resize(width(), sizeHint().height());
    }
}

void BrandSheet::setBusy(bool value) {
    busy = value;
    busyIndicator->setVisible(value);
    updateSaveButton();
    // The sheet was closed during the call and finished left the deletion to this point. It must
    // be deferred, because saveInBackground still calls accept() after setBusy(false).
    if (!busy && closed) {
        deleteLater();
    }
}

void BrandSheet::showFailure(const std::string& failure) {
    setErrorText(failure);
    // Enables Save again if canSave() agrees, so the operator can retry with the error in view.
    setBusy(false);
}

void BrandSheet::updateSaveButton() {
    save->setEnabled(!busy && canSave());
}

void BrandSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSheetBackground(painter, rect());
}

void paintSheetBackground(QPainter& painter, const QRect& rect) {
    // Works on a copy, as the gradient in Brand is shared. The cast requires sheetBackground() to
    // return a radial gradient.
    QRadialGradient gradient = static_cast<const QRadialGradient&>(Brand::sheetBackground());
    gradient.setCenter(QRectF(rect).center());
    // The focal point has to move with the centre, or the gradient would be skewed towards its old
    // place.
    gradient.setFocalPoint(QRectF(rect).center());
    painter.fillRect(rect, gradient);
    painter.setPen(QPen(Brand::alpha(Brand::magenta(), 0.3), 1.0));
    // The pen is centred on its line, so the half-pixel inset keeps the border inside: at width
    // 400 the line runs from 0.5 to 399.5.
    painter.drawRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5));
}

QLabel* sheetCaption(const QString& text, QWidget* parent) {
    return brandLabel(text, Brand::font(13, QFont::DemiBold), Brand::supporting(), parent);
}

} // namespace ambertide
