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
// as large as the calendars. It follows the rows a context's saves wrote, and
// keeps nothing while the context holds unsaved changes of either type; a
// move of a shadow's upload time from one time to another is no write here,
// for only whether a shadow was uploaded matters.
//
// Each live candidate of a run gets a place, in order, holding its planned
// mirror and shadow, the match of its key and the decisions taken for them
// (whether it uploads, whether its mirror and shadow change the store). A
// planned object is never edited once planned, so a run that hands a place
// the same two objects while its match stands takes its decisions as they
// are: the places are lined up with the last run's by the planned mirrors'
// addresses, which cost an unchanged candidate a compare of two addresses.
class KeptUploadMatches {
public:
    struct Match {
        const EventMirror* storedMirror = nullptr;
        const LocalEventShadow* storedShadow = nullptr;
        // Its key in the map, which holds it.
        const std::string* key = nullptr;
        // The last run that looked it up by its key.
        std::uint64_t run = 0;
        // Whether it has a place among those kept, and where it was given
        // one: the places before it may have moved it since. The planned
        // mirror of that place, unless it no longer holds one.
        bool placed = false;
        std::size_t placeHint = 0;
        const EventMirror* placedMirror = nullptr;
    };
    struct Place {
        const EventMirror* mirror = nullptr;
        const LocalEventShadow* shadow = nullptr;
        Match* match = nullptr;
        // Unset until taken for the planned objects above.
        std::optional<bool> needsUpload, mirrorChangesStore, shadowChangesStore;
        // Held so that the addresses above name no other object while the place is kept.
        std::shared_ptr<const EventMirror> heldMirror;
        std::shared_ptr<const LocalEventShadow> heldShadow;
    };
    using Mirrors = std::vector<std::shared_ptr<EventMirror>>;
    using Shadows = std::vector<std::shared_ptr<LocalEventShadow>>;
    // Handed out to read.
    using StoredMirrors = std::vector<std::shared_ptr<const EventMirror>>;
    using StoredShadows = std::vector<std::shared_ptr<const LocalEventShadow>>;

    // A run's look-ups begin, against the context's stored own mirrors of
    // the owner and its stored shadows as they stand now: what was written
    // since the last run began is forgotten, and all of it when that cannot
    // be told, the context holds unsaved changes of mirrors or shadows, or the
    // owner is another or none (no own mirror is stored). The context must
    // outlive the run.
    void beginRun(platform::persistence::ModelContext& context, const std::string& ownerMemberID);
    // Whether this run may look up through the matches: only once the store's
    // history told what the last run wrote, for a store that writes more
    // between runs than its history holds would have every key looked up
    // and kept anew at each run.
    bool isKeeping() const { return keeping_; }
    struct Found {
        // The positions of the deleted candidates, ascending; each of the
        // others has a place, in order.
        std::vector<std::size_t> deleted;
        bool keysRepeat = false;
        // The keys are unique and each the id of the planned shadow at its
        // place, which is then the first of its id; only then are the
        // places and their decisions kept.
        bool paired = false;
    };
    // The first stored mirror and shadow of each live candidate's key, in
    // the lists' order, as the given lists (the context's, fetched this run)
    // hold them; once a run.
    const Found& matches(const Mirrors& candidates, const Shadows& plannedShadows,
                         const StoredMirrors& storedMirrors, const StoredShadows& storedShadows);
    // This run's matches, once looked up.
    const Found* found() const { return found_ ? &*found_ : nullptr; }
    // The place of this run's live candidate at that position among the live ones, once looked up.
    Place& place(std::size_t live) { return places_[live]; }
    const std::vector<Place>& places() const { return places_; }
    // The match kept for a key, whether or not this run met it.
    const Match* find(const std::string& key) const;
    // Lets go of the matches this run did not meet, keeps the places of a
    // paired run for the next. A run that leaves changes unsaved may have
    // matched objects that go without a trace in the history (a pending
    // insert removed again), so the next run keeps none.
    void endRun(const platform::persistence::ModelContext& context);
    // A run stopped by an error may have left changes unsaved after its end, which no history shows.
    void runStopped() { lastRunSaved_ = false; }

    std::size_t size() const { return matches_.size(); }

private:
    void clear();
    void forget(const std::string& key);
    void erase(Match& match);
    Match& matchOf(const std::string& key, std::vector<Match*>& toLookUp);
    void lookUp(const std::vector<Match*>& toLookUp, const StoredMirrors& storedMirrors,
                const StoredShadows& storedShadows);
    void keepPlaces();

    std::unordered_map<std::string, Match> matches_;
    // This run's places, and until its end the last run's (kept only after a
    // paired run), which ones of those this run took, and which it passed over.
    std::vector<Place> places_, lastPlaces_;
    std::vector<char> taken_;
    std::vector<std::size_t> passedOver_;
    // This run's places not taken from the last run's.
    std::vector<std::size_t> fresh_;
    std::optional<Found> found_;
    platform::persistence::ModelContext* context_ = nullptr;
    std::optional<platform::persistence::ModelContext::WriteMark> mirrorMark_, shadowMark_;
    std::string ownerMemberID_;
    std::uint64_t run_ = 0;
    bool keeping_ = false;
    bool lastRunSaved_ = false;
};

} // namespace tandri
