/*
 * Keeps one key set between calls and updates it by comparing mirror lists object by object, not
 * key by key. A patch may give up halfway, because the rebuild that follows replaces the set and
 * both remembered lists. A mirror's key must therefore stay the same while its object is in the
 * remembered list.
 */
#include "Tandri/Calendar/CurrentKeyBook.h"

#include "Tandri/Calendar/ListsInStep.h"

#include <algorithm>
#include <utility>

namespace tandri {

std::shared_ptr<const CurrentKeyBook::Keys> CurrentKeyBook::keys(const Mirrors& mirrors, const Keys& held) {
    ++calls_;
    // Present but empty means nothing changed; a rebuild resets it to say the difference is
    // unknown.
    changedKeys_.emplace();
    if (!keys_ || !distinct_ || held != lastHeld_ || !patch(mirrors, held.size()))
        return rebuild(mirrors, held);
    return keys_;
}

std::shared_ptr<const CurrentKeyBook::Keys> CurrentKeyBook::rebuild(const Mirrors& mirrors,
                                                                    const Keys& held) {
    changedKeys_.reset();
    keys_ = std::make_shared<Keys>();
    keys_->reserve(held.size() + mirrors.size());
    keys_->insert(held.begin(), held.end());
    for (const auto& mirror : mirrors)
        keys_->insert(mirror->mirrorKey);
    // With 2 held keys and 3 mirrors, one key shared, the set has 4 entries, not 5, so the next
    // call rebuilds.
    distinct_ = keys_->size() == held.size() + mirrors.size();
    lastHeld_ = held;
    last_ = mirrors;
    return keys_;
}

bool CurrentKeyBook::patch(const Mirrors& mirrors, std::size_t heldCount) {
    std::vector<const EventMirror*> gone, come;
    // The list to keep, the last one's objects moved over where they stay:
    // only those that came take a count. A walk that stops leaves last_ to the rebuild.
    Mirrors next;
    next.reserve(mirrors.size());
    // 800 mirrors allow 64 differences, 3200 allow 200.
    const std::size_t most = std::max<std::size_t>(64, mirrors.size() / 16);
    const bool walked = walkInStep(
        mirrors.size(), last_.size(),
        [&](std::size_t now, std::size_t before) { return mirrors[now] == last_[before]; },
        [&](std::size_t now, std::size_t before) {
            if (now == noPlace) {
                gone.push_back(last_[before].get());
            } else if (before == noPlace) {
                come.push_back(mirrors[now].get());
                next.push_back(mirrors[now]);
            } else {
                next.push_back(std::move(last_[before]));
            }
            return gone.size() + come.size() <= most;
        });
    if (!walked)
        return false;
    // The gone ones stay alive in the last list while their keys are read.
    const Mirrors last = std::exchange(last_, std::move(next));
    if (gone.empty() && come.empty())
        return true;
    if (keys_.use_count() > 1)
        keys_ = std::make_shared<Keys>(*keys_);
    // Removals come first: a mirror replaced by a new object with the same key is in both lists,
    // and its insert succeeds only after the erase.
    for (const EventMirror* mirror : gone) {
        changedKeys_->push_back(mirror->mirrorKey);
        if (keys_->erase(mirror->mirrorKey) != 1)
            return false;
    }
    for (const EventMirror* mirror : come) {
        changedKeys_->push_back(mirror->mirrorKey);
        if (!keys_->insert(mirror->mirrorKey).second)
            return false;
    }
    return keys_->size() == heldCount + mirrors.size();
}

} // namespace tandri
