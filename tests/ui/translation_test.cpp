/*
 * Checks which locales load a catalogue, that the German one reaches the window, its sheets and
 * the free text functions, and that the empty detail still fits with German labels. The locale
 * test needs only a bare QTranslator. The other tests run on GermanWindow, which installs the
 * catalogue before the window is built and removes it after the window is gone. Sheets are built
 * directly on the same FakeShow and read through their object names.
 */
#include "fake_show.hpp"
#include "ui/message_editor.hpp"
#include "ui/night_actions.hpp"
#include "ui/preflight.hpp"
#include "ui/segmented_choice.hpp"
#include "ui/settings_view.hpp"
#include "ui/translations.hpp"
#include "ui_test_support.hpp"
#include "window_fixture.hpp"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTranslator>
#include <gtest/gtest.h>
#include <memory>

namespace ambertide {
namespace {

using testing::child;

// The window with the German catalogue installed for the test, and removed after it.
class GermanWindow : public testing::WindowFixture {
protected:
    // The translator goes in before the base class builds the window, because a text looked up in
    // a constructor gets whatever catalogue is installed at that moment. If the load fails, the
    // assertion leaves before a window exists and gtest skips the test body.
    void SetUp() override {
        ASSERT_TRUE(loadCatalogue(german, QLocale(QLocale::German, QLocale::Germany)));
        QCoreApplication::installTranslator(&german);
        WindowFixture::SetUp();
    }
    // The reverse of SetUp: the window goes first, so it does not have to handle the language
    // change that removing a translator announces.
    void TearDown() override {
        WindowFixture::TearDown();
        QCoreApplication::removeTranslator(&german);
    }

    // installTranslator keeps a pointer and takes no ownership, so the translator has to live in
    // the fixture for as long as it is installed.
    QTranslator german;
};

// Only languages with a catalogue load one; English is the texts' own language.
TEST(Catalogues, OnlyALanguageWithACatalogueLoadsOne) {
    struct Case {
        QLocale locale;
        bool loads;
    };
    // Austria next to Germany shows that the language decides and not the country. English and
    // French both report false, although only English needs no catalogue.
    for (const Case& c : {Case{QLocale(QLocale::German, QLocale::Germany), true},
                          Case{QLocale(QLocale::German, QLocale::Austria), true},
                          Case{QLocale(QLocale::English, QLocale::UnitedStates), false},
                          Case{QLocale(QLocale::French, QLocale::France), false}}) {
        // A new translator for each locale, so that a catalogue loaded in one round cannot show up
        // in the next.
        QTranslator translator;
        EXPECT_EQ(loadCatalogue(translator, c.locale), c.loads) << c.locale.name().toStdString();
    }
    EXPECT_FALSE(translationFolders().isEmpty());
}

// With the German catalogue the window, its sheets and the texts built outside a class read in
// German, numbers and plural forms in place.
TEST_F(GermanWindow, TheWindowReadsInGerman) {
    window->select(show->add("4", "Hallo").id);
    EXPECT_EQ(find<QAction>("newMessageAction")->text(), QStringLiteral("Neue Nachricht"));
    EXPECT_EQ(find<QAction>("settingsAction")->text(), QStringLiteral("Einstellungen"));
    EXPECT_EQ(find<QPushButton>("sendButton")->text(), QStringLiteral("Senden"));
    EXPECT_EQ(find<QLabel>("detailLayout")->text(), QStringLiteral("AUTOMATISCH"));
    // The badge is looked up again on each pass, as it may not exist until the queue has drawn the
    // new message's row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QLabel>("statusBadge") != nullptr; }));
    EXPECT_EQ(find<QLabel>("statusBadge")->text(), QStringLiteral("wartet"));
    SettingsView settings(*show);
    EXPECT_EQ(child<QLabel>(&settings, "sheetTitle")->text(), QStringLiteral("Einstellungen"));
    EXPECT_EQ(find<QPushButton>("sendWallButton")->accessibleName(),
              QStringLiteral("Nur an die Wide Wall senden"));

    // Without an item the editor is for a new message, which is why its title matches the action's
    // text above.
    MessageEditor editor(*show, std::nullopt);
    EXPECT_EQ(child<QLabel>(&editor, "sheetTitle")->text(), QStringLiteral("Neue Nachricht"));
    auto* layout = child<SegmentedChoice>(&editor, "layoutChoice");
    EXPECT_EQ(layout->button(1)->text(), QStringLiteral("Nebeneinander"));
    // 26214400 bytes are 25 * 1024 * 1024, so the text has to read 25 MB.
    EXPECT_EQ(photoTooLargeText(26214400), "Das Foto ist zu groß. Erlaubt sind höchstens 25 MB.");

    struct Case {
        std::size_t messages;
        QString note;
    };
    // One and three messages pick the singular and the plural form, where the verb changes along
    // with the noun. The umlaut in the file name has to come through unchanged.
    for (const Case& c :
         {Case{1, QStringLiteral("1 Nachricht aus gäste.csv wird in die Warteschlange gestellt:")},
          Case{3, QStringLiteral("3 Nachrichten aus gäste.csv werden in dieser Reihenfolge in die "
                                 "Warteschlange gestellt:")}}) {
        MessageList list;
        for (std::size_t line = 1; line <= c.messages; ++line) {
            list.messages.push_back({line, "7", "Prost", CardLayout::Auto});
        }
        ImportListSheet sheet(*show, QStringLiteral("gäste.csv"), std::move(list));
        QStringList notes;
        // Collects the text of each label in the sheet, so the check does not depend on the note's
        // object name, and a failure prints what was there instead.
        for (const QLabel* label : sheet.findChildren<QLabel*>()) {
            notes << label->text();
        }
        EXPECT_TRUE(notes.contains(c.note)) << notes.join(QLatin1Char('|')).toStdString();
    }

    // The phone count passed in as 2 comes back in the last check, so the order of the list
    // matters here.
    const auto checks = preflightChecks({}, AppConfig{}, std::nullopt, 2);
    EXPECT_EQ(checks.back().label, "Angemeldete Handys");
    EXPECT_EQ(checks.back().detail, "2 Handys");
}

// The detail's empty page fits the window in German: the buttons on the hidden message page do not
// widen it into a sideways scroll, before a message was selected or after the last one went.
TEST_F(GermanWindow, TheEmptyDetailFitsTheWindowWithoutScrollingSideways) {
    // A fixed size, so that the outcome does not hang on the window's default width.
    window->resize(1180, 760);
    auto* sideways = find<QScrollArea>("detailScroll")->horizontalScrollBar();
    const auto settledEmpty = [&] {
        return QTest::qWaitFor([&] {
            return find<QStackedWidget>("detailStack")->currentWidget() == find("emptyState");
        });
    };
    ASSERT_TRUE(settledEmpty());
    // Lets pending layout and show events run first. Otherwise the scroll bar could still be in
    // the state it had before the page changed.
    QCoreApplication::processEvents();
    EXPECT_FALSE(sideways->isVisible());

    const QueueItem item = show->add("4", "Hallo");
    window->select(item.id);
    // The message page has to be on screen once before the delete, since the second half is about
    // what it leaves behind.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("sendButton")->isVisible(); }));
    show->deleteMessage(item.id);
    ASSERT_TRUE(settledEmpty());
    QCoreApplication::processEvents();
    EXPECT_FALSE(sideways->isVisible());
}

} // namespace
} // namespace ambertide
