#pragma once

#include "Tandri/Model/EventMirror.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tandri {

// The keys that still exist after a run's planning, the planned mirrors' and
// the held ones, kept between runs: a run whose planned mirrors are mostly the
// very objects of the last run's (an occurrence that did not change keeps its
// mirror) patches the set where the two lists differ instead of hashing every
// key again. Lists that differ in much, or other held keys, make it whole.
class CurrentKeyBook {
public:
    using Keys = std::unordered_set<std::string>;
    using Mirrors = std::vector<std::shared_ptr<EventMirror>>;

    // The held keys and the mirrors' keys. The set is shared: a later call
    // changes it in place only when no caller holds it still.
    std::shared_ptr<const Keys> keys(const Mirrors& mirrors, const Keys& held);
    // The keys the last call may have put in or taken out (some of them
    // perhaps both); none when it made the set whole.
    const std::optional<std::vector<std::string>>& changedKeys() const { return changedKeys_; }
    // How many calls were made: a reader of changedKeys() tells by it whether it missed one.
    std::uint64_t calls() const { return calls_; }

private:
    std::shared_ptr<const Keys> rebuild(const Mirrors& mirrors, const Keys& held);
    // False when the lists differ in too much to patch, or the set does not take the difference.
    bool patch(const Mirrors& mirrors, std::size_t heldCount);

    Mirrors last_;
    Keys lastHeld_;
    std::shared_ptr<Keys> keys_;
    // Whether every key of the set came once: only then does a vanished mirror take its key out.
    bool distinct_ = false;
    std::optional<std::vector<std::string>> changedKeys_;
    std::uint64_t calls_ = 0;
};

} // namespace tandri
