#pragma once

#include "Platform/Foundation/CancellationToken.h"
#include "Platform/Foundation/MainActor.h"
#include "Tandri/App/CallResult.h"
#include "Tandri/App/PendingBackgroundWork.h"

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace tandri {

// What the work threw, if anything.
std::exception_ptr failureOf(const std::function<void()>& work);

// Where the shell's blocking cloud calls run, so that no screen waits for the
// cloud. A call is work and a reply: the work runs on a thread of its own
// with a token of its own and gets what it needs as copies; the reply runs on
// the main actor with the work's value or its error, and only it may touch
// settings, view state or the model context. A reply that takes a
// `CallResult<T>` hears the error; one that takes the value (or nothing, for
// work that returns nothing) runs only after a success, and an error is then
// logged. Quitting cancels and joins what still runs; no reply runs after.
class CloudCallWorkers {
public:
    // Runs a call's body. By default on a thread the workers own and join;
    // a test hands in one that holds the bodies and runs them when it likes.
    using Launch = std::function<void(std::function<void()> body)>;

    explicit CloudCallWorkers(platform::MainActor& actor, Launch launch = {});
    // Stops; replies still queued then never run.
    ~CloudCallWorkers();
    CloudCallWorkers(const CloudCallWorkers&) = delete;
    CloudCallWorkers& operator=(const CloudCallWorkers&) = delete;

    template <class Work, class Reply> void start(Work work, Reply reply) {
        using Value = std::invoke_result_t<Work&, const platform::CancellationToken&>;
        constexpr bool hearsError =
            !std::is_same_v<Reply, NoReply> && std::is_invocable_v<Reply&, CallResult<Value>&&>;
        startCall([work = std::move(work), reply = std::move(reply)](
                      const platform::CancellationToken& token) mutable -> platform::MainActor::Job {
            auto result = callResultOf(work, token);
            if constexpr (!hearsError) {
                if (!result) {
                    logUnheardError(result.error());
                    return nullptr;
                }
            }
            if constexpr (std::is_same_v<Reply, NoReply>) {
                return nullptr;
            } else {
                // Moved, so that what the reply holds is let go on the main actor.
                return [reply = std::move(reply), result = std::move(result)]() mutable {
                    if constexpr (hearsError)
                        reply(std::move(result));
                    else if constexpr (std::is_void_v<Value>)
                        reply();
                    else
                        reply(std::move(result.value()));
                };
            }
        });
    }
    // Work whose end nobody waits for; an error it throws is logged.
    template <class Work> void start(Work work) { start(std::move(work), NoReply{}); }

    // Where the replies run.
    platform::MainActor& actor() const { return actor_; }
    // Joins the calls started so far, whose replies are then queued; whether
    // there were any. For tests, which then run the main actor.
    bool join();
    // Whether a call started so far has not ended; once it has, its reply is
    // already queued on the main actor.
    bool hasRunningCalls();
    // The count each call is part of until its reply has run or been
    // dropped; other work away from the main actor joins it.
    PendingBackgroundWork& pendingWork() { return pendingWork_; }
    // Cancels the running calls' tokens and joins them; from now on no call
    // starts and no reply runs. Main actor.
    void stop();

private:
    struct NoReply {
        template <class... Value> void operator()(Value&&...) const {}
    };
    // The work's body: runs the work with the token and hands back the reply
    // to post, or none.
    using Call = std::function<platform::MainActor::Job(const platform::CancellationToken&)>;
    struct Worker {
        std::thread thread;
        platform::CancellationToken token;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    void startCall(Call call);
    static void logUnheardError(const std::exception_ptr& error);
    std::vector<Worker> takeWorkers(bool finishedOnly);
    static void joinAll(std::vector<Worker> workers);

    platform::MainActor& actor_;
    Launch launch_;
    PendingBackgroundWork pendingWork_;
    std::mutex mutex_;
    std::vector<Worker> workers_;
    // Replies run only while the workers exist; read and cleared on the main actor.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tandri
