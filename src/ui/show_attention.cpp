/*
 * Compares each snapshot of the show with what earlier ones listed, to tell which phone messages
 * are new and when a Resolume outage begins. observe() first brings the known and unseen ids up to
 * date, then sends at most one message notice and one outage notice. Unseen ids gather whether or
 * not the window is active, and go when marked seen or when their message leaves the list.
 */
#include "ui/show_attention.hpp"

#include "ui/status_texts.hpp"

#include <QCoreApplication>

namespace ambertide {

namespace {

bool isOutage(ResolumeState state) {
    return state == ResolumeState::Unreachable || state == ResolumeState::Invalid;
}

DesktopNotice messagesNotice(const QueueItem& latest, std::size_t count) {
    DesktopNotice notice;
    notice.summary = count == 1
                         ? QCoreApplication::translate("ShowAttention", "New message from table %1")
                               .arg(QString::fromStdString(latest.tableNumber))
                         : QCoreApplication::translate("ShowAttention", "%n new phone messages",
                                                       nullptr, int(count));
    const QString text = QString::fromStdString(latest.message);
    notice.body = latest.status == QueueItemStatus::Held
                      ? QCoreApplication::translate("ShowAttention", "Needs approval: %1").arg(text)
                      : text;
    if (count > 1) {
        // Both values go in through one arg() call, so a "%1" typed in a message stays as typed. A
        // held message keeps its prefix: "Latest, from table 7: Needs approval: Hello".
        notice.body = QCoreApplication::translate("ShowAttention", "Latest, from table %1: %2")
                          .arg(QString::fromStdString(latest.tableNumber), notice.body);
    }
    return notice;
}

} // namespace

ShowAttention::ShowAttention(std::unique_ptr<DesktopNotifier> desktop)
    : notifier(std::move(desktop)) {}

void ShowAttention::observe(const ShowSnapshot& snapshot, bool looking) {
    const bool firstLook = !known;
    std::set<std::string> listed;
    const QueueItem* latest = nullptr;
    for (const QueueItem& item : snapshot.items) {
        listed.insert(item.id);
        if (!firstLook && !known->contains(item.id) && item.source == MessageSource::Phone) {
            unseen.insert(item.id);
            latest = &item;
        }
    }
    // A message that left the list is no longer waiting to be noticed.
    std::erase_if(unseen, [&](const std::string& id) { return !listed.contains(id); });
    // Even an empty first list counts as a look, so a phone message that comes after it is new.
    if (!known) {
        known.emplace();
    }
    known->insert(listed.begin(), listed.end());

    if (latest && !looking) {
        // The count takes in earlier unseen messages: two waiting and one arriving give 3.
        notifier->notify(messagesNotice(*latest, unseen.size()));
    }
    // Once per outage, however many polls find Resolume still out of reach.
    const bool outage = isOutage(snapshot.status.resolume);
    if (outage && !inOutage && !looking) {
        DesktopNotice notice;
        notice.kind = DesktopNotice::Kind::Outage;
        notice.summary = QString::fromStdString(resolumeStateLine(snapshot.status));
        notice.body = QString::fromStdString(snapshot.status.message.value_or(
            QCoreApplication::translate("ShowAttention",
                                        "What the wall shows is unknown until contact returns.")
                .toStdString()));
        notice.urgent = true;
        notifier->notify(notice);
    }
    // Kept up to date while the window is active too, so an outage that began then is not
    // announced once the operator looks away.
    inOutage = outage;
}

} // namespace ambertide
