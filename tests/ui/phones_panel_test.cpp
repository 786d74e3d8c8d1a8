/*
 * Checks the panel that tells phones how to join: the address, its QR code and the two PINs. PINs
 * and ports come from the FakeShow, while the network comes from a callback over two fixture
 * fields that the panel polls every 10 ms, so a test changes the network by assigning a field and
 * waiting. open() has to run before text() or toggle(), which read the panel it creates. QR codes
 * are compared by module with qrModules() of the expected address, and in one test by painted
 * pixel as well. The last test opens the panel from the operator window's toolbar.
 */
#include "app/join_code.hpp"
#include "fake_show.hpp"
#include "ui/operator_window.hpp"
#include "ui/phones_panel.hpp"
#include "ui_test_support.hpp"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace ambertide {
namespace {

using namespace std::chrono_literals;
using testing::child;
using testing::FakeShow;

class PhonesPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // lanPort is the configured port and the call below sets the port in use. They start out
        // equal, and later tests pull them apart to see which one the address takes.
        show->updateSettings({{"pin", "4821"}, {"vjPin", "7390"}, {"lanPort", 41300}});
        show->setListeningLanPort(41300);
    }
    PhonesPanel& open() {
        // The callback puts address ahead of the others, and the panel offers the first one by
        // default. With address reset and others empty it returns an empty list, which the panel
        // reports as no network.
        panel = std::make_unique<PhonesPanel>(*show, nullptr, 10ms, [this] {
            std::vector<std::string> addresses = others;
            if (address) {
                addresses.insert(addresses.begin(), *address);
            }
            return addresses;
        });
        panel->show();
        return *panel;
    }
    QString text(const char* name) { return child<QLabel>(panel.get(), name)->text(); }
    QPushButton* toggle() { return child<QPushButton>(panel.get(), "phonesVjPinToggle"); }

    std::shared_ptr<FakeShow> show = std::make_shared<FakeShow>();
    std::optional<std::string> address = "192.168.1.20";
    // This computer's addresses on its other networks.
    std::vector<std::string> others;
    // Declared last so that it is destroyed first: its callback reads the address fields above,
    // and it was built on *show.
    std::unique_ptr<PhonesPanel> panel;
};

// Every module is painted as a whole block of its colour, inside a light quiet zone.
void expectPainted(QrCodeView& code) {
    const auto& modules = code.modules();
    // A quiet zone of four modules on each side adds eight, so a code of 21 modules is painted on
    // a grid of 29.
    const int count = static_cast<int>(modules.size()) + 8;
    const QRectF area = code.codeRect();
    const QImage image = code.grab().toImage();
    // On a scaled display the grabbed image has more pixels than the widget has units, so
    // positions are converted before pixels are read.
    const double scale = image.width() / double(code.width());
    const double module = area.width() * scale / count;
    // At one pixel per module the two corners sampled below would be the same pixel, and a blurred
    // edge could pass.
    ASSERT_GE(module, 2.0);
    ASSERT_EQ(module, std::floor(module)) << "modules must be whole pixels";
    for (int y = 0; y < count; ++y) {
        for (int x = 0; x < count; ++x) {
            // x and y count from the edge of the quiet zone, so the code's own indices are 4
            // lower. inCode is tested first, which keeps those indices in range.
            const bool inCode = x >= 4 && y >= 4 && x < count - 4 && y < count - 4;
            const bool dark = inCode && modules[y - 4][x - 4];
            // Both corners of the module, so that blurred or shifted edges show.
            for (double inset : {0.0, module - 1}) {
                const QColor pixel = image.pixelColor(int(area.left() * scale + x * module + inset),
                                                      int(area.top() * scale + y * module + inset));
                ASSERT_EQ(pixel, dark ? QColor(Qt::black) : QColor(Qt::white))
                    << "module " << x << "," << y;
            }
        }
    }
}

TEST_F(PhonesPanelTest, ShowsAndEncodesTheJoinUrlWithoutAnyPin) {
    open();
    EXPECT_EQ(text("phonesUrl"), QStringLiteral("http://192.168.1.20:41300/"));
    EXPECT_TRUE(child<QLabel>(panel.get(), "phonesUrl")->textInteractionFlags() &
                Qt::TextSelectableByMouse);
    auto* code = child<QrCodeView>(panel.get(), "phonesQrCode");
    EXPECT_EQ(code->modules(), qrModules("http://192.168.1.20:41300/"));
    expectPainted(*code);
    // The QR code was found equal to the one for this address, so an address without a PIN means a
    // code without one.
    for (const char* pin : {"4821", "7390"}) {
        EXPECT_FALSE(text("phonesUrl").contains(QString::fromLatin1(pin)));
    }
    EXPECT_FALSE(child<QLabel>(panel.get(), "phonesNotice")->isVisible());
}

TEST_F(PhonesPanelTest, HidesTheVjPinUntilShown) {
    open();
    EXPECT_EQ(text("phonesStaffPin"), QStringLiteral("4821"));
    EXPECT_FALSE(text("phonesVjPin").contains(QStringLiteral("7390")));
    EXPECT_EQ(toggle()->text(), QStringLiteral("Show"));

    QTest::mouseClick(toggle(), Qt::LeftButton);
    EXPECT_EQ(text("phonesVjPin"), QStringLiteral("7390"));
    EXPECT_EQ(toggle()->text(), QStringLiteral("Hide"));

    QTest::mouseClick(toggle(), Qt::LeftButton);
    EXPECT_FALSE(text("phonesVjPin").contains(QStringLiteral("7390")));
    EXPECT_EQ(toggle()->text(), QStringLiteral("Show"));
}

TEST_F(PhonesPanelTest, FollowsThePinsThePortAndTheNetwork) {
    open();
    // The VJ PIN is revealed first, so its new value can be read below; this also shows that an
    // update does not hide it again.
    QTest::mouseClick(toggle(), Qt::LeftButton);
    show->updateSettings({{"pin", "1111"}, {"vjPin", "2222"}});
    show->setListeningLanPort(41400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return text("phonesStaffPin") == QStringLiteral("1111"); }));
    EXPECT_EQ(text("phonesVjPin"), QStringLiteral("2222"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return text("phonesUrl").endsWith(QStringLiteral(":41400/")); }));
    EXPECT_EQ(child<QrCodeView>(panel.get(), "phonesQrCode")->modules(),
              qrModules("http://192.168.1.20:41400/"));

    // Not listening: the configured port, and why phones cannot join.
    show->setListeningLanPort(std::nullopt);
    auto* notice = child<QLabel>(panel.get(), "phonesNotice");
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice->isVisible(); }));
    EXPECT_EQ(notice->text(),
              QStringLiteral("Phones cannot join yet: the LAN server is not listening."));
    // Falls back to the configured 41300 and not to 41400, the last port that was listening.
    EXPECT_EQ(text("phonesUrl"), QStringLiteral("http://192.168.1.20:41300/"));

    // Listening again removes the other reason for a notice, so the text awaited below can only
    // come from the missing address.
    show->setListeningLanPort(41300);
    address.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return notice->text() ==
               QStringLiteral("No network found: connect this computer to the venue network.");
    }));
    EXPECT_EQ(text("phonesUrl"), QStringLiteral("http://127.0.0.1:41300/"));
}

TEST_F(PhonesPanelTest, OffersEveryAddressTheVenuesFirst) {
    open();
    auto* choice = child<QComboBox>(panel.get(), "phonesAddressChoice");
    EXPECT_FALSE(choice->isVisible());
    // A cable to the Arena computer besides the venue network.
    others = {"10.10.0.2"};
    ASSERT_TRUE(QTest::qWaitFor([&] { return choice->isVisible(); }));
    EXPECT_EQ(choice->count(), 2);
    EXPECT_EQ(text("phonesUrl"), QStringLiteral("http://192.168.1.20:41300/"));
    choice->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it by hand.
    Q_EMIT choice->activated(1);
    EXPECT_EQ(text("phonesUrl"), QStringLiteral("http://10.10.0.2:41300/"));
    EXPECT_EQ(child<QrCodeView>(panel.get(), "phonesQrCode")->modules(),
              qrModules("http://10.10.0.2:41300/"));
    // The choice stays while that network is there, and goes with it.
    others = {"10.10.0.2", "172.16.0.4"};
    ASSERT_TRUE(QTest::qWaitFor([&] { return choice->count() == 3; }));
    EXPECT_EQ(text("phonesUrl"), QStringLiteral("http://10.10.0.2:41300/"));
    // The chosen address disappears with its network, and the panel has to return to the first one
    // that is left.
    others.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !choice->isVisible(); }));
    EXPECT_EQ(text("phonesUrl"), QStringLiteral("http://192.168.1.20:41300/"));
}

TEST(PhonesWindowTest, TheToolbarButtonOpensOnePanel) {
    auto show = std::make_shared<FakeShow>();
    OperatorWindow window(show);
    window.show();
    auto* action = child<QAction>(&window, "phonesAction");
    ASSERT_NE(action, nullptr);
    EXPECT_FALSE(action->toolTip().isEmpty());
    auto* button = child<QToolBar>(&window, "toolbar")->widgetForAction(action);
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Phones"));

    action->trigger();
    action->trigger();
    // findChildren also returns hidden panels, so a count of one shows that the second trigger
    // made no new panel.
    const auto panels = window.findChildren<PhonesPanel*>(QStringLiteral("phonesPanel"));
    ASSERT_EQ(panels.size(), 1);
    EXPECT_TRUE(panels.front()->isVisible());
}

} // namespace
} // namespace ambertide
