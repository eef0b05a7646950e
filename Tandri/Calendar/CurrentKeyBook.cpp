#include "Tandri/Calendar/CurrentKeyBook.h"

#include <algorithm>

namespace tandri {

namespace {

// How far a list is searched for the other's next mirror before the two are taken as each changed there.
constexpr std::size_t lookAhead = 8;

} // namespace

std::shared_ptr<const CurrentKeyBook::Keys> CurrentKeyBook::keys(const Mirrors& mirrors, const Keys& held) {
    if (!keys_ || !distinct_ || held != lastHeld_ || !patch(mirrors, held.size()))
        return rebuild(mirrors, held);
    last_ = mirrors;
    return keys_;
}

std::shared_ptr<const CurrentKeyBook::Keys> CurrentKeyBook::rebuild(const Mirrors& mirrors,
                                                                    const Keys& held) {
    keys_ = std::make_shared<Keys>();
    keys_->reserve(held.size() + mirrors.size());
    keys_->insert(held.begin(), held.end());
    for (const auto& mirror : mirrors)
        keys_->insert(mirror->mirrorKey);
    distinct_ = keys_->size() == held.size() + mirrors.size();
    lastHeld_ = held;
    last_ = mirrors;
    return keys_;
}

bool CurrentKeyBook::patch(const Mirrors& mirrors, std::size_t heldCount) {
    std::vector<const EventMirror*> gone, come;
    const std::size_t most = std::max<std::size_t>(64, mirrors.size() / 16);
    const auto takeAll = [](auto& into, const Mirrors& from, std::size_t begin, std::size_t end) {
        for (std::size_t at = begin; at < end; ++at)
            into.push_back(from[at].get());
    };
    std::size_t now = 0, before = 0;
    while (now < mirrors.size() && before < last_.size()) {
        if (mirrors[now] == last_[before]) {
            ++now, ++before;
            continue;
        }
        std::size_t skipBefore = 0, skipNow = 0;
        for (std::size_t ahead = 1; ahead <= lookAhead && !skipBefore && !skipNow; ++ahead) {
            if (before + ahead < last_.size() && mirrors[now] == last_[before + ahead])
                skipBefore = ahead;
            else if (now + ahead < mirrors.size() && mirrors[now + ahead] == last_[before])
                skipNow = ahead;
        }
        if (skipBefore) {
            takeAll(gone, last_, before, before + skipBefore);
            before += skipBefore;
        } else if (skipNow) {
            takeAll(come, mirrors, now, now + skipNow);
            now += skipNow;
        } else {
            gone.push_back(last_[before++].get());
            come.push_back(mirrors[now++].get());
        }
        if (gone.size() + come.size() > most)
            return false;
    }
    takeAll(gone, last_, before, last_.size());
    takeAll(come, mirrors, now, mirrors.size());
    if (gone.size() + come.size() > most)
        return false;
    if (gone.empty() && come.empty())
        return true;
    if (keys_.use_count() > 1)
        keys_ = std::make_shared<Keys>(*keys_);
    for (const EventMirror* mirror : gone)
        if (keys_->erase(mirror->mirrorKey) != 1)
            return false;
    for (const EventMirror* mirror : come)
        if (!keys_->insert(mirror->mirrorKey).second)
            return false;
    return keys_->size() == heldCount + mirrors.size();
}

} // namespace tandri
