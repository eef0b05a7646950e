#pragma once

#include "Platform/Persistence/ModelContext.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Model/LocalEventShadow.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tandri {

// The stored own mirror and the stored shadow each planned key met when it
// was last looked up, kept between runs, so that a run looks up only the keys
// it never looked up or whose rows were written since: the stored lists are
// as large as the calendars. It follows the rows a context's saves wrote, so
// a change made to a stored object and not saved is no change to it.
class KeptUploadMatches {
public:
    struct Match {
        const EventMirror* storedMirror = nullptr;
        const LocalEventShadow* storedShadow = nullptr;
        std::uint64_t run = 0;
    };
    using Mirrors = std::vector<std::shared_ptr<const EventMirror>>;
    using Shadows = std::vector<std::shared_ptr<const LocalEventShadow>>;

    // A run's look-ups begin, against the context's stored own mirrors of
    // the owner and its stored shadows as they stand now: what was written
    // since the last run began is forgotten, and all of it when that cannot
    // be told or the owner is another or none (no own mirror is stored).
    void beginRun(platform::persistence::ModelContext& context, const std::string& ownerMemberID);
    // Whether this run may look up through the matches: only once the store's
    // history told what the last run wrote, for a store that writes more
    // between runs than its history holds would have every key looked up
    // and kept anew at each run.
    bool isKeeping() const { return keeping_; }
    struct Found {
        std::vector<const Match*> matches;
        bool keysRepeat = false;
    };
    // The first stored mirror and shadow of each key, in the lists' order,
    // as the given lists (the context's, fetched this run) hold them; once a run.
    Found matches(const std::vector<const std::string*>& keys, const Mirrors& storedMirrors,
                  const Shadows& storedShadows);
    // Lets go of the matches this run did not look up. A run that leaves
    // changes unsaved may have matched objects that go without a trace in
    // the history (a pending insert removed again), so the next run keeps none.
    void endRun(const platform::persistence::ModelContext& context);

    std::size_t size() const { return matches_.size(); }

private:
    void forget(const std::string& key) { matches_.erase(key); }

    std::unordered_map<std::string, Match> matches_;
    std::optional<platform::persistence::ModelContext::WriteMark> mirrorMark_, shadowMark_;
    std::string ownerMemberID_;
    std::uint64_t run_ = 0;
    bool keeping_ = false;
    bool lastRunSaved_ = false;
};

} // namespace tandri
