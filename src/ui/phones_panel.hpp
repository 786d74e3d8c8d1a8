#pragma once
// The "Phones" panel: the join URL with its QR code, the staff PIN, and the VJ PIN behind "Show".
// Main thread only. While open it re-reads the configuration, the listening port and this
// computer's address every `interval`, so it follows changes of the PINs, the port and the network.

#include <QDialog>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QTimer;

namespace ambertide {

class BrandButton;
class ShowOperations;

// A QR code drawn crisply: whole device pixels per module, a four-module light quiet zone, dark
// modules on white.
class QrCodeView : public QWidget {
public:
    explicit QrCodeView(QWidget* parent = nullptr);

    void setModules(std::vector<std::vector<bool>> rows);
    const std::vector<std::vector<bool>>& modules() const { return rows; }
    // Where the code and its quiet zone are painted, in widget coordinates.
    QRectF codeRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Device pixels per module at the current size.
    int modulePixels() const;

    std::vector<std::vector<bool>> rows;
};

class PhonesPanel : public QDialog {
    Q_OBJECT

public:
    using AddressSource = std::function<std::vector<std::string>()>;

    // `address` lists this computer's LAN addresses, the venue network's first; none without a
    // network. With several, the panel offers a choice of them.
    PhonesPanel(ShowOperations& show, QWidget* parent = nullptr,
                std::chrono::milliseconds interval = std::chrono::seconds(1),
                AddressSource address = {});

    const std::string& url() const { return shownUrl; }
    // Re-reads what the panel shows.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showVjPin(bool shown);

    ShowOperations& operations;
    AddressSource address;
    std::string shownUrl;
    std::string vjPin;
    bool vjPinShown = false;
    QLabel* urlLabel;
    // The address chosen among several; the first until the operator chooses.
    QComboBox* addressChoice;
    QrCodeView* code;
    QLabel* notice;
    QLabel* staffPinLabel;
    QLabel* vjPinLabel;
    BrandButton* vjPinToggle;
    QTimer* timer;
};

} // namespace ambertide
