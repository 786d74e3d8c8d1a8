/*
 * Shows the autoplay status as a line of text with a hold button beside it. A timer and the
 * outcome of each click both end in the same refresh, which reads the status anew, so the widgets
 * follow the show and not the click. The hold call itself runs off the main thread.
 */
#include "ui/autoplay_controls.hpp"

#include "state/show_operations.hpp"
#include "ui/brand.hpp"
#include "ui/status_texts.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>

namespace ambertide {

AutoplayControls::AutoplayControls(std::shared_ptr<ShowOperations> showOperations, QWidget* parent)
    : QWidget(parent), operations(std::move(showOperations)) {
    setObjectName(QStringLiteral("autoplayControls"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 0, 0);
    row->setSpacing(8);
    line = brandLabel(QString(), Brand::font(13, QFont::DemiBold), Brand::supporting(), this);
    line->setObjectName(QStringLiteral("autoplayStatus"));
    row->addWidget(line);
    hold = new QToolButton(this);
    hold->setObjectName(QStringLiteral("holdAutoplayButton"));
    hold->setText(tr("Hold"));
    hold->setToolButtonStyle(Qt::ToolButtonTextOnly);
    hold->setCheckable(true);
    hold->setToolTip(tr("Hold autoplay without turning it off"));
    row->addWidget(hold);
    // The clicked signal comes from the user's click and not from setChecked, so refresh can set
    // the button without sending another command. The work captures the shared pointer, not the
    // widget.
    connect(hold, &QToolButton::clicked, this, [this](bool held) {
        calls.run([show = operations, held] { show->setAutoplay(std::nullopt, held); },
                  [this] { refresh(); },
                  [this](const std::string& failure) {
                      // Qt has already flipped the button, so it is put back to the real state
                      // before the modal warning opens.
                      refresh();
                      QMessageBox::warning(this, QStringLiteral("Ambertide"),
                                           QString::fromStdString(failure));
                  });
    });
    ticker = new QTimer(this);
    ticker->setInterval(500);
    connect(ticker, &QTimer::timeout, this, [this] { refresh(); });
    ticker->start();
    refresh();
}

void AutoplayControls::refresh() {
    const AutoplayStatus status = operations->autoplayStatus();
    const auto text = autoplayText(status);
    line->setText(QString::fromStdString(text.value_or("")));
    line->setVisible(text.has_value());
    // The receiver also gets the empty text, which clears its copy when there is no line.
    if (repeat) {
        repeat(line->text());
    }
    hold->setVisible(status.on);
    hold->setChecked(status.held);
    hold->setText(status.held ? tr("Release") : tr("Hold"));
}

void AutoplayControls::repeatLineTo(std::function<void(const QString&)> show) {
    // Refreshing at once spares the new receiver the wait for the next tick.
    repeat = std::move(show);
    refresh();
}

} // namespace ambertide
