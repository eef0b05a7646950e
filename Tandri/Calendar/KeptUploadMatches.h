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
// a change made to a stored object and not saved is no change to it; a move
// of a shadow's upload time from one time to another is none either, for
// only whether a shadow was uploaded matters here.
//
// With each match go the decisions taken for its key (whether it uploads,
// whether its mirror and shadow change the store) and the planned mirror
// and shadow they read: a planned object is never edited once planned, so
// while the planning hands the key the same objects and the match stands,
// the decisions stand too.
class KeptUploadMatches {
public:
    // One planned object a decision read; a later object at its address is another.
    template <class T> class Planned {
    public:
        bool is(const T* object) const { return object && object == object_ && !alive_.expired(); }
        void follow(const std::shared_ptr<T>& object) {
            object_ = object.get();
            alive_ = object;
        }
        const T* address() const { return object_; }

    private:
        const T* object_ = nullptr;
        std::weak_ptr<const T> alive_;
    };

    struct Match {
        const EventMirror* storedMirror = nullptr;
        const LocalEventShadow* storedShadow = nullptr;
        std::uint64_t run = 0;
        // Among the live candidates of the run that met it last.
        std::size_t place = 0;
        Planned<EventMirror> plannedMirror;
        Planned<LocalEventShadow> plannedShadow;
        // Unset until taken for the planned objects above.
        std::optional<bool> needsUpload, mirrorChangesStore, shadowChangesStore;
    };
    using Mirrors = std::vector<std::shared_ptr<EventMirror>>;
    using Shadows = std::vector<std::shared_ptr<LocalEventShadow>>;
    // Handed out to read.
    using StoredMirrors = std::vector<std::shared_ptr<const EventMirror>>;
    using StoredShadows = std::vector<std::shared_ptr<const LocalEventShadow>>;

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
        // One for each live candidate, in order.
        std::vector<Match*> matches;
        bool keysRepeat = false;
        // The keys are unique and each the id of the planned shadow at its
        // place, which is then the first of its id; only then are the
        // decisions kept, each match following its planned objects.
        bool paired = false;
    };
    // The first stored mirror and shadow of each live candidate's key, in
    // the lists' order, as the given lists (the context's, fetched this run)
    // hold them; once a run. A candidate planned as last run is found by its
    // address.
    const Found& matches(const Mirrors& candidates, const Shadows& plannedShadows,
                         const StoredMirrors& storedMirrors, const StoredShadows& storedShadows);
    // This run's matches, once looked up.
    const Found* found() const { return found_ ? &*found_ : nullptr; }
    // The match kept for a key, when one stands for the stored lists, whether or not this run met it.
    const Match* find(const std::string& key) const;
    // Lets go of the matches this run did not look up. A run that leaves
    // changes unsaved may have matched objects that go without a trace in
    // the history (a pending insert removed again), so the next run keeps none.
    void endRun(const platform::persistence::ModelContext& context);
    // A run stopped by an error may have left changes unsaved after its end, which no history shows.
    void runStopped() { lastRunSaved_ = false; }

    std::size_t size() const { return matches_.size(); }

private:
    void forget(const std::string& key);
    void unfile(const Match& match);
    Match* filedMatchOf(const EventMirror* candidate, std::size_t& next);
    void follow(Match& match, const std::shared_ptr<EventMirror>& candidate,
                const std::shared_ptr<LocalEventShadow>& planned);

    std::unordered_map<std::string, Match> matches_;
    // The matches by the planned mirror they follow; the nodes of matches_ stay put.
    std::unordered_map<const EventMirror*, Match*> byPlannedMirror_;
    // The last run's matches of its live candidates in order, a place emptied when its match goes.
    std::vector<Match*> lastOrder_;
    std::optional<Found> found_;
    std::optional<platform::persistence::ModelContext::WriteMark> mirrorMark_, shadowMark_;
    std::string ownerMemberID_;
    std::uint64_t run_ = 0;
    bool keeping_ = false;
    bool lastRunSaved_ = false;
};

} // namespace tandri
