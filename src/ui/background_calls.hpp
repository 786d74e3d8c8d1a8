#pragma once
// Runs calls that may wait off the main thread and hands each outcome back to the main thread.
// Owned by one widget and used from the main thread only; destroying it cancels every running
// call (through its stop token) and waits for it, so no outcome ever reaches a dead widget.

#include "core/concurrency.hpp"
#include "core/errors.hpp"

#include <QMetaObject>
#include <QObject>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace ambertide {

class BackgroundCalls {
public:
    explicit BackgroundCalls(QObject* parentObject) : owner(parentObject) {}
    BackgroundCalls(const BackgroundCalls&) = delete;
    BackgroundCalls& operator=(const BackgroundCalls&) = delete;
    ~BackgroundCalls() { cancelAll(); }

    // `work` runs on a thread of its own; then, on the main thread, `done` gets its result or
    // `failed` the failure's description.
    template <typename Work, typename Done>
    void run(Work work, Done done, std::function<void(const std::string&)> failed) {
        using Result = std::invoke_result_t<Work&>;
        prune();
        QObject* target = owner;
        tasks.emplace_back([target, work = std::move(work), done = std::move(done),
                            failed = std::move(failed)]() mutable {
            std::function<void()> deliver;
            try {
                if constexpr (std::is_void_v<Result>) {
                    work();
                    deliver = [done = std::move(done)]() mutable { done(); };
                } else {
                    auto result = std::make_shared<Result>(work());
                    deliver = [done = std::move(done), result]() mutable {
                        done(std::move(*result));
                    };
                }
            } catch (...) {
                deliver = [failed = std::move(failed),
                           message = describe(std::current_exception())] { failed(message); };
            }
            // Dropped by Qt if the owner is gone by the time the main thread gets to it.
            QMetaObject::invokeMethod(target, std::move(deliver), Qt::QueuedConnection);
        });
    }

    // Asks every running call to stop; the calls still end before their owner does.
    void requestStop() {
        for (auto& task : tasks) {
            task.cancel();
        }
    }

    void cancelAll() {
        requestStop();
        tasks.clear();
    }

private:
    void prune() {
        std::erase_if(tasks, [](const Task<void>& task) { return task.finished(); });
    }

    QObject* owner;
    std::vector<Task<void>> tasks;
};

} // namespace ambertide
