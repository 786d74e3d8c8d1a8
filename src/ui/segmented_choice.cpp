#include "ui/segmented_choice.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

namespace ambertide {

SegmentedChoice::SegmentedChoice(const QStringList& options, int width, QWidget* parent)
    : QWidget(parent), group(new QButtonGroup(this)) {
    setFixedWidth(width);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group->setExclusive(true);
    for (int index = 0; index < options.size(); ++index) {
        auto* button = new QPushButton(options[index], this);
        button->setCheckable(true);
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

void SegmentedChoice::onChanged(std::function<void(int)> handler) {
    connect(group, &QButtonGroup::idClicked, this, std::move(handler));
}

} // namespace ambertide
