/*
 * Builds a dialog that shows a join address as text and as a QR code together with two PINs, and
 * keeps it current by polling. The constructor lays out widgets without values; the constructor
 * itself, a timer and a pick in the address list then all go through refresh(). That re-reads the
 * configuration, the port and the addresses, and hands QrCodeView a new module grid only when the
 * URL changed. The VJ PIN's text is set in showVjPin() alone, which refresh() calls again with the
 * current visibility.
 */
#include "ui/phones_panel.hpp"

#include "app/join_code.hpp"
#include "state/show_operations.hpp"
#include "ui/brand.hpp"
#include "ui/brand_sheet.hpp"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace ambertide {

namespace {

// Counted in modules and added on both sides, so a code of 29 modules takes 29 + 2 * 4 = 37
// across.
constexpr int QUIET_ZONE = 4;
// In widget coordinates, not device pixels. A code of 29 modules fills it exactly at a pixel ratio
// of 1: 37 * 8 = 296.
constexpr int CODE_SIZE = 296;
const QString HIDDEN_PIN = QStringLiteral("\u2022\u2022\u2022\u2022");

// The label starts empty and gets its value in refresh() or showVjPin(). Plain text keeps Qt from
// reading a value that contains markup as rich text.
QLabel* valueLabel(const char* name, int pixelSize, QWidget* parent) {
    auto* label = brandLabel(QString(), Brand::font(pixelSize, QFont::Bold), Qt::white, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

QrCodeView::QrCodeView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The size hint does not depend on the modules, so a repaint is enough and the layout need not be
// told.
void QrCodeView::setModules(std::vector<std::vector<bool>> value) {
    rows = std::move(value);
    update();
}

QSize QrCodeView::sizeHint() const {
    return {CODE_SIZE, CODE_SIZE};
}

// Rounds down so that the code with its quiet zone fits the shorter side. With 33 modules at ratio
// 1, 296 / 41 = 7.2 gives 7. The minimum of 1 keeps a very small widget from scaling the image to
// nothing; the code then runs over the widget's edges.
int QrCodeView::modulePixels() const {
    const int count = static_cast<int>(rows.size()) + 2 * QUIET_ZONE;
    const double side = std::min(width(), height()) * devicePixelRatioF();
    return std::max(1, static_cast<int>(std::floor(side / count)));
}

// Works in device pixels and divides by the ratio only at the end. With 33 modules at ratio 1 the
// side is 41 * 7 = 287 and the left edge floor((296 - 287) / 2) = 4. paintEvent() draws from this
// corner, so both must use the same modulePixels().
QRectF QrCodeView::codeRect() const {
    if (rows.empty()) {
        return {};
    }
    const double ratio = devicePixelRatioF();
    const int count = static_cast<int>(rows.size()) + 2 * QUIET_ZONE;
    const int side = count * modulePixels();
    // Whole device pixels from the top left, so that module edges never fall inside a pixel.
    const int left = static_cast<int>(std::floor((width() * ratio - side) / 2));
    const int top = static_cast<int>(std::floor((height() * ratio - side) / 2));
    return {left / ratio, top / ratio, side / ratio, side / ratio};
}

void QrCodeView::paintEvent(QPaintEvent*) {
    if (rows.empty()) {
        return;
    }
    // The number of rows also serves as the width, so the grid must be square: a shorter row would
    // be read past its end.
    const int count = static_cast<int>(rows.size());
    // One image pixel per module at first, the quiet zone included; the enlargement below then
    // copies each pixel into a square block.
    QImage image(count + 2 * QUIET_ZONE, count + 2 * QUIET_ZONE, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < count; ++y) {
        for (int x = 0; x < count; ++x) {
            if (rows[y][x]) {
                image.setPixel(x + QUIET_ZONE, y + QUIET_ZONE, qRgb(0, 0, 0));
            }
        }
    }
    const int pixels = modulePixels();
    // The factor is a whole number and the fast transformation does not interpolate, so module
    // edges stay hard instead of turning grey.
    QImage scaled =
        image.scaled(image.size() * pixels, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // Tells the painter that the image is already in device pixels. Without it, a screen with
    // ratio 2 would show the code at twice the size codeRect() reports.
    scaled.setDevicePixelRatio(devicePixelRatioF());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(codeRect().topLeft(), scaled);
}

// An empty `source` is replaced by lanAddresses, because refresh() calls `address` without a check
// and an empty std::function would throw.
PhonesPanel::PhonesPanel(ShowOperations& show, QWidget* parent, std::chrono::milliseconds interval,
                         AddressSource source)
    : QDialog(parent), operations(show),
      address(source ? std::move(source) : AddressSource(lanAddresses)) {
    setObjectName(QStringLiteral("phonesPanel"));
    setWindowTitle(tr("Phones"));
    setAccessibleName(tr("Phones"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(14);

    auto* title = brandLabel(tr("Phones"), Brand::font(22, QFont::Bold), Qt::white, this);
    title->setObjectName(QStringLiteral("sheetTitle"));
    column->addWidget(title);
    auto* intro =
        brandLabel(tr("Phones on the venue network join by scanning the code or opening the "
                      "address."),
                   Brand::font(14), Brand::supporting(), this);
    intro->setWordWrap(true);
    column->addWidget(intro);

    auto* body = new QHBoxLayout;
    body->setSpacing(24);
    code = new QrCodeView(this);
    code->setObjectName(QStringLiteral("phonesQrCode"));
    code->setAccessibleName(tr("QR code of the join address"));
    body->addWidget(code, 0, Qt::AlignTop);

    auto* facts = new QGridLayout;
    facts->setHorizontalSpacing(12);
    facts->setVerticalSpacing(6);
    facts->addWidget(sheetCaption(tr("Join address"), this), 0, 0, 1, 2);
    urlLabel = valueLabel("phonesUrl", 17, this);
    urlLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    urlLabel->setAccessibleName(tr("Join address"));
    // Replaces the white that valueLabel() gives every value.
    setTextColor(*urlLabel, Brand::lavender());
    facts->addWidget(urlLabel, 1, 0, 1, 2);
    addressChoice = new QComboBox(this);
    addressChoice->setObjectName(QStringLiteral("phonesAddressChoice"));
    addressChoice->setAccessibleName(tr("Network"));
    addressChoice->hide();
    facts->addWidget(addressChoice, 3, 0, 1, 2, Qt::AlignLeft);
    notice = brandLabel(QString(), Brand::font(13), Brand::coral(), this);
    notice->setObjectName(QStringLiteral("phonesNotice"));
    notice->setWordWrap(true);
    notice->hide();
    facts->addWidget(notice, 2, 0, 1, 2);
    // Row 3 holds the address choice, which is often hidden; the minimum height keeps a gap above
    // the staff PIN even then.
    facts->setRowMinimumHeight(3, 10);

    facts->addWidget(sheetCaption(tr("Staff PIN"), this), 4, 0, 1, 2);
    staffPinLabel = valueLabel("phonesStaffPin", 30, this);
    staffPinLabel->setAccessibleName(tr("Staff PIN"));
    facts->addWidget(staffPinLabel, 5, 0, 1, 2);
    facts->setRowMinimumHeight(6, 10);

    facts->addWidget(sheetCaption(tr("VJ PIN"), this), 7, 0, 1, 2);
    vjPinLabel = valueLabel("phonesVjPin", 30, this);
    // Wide enough for the digits and the dots alike, so that "Show" does not move.
    vjPinLabel->setMinimumWidth(
        std::max(vjPinLabel->fontMetrics().horizontalAdvance(HIDDEN_PIN),
                 vjPinLabel->fontMetrics().horizontalAdvance(QStringLiteral("0000"))));
    facts->addWidget(vjPinLabel, 8, 0);
    vjPinToggle = new BrandButton(tr("Show"), ButtonStyle::Secondary, this);
    vjPinToggle->setObjectName(QStringLiteral("phonesVjPinToggle"));
    vjPinToggle->setAccessibleName(tr("Show the VJ PIN"));
    // Push buttons in a QDialog are auto-default, so with the focus here Enter would toggle the
    // PIN. Switched off, Enter stays with "Done".
    vjPinToggle->setAutoDefault(false);
    facts->addWidget(vjPinToggle, 8, 1, Qt::AlignLeft | Qt::AlignVCenter);
    facts->setColumnStretch(1, 1);
    facts->setRowStretch(9, 1);
    body->addLayout(facts, 1);
    column->addLayout(body, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* done = new BrandButton(tr("Done"), ButtonStyle::PrimaryGradient, this);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setDefault(true);
    buttons->addWidget(done);
    column->addLayout(buttons);

    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    connect(vjPinToggle, &QPushButton::clicked, this, [this] { showVjPin(!vjPinShown); });
    // QComboBox emits activated only when the user picks an entry. refresh() can therefore rebuild
    // the list and set its index without calling itself.
    connect(addressChoice, &QComboBox::activated, this, &PhonesPanel::refresh);
    timer = new QTimer(this);
    timer->setInterval(interval);
    connect(timer, &QTimer::timeout, this, &PhonesPanel::refresh);
    timer->start();
    // Puts the dots and the button texts in place while `vjPin` is still empty; refresh() then
    // fills in the values at once instead of after the first interval.
    showVjPin(false);
    refresh();
    setMinimumWidth(680);
}

void PhonesPanel::refresh() {
    const AppConfig config = operations.config();
    const auto listening = operations.listeningLanPort();
    const std::vector<std::string> addresses = address();
    // The choice follows the network; the chosen address stays while it is there.
    const QString chosen = addressChoice->currentText();
    QStringList listed;
    for (const auto& each : addresses) {
        listed << QString::fromStdString(each);
    }
    QStringList shown;
    for (int index = 0; index < addressChoice->count(); ++index) {
        shown << addressChoice->itemText(index);
    }
    // Rebuilding only on a change leaves the list alone on the other ticks, so the operator can
    // use it while the timer runs.
    if (listed != shown) {
        addressChoice->clear();
        addressChoice->addItems(listed);
        addressChoice->setCurrentIndex(std::max<qsizetype>(0, listed.indexOf(chosen)));
    }
    addressChoice->setVisible(listed.size() > 1);
    const std::optional<std::string> host =
        listed.isEmpty() ? std::nullopt
                         : std::optional<std::string>(addressChoice->currentText().toStdString());
    // While nothing listens, the configured port stands in, so the panel still shows a URL.
    // Without a network the loopback address does the same for the host, and the notice explains
    // why phones cannot join.
    const auto port = listening.value_or(static_cast<std::uint16_t>(config.lanPort));
    const std::string url = joinUrl(host.value_or("127.0.0.1"), port);
    // Spares encoding the QR code again on every tick. url() returns this same string, so it
    // matches the label and the code.
    if (url != shownUrl) {
        shownUrl = url;
        urlLabel->setText(QString::fromStdString(url));
        code->setModules(qrModules(url));
    }
    QString problem;
    // The missing listener comes first: with neither listener nor network, only that message
    // appears.
    if (!listening) {
        problem = tr("Phones cannot join yet: the LAN server is not listening.");
    } else if (!host) {
        problem = tr("No network found: connect this computer to the venue network.");
    }
    notice->setText(problem);
    notice->setVisible(!problem.isEmpty());
    staffPinLabel->setText(QString::fromStdString(config.pin));
    // Stored before the call below, which reads it. A changed PIN thus appears at once if it is
    // shown and stays behind the dots if it is not.
    vjPin = config.vjPin;
    showVjPin(vjPinShown);
}

// Sets the flag, the text and the accessible names together so that they cannot disagree. The
// hidden form has four dots whatever the PIN's length.
void PhonesPanel::showVjPin(bool shown) {
    vjPinShown = shown;
    vjPinLabel->setText(shown ? QString::fromStdString(vjPin) : HIDDEN_PIN);
    vjPinLabel->setAccessibleName(shown ? tr("VJ PIN") : tr("VJ PIN, hidden"));
    vjPinToggle->setText(shown ? tr("Hide") : tr("Show"));
    vjPinToggle->setAccessibleName(shown ? tr("Hide the VJ PIN") : tr("Show the VJ PIN"));
}

void PhonesPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSheetBackground(painter, rect());
}

} // namespace ambertide
