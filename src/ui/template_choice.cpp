/*
 * Puts a saved text into the message field, ready for typing over its blank. The combo box works
 * as a menu: a choice passes the stored text to fillFromTemplate() and the box returns to its
 * prompt.
 */
#include "ui/template_choice.hpp"

#include "core/message_template.hpp"
#include "ui/brand.hpp"

#include <QPlainTextEdit>
#include <QTextCursor>

namespace ambertide {

void fillFromTemplate(QPlainTextEdit& field, const std::string& text) {
    field.setPlainText(QString::fromStdString(text));
    QTextCursor cursor = field.textCursor();
    if (const auto blank = templateBlank(text)) {
        // Positions count UTF-16 units, the blank's place counts bytes.
        const auto start = QString::fromStdString(text.substr(0, blank->first)).size();
        // After "Grüße " a blank starts at byte 8 but at UTF-16 position 6; with a length of 3 the
        // selection runs from 6 to 9. The length is added unconverted, so it must count the same
        // in both.
        cursor.setPosition(static_cast<int>(start));
        cursor.setPosition(static_cast<int>(start + blank->second), QTextCursor::KeepAnchor);
    } else {
        cursor.movePosition(QTextCursor::End);
    }
    // textCursor() returned a copy, so the selection takes effect only when it is set back.
    field.setTextCursor(cursor);
    field.setFocus();
}

TemplateChoice::TemplateChoice(const std::vector<std::string>& templates,
                               QPlainTextEdit& messageField, QWidget* parent)
    : QComboBox(parent) {
    setObjectName(QStringLiteral("templateChoice"));
    setAccessibleName(tr("Start from a template"));
    setFont(Brand::font(13));
    addItem(tr("Start from a template…"));
    for (const std::string& text : templates) {
        addItem(QString::fromStdString(text), QString::fromStdString(text));
    }
    // `activated` comes only from a user's choice, so the setCurrentIndex() below does not call
    // this again. The field is held by reference and must live as long as this box can be used.
    connect(this, &QComboBox::activated, this, [this, &messageField](int index) {
        // Index 0 is the prompt and carries no template.
        if (index > 0) {
            fillFromTemplate(messageField, itemData(index).toString().toStdString());
        }
        setCurrentIndex(0);
    });
}

} // namespace ambertide
