/*
 * Ties signal handlers, tasks and a minute timer to a view's storage, so that they carry over from
 * render to render. Posted callbacks hold that storage or its handlers weakly and do nothing once
 * the view is gone.
 */
#include "Platform/UI/ViewContext.h"

#include <cmath>

namespace platform::ui {

void ViewContext::onReceive(const std::string& name, const ChangeSource& subscribe,
                            std::function<void()> handler) {
    using Handler = std::function<void()>;
    // One slot serves all renders: the subscription is made once, and each render swaps the
    // handler it will find.
    const auto slot = state<std::shared_ptr<Handler>>("onReceive:" + name, std::make_shared<Handler>()).get();
    *slot = std::move(handler);
    storage_->observations.recordSource("onReceive:" + name, [&](const std::function<void()>&) {
        return subscribe([weak = std::weak_ptr<Handler>(slot), actor = &mainActor()] {
            actor->post([weak] {
                if (const auto handler = weak.lock(); handler && *handler)
                    (*handler)();
            });
        });
    });
}

void ViewContext::task(const std::string& name, const std::string& id, TaskBody body) {
    // Off screen a task ends, and starts afresh once the view is back.
    if (!environment_.get(isOnScreenKey)) {
        // Taking the slot out makes the next call on screen find no id, and so start the task
        // again.
        if (const auto gone = storage_->tasks.extract(name))
            gone.mapped().token.cancel();
        return;
    }
    const auto found = storage_->tasks.find(name);
    if (found != storage_->tasks.end()) {
        if (found->second.id == id)
            return;
        found->second.token.cancel();
    }
    platform::CancellationToken token;
    storage_->tasks[name] = ComponentStorage::TaskSlot{id, token};
    scheduler_.afterRender([token, body = std::move(body)] {
        if (!token.isCancelled())
            body(token);
    });
}

platform::Date ViewContext::everyMinute() {
    const platform::Date now = mainActor().clock()->now();
    // However often the view renders within the minute, one timer is pending.
    if (!storage_->minuteTimerArmed) {
        storage_->minuteTimerArmed = true;
        // At 125 seconds the remainder is 5, so the timer waits 55.
        double seconds = 60 - std::fmod(now.unixSeconds(), 60);
        if (seconds <= 0)
            seconds = 60;
        std::weak_ptr<ComponentStorage> weak = storage_;
        mainActor().postAfter(seconds, [weak, invalidate = scheduler_.invalidator()] {
            if (auto storage = weak.lock()) {
                storage->minuteTimerArmed = false;
                invalidate();
            }
        });
    }
    return now;
}

} // namespace platform::ui
