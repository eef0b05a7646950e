#pragma once

#include "Platform/Foundation/Timer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {

// One background thread that runs callbacks after a delay in real time. A
// watchdog uses it to cancel a call the main thread is blocked in; anything
// that touches app state posts from here to the main actor.
class TimerThread final : public Timer {
public:
    static TimerThread& shared();

    TimerThread();
    // Joins the thread; timers still pending never run.
    ~TimerThread();
    TimerThread(const TimerThread&) = delete;
    TimerThread& operator=(const TimerThread&) = delete;

    TimerID schedule(double seconds, std::function<void()> callback) override;
    bool cancel(TimerID id) override;

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<std::chrono::steady_clock::time_point, std::pair<TimerID, std::function<void()>>> timers_;
    TimerID nextId_ = 1;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace platform
