#pragma once

#include "Platform/Foundation/AddressMask.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Model/LocalEventShadow.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace tandri {

// Which rows of a stored list a test picked, kept between runs so that a
// run tests again only the rows whose key it is told may test otherwise
// now, and the rows new to the list; a row the list holds as the very
// object of the last run's list, in the same order, costs a pointer compare.
// The store hands out one live object per row, so the same object is the
// same row; a row written, or whose key took or lost a standing the test
// reads, is to be told as a changed key.
template <class T> class KeptRowSelection {
public:
    using Rows = std::vector<std::shared_ptr<const T>>;
    using Test = std::function<bool(const T&)>;

    explicit KeptRowSelection(const std::string T::*key) : key_(key) {}

    // The rows of the list the test picks, in the list's order. With no
    // changed keys (it cannot be told what changed), every row is tested.
    std::vector<const T*> picked(const Rows& rows, const std::optional<std::vector<std::string>>& changedKeys,
                                 const Test& test);
    // The rows of the list the last call took that hold the key, as filed
    // by it; none when it holds no such row, or no call was made since forget().
    std::span<const T* const> filedUnder(const std::string& key) const;
    // The next call tests every row.
    void forget();

private:
    struct Row {
        const T* object = nullptr;
        // The key it is filed under, a node of filed_.
        const std::string* key = nullptr;
        bool picked = false;
    };

    // Whether the object is among the ones filed under the changed keys.
    bool isChanged(const T* object) const;
    Row filed(const T& object, const Test& test);
    void unfile(const Row& row);

    const std::string T::*key_;
    bool kept_ = false;
    std::vector<Row> rows_, next_;
    std::unordered_map<std::string, std::vector<const T*>> filed_;
    // The rows of a call's changed keys, sorted, and a mask of their
    // addresses that lets most other rows pass without a search.
    std::vector<const T*> changed_;
    platform::AddressMask changedMask_;
};

extern template class KeptRowSelection<EventMirror>;
extern template class KeptRowSelection<LocalEventShadow>;

} // namespace tandri
