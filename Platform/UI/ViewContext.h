#pragma once

#include "Platform/Foundation/CancellationToken.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/UI/ComponentStorage.h"
#include "Platform/UI/Environment.h"
#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/State.h"

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

namespace platform::ui {

// What the runtime offers a view while it renders.
class RenderScheduler {
public:
    virtual ~RenderScheduler() = default;
    // A callable that asks for a new render; safe to keep after the runtime is gone.
    virtual std::function<void()> invalidator() = 0;
    // Runs the job on the main actor once the current render is done.
    virtual void afterRender(std::function<void()> job) = 0;
    // The same, but the render is shown only after the job ran: what the job
    // changes is in the first frame shown, not a frame after it.
    virtual void beforeFrame(std::function<void()> job) = 0;
    virtual platform::MainActor& mainActor() = 0;
};

// Handed to a view's body: its state cells, environment, observations and
// tasks. Whatever observable the body reads, through the context or not, the
// view follows for that render (the runtime records the reads).
class ViewContext {
public:
    using TaskBody = std::function<void(const platform::CancellationToken&)>;
    using ChangeSource = std::function<platform::Subscription(std::function<void()> onChange)>;

    ViewContext(std::shared_ptr<ComponentStorage> storage, const EnvironmentValues& environment,
                RenderScheduler& scheduler)
        : storage_(std::move(storage)), environment_(environment), scheduler_(scheduler) {}

    template <class T> State<T> state(const std::string& name, T initial) {
        return stateMadeBy<T>(name, [&] { return std::move(initial); });
    }
    // The same, the first value made only for a new cell: for one that costs a read to know.
    template <class T, class MakeInitial>
    State<T> stateMadeBy(const std::string& name, MakeInitial makeInitial) {
        using Cell = typename State<T>::Cell;
        auto& slot = storage_->states[name + '#' + typeid(T).name()];
        if (!slot)
            slot = std::make_shared<Cell>(Cell{makeInitial(), scheduler_.invalidator()});
        return State<T>(std::static_pointer_cast<Cell>(slot));
    }

    template <class T> T environment(const EnvironmentKey<T>& key) const { return environment_.get(key); }
    const EnvironmentValues& environmentValues() const { return environment_; }

    // Redraws the view whenever the source reports a change, for as long as
    // each render reads it: for live queries and any other signal that is
    // no observable property.
    void watchSource(const std::string& name, const ChangeSource& subscribe) {
        storage_->observations.recordSource(name, subscribe);
    }

    // Runs the handler on the main actor each time the source reports (from
    // any thread), for as long as each render asks; the handler of the last
    // render runs, and none once the view is gone.
    void onReceive(const std::string& name, const ChangeSource& subscribe, std::function<void()> handler);

    // Calls the handler after the render in which the value differs from the
    // one of the render before; never for the first value.
    template <class T>
    void onChange(const std::string& name, const T& value, std::function<void(const T&, const T&)> handler) {
        auto& slot = storage_->lastValues[name + '#' + typeid(T).name()];
        if (!slot) {
            slot = std::make_shared<T>(value);
            return;
        }
        T& last = *std::static_pointer_cast<T>(slot);
        if (last == value)
            return;
        T old = std::exchange(last, value);
        scheduler_.beforeFrame(
            [handler = std::move(handler), old = std::move(old), value] { handler(old, value); });
    }

    // A task tied to the view's life on screen: started after the first
    // render, started again (the old one cancelled) when the id changes,
    // cancelled when the view goes or leaves the screen (a kept tab sent
    // behind), and started again when it comes back.
    void task(const std::string& name, const std::string& id, TaskBody body);

    // The current time; the view redraws at the start of every minute.
    platform::Date everyMinute();

    platform::MainActor& mainActor() { return scheduler_.mainActor(); }

private:
    std::shared_ptr<ComponentStorage> storage_;
    const EnvironmentValues& environment_;
    RenderScheduler& scheduler_;
};

} // namespace platform::ui
