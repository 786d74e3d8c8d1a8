/*
 * Checks that the show state keeps its store, its snapshot and its published events in agreement.
 * The fixture puts a state over a real SQLite store, records each event the bus delivers, and
 * queues the change-signal tasks until a test runs them by hand. Most tests follow one path: an
 * operation writes to the store, a specific event goes out, then the full state, and one signal
 * waits in the queue. Because takeNames() empties the recorded events, payloads have to be looked
 * at before it is called. Later tests cover failures, destruction with a signal pending, parallel
 * writers and the event bus alone.
 */
#include "core/concurrency.hpp"
#include "core/errors.hpp"
#include "core/ids.hpp"
#include "state/show_state.hpp"
#include "test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ambertide {
namespace {

using ::testing::ElementsAre;
using FullState = ShowEvent::FullState;
using ItemId = ShowEvent::ItemId;

// The payload of an event, as the case it must be.
template <typename T> const T& payload(const ShowEvent& event) {
    // std::get throws if the event carries another type, so a wrong payload fails the test instead
    // of being misread.
    return std::get<T>(event.payload);
}

// A show state over a fresh store, with a subscriber recording every event and a scheduler
// that keeps the change signals until the test runs them.
class ShowStateTest : public ::testing::Test {
protected:
    ShowStateTest()
        : store(std::make_shared<SQLiteStore>(dir.file("sqlite/ambertide.db"))),
          state(std::make_unique<ShowState>(store)) {
        state->bus().subscribe([this](const ShowEvent& event) {
            // The parallel test publishes from several threads, so recording takes the lock.
            std::lock_guard guard(eventsLock);
            events.push_back(event);
        });
        // The first function receives tasks to run later, the second is the signal itself. Keeping
        // the tasks lets a test tell "scheduled" from "delivered".
        state->installChangeSignal(
            [this](std::function<void()> task) {
                std::lock_guard guard(eventsLock);
                scheduled.push_back(std::move(task));
            },
            [this] { ++signalled; });
    }

    // Returns the recorded names and clears the events, so each call covers only what happened
    // since the last one. Tests also call it just to drop the events of their setup.
    std::vector<std::string> takeNames() {
        std::lock_guard guard(eventsLock);
        std::vector<std::string> names;
        for (const auto& event : events) {
            names.push_back(event.name);
        }
        events.clear();
        return names;
    }

    void runScheduled() {
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard guard(eventsLock);
            // The tasks are moved out under the lock and run without it. A task that scheduled
            // another would otherwise lock the same mutex twice and hang.
            tasks.swap(scheduled);
        }
        for (auto& task : tasks) {
            task();
        }
    }

    // The ids in snapshot order, so comparisons check the ordering as well as the content.
    std::vector<std::string> itemIds() {
        std::vector<std::string> ids;
        for (const auto& item : state->snapshot().items) {
            ids.push_back(item.id);
        }
        return ids;
    }

    // Creation timestamps have millisecond resolution; orderings need distinct ones.
    QueueItem createAfterTick(const std::string& message) {
        std::string before = nowTimestamp();
        // Waits for the clock to show a new timestamp, so the item created next sorts strictly
        // apart from earlier ones.
        while (nowTimestamp() == before) {
            std::this_thread::yield();
        }
        return state->createItem("T1", message, std::nullopt, CardLayout::Auto);
    }

    testing::TempDir dir;
    std::shared_ptr<SQLiteStore> store;
    std::unique_ptr<ShowState> state;
    std::mutex eventsLock;
    std::vector<ShowEvent> events;
    std::vector<std::function<void()>> scheduled;
    // Needs no lock: it grows only inside tasks, and those run on the test's own thread through
    // runScheduled().
    int signalled = 0;
};

TEST_F(ShowStateTest, CreatePublishesTheItemThenTheFullState) {
    QueueItem item = state->createItem("12", "Happy birthday", std::nullopt, CardLayout::Side);
    EXPECT_EQ(item.status, QueueItemStatus::Queued);

    // Events are delivered before createItem returns, so they can be read at once without waiting.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "queue:item_created");
    EXPECT_EQ(payload<QueueItem>(events[0]).message, "Happy birthday");
    EXPECT_EQ(payload<QueueItem>(events[0]), item);
    EXPECT_EQ(events[1].name, "queue:full_state");
    // The full state holds just the new item and no active one.
    EXPECT_EQ(payload<FullState>(events[1]), (FullState{{item}, std::nullopt}));
    EXPECT_EQ(state->fullState(), payload<FullState>(events[1]));

    // The window hears of it once, when the scheduled task runs.
    EXPECT_EQ(signalled, 0);
    runScheduled();
    EXPECT_EQ(signalled, 1);
    EXPECT_EQ(state->snapshot().items.at(0), item);
}

TEST_F(ShowStateTest, StatusChangesPublishTheirEventBeforeTheFullState) {
    // The names expected in order. A failure has no event of its own, so it shows only in the full
    // state.
    struct Case {
        QueueItemStatus status;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {QueueItemStatus::Failed, {"queue:full_state"}},
        {QueueItemStatus::Expired, {"queue:item_expired", "queue:full_state"}},
        {QueueItemStatus::Canceled, {"queue:item_canceled", "queue:full_state"}},
        {QueueItemStatus::Deleted, {"queue:item_deleted", "queue:full_state"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(toText(c.status)));
        QueueItem item = state->createItem("T", "hello", std::nullopt, CardLayout::Auto);
        takeNames();
        auto updated = state->mutateStatus(item.id, c.status, "Resolume went away. Tap Retry.");
        ASSERT_TRUE(updated.has_value());
        EXPECT_EQ(updated->status, c.status);
        EXPECT_EQ(events.front().name, c.names.front());
        // With two names the first event is the specific one, and it carries only the item's id.
        // It has to be read before takeNames() clears it.
        if (c.names.size() == 2) {
            EXPECT_EQ(payload<ItemId>(events.front()), ItemId{item.id});
        }
        EXPECT_EQ(takeNames(), c.names);
        // A failed item stays in the list with its error, while expired, canceled and deleted
        // items leave it.
        bool listed = c.status == QueueItemStatus::Failed;
        EXPECT_EQ(itemIds().size() == 1 && itemIds()[0] == item.id, listed);
        if (listed) {
            EXPECT_EQ(state->snapshot().items[0].lastError, "Resolume went away. Tap Retry.");
            // Clears the failed item away, so that the next case again finds only its own item or
            // none.
            state->mutateStatus(item.id, QueueItemStatus::Deleted, std::nullopt);
            takeNames();
        }
    }

    // Runs the signals still waiting from the cases above. Otherwise they would be counted below,
    // and an unknown id could not be shown to schedule none.
    runScheduled();
    const int signalledBefore = signalled;
    EXPECT_FALSE(state->mutateStatus(newUUID(), QueueItemStatus::Expired, std::nullopt));
    EXPECT_TRUE(takeNames().empty());
    runScheduled();
    EXPECT_EQ(signalled, signalledBefore);
}

TEST_F(ShowStateTest, EditAndDeleteRefuseUnknownAndLiveItemsAndChangeNothing) {
    QueueItem waiting = state->createItem("T", "waiting", std::nullopt, CardLayout::Auto);
    QueueItem live = createAfterTick("live");
    // Marks the item live in the store alone; the state learns of it only when queueItemWentLive()
    // is handed the updated item. The 3 passed here comes back as the item's active slot.
    auto marked = store->markQueueItemLive(live.id, 3, 4, 5, "2030-01-01T00:00:00.000Z");
    ASSERT_TRUE(marked);
    takeNames();
    state->queueItemWentLive(*marked);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "queue:item_live");
    EXPECT_EQ(payload<QueueItem>(events[0]).activeSlot, 3);
    EXPECT_EQ(payload<FullState>(events[1]).activeItemId, live.id);
    EXPECT_EQ(state->snapshot().activeItemId, live.id);
    takeNames();

    // Taken after the item went live, so that comparing whole snapshots later proves the refused
    // operations changed nothing at all.
    const ShowState::Snapshot before = state->snapshot();
    struct Case {
        std::function<void()> operation;
        ShowError::Kind kind;
        std::string message;
    };
    // A fresh id that belongs to no item, which must be told apart from a live one: NotFound
    // against Conflict.
    const std::string unknown = newUUID();
    const Case cases[] = {
        {[&] { state->deleteItem(live.id); }, ShowError::Kind::Conflict,
         "Only waiting or failed items can be deleted"},
        {[&] { state->updateItem(live.id, "9", std::nullopt, std::nullopt, std::nullopt); },
         ShowError::Kind::Conflict, "Only waiting or failed items can be edited"},
        {[&] { state->deleteItem(unknown); }, ShowError::Kind::NotFound, "Item not found"},
        {[&] { state->updateItem(unknown, "9", std::nullopt, std::nullopt, std::nullopt); },
         ShowError::Kind::NotFound, "Item not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            c.operation();
            // Reached only if the operation did not throw. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "expected a ShowError";
        } catch (const ShowError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.what(), c.message);
        }
    }
    EXPECT_TRUE(takeNames().empty());
    EXPECT_EQ(state->snapshot(), before);
    // The store is asked as well, since an unchanged snapshot alone would not show that the row
    // was left alone.
    EXPECT_EQ(store->getQueueItem(live.id)->status, QueueItemStatus::Live);

    // A waiting item can be edited and deleted.
    QueueItem edited =
        state->updateItem(waiting.id, std::nullopt, "edited", std::nullopt, CardLayout::Stacked);
    // The call gave only a message and a layout; nullopt stands for a field the caller does not
    // edit.
    EXPECT_EQ(edited.message, "edited");
    EXPECT_EQ(edited.layout, CardLayout::Stacked);
    EXPECT_EQ(events.at(0).name, "queue:item_updated");
    EXPECT_EQ(payload<QueueItem>(events.at(0)).message, "edited");
    EXPECT_EQ(takeNames(), (std::vector<std::string>{"queue:item_updated", "queue:full_state"}));

    // Deleting returns the item as it last stood, with the edits included.
    EXPECT_EQ(state->deleteItem(waiting.id), edited);
    EXPECT_EQ(payload<ItemId>(events.at(0)), ItemId{waiting.id});
    EXPECT_EQ(takeNames(), (std::vector<std::string>{"queue:item_deleted", "queue:full_state"}));
    EXPECT_THAT(itemIds(), ElementsAre(live.id));
}

TEST_F(ShowStateTest, ConfigUpdateReordersBeforePublishingAndRejectsBadPatches) {
    QueueItem first = createAfterTick("first");
    QueueItem second = createAfterTick("second");
    // Newest first is the ordering in force before any update.
    EXPECT_THAT(itemIds(), ElementsAre(second.id, first.id));

    std::vector<std::string> orderWhenPublished;
    // This handler reads the snapshot while the event is being published. That only works if the
    // state does not hold the snapshot's lock across the publish, and the list must already be in
    // the new order by then.
    state->bus().subscribe([&](const ShowEvent& event) {
        if (event.name == "config:updated") {
            for (const auto& item : state->snapshot().items) {
                orderWhenPublished.push_back(item.id);
            }
        }
    });
    takeNames();
    AppConfig config = state->updateConfig({{"queueOrdering", "oldest"}});
    EXPECT_EQ(config.queueOrdering, QueueOrdering::Oldest);
    // Oldest first, as the handler saw it during "config:updated", before the full state went out.
    EXPECT_THAT(orderWhenPublished, ElementsAre(first.id, second.id));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(payload<AppConfig>(events[0]), config);
    EXPECT_EQ(payload<FullState>(events[1]).items.at(0).id, first.id);
    EXPECT_EQ(takeNames(), (std::vector<std::string>{"config:updated", "queue:full_state"}));
    EXPECT_EQ(state->snapshot().config, config);

    // A letter in the pin fails validation. The patch must then have no effect: no event, and the
    // same configuration as before.
    EXPECT_THROW(state->updateConfig({{"pin", "12a4"}}), ConfigValidationError);
    EXPECT_TRUE(takeNames().empty());
    EXPECT_EQ(state->snapshot().config, config);
}

TEST_F(ShowStateTest, EqualStatusesAreSuppressed) {
    // The state starts out with the initial status, so setting it again is no change and gives
    // neither an event nor a signal.
    state->setStatus(ServerStatus::initial());
    runScheduled();
    EXPECT_TRUE(takeNames().empty());
    EXPECT_EQ(signalled, 0);

    ServerStatus connected = ServerStatus::initial();
    connected.resolume = ResolumeState::Connected;
    connected.version = "7.20.1";
    connected.surfaces[SurfaceId::Wall] = SurfaceLiveView::clear();
    state->setStatus(connected);
    // The repeat equals the status just set, so both calls together make one event and one signal.
    state->setStatus(connected);
    runScheduled();
    EXPECT_EQ(signalled, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "server:status");
    EXPECT_EQ(payload<ServerStatus>(events[0]), connected);
    EXPECT_EQ(state->snapshot().status, connected);
}

TEST_F(ShowStateTest, StoreFailuresFailConstructionButRefreshingEmptiesTheList) {
    state->createItem("T", "kept in the store", std::nullopt, CardLayout::Auto);
    // Closing the store makes each later read of it fail, which is how this test provokes store
    // errors.
    store->close();
    takeNames();
    // A refresh swallows the failure, empties the list and still publishes, so listeners do not go
    // on showing items that can no longer be read.
    state->refresh();
    EXPECT_TRUE(state->snapshot().items.empty());
    EXPECT_EQ(takeNames(), (std::vector<std::string>{"queue:full_state"}));
    EXPECT_EQ(state->fullState(), FullState{});

    try {
        // Construction has no earlier state to fall back on, so here the same failure reaches the
        // caller.
        ShowState broken(store);
        FAIL() << "expected construction to fail";
    } catch (const ShowError& error) {
        EXPECT_STREQ(error.what(), "SQLite store is closed");
    }
}

TEST_F(ShowStateTest, ChangeSignalScheduledBeforeDestructionDoesNothingAfterwards) {
    state->createItem("T", "hello", std::nullopt, CardLayout::Auto);
    // The creation left a signal task in the queue. Destroying the state before running it shows
    // that the task notices the state is gone and neither touches it nor signals.
    state.reset();
    runScheduled();
    EXPECT_EQ(signalled, 0);
}

TEST_F(ShowStateTest, ConcurrentOperationsLeaveSnapshotAndStoreAgreeing) {
    constexpr int THREADS = 4;
    constexpr int ITEMS = 12;
    std::vector<std::function<void()>> writers;
    for (int t = 0; t < THREADS; ++t) {
        writers.push_back([&, t] {
            for (int i = 0; i < ITEMS; ++i) {
                QueueItem item =
                    state->createItem(std::to_string(t), "message " + std::to_string(i),
                                      std::nullopt, CardLayout::Auto);
                // In each run of three, the first item is left alone, the second canceled and the
                // third edited. Over twelve items each thread cancels four: 1, 4, 7 and 10.
                if (i % 3 == 1) {
                    state->mutateStatus(item.id, QueueItemStatus::Canceled, std::nullopt);
                } else if (i % 3 == 2) {
                    state->updateItem(item.id, std::nullopt, "edited", std::nullopt, std::nullopt);
                }
                ServerStatus status = ServerStatus::initial();
                // Alternates between "0" and "1", so that one thread's statuses differ from one
                // round to the next and are not all suppressed as equal.
                status.message = std::to_string(i % 2);
                state->setStatus(status);
                const FullState listed = state->fullState();
                // Only an upper bound can be checked while others write: at most 4 * 12 = 48 items
                // are ever created.
                EXPECT_LE(listed.items.size(), std::size_t(THREADS * ITEMS));
            }
        });
    }
    writers.push_back([&] {
        for (int i = 0; i < ITEMS; ++i) {
            // Flips the ordering during the other writes, so that relisting under a new order
            // competes with items being created and changed.
            state->updateConfig({{"queueOrdering", i % 2 ? "oldest" : "newest"}});
        }
    });
    runParallel(writers);

    ShowState::Snapshot snapshot = state->snapshot();
    std::vector<std::string> stored;
    // The store is listed in the ordering the snapshot ended up with, so the two lists must match
    // in order too.
    for (const auto& item : store->listQueueItems(snapshot.config.queueOrdering)) {
        stored.push_back(item.id);
    }
    EXPECT_EQ(itemIds(), stored);
    // Twelve items less four canceled leaves eight for each of four threads, 32 in all. Canceled
    // items are not listed.
    EXPECT_EQ(stored.size(), static_cast<std::size_t>(THREADS * (ITEMS - ITEMS / 3)));
    for (const auto& item : snapshot.items) {
        // Compares whole items, since matching ids alone would miss an edit that reached the store
        // but not the snapshot.
        EXPECT_EQ(item, *store->getQueueItem(item.id));
    }
    EXPECT_EQ(snapshot.config, store->getConfig());
}

TEST(EventBus, UnsubscribedHandlersHearNothingMore) {
    EventBus bus;
    // Publishing with no subscribers is allowed and does nothing.
    bus.publish({"queue:full_state", FullState{}});
    std::vector<std::string> heard;
    // This handler reads a ServerStatus payload. Were it still called for "config:updated",
    // payload() would throw on the AppConfig.
    std::string first = bus.subscribe([&](const ShowEvent& event) {
        heard.push_back("first " + event.name + " " +
                        std::string(toText(payload<ServerStatus>(event).resolume)));
    });
    bus.subscribe([&](const ShowEvent& event) { heard.push_back("second " + event.name); });
    bus.publish({"server:status", ServerStatus::initial()});
    bus.unsubscribe(first);
    // An id that was never handed out is ignored.
    bus.unsubscribe("not-a-subscription");
    bus.publish({"config:updated", AppConfig::defaults()});
    // Sorted because the order in which subscribers are called is not part of what is checked.
    std::sort(heard.begin(), heard.end());
    EXPECT_THAT(heard, ElementsAre("first server:status connecting", "second config:updated",
                                   "second server:status"));
}

TEST(EventBus, HandlersMayUnsubscribeWhilePublishing) {
    EventBus bus;
    int calls = 0;
    std::string id;
    // The handler takes id by reference, as subscribe() returns it only after the handler has been
    // built; by the first publish it is filled in.
    id = bus.subscribe([&](const ShowEvent&) {
        ++calls;
        // Changes the subscriptions in the middle of a publish, so the bus must neither hold its
        // lock while calling handlers nor walk a list that this call alters.
        bus.unsubscribe(id);
    });
    bus.publish({"a", ItemId{"1"}});
    bus.publish({"b", ItemId{"2"}});
    // The first event reached the handler and the second did not, so the removal took effect from
    // the next publish.
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace ambertide
