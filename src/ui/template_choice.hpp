#pragma once
// "Start from a template": the saved texts offered above the message field; picking one puts its
// text in the field with the blank selected, so what is typed next fills it. Main thread only.

#include <QComboBox>
#include <string>
#include <vector>

class QPlainTextEdit;

namespace ambertide {

class TemplateChoice : public QComboBox {
    Q_OBJECT

public:
    TemplateChoice(const std::vector<std::string>& templates, QPlainTextEdit& messageField,
                   QWidget* parent = nullptr);
};

// Replaces the field's text with the template's and selects its blank (or puts the cursor at the
// end when it has none).
void fillFromTemplate(QPlainTextEdit& field, const std::string& text);

} // namespace ambertide
