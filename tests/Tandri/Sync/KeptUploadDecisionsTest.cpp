/*
 * Compares upload decisions taken with the help of KeptUploadMatches, which is carried from run to
 * run, against the same decisions taken from scratch. Couple::run puts the kept decisions between
 * beginRun and endRun, then repeats them without kept and expects equal results. The table test
 * changes one input after two runs and looks at the third. The last test inspects the kept places
 * and the planned objects they point to.
 */
#include "Tandri/Calendar/KeptUploadMatches.h"
#include "Tandri/Calendar/MirrorUploadPlanning.h"
#include "Tandri/Calendar/UploadCoupleStore.h"
#include "Tandri/Sync/SyncLocalStore.h"

#include <functional>
#include <gtest/gtest.h>

namespace tandri {
namespace {

using platform::persistence::ModelContext;
using test_support::unixDate;
using Mirrors = std::vector<std::shared_ptr<EventMirror>>;
using Shadows = std::vector<std::shared_ptr<LocalEventShadow>>;

constexpr double t = test_support::UploadCoupleStore::t;

std::vector<std::string> keysOf(const Mirrors& mirrors) {
    std::vector<std::string> keys;
    for (const auto& mirror : mirrors)
        keys.push_back(mirror->mirrorKey);
    return keys;
}

std::vector<std::string> idsOf(const Shadows& shadows) {
    std::vector<std::string> ids;
    for (const auto& shadow : shadows)
        ids.push_back(shadow->id);
    return ids;
}

// Yields equal fields at a new address. Kept places are tied to planned objects by pointer, so
// putting a copy in the plan stands for a newly planned object and leaves the earlier one as it
// was.
template <class T> std::shared_ptr<T> copyOf(const std::shared_ptr<T>& object) {
    return std::make_shared<T>(*object);
}

// What one run decided: the uploads and the mirrors and shadows that change the store.
struct Decisions {
    // Mirror keys for the first two lists and shadow ids for the third, in the order the selection
    // returned them; equality is sensitive to that order.
    std::vector<std::string> uploads, mirrors, shadows;
    bool operator==(const Decisions&) const = default;
    // GoogleTest finds this through argument-dependent lookup, so a failed comparison prints the
    // three key lists instead of raw bytes.
    friend void PrintTo(const Decisions& decisions, std::ostream* out) {
        *out << ::testing::PrintToString(decisions.uploads) << " "
             << ::testing::PrintToString(decisions.mirrors) << " "
             << ::testing::PrintToString(decisions.shadows);
    }
};

// A store together with a plan for the given keys. A case edits the plan or the stored objects
// between calls to run, and each run reads the store again.
struct Couple : test_support::UploadCoupleStore {
    using UploadCoupleStore::UploadCoupleStore;

    // The local phase's decisions, through what was kept where the run may
    // use it, each of which must be what it is without anything kept.
    Decisions run(KeptUploadMatches& kept) {
        // Comes first because isKeeping, asked below, tells whether this run may use what was kept
        // for this context and owner.
        kept.beginRun(context, owner);
        const auto mirrors = readOwnMirrors();
        const auto shadows = readShadows();
        // Braced initialisers are evaluated left to right, so the upload selection finishes before
        // the two store checks that take kept as well. A run that is not keeping selects with the
        // overload that has no kept argument.
        const Decisions decided{
            keysOf(kept.isKeeping()
                       ? selectMirrorUploadCandidates(candidates, planned, shadows, mirrors, kept)
                       : selectMirrorUploadCandidates(candidates, planned, shadows, mirrors)),
            keysOf(SyncLocalStore::mirrorsChangingStore(candidates, mirrors, kept)),
            idsOf(SyncLocalStore::shadowsChangingStore(planned, shadows, kept))};
        // Closed before the fresh decisions, which are never given kept and so cannot draw on it.
        kept.endRun(context);
        const Decisions fresh{keysOf(selectMirrorUploadCandidates(candidates, planned, shadows, mirrors)),
                              keysOf(SyncLocalStore::mirrorsChangingStore(candidates, mirrors)),
                              idsOf(SyncLocalStore::shadowsChangingStore(
                                  planned, shadows, SyncLocalStore::UploadedShadows::keepUntilUploaded))};
        // Checked inside every run, so the first two runs of a case are compared with a fresh
        // decision too, not just the one after the change.
        EXPECT_EQ(decided, fresh);
        return decided;
    }
};

const Decisions none;
// The planned mirror differs from the stored one: K is uploaded and its mirror written, while the
// shadow stays as it is.
const Decisions uploadsAndWritesMirror{{"K"}, {"K"}, {}};

// Each case prepares the plan, lets two runs decide and keep their
// decisions, then changes one input the decisions read: the third run must
// decide as a run without anything kept does, which a reuse that ignores
// that input would not.
TEST(KeptUploadDecisionsTest, AKeptDecisionIsTakenAgainOnceAnInputItReadChanged) {
    struct Case {
        const char* name;
        std::function<void(Couple&)> prepare;
        // Receives kept as well, because a stopped run is reported to it directly rather than
        // through the store.
        std::function<void(Couple&, KeptUploadMatches&)> change;
        Decisions decided;
        // Whether kept is still in use after the third run. It is false where the context holds
        // unsaved changes or the owner is a different one.
        bool keeps = true;
    };
    const auto nothing = [](Couple&) {};
    const Case cases[] = {
        {"nothing", nothing, [](Couple&, KeptUploadMatches&) {}, none},
        {"a field of the planned mirror", nothing,
         [](Couple& c, KeptUploadMatches&) {
             c.candidates[0] = copyOf(c.candidates[0]);
             c.candidates[0]->title = "Moved";
         },
         uploadsAndWritesMirror},
        {"the planned shadow's fingerprint",
         nothing,
         [](Couple& c, KeptUploadMatches&) {
             // The stored shadow has an upload time and keeps its fingerprint until the next
             // upload. The edit therefore asks for an upload of K but for no shadow write.
             c.planned[0] = copyOf(c.planned[0]);
             c.planned[0]->fingerprint = "edited";
         },
         {{"K"}, {}, {}}},
        {"the planned shadow's calendar",
         nothing,
         [](Couple& c, KeptUploadMatches&) {
             // The reverse of the fingerprint case: the calendar is stored with the shadow but is
             // no reason to upload, so K appears in the shadow list alone.
             c.planned[0] = copyOf(c.planned[0]);
             c.planned[0]->calendarIdentifier = "C2";
         },
         {{}, {}, {"K"}}},
        {"the stored mirror written since", nothing,
         [](Couple& c, KeptUploadMatches&) {
             // The plan still has the old title, so the stored mirror is now the one that differs,
             // and the run has to write the planned one over it.
             c.storedMirrors[0]->title = "Other";
             c.context.save();
         },
         uploadsAndWritesMirror},
        {"the stored mirror deleted", nothing,
         [](Couple& c, KeptUploadMatches&) {
             c.context.remove(c.storedMirrors[0]);
             c.context.save();
         },
         uploadsAndWritesMirror},
        {"the stored shadow written since",
         nothing,
         [](Couple& c, KeptUploadMatches&) {
             // Two fields change for two results: the fingerprint makes K an upload, and the event
             // identifier makes its shadow a write.
             c.storedShadows[0]->fingerprint = "old";
             c.storedShadows[0]->localEventIdentifier = "E-old";
             c.context.save();
         },
         {{"K"}, {}, {"K"}}},
        {"the stored shadow's upload time taken away",
         nothing,
         [](Couple& c, KeptUploadMatches&) {
             // Without an upload time K counts as not yet sent, although mirror and fingerprint
             // still match. The missing time alone is no shadow write.
             c.storedShadows[0]->lastUploadedAt = std::nullopt;
             c.context.save();
         },
         {{"K"}, {}, {}}},
        {"the stored shadow's upload time moved by an upload's stamp", nothing,
         [](Couple& c, KeptUploadMatches&) {
             // Held by nobody else and let go by a save, as in a run, the stamp writes that column alone.
             c.storedShadows.clear();
             c.context.save();
             // The stamp is a later upload time on a shadow that already had one, so the decisions
             // stay empty.
             SyncLocalStore::upsertShadows(c.planned, c.context, SyncLocalStore::UploadedShadows::overwrite,
                                           unixDate(t + 60));
         },
         none},
        {"a record name an upload gave the planned mirror",
         [](Couple& c) {
             // Starts without a record name so that the change can add one in place. The planned
             // object keeps its address, and the new name must not turn into an upload or a write.
             c.candidates[0] = copyOf(c.candidates[0]);
             c.candidates[0]->cloudKitRecordName = std::nullopt;
         },
         [](Couple& c, KeptUploadMatches&) { c.candidates[0]->cloudKitRecordName = "K"; }, none},
        {"a change left unsaved by a run that stopped", nothing,
         [](Couple& c, KeptUploadMatches& kept) {
             // The title is edited but not saved before the stop is reported, so the third run
             // meets a context with pending changes and decides without kept.
             c.storedMirrors[0]->title = "Other";
             kept.runStopped();
         },
         uploadsAndWritesMirror, false},
        {"a change to the stored mirror not saved yet", nothing,
         [](Couple& c, KeptUploadMatches&) { c.storedMirrors[0]->title = "Other"; }, uploadsAndWritesMirror,
         false},
        {"the stored shadow deleted, not saved yet",
         nothing,
         [](Couple& c, KeptUploadMatches&) { c.context.remove(c.storedShadows[0]); },
         {{"K"}, {}, {"K"}},
         false},
        {"the stored shadow deleted",
         nothing,
         [](Couple& c, KeptUploadMatches&) {
             c.context.remove(c.storedShadows[0]);
             c.context.save();
         },
         {{"K"}, {}, {"K"}}},
        {"a new key planned before it",
         nothing,
         [](Couple& c, KeptUploadMatches&) {
             // Inserting at the front moves K from place 0 to place 1. Reuse by position alone
             // would give N the decisions of K; expected is N in all three lists and K in none.
             c.candidates.insert(c.candidates.begin(), test_support::mirror("N", t));
             c.planned.insert(c.planned.begin(), test_support::shadow("N", "E-N", t, "fp-N"));
         },
         {{"N"}, {"N"}, {"N"}}},
        {"another owner", nothing, [](Couple& c, KeptUploadMatches&) { c.owner = "_partner"; },
         uploadsAndWritesMirror, false},
        {"a planned mirror deleted",
         nothing,
         [](Couple& c, KeptUploadMatches&) {
             // K moves to the back as a deleted copy, its original leaves the front and N takes
             // that place. Candidates end as N, K and planned shadows as N alone, which gives
             // uploads N, K, mirrors N, K and shadows N.
             c.candidates.push_back(copyOf(c.candidates[0]));
             c.candidates.back()->deletedAt = unixDate(t + 60);
             c.candidates.erase(c.candidates.begin());
             c.candidates.insert(c.candidates.begin(), test_support::mirror("N", t));
             c.planned[0] = test_support::shadow("N", "E-N", t, "fp-N");
         },
         {{"N", "K"}, {"N", "K"}, {"N"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Couple couple({"K"});
        c.prepare(couple);
        KeptUploadMatches kept;
        const Decisions first = couple.run(kept);
        EXPECT_EQ(couple.run(kept), first);
        // Guards the case itself: if nothing were kept by now, the third run would pass without
        // having tested any reuse.
        ASSERT_TRUE(kept.isKeeping());
        c.change(couple, kept);
        EXPECT_EQ(couple.run(kept), c.decided);
        EXPECT_EQ(kept.isKeeping(), c.keeps);
    }
}

// The cost of an unchanged key is a look at its kept decisions, which
// follow the very objects planned for it.
TEST(KeptUploadDecisionsTest, AnUnchangedRunKeepsItsDecisionsWithThePlannedObjects) {
    Couple couple({"A", "B"});
    KeptUploadMatches kept;
    couple.run(kept);
    couple.run(kept);
    // One place for each planned key, in the order of the plan, so index i below fits candidates,
    // planned shadows and places alike.
    ASSERT_EQ(kept.places().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const KeptUploadMatches::Place& place = kept.places()[i];
        EXPECT_EQ(place.mirror, couple.candidates[i].get());
        EXPECT_EQ(place.shadow, couple.planned[i].get());
        EXPECT_EQ(place.match, kept.find(couple.candidates[i]->mirrorKey));
        EXPECT_EQ(place.needsUpload, false);
        EXPECT_EQ(place.mirrorChangesStore, false);
        EXPECT_EQ(place.shadowChangesStore, false);
    }
}

} // namespace
} // namespace tandri
