#pragma once

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Sha256.h"

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform::ui {

// The lower-case hex SHA-256 of the data: what pictures are known by, since
// equal pictures arrive as different copies and one address holds many in turn.
inline std::string contentHash(const platform::Data& data) {
    return platform::sha256Hex(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

// Values by content hash within a budget of cost, the least recently used
// going first; safe to share between threads.
template <class T> class ContentCache {
public:
    explicit ContentCache(std::size_t budget) : budget_(budget) {}

    std::optional<T> find(std::string_view hash) {
        std::lock_guard lock(mutex_);
        const auto found = touch(hash);
        if (found == entries_.end())
            return std::nullopt;
        return found->value;
    }
    bool contains(std::string_view hash) {
        std::lock_guard lock(mutex_);
        return touch(hash) != entries_.end();
    }

    // A value costing more than the whole budget is not kept.
    void insert(const std::string& hash, T value, std::size_t cost) {
        std::lock_guard lock(mutex_);
        if (const auto found = index_.find(hash); found != index_.end())
            remove(found->second);
        if (cost > budget_)
            return;
        while (used_ + cost > budget_)
            remove(std::prev(entries_.end()));
        entries_.push_front(Entry{hash, std::move(value), cost});
        index_.emplace(hash, entries_.begin());
        used_ += cost;
    }

private:
    struct Entry {
        std::string hash;
        T value;
        std::size_t cost;
    };
    using Entries = std::list<Entry>;

    typename Entries::iterator touch(std::string_view hash) {
        const auto found = index_.find(hash);
        if (found == index_.end())
            return entries_.end();
        entries_.splice(entries_.begin(), entries_, found->second);
        return entries_.begin();
    }
    void remove(typename Entries::iterator entry) {
        used_ -= entry->cost;
        index_.erase(entry->hash);
        entries_.erase(entry);
    }

    std::mutex mutex_;
    Entries entries_; // the most recently used first
    std::map<std::string, typename Entries::iterator, std::less<>> index_;
    const std::size_t budget_;
    std::size_t used_ = 0;
};

} // namespace platform::ui
