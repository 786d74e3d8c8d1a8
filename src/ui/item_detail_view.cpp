/*
 * Shows one queue item and offers the actions that its status allows. setItem keeps a copy in
 * `shown`, fills in the texts and starts a preview load when the card key has changed. showButtons
 * then works out labels and visibility from that copy, the live item in the operations' snapshot
 * and `busy`. Apart from Edit and Delete, button presses go through runAction, which sets `busy`,
 * hands the call to `calls` and clears `busy` on success and on failure alike. Preview loads carry
 * a generation number, so a slow load cannot overwrite the pictures of a newer one.
 */
#include "ui/item_detail_view.hpp"

#include "lan/wire_json.hpp"
#include "state/show_operations.hpp"
#include "ui/brand.hpp"
#include "ui/brand_icons.hpp"
#include "ui/on_air_texts.hpp"
#include "ui/queue_row_view.hpp"
#include "ui/status_texts.hpp"
#include "ui/surface_controls.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace ambertide {

namespace {

// The floor for a preview's height in logical pixels. It matters most for the very wide wall card,
// whose true height in a narrow window would be too small to read.
constexpr int MIN_PREVIEW_HEIGHT = 140;

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// `size` is in logical pixels. The pixmap is rendered at the label's device pixel ratio so the
// icon stays sharp on a dense screen; the ratio is read once, when the label is made.
QLabel* iconLabel(BrandIcon icon, const QColor& color, int size, QWidget* parent) {
    auto* result = new QLabel(parent);
    result->setPixmap(
        brandIcon(icon, color).pixmap(QSize(size, size), result->devicePixelRatioF()));
    result->setFixedSize(size, size);
    return result;
}

// The picture in a card file, or nothing while the file is missing or is no picture.
std::optional<QImage> loadCard(const std::string& path) {
    // A QImage rather than a QPixmap: loadThumbs calls this inside its background work, and
    // pixmaps belong to the GUI thread.
    QImage image(qt(path));
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

// The layout as the detail names it, in capitals.
QString layoutName(CardLayout layout) {
    switch (layout) {
    case CardLayout::Auto:
        return ItemDetailView::tr("AUTO");
    case CardLayout::Side:
        return ItemDetailView::tr("SIDE");
    case CardLayout::Stacked:
        return ItemDetailView::tr("STACKED");
    }
    // Reached only for a value outside the enumerators. With no default label, the compiler can
    // point out an enumerator that was added without a name here.
    return {};
}

// A warning-triangle line in the warning colour; its text goes into `text`.
QWidget* warningRow(const QString& name, QLabel*& text, QWidget* parent) {
    // The caller gets the row to show or hide icon and text together, and the label through `text`
    // to change the wording. Both belong to the row, so neither needs deleting.
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    // Aligned to the top so that the triangle stays beside the first line when the text wraps.
    line->addWidget(iconLabel(BrandIcon::Warning, Brand::coral(), 16, row), 0, Qt::AlignTop);
    text = brandLabel(QString(), Brand::font(16), Brand::coral(), row);
    text->setObjectName(name);
    text->setWordWrap(true);
    line->addWidget(text, 1);
    return row;
}

} // namespace

CardPreviewSlot::CardPreviewSlot(const QString& title, const QString& size, double cardAspect,
                                 QWidget* parent)
    : QWidget(parent), aspect(cardAspect) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    auto* titleLabel = brandLabel(title, Brand::font(14, QFont::Bold), Brand::magenta(), this);
    titleLabel->setObjectName(QStringLiteral("previewTitle"));
    heading->addWidget(titleLabel);
    heading->addWidget(brandLabel(size, Brand::font(11), Brand::supporting(), this));
    heading->addStretch(1);
    column->addLayout(heading);

    // One label serves both states, placeholder text or pixmap; showImage switches between them.
    area = brandLabel(placeholderText(), Brand::font(11), Brand::supporting(), this);
    area->setObjectName(QStringLiteral("previewArea"));
    area->setAlignment(Qt::AlignCenter);
    area->setMinimumHeight(MIN_PREVIEW_HEIGHT);
    area->setMinimumWidth(200);
    area->setWordWrap(true);
    area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    area->setAutoFillBackground(false);
    // The rule selects by object name, so it applies only while the label is called `previewArea`;
    // renaming the one means renaming the other.
    area->setStyleSheet(QStringLiteral(
        "QLabel#previewArea { color: rgba(255, 255, 255, 166); background: rgba(0, 0, 0, 217); "
        "border: 1px solid rgba(56, 182, 255, 89); }"));
    area->setAccessibleName(tr("%1 card preview").arg(title));
    area->setAccessibleDescription(size);
    column->addWidget(area);
}

QString CardPreviewSlot::placeholderText() const {
    return tr("Card renders when the message is sent or previewed");
}

// Keeps the full picture, not just the scaled one, so later resizes can start from it again.
// Passing nothing brings the placeholder back.
void CardPreviewSlot::setImage(const std::optional<QImage>& value) {
    image = value;
    showImage();
}

void CardPreviewSlot::setLabel(const std::optional<std::string>& value) {
    // The link is for whoever needs it, not for every look at the card.
    area->setToolTip(value ? qt(*value) : QString());
}

// Height follows width through the aspect, but never drops below the minimum. At 500 wide, a 16:9
// card gets 500 / 1.778 = 281, while the wall card's 500 / 3.85 = 130 is raised to 140.
void CardPreviewSlot::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The box keeps the card's own shape as the window grows.
    area->setFixedHeight(
        std::max(MIN_PREVIEW_HEIGHT, static_cast<int>(std::lround(area->width() / aspect))));
    // The pixmap on the label was scaled for the previous size, so it is made again from the full
    // picture.
    showImage();
}

void CardPreviewSlot::showImage() {
    if (!image) {
        // The order matters: a QLabel holds either a pixmap or a text, and setting the pixmap
        // clears the text, so the text has to come last.
        area->setPixmap(QPixmap());
        area->setText(placeholderText());
        return;
    }
    const double ratio = area->devicePixelRatioF();
    // Leaves 4 pixels free on each side of the centred picture, inside the border.
    const QSize room = area->contentsRect().size() - QSize(8, 8);
    // `fitted` is in logical pixels, the scaled image in device pixels. A 1600 × 900 picture in a
    // 320 × 180 room at ratio 2 is scaled to 640 × 360, and setting the ratio on the pixmap makes
    // it draw at 320 × 180. Without that it would appear twice as large.
    const QSize fitted = image->size().scaled(room, Qt::KeepAspectRatio);
    QPixmap pixmap = QPixmap::fromImage(
        image->scaled(fitted * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    area->setPixmap(pixmap);
}

// Builds every widget once; setItem later changes only texts and visibility. The click handlers
// read `shown` at the press, so they need no reconnecting when another item is selected.
// `showOperations` is kept by reference and is used by background calls too, so it must outlive
// them.
ItemDetailView::ItemDetailView(ShowOperations& showOperations,
                               std::function<void(const std::string&)> editHandler,
                               std::function<void(const std::string&)> errorHandler,
                               QWidget* parent)
    : QWidget(parent), operations(showOperations), onEdit(std::move(editHandler)),
      onError(std::move(errorHandler)) {
    setObjectName(QStringLiteral("itemDetail"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    message = brandLabel(QString(), Brand::font(28, QFont::Bold), Qt::white, this);
    message->setObjectName(QStringLiteral("detailMessage"));
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(message);

    auto* meta = new QHBoxLayout;
    meta->setSpacing(8);
    meta->addWidget(iconLabel(BrandIcon::Table, Brand::supporting(), 16, this));
    table = brandLabel(QString(), Brand::font(14, QFont::DemiBold), Brand::supporting(), this);
    table->setObjectName(QStringLiteral("detailTable"));
    meta->addWidget(table);
    layout = brandLabel(QString(), Brand::font(14, QFont::DemiBold), Brand::supporting(), this);
    layout->setObjectName(QStringLiteral("detailLayout"));
    meta->addSpacing(8);
    meta->addWidget(layout);
    sent = brandLabel(QString(), Brand::font(14), Brand::supporting(), this);
    sent->setObjectName(QStringLiteral("detailSent"));
    meta->addSpacing(8);
    meta->addWidget(sent);
    surfaces = brandLabel(QString(), Brand::font(14, QFont::DemiBold), Brand::supporting(), this);
    surfaces->setObjectName(QStringLiteral("detailSurfaces"));
    meta->addSpacing(8);
    meta->addWidget(surfaces);
    meta->addStretch(1);
    column->addLayout(meta);

    // Above the previews, so a long message's warning shows before anyone scrolls to Send.
    wallLettersRow = warningRow(QStringLiteral("detailWallLetters"), wallLetters, this);
    column->addWidget(wallLettersRow);
    errorRow = warningRow(QStringLiteral("detailError"), error, this);
    column->addWidget(errorRow);
    flaggedRow = warningRow(QStringLiteral("detailFlagged"), flagged, this);
    column->addWidget(flaggedRow);

    auto* previews = new QHBoxLayout;
    previews->setSpacing(16);
    wallPreview =
        new CardPreviewSlot(tr("Wide Wall"), tr("3500 × 909 (config)"), 3500.0 / 909.0, this);
    wallPreview->setObjectName(QStringLiteral("wallPreview"));
    screenPreview = new CardPreviewSlot(tr("4K"), tr("3840 × 2160"), 16.0 / 9.0, this);
    screenPreview->setObjectName(QStringLiteral("screenPreview"));
    // Tops aligned: the two boxes differ in height, each in its card's shape.
    previews->addWidget(wallPreview, 1, Qt::AlignTop);
    previews->addWidget(screenPreview, 1, Qt::AlignTop);
    column->addLayout(previews);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    sendButton = new BrandButton(tr("Send"), ButtonStyle::PrimaryGradient, this);
    sendButton->setObjectName(QStringLiteral("sendButton"));
    sendWallButton = new BrandButton(tr("Wall only"), ButtonStyle::Secondary, this);
    sendWallButton->setObjectName(QStringLiteral("sendWallButton"));
    sendWallButton->setAccessibleName(tr("Send to the Wide Wall only"));
    sendScreenButton = new BrandButton(tr("4K only"), ButtonStyle::Secondary, this);
    sendScreenButton->setObjectName(QStringLiteral("sendScreenButton"));
    sendScreenButton->setAccessibleName(tr("Send to the 4K only"));
    editButton = new BrandButton(tr("Edit"), ButtonStyle::Secondary, this);
    editButton->setObjectName(QStringLiteral("editButton"));
    deleteButton = new BrandButton(tr("Delete"), ButtonStyle::Destructive, this);
    deleteButton->setObjectName(QStringLiteral("deleteButton"));
    cancelButton = new BrandButton(tr("Cancel"), ButtonStyle::Destructive, this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    approveButton = new BrandButton(tr("Approve"), ButtonStyle::PrimaryGradient, this);
    approveButton->setObjectName(QStringLiteral("approveButton"));
    rejectButton = new BrandButton(tr("Reject"), ButtonStyle::Destructive, this);
    rejectButton->setObjectName(QStringLiteral("rejectButton"));
    // The list order is the order on screen. Hidden buttons take up no room in the layout, so
    // those that showButtons leaves visible move together.
    for (auto* button : {approveButton, rejectButton, sendButton, sendWallButton, sendScreenButton,
                         editButton, deleteButton, cancelButton}) {
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);

    connect(sendButton, &QPushButton::clicked, this, [this] {
        // Read at the press: with another message on air, this one takes its place in one step.
        if (replacing) {
            runAction([](ShowOperations& show, const std::string& id) { show.replaceLive(id); });
        } else {
            runAction([](ShowOperations& show, const std::string& id) { show.sendMessage(id); });
        }
    });
    connect(approveButton, &QPushButton::clicked, this, [this] {
        runAction([](ShowOperations& show, const std::string& id) { show.approveMessage(id); });
    });
    connect(rejectButton, &QPushButton::clicked, this, [this] {
        if (shown) {
            // The id is copied at the press: by the time the call has answered, setItem may have
            // put another item in `shown`, and the report must name the one that was rejected.
            runAction([](ShowOperations& show, const std::string& id) { show.rejectMessage(id); },
                      [this, id = shown->id] { ended(tr("Rejected"), id); });
        }
    });
    for (auto [button, surface] : {std::pair{sendWallButton, SurfaceId::Wall},
                                   std::pair{sendScreenButton, SurfaceId::Screen}}) {
        // `surface = surface` gives the handler its own copy; before C++20 a structured binding
        // cannot be captured by its plain name.
        connect(button, &QPushButton::clicked, this, [this, surface = surface] {
            runAction([surface](ShowOperations& show, const std::string& id) {
                show.sendMessage(id, SurfaceSet::only(surface));
            });
        });
    }
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        // The empty id never reaches `ended`: with nothing shown, runAction returns before it
        // starts the call or keeps the callback.
        const std::string id = shown ? shown->id : std::string();
        runAction([](ShowOperations& show, const std::string& item) { show.cancelItem(item); },
                  [this, id] { ended(tr("Canceled"), id); });
    });
    connect(editButton, &QPushButton::clicked, this, [this] {
        if (shown) {
            this->onEdit(shown->id);
        }
    });
    connect(deleteButton, &QPushButton::clicked, this, [this] {
        if (!shown) {
            return;
        }
        calls.run([&show = this->operations, id = shown->id] { show.deleteMessage(id); },
                  [this, id = shown->id] { ended(tr("Deleted"), id); }, this->onError);
    });
}

void ItemDetailView::setItem(const QueueItem& item) {
    // Stored first, because showButtons and loadThumbs below read `shown` and not the parameter.
    shown = item;
    message->setText(qt(item.message));
    table->setText(qt(item.tableNumber));
    table->setAccessibleName(tr("Table %1").arg(qt(item.tableNumber)));
    layout->setText(layoutName(item.layout));
    sent->setVisible(item.sentAt.has_value());
    // Shown as a time of day in the computer's own time zone; the tooltip keeps the stored value
    // as it is. With no sent time, both are emptied, so nothing is left over from the item shown
    // before.
    sent->setText(item.sentAt ? tr("Sent %1").arg(
                                    qt(timeOfDay(*item.sentAt, QTimeZone::systemTimeZone(), false)))
                              : QString());
    sent->setToolTip(item.sentAt ? qt(*item.sentAt) : QString());
    surfaces->setVisible(item.status == QueueItemStatus::Live);
    surfaces->setText(carriedSurfacesText(item.carriedSurfaces()));
    errorRow->setVisible(item.lastError.has_value());
    error->setText(item.lastError ? qt(*item.lastError) : QString());
    flaggedRow->setVisible(!item.flaggedWords.empty());
    flagged->setText(item.flaggedWords.empty() ? QString() : flaggedText(item));
    // Two ways to have no warning: the item has no measured letter height, or wallLetterWarning
    // returns nothing for the height under the current configuration.
    const auto warning = item.wallLetterHeight
                             ? wallLetterWarning(*item.wallLetterHeight, operations.config())
                             : std::nullopt;
    wallLettersRow->setVisible(warning.has_value());
    wallLetters->setText(qt(warning.value_or("")));
    // Under each preview, the link phones load that card by.
    const auto files = operations.itemCardFiles(item);
    wallPreview->setLabel(files ? std::optional(cardLink(files->wall)) : std::nullopt);
    screenPreview->setLabel(files ? std::optional(cardLink(files->screen)) : std::nullopt);
    showButtons();
    // The outer optional tells whether a load has ever begun, the inner one allows for an item
    // without a key. A single optional could not tell the first call from a keyless item. The key
    // is stored as the load begins, so refreshing the same card does not start another one.
    if (!loadedKey || *loadedKey != item.cardKey) {
        loadedKey = item.cardKey;
        loadThumbs();
    }
}

// Goes through the button, so the key obeys the same conditions as the mouse: nothing happens
// while Send is hidden or an action is running, and the press picks between sending and replacing.
void ItemDetailView::go() {
    if (sendButton->isVisible() && sendButton->isEnabled()) {
        sendButton->click();
    }
}

void ItemDetailView::showButtons() {
    // With no item the status falls back to Deleted, which is neither Live nor Held, so Cancel,
    // Approve and Reject stay hidden.
    const QueueItemStatus status = shown ? shown->status : QueueItemStatus::Deleted;
    const bool waiting = isWaiting(status);
    const auto live = operations.snapshot().activeItemId;
    // True only for a waiting item while a different one is live: with "a" live and "b" shown it
    // is set, with nothing live it is not. It is worked out only here, so a change of the live
    // item reaches Send at the next setItem or setBusy.
    replacing = waiting && live && shown && *live != shown->id;
    // Replacing is tested before Failed, so a failed item that is waiting while another is on air
    // offers "Replace on air" and not "Retry".
    sendButton->setText(replacing                           ? tr("Replace on air")
                        : status == QueueItemStatus::Failed ? tr("Retry")
                                                            : tr("Send"));
    sendButton->setVisible(waiting);
    sendWallButton->setVisible(waiting);
    sendScreenButton->setVisible(waiting);
    editButton->setVisible(waiting);
    deleteButton->setVisible(waiting);
    cancelButton->setVisible(status == QueueItemStatus::Live);
    approveButton->setVisible(status == QueueItemStatus::Held);
    rejectButton->setVisible(status == QueueItemStatus::Held);
    for (auto* button : {approveButton, rejectButton, sendButton, sendWallButton, sendScreenButton,
                         editButton, deleteButton, cancelButton}) {
        button->setEnabled(!busy);
    }
}

void ItemDetailView::setBusy(bool value) {
    busy = value;
    showButtons();
}

// Called from success callbacks only, so a failed action never reports an end. The handler is
// optional, and calling an empty std::function would throw.
void ItemDetailView::ended(const QString& what, const std::string& id) {
    if (onEnded) {
        onEnded(what, id);
    }
}

void ItemDetailView::runAction(std::function<void(ShowOperations&, const std::string&)> action,
                               std::function<void()> done) {
    // Drops a second press while an action runs, even if it arrives by a way other than a disabled
    // button.
    if (!shown || busy) {
        return;
    }
    setBusy(true);
    // The background work gets a copy of the id and a reference to the operations; it does not
    // touch `shown`, which the main thread may change meanwhile.
    calls.run([&show = operations, id = shown->id, action] { action(show, id); },
              [this, done] {
                  // Cleared before `done`, because `done` may call into the owner, and an action
                  // started from there would be dropped while `busy` is still set.
                  setBusy(false);
                  if (done) {
                      done();
                  }
              },
              [this](const std::string& failure) {
                  setBusy(false);
                  onError(failure);
              });
}

void ItemDetailView::loadThumbs() {
    // Each load takes the next number. If load 1 is still reading when another card starts load 2,
    // the result of load 1 finds 2 in `thumbsGeneration` and is thrown away.
    const std::uint64_t generation = ++thumbsGeneration;
    // Needs `shown` to be set, as setItem does before calling. The item is copied, so the work
    // keeps its own data when the selection moves on.
    calls.run(
        [&show = operations, item = *shown] {
            const auto files = show.itemCardFiles(item);
            // Both branches build the same pair type, as the conditional operator needs. Without
            // card files both pictures are absent and both slots go back to the placeholder.
            return files ? std::make_pair(loadCard(files->wallThumb), loadCard(files->screenThumb))
                         : std::make_pair(std::optional<QImage>(), std::optional<QImage>());
        },
        [this, generation](std::pair<std::optional<QImage>, std::optional<QImage>> thumbs) {
            if (generation != thumbsGeneration) {
                return;
            }
            // Each slot is set on its own, so one missing picture leaves the other preview in
            // place.
            wallPreview->setImage(thumbs.first);
            screenPreview->setImage(thumbs.second);
        },
        [](const std::string&) {});
}

} // namespace ambertide
