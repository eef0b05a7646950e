#pragma once

#include "Platform/Foundation/Subscription.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform::ui {

// The system's general pasteboard, holding plain text. The web host mirrors
// every write to its page's clipboard; the app never reads the page's. Safe
// to use from any thread.
class Pasteboard {
public:
    using Observer = std::function<void(const std::string& text)>;

    static Pasteboard& general();

    // Replaces what it held; writing the same text again is a write too.
    void setString(std::string text);
    std::optional<std::string> string() const;
    // Heard after each write, on the writing thread.
    [[nodiscard]] Subscription onWrite(Observer observer);

private:
    Pasteboard() = default; // one for the process, never destroyed, so it outlives its observers

    mutable std::mutex mutex_;
    std::optional<std::string> text_;
    int nextObserver_ = 0;
    std::map<int, std::shared_ptr<const Observer>> observers_;
};

} // namespace platform::ui
