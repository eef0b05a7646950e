/*
 * Computes the rows of a list that a test picks, reusing the last run's result where the object is
 * the same and its key was not told as changed. picked() compares the new list with rows_, in
 * place along the shared start and then through walkInStep, while filed() and unfile() keep filed_
 * matching rows_. Each Row points at its key inside filed_, so the two must change together.
 */
#include "Tandri/Calendar/KeptRowSelection.h"

#include "Tandri/Calendar/ListsInStep.h"

#include <algorithm>
#include <iterator>

namespace tandri {

template <class T>
std::vector<const T*> KeptRowSelection<T>::picked(const Rows& rows,
                                                  const std::optional<std::vector<std::string>>& changedKeys,
                                                  const Test& test) {
    // With rows_ emptied, common is 0 and the walk files and tests every row as new.
    if (!kept_ || !changedKeys)
        forget();
    // The rows filed under a changed key, which may hold another key now.
    changed_.clear();
    changedMask_ = {};
    if (kept_)
        for (const std::string& key : *changedKeys)
            if (const auto found = filed_.find(key); found != filed_.end())
                for (const T* object : found->second) {
                    // Copied out, because filing rows again alters the lists in filed_ while
                    // isChanged() is still being asked.
                    changed_.push_back(object);
                    changedMask_.add(object);
                }
    std::sort(changed_.begin(), changed_.end(), std::less<>());
    std::vector<const T*> picked;
    // The start both lists share stays in place, its changed rows filed again
    // there; only what follows is walked into a list of its own.
    const std::size_t common = std::min(rows.size(), rows_.size());
    std::size_t start = 0;
    // A row both lists hold stands unless its key changed; then it is filed again.
    const auto current = [&](const Row& before, const T& now) {
        if (changed_.empty() || !isChanged(before.object))
            return before;
        unfile(before);
        return filed(now, test);
    };
    for (; start < common && rows[start].get() == rows_[start].object; ++start) {
        Row& row = rows_[start];
        row = current(row, *rows[start]);
        if (row.picked)
            picked.push_back(row.object);
    }
    next_.clear();
    walkInStep(
        rows.size() - start, rows_.size() - start,
        [&](std::size_t now, std::size_t before) {
            return rows[start + now].get() == rows_[start + before].object;
        },
        [&](std::size_t now, std::size_t before) {
            if (now == noPlace) {
                unfile(rows_[start + before]);
            } else if (before == noPlace) {
                next_.push_back(filed(*rows[start + now], test));
            } else {
                next_.push_back(current(rows_[start + before], *rows[start + now]));
            }
            return true;
        });
    // Cut only after the walk, which still reads the old tail. From A B C D to A B X D, start is
    // 2: C is unfiled, next_ holds X and D, and rows_ ends as A B X D.
    rows_.resize(start);
    rows_.insert(rows_.end(), next_.begin(), next_.end());
    kept_ = true;
    for (const Row& row : next_)
        if (row.picked)
            picked.push_back(row.object);
    return picked;
}

template <class T> bool KeptRowSelection<T>::isChanged(const T* object) const {
    return changedMask_.mayHold(object) &&
           std::binary_search(changed_.begin(), changed_.end(), object, std::less<>());
}

template <class T> std::span<const T* const> KeptRowSelection<T>::filedUnder(const std::string& key) const {
    // The span views a list inside filed_, so the next picked() or forget() may invalidate it.
    if (const auto found = filed_.find(key); kept_ && found != filed_.end())
        return found->second;
    return {};
}

template <class T> void KeptRowSelection<T>::forget() {
    kept_ = false;
    rows_.clear();
    filed_.clear();
}

template <class T>
typename KeptRowSelection<T>::Row KeptRowSelection<T>::filed(const T& object, const Test& test) {
    // Map nodes stay put when the table grows, so the key's address holds until unfile() erases
    // the node.
    const auto at = filed_.try_emplace(object.*key_).first;
    at->second.push_back(&object);
    return {&object, &at->first, test(object)};
}

template <class T> void KeptRowSelection<T>::unfile(const Row& row) {
    // Sought by the key it was filed under, as the object may hold another now; the object's
    // address is compared but never read through.
    const auto at = filed_.find(*row.key);
    std::vector<const T*>& objects = at->second;
    // The row must still be filed here, for erasing at end() is undefined.
    objects.erase(std::find(objects.begin(), objects.end(), row.object));
    if (objects.empty())
        filed_.erase(at);
}

template class KeptRowSelection<EventMirror>;
template class KeptRowSelection<LocalEventShadow>;

} // namespace tandri
