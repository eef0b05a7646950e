#include "Tandri/Calendar/KeptRowSelection.h"

#include "Tandri/Calendar/ListsInStep.h"

#include <algorithm>
#include <unordered_set>

namespace tandri {

template <class T>
std::vector<const T*> KeptRowSelection<T>::picked(const Rows& rows,
                                                  const std::optional<std::vector<std::string>>& changedKeys,
                                                  const Test& test) {
    if (!kept_ || !changedKeys)
        forget();
    // The rows filed under a changed key, which may hold another key now.
    std::unordered_set<const T*> changed;
    if (kept_)
        for (const std::string& key : *changedKeys)
            if (const auto found = filed_.find(key); found != filed_.end())
                changed.insert(found->second.begin(), found->second.end());
    next_.clear();
    next_.reserve(rows.size());
    walkInStep(
        rows.size(), rows_.size(),
        [&](std::size_t now, std::size_t before) { return rows[now].get() == rows_[before].object; },
        [&](std::size_t now, std::size_t before) {
            if (now == noPlace) {
                unfile(rows_[before]);
            } else if (before == noPlace) {
                next_.push_back(filed(*rows[now], test));
            } else if (!changed.empty() && changed.contains(rows_[before].object)) {
                unfile(rows_[before]);
                next_.push_back(filed(*rows[now], test));
            } else {
                next_.push_back(rows_[before]);
            }
            return true;
        });
    rows_.swap(next_);
    kept_ = true;
    std::vector<const T*> picked;
    for (const Row& row : rows_)
        if (row.picked)
            picked.push_back(row.object);
    return picked;
}

template <class T> void KeptRowSelection<T>::forget() {
    kept_ = false;
    rows_.clear();
    filed_.clear();
}

template <class T>
typename KeptRowSelection<T>::Row KeptRowSelection<T>::filed(const T& object, const Test& test) {
    const auto at = filed_.try_emplace(object.*key_).first;
    at->second.push_back(&object);
    return {&object, &at->first, test(object)};
}

template <class T> void KeptRowSelection<T>::unfile(const Row& row) {
    const auto at = filed_.find(*row.key);
    std::vector<const T*>& objects = at->second;
    objects.erase(std::find(objects.begin(), objects.end(), row.object));
    if (objects.empty())
        filed_.erase(at);
}

template class KeptRowSelection<EventMirror>;
template class KeptRowSelection<LocalEventShadow>;

} // namespace tandri
