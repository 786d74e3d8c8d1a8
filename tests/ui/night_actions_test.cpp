// The desk's templates and its import of a prepared list.
#include "fake_show.hpp"
#include "ui/message_editor.hpp"
#include "ui/night_actions.hpp"
#include "ui/settings_view.hpp"
#include "ui/template_choice.hpp"
#include "ui_test_support.hpp"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace ambertide {
namespace {

using testing::child;
using testing::FakeShow;

// A missing list gives no rows, so a comparison fails instead of crashing.
QStringList rows(const QListWidget* list) {
    QStringList texts;
    for (int row = 0; list && row < list->count(); ++row) {
        texts << list->item(row)->text();
    }
    return texts;
}

TEST(ImportListSheet, PreviewsTheListAndQueuesOnlyWhatTheDeskTakes) {
    auto show = std::make_shared<FakeShow>();
    const MessageList list =
        readMessageList("table,message\n4,Happy birthday!\n,no table\n5,\"two\nlines\"\n\n",
                        MessageListFormat::Csv);
    QPointer<ImportListSheet> sheet = new ImportListSheet(*show, QStringLiteral("night.csv"), list);
    sheet->show();
    // A message of several lines is previewed by its first line and an ellipsis, so each entry
    // stays on one row.
    EXPECT_EQ(rows(child<QListWidget>(sheet, "importPreview")),
              (QStringList{QStringLiteral("4 · Happy birthday!"), QStringLiteral("5 · two …")}));
    EXPECT_EQ(rows(child<QListWidget>(sheet, "importRefused")),
              QStringList{QStringLiteral("Line 3: the table is empty — ,no table")});
    auto* save = child<QPushButton>(sheet, "saveButton");
    // The button counts accepted messages only; the refused row is left out.
    EXPECT_EQ(save->text(), QStringLiteral("Import 2"));
    QTest::mouseClick(save, Qt::LeftButton);
    // The sheet may hide or delete itself once done, so either counts as closed. The delete
    // further down does nothing if it is already gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull() || !sheet->isVisible(); }));
    // The whole list goes over in a single call, not one save per message.
    EXPECT_EQ(show->calls(), std::vector<std::string>{"import 2"});
    EXPECT_EQ(show->state().snapshot().items.size(), 2u);
    delete sheet.data();

    // A file with nothing to queue can only be looked at.
    ImportListSheet empty(*show, QStringLiteral("blank.txt"),
                          readMessageList("\n \n", MessageListFormat::Lines));
    EXPECT_FALSE(child<QPushButton>(&empty, "saveButton")->isEnabled());
}

TEST(TemplateChoice, PuttingATemplateInSelectsItsBlankSoTypingFillsIt) {
    QPlainTextEdit field;
    // With a blank, typing replaces the selected underscores. Without one the cursor stands at the
    // end, so "Lea" follows "table" directly.
    const std::pair<std::string, QString> cases[] = {
        {"Joyeux anniversaire ____ !", QStringLiteral("Joyeux anniversaire Lea !")},
        {"Welcome, table", QStringLiteral("Welcome, tableLea")},
    };
    for (const auto& [text, typed] : cases) {
        // Replaces whatever the previous round left in the field, so one field serves both cases.
        fillFromTemplate(field, text);
        QTest::keyClicks(&field, QStringLiteral("Lea"));
        EXPECT_EQ(field.toPlainText(), typed);
    }
}

TEST(TemplateChoice, TheEditorOffersTheSavedTemplatesForANewMessageOnly) {
    auto show = std::make_shared<FakeShow>();
    show->saveTemplates({"Cheers ____!"});
    {
        MessageEditor editor(*show, std::nullopt);
        auto* choice = child<QComboBox>(&editor, "templateChoice");
        ASSERT_NE(choice, nullptr);
        // One saved template and the entry at index 0, which is not a template.
        EXPECT_EQ(choice->count(), 2);
        // Emits the signal that a pick by the user would send, without opening the list.
        choice->activated(1);
        // The blank is left selected, so the operator can type the name straight over it.
        EXPECT_EQ(child<QPlainTextEdit>(&editor, "messageField")->textCursor().selectedText(),
                  QStringLiteral("____"));
        EXPECT_EQ(choice->currentIndex(), 0);
    }
    const QueueItem item = show->add("T", "Hi");
    MessageEditor editing(*show, item.id);
    // A stored item already has its text, so the choice is not built at all; child() answers null
    // for it.
    EXPECT_EQ(child<QComboBox>(&editing, "templateChoice"), nullptr);
}

TEST(SettingsTemplates, AreEditedOneALineAndARefusedOneStopsTheSave) {
    auto show = std::make_shared<FakeShow>();
    QPointer<SettingsView> sheet = new SettingsView(*show);
    sheet->show();
    auto* field = child<QPlainTextEdit>(sheet, "templatesField");
    EXPECT_EQ(field->toPlainText(), QStringLiteral("Happy birthday ____!\nWelcome to table ____"));
    // Two blanks in one line break the rule; the valid second line must not be saved on its own
    // either.
    field->setPlainText(QStringLiteral("____ and ____\nfine"));
    QTest::mouseClick(child<QPushButton>(sheet, "saveButton"), Qt::LeftButton);
    EXPECT_EQ(sheet->errorText(), "Template 1: a template has one blank (____) at most.");
    // updateSettings() keeps each patch before validating it, so an empty list means that the
    // sheet stopped before sending any settings.
    EXPECT_TRUE(show->sentPatches().empty());

    // The same sheet is used again after the refusal. Spaces around a line are dropped and the
    // empty line is skipped, which leaves two templates.
    field->setPlainText(QStringLiteral("  Bravo ____!\n\nMerci"));
    QTest::mouseClick(child<QPushButton>(sheet, "saveButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull() || !sheet->isVisible(); }));
    EXPECT_EQ(show->templates(), (std::vector<std::string>{"Bravo ____!", "Merci"}));
    delete sheet.data();
}

} // namespace
} // namespace ambertide
