#include "ui/segmented_choice.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <mutex>

namespace ambertide {

namespace {

// A segment is one choice of an exclusive set: a screen reader says "radio button", reads its
// label and whether it is the chosen one, where a checkable push button would read "check box".
class SegmentAccessible : public QAccessibleWidget {
public:
    explicit SegmentAccessible(QPushButton* segment)
        : QAccessibleWidget(segment, QAccessible::RadioButton) {}

    QString text(QAccessible::Text kind) const override {
        const QString own = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && own.isEmpty()) {
            return segment()->text();
        }
        return own;
    }
    QAccessible::State state() const override {
        QAccessible::State result = QAccessibleWidget::state();
        result.checkable = true;
        result.checked = segment()->isChecked();
        return result;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            segment()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QPushButton* segment() const { return static_cast<QPushButton*>(widget()); }
};

// The choice itself reads as the group its segments belong to, named by its accessible name.
QAccessibleInterface* segmentedChoiceAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("QPushButton") &&
        qobject_cast<SegmentedChoice*>(object->parent())) {
        return new SegmentAccessible(static_cast<QPushButton*>(object));
    }
    if (className == QLatin1String(SegmentedChoice::staticMetaObject.className())) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
    }
    return nullptr;
}

} // namespace

SegmentedChoice::SegmentedChoice(const QStringList& options, int width, QWidget* parent)
    : QWidget(parent), group(new QButtonGroup(this)) {
    static std::once_flag accessible;
    std::call_once(accessible, [] { QAccessible::installFactory(segmentedChoiceAccessible); });
    setFixedWidth(width);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group->setExclusive(true);
    // Tab enters the choice at its chosen segment and leaves it for the next control, as it does
    // a radio group; the arrow keys move within it.
    connect(group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        group->button(id)->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
    });
    for (int index = 0; index < options.size(); ++index) {
        auto* button = new QPushButton(options[index], this);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::ClickFocus);
        // Return in a sheet saves it, also while a segment has the focus.
        button->setAutoDefault(false);
        button->setMinimumHeight(30);
        const bool first = index == 0;
        const bool last = index == options.size() - 1;
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: rgba(124, 197, 234, 20); color: white; "
                           "border: 1px solid rgba(124, 197, 234, 110); padding: 4px 10px; "
                           "border-top-left-radius: %1px; border-bottom-left-radius: %1px; "
                           "border-top-right-radius: %2px; border-bottom-right-radius: %2px; "
                           "%3 }"
                           "QPushButton:checked { background: rgba(56, 182, 255, 90); "
                           "font-weight: 600; }"
                           "QPushButton:disabled { color: rgba(255, 255, 255, 90); "
                           "border-color: rgba(124, 197, 234, 45); "
                           "background: rgba(124, 197, 234, 8); }"
                           "QPushButton:focus { border-color: #38B6FF; }")
                .arg(first ? 7 : 0)
                .arg(last ? 7 : 0)
                .arg(first ? QString() : QStringLiteral("border-left: none;")));
        button->installEventFilter(this);
        group->addButton(button, index);
        row->addWidget(button, 1);
    }
    setCurrentIndex(0);
}

int SegmentedChoice::currentIndex() const {
    return group->checkedId();
}

void SegmentedChoice::setCurrentIndex(int index) {
    if (auto* chosen = group->button(index)) {
        chosen->setChecked(true);
    }
}

QPushButton* SegmentedChoice::button(int index) const {
    return static_cast<QPushButton*>(group->button(index));
}

bool SegmentedChoice::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    int step = 0;
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
        step = 1;
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
        step = -1;
        break;
    default:
        return QWidget::eventFilter(watched, event);
    }
    // As in any radio group: the arrows choose the next or previous enabled segment, round.
    const auto buttons = group->buttons();
    const auto count = buttons.size();
    const auto from = buttons.indexOf(static_cast<QAbstractButton*>(watched));
    for (qsizetype moved = 1; moved < count; ++moved) {
        QAbstractButton* next = buttons.at(((from + step * moved) % count + count) % count);
        if (next->isEnabled()) {
            next->setFocus(Qt::TabFocusReason);
            next->click();
            break;
        }
    }
    return true;
}

void SegmentedChoice::onChanged(std::function<void(int)> handler) {
    connect(group, &QButtonGroup::idClicked, this, std::move(handler));
}

} // namespace ambertide
