#pragma once
// A row of exclusive choices drawn as one segmented control, used by the editor and the
// settings. Main thread only.

#include <QStringList>
#include <QWidget>
#include <functional>

class QButtonGroup;
class QPushButton;

namespace ambertide {

class SegmentedChoice : public QWidget {
public:
    SegmentedChoice(const QStringList& options, int width, QWidget* parent = nullptr);

    int currentIndex() const;
    void setCurrentIndex(int index);
    QPushButton* button(int index) const;
    // Called when the operator picks another option.
    void onChanged(std::function<void(int)> handler);

private:
    QButtonGroup* group;
};

} // namespace ambertide
