#pragma once
// A row of exclusive choices drawn as one segmented control, used by the editor and the
// settings, and the same over the cases of an enumeration. A screen reader reads it as a group
// of radio buttons, and the arrow keys move the choice round it. Main thread only.

#include "core/enums.hpp"

#include <QStringList>
#include <QWidget>
#include <cstddef>
#include <functional>

class QButtonGroup;
class QPushButton;

namespace ambertide {

class SegmentedChoice : public QWidget {
    Q_OBJECT

public:
    SegmentedChoice(const QStringList& options, int width, QWidget* parent = nullptr);

    int currentIndex() const;
    void setCurrentIndex(int index);
    QPushButton* button(int index) const;
    // Called when the operator picks another option.
    void onChanged(std::function<void(int)> handler);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QButtonGroup* group;
};

// One segment per case of the enumeration, in the order of its own text table.
template <class E> class EnumChoice : public SegmentedChoice {
public:
    EnumChoice(const std::function<QString(E)>& label, int width, QWidget* parent = nullptr)
        : SegmentedChoice(labels(label), width, parent) {}

    E current() const { return EnumTexts<E>::values.at(std::size_t(currentIndex())).first; }
    void setCurrent(E value) {
        for (std::size_t index = 0; index < EnumTexts<E>::values.size(); ++index) {
            if (EnumTexts<E>::values[index].first == value) {
                setCurrentIndex(int(index));
            }
        }
    }
    // Called with the case the operator picks.
    void onPicked(std::function<void(E)> handler) {
        onChanged([this, handler = std::move(handler)](int) { handler(current()); });
    }

private:
    static QStringList labels(const std::function<QString(E)>& label) {
        QStringList options;
        for (const auto& [value, text] : EnumTexts<E>::values) {
            options.append(label(value));
        }
        return options;
    }
};

} // namespace ambertide
