#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <systemd/sd-bus.h>
#include <thread>
#include <vector>

namespace platform::notifications::test_support {

// One Notify call as the server received it.
struct NotifyCall {
    std::string appName;
    std::uint32_t replacesID = 0;
    std::string appIcon;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;
    std::map<std::string, std::string> textHints;
    std::int32_t expireTimeout = 0;
};

// Owns org.freedesktop.Notifications on a test bus, on a thread of its own,
// and writes down what it is asked. A silent one never answers.
class FakeNotificationServer {
public:
    FakeNotificationServer(const std::string& address, std::vector<std::string> capabilities,
                           bool silent = false)
        : capabilities_(std::move(capabilities)), silent_(silent) {
        if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, address.c_str()) < 0 ||
            sd_bus_set_bus_client(bus_, 1) < 0 || sd_bus_start(bus_) < 0)
            throw std::runtime_error("the fake server could not reach the test bus");
        sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/Notifications",
                                 "org.freedesktop.Notifications", vtable, this);
        if (sd_bus_request_name(bus_, "org.freedesktop.Notifications", 0) < 0)
            throw std::runtime_error("the fake server could not own its name");
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeNotificationServer() {
        stopping_ = true;
        thread_.join();
        sd_bus_flush_close_unref(bus_);
    }

    // Waits (up to a generous limit) until the server has received count calls.
    std::vector<NotifyCall> waitForCalls(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_.size() >= count; });
        return calls_;
    }
    std::vector<std::uint32_t> waitForClosed(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return closed_.size() >= count; });
        return closed_;
    }
    // Sent from the server's thread, as the desktop would.
    void invokeAction(std::uint32_t id, const std::string& action) {
        later([=, this] {
            sd_bus_emit_signal(bus_, path, interface, "ActionInvoked", "us", id, action.c_str());
        });
    }
    void closeByUser(std::uint32_t id) {
        later([=, this] { sd_bus_emit_signal(bus_, path, interface, "NotificationClosed", "uu", id, 2u); });
    }

private:
    static constexpr const char* path = "/org/freedesktop/Notifications";
    static constexpr const char* interface = "org.freedesktop.Notifications";

    void later(std::function<void()> job) {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    void serve() {
        while (!stopping_) {
            std::deque<std::function<void()>> jobs;
            {
                std::lock_guard lock(mutex_);
                jobs.swap(jobs_);
            }
            for (auto& job : jobs)
                job();
            while (sd_bus_process(bus_, nullptr) > 0) {
            }
            sd_bus_wait(bus_, 5000);
        }
    }
    static FakeNotificationServer& self(void* context) {
        return *static_cast<FakeNotificationServer*>(context);
    }

    static int notify(sd_bus_message* message, void* context, sd_bus_error*) {
        auto& server = self(context);
        NotifyCall call;
        const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        sd_bus_message_read(message, "susss", &app, &call.replacesID, &icon, &summary, &body);
        call.appName = app;
        call.appIcon = icon;
        call.summary = summary;
        call.body = body;
        char** actions = nullptr;
        sd_bus_message_read_strv(message, &actions);
        for (char** action = actions; action && *action; ++action) {
            call.actions.push_back(*action);
            free(*action);
        }
        free(actions);
        sd_bus_message_enter_container(message, 'a', "{sv}");
        while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
            const char* key = nullptr;
            sd_bus_message_read(message, "s", &key);
            const char* value = nullptr;
            if (sd_bus_message_enter_container(message, 'v', "s") > 0) {
                sd_bus_message_read(message, "s", &value);
                call.textHints[key] = value;
                sd_bus_message_exit_container(message);
            } else {
                sd_bus_message_skip(message, "v");
            }
            sd_bus_message_exit_container(message);
        }
        sd_bus_message_exit_container(message);
        sd_bus_message_read(message, "i", &call.expireTimeout);
        std::uint32_t id = 0;
        {
            std::lock_guard lock(server.mutex_);
            id = call.replacesID ? call.replacesID : ++server.lastID_;
            server.calls_.push_back(call);
        }
        server.changed_.notify_all();
        return server.silent_ ? 1 : sd_bus_reply_method_return(message, "u", id);
    }
    static int capabilities(sd_bus_message* message, void* context, sd_bus_error*) {
        auto& server = self(context);
        if (server.silent_)
            return 1;
        sd_bus_message* reply = nullptr;
        sd_bus_message_new_method_return(message, &reply);
        sd_bus_message_open_container(reply, 'a', "s");
        for (const auto& capability : server.capabilities_)
            sd_bus_message_append(reply, "s", capability.c_str());
        sd_bus_message_close_container(reply);
        const int result = sd_bus_send(nullptr, reply, nullptr);
        sd_bus_message_unref(reply);
        return result;
    }
    static int closeNotification(sd_bus_message* message, void* context, sd_bus_error*) {
        auto& server = self(context);
        std::uint32_t id = 0;
        sd_bus_message_read(message, "u", &id);
        {
            std::lock_guard lock(server.mutex_);
            server.closed_.push_back(id);
        }
        server.changed_.notify_all();
        sd_bus_emit_signal(sd_bus_message_get_bus(message), path, interface, "NotificationClosed", "uu", id,
                           3u);
        return sd_bus_reply_method_return(message, "");
    }
    static constexpr sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", notify, 0),
        SD_BUS_METHOD("GetCapabilities", "", "as", capabilities, 0),
        SD_BUS_METHOD("CloseNotification", "u", "", closeNotification, 0),
        SD_BUS_VTABLE_END,
    };

    const std::vector<std::string> capabilities_;
    const bool silent_;
    sd_bus* bus_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<NotifyCall> calls_;
    std::vector<std::uint32_t> closed_;
    std::uint32_t lastID_ = 0;
    std::deque<std::function<void()>> jobs_;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

} // namespace platform::notifications::test_support
