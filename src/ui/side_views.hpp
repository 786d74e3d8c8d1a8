#pragma once
// The parts of the operator window that only show the show state: the sidebar header, the
// Resolume status bar and the empty detail. Main thread only.

#include "core/records.hpp"
#include "state/show_snapshot.hpp"

#include <QWidget>

class QLabel;

namespace ambertide {

class Dot;

// Wordmark, tag line and the Resolume line with its coloured dot.
class OperatorHeader : public QWidget {
    Q_OBJECT

public:
    explicit OperatorHeader(QWidget* parent = nullptr);
    void showStatus(const ServerStatus& status);

private:
    Dot* dot;
    QLabel* line;
};

// Resolume's state and version, and what each surface shows, naming the message of a card.
class ResolumeStatusBar : public QWidget {
    Q_OBJECT

public:
    explicit ResolumeStatusBar(QWidget* parent = nullptr);
    void showStatus(const ShowSnapshot& snapshot);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Dot* dot;
    QLabel* text;
    QLabel* version;
    QLabel* wall;
    QLabel* screen;
};

class EmptyStateView : public QWidget {
    Q_OBJECT

public:
    explicit EmptyStateView(QWidget* parent = nullptr);
};

} // namespace ambertide
