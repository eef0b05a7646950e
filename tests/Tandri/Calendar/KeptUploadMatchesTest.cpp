#include "Tandri/Calendar/KeptUploadMatches.h"

#include "Tandri/Calendar/MirrorUploadPlanning.h"
#include "Tandri/Calendar/UploadCoupleStore.h"

#include <functional>
#include <gtest/gtest.h>

namespace tandri {
namespace {

using platform::persistence::FetchDescriptor;
using platform::persistence::ModelContext;
using test_support::unixDate;
using Mirrors = std::vector<std::shared_ptr<EventMirror>>;
using Shadows = std::vector<std::shared_ptr<LocalEventShadow>>;

constexpr double t = test_support::UploadCoupleStore::t;

std::shared_ptr<LocalEventShadow> uploadedShadow(const std::string& id, const std::string& fingerprint) {
    return test_support::UploadCoupleStore::uploadedShadow(id, fingerprint);
}

struct Couple : test_support::UploadCoupleStore {
    using UploadCoupleStore::UploadCoupleStore;

    // The first key's stored mirror moves to another key and an equal one takes its place; not saved.
    void replaceStoredMirror() {
        storedMirrors[0]->mirrorKey = "moved";
        auto replacement = test_support::mirror(candidates[0]->mirrorKey, t);
        replacement->id = "replacement";
        context.insert(replacement);
    }

    // One run's selection, through the kept matches where the run may use
    // them, which must be what it is without them.
    std::vector<std::string> select(KeptUploadMatches& kept) {
        kept.beginRun(context, owner);
        const auto mirrors = readOwnMirrors();
        const auto shadows = readShadows();
        const Mirrors selected =
            kept.isKeeping() ? selectMirrorUploadCandidates(candidates, planned, shadows, mirrors, kept)
                             : selectMirrorUploadCandidates(candidates, planned, shadows, mirrors);
        kept.endRun(context);
        EXPECT_EQ(selected, selectMirrorUploadCandidates(candidates, planned, shadows, mirrors));
        std::vector<std::string> keys;
        for (const auto& mirror : selected)
            keys.push_back(mirror->mirrorKey);
        return keys;
    }
};

// Each case changes one thing between two runs whose first uploads nothing;
// the second must select what a selection without kept matches selects,
// which a match kept across the change would not.
TEST(KeptUploadMatchesTest, AKeyIsMatchedAgainOnceItsStoredRowsWereWritten) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        std::function<void(Couple&)> change;
        std::vector<std::string> uploads;
    };
    const Case cases[] = {
        {"nothing", {"K"}, [](Couple&) {}, {}},
        {"the stored mirror deleted",
         {"K"},
         [](Couple& c) {
             c.context.remove(c.storedMirrors[0]);
             c.context.save();
         },
         {"K"}},
        {"the key's stored mirror another one now",
         {"K"},
         [](Couple& c) {
             c.replaceStoredMirror();
             c.context.save();
         },
         {}},
        {"the stored shadow replaced by one not uploaded",
         {"K"},
         [](Couple& c) {
             c.context.remove(c.storedShadows[0]);
             c.context.save();
             c.context.insert(test_support::shadow("K", "E-K", t, "fp-K"));
             c.context.save();
         },
         {"K"}},
        {"another owner", {"K"}, [](Couple& c) { c.owner = "_partner"; }, {"K"}},
        {"more written than the history holds",
         {"K"},
         [](Couple& c) {
             c.replaceStoredMirror();
             for (int i = 0; i < 4200; ++i)
                 c.context.insert(test_support::mirror("filler-" + std::to_string(i), t));
             c.context.save();
         },
         {}},
        {"two candidates of one key",
         {"K"},
         [](Couple& c) {
             c.candidates.push_back(test_support::mirror("K", t));
             c.planned.push_back(test_support::shadow("K", "E-K", t, "other"));
         },
         {}},
        {"planned shadows in another order",
         {"A", "B"},
         [](Couple& c) {
             c.planned[1]->fingerprint = "edited";
             std::swap(c.planned[0], c.planned[1]);
         },
         {"B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Couple couple(c.keys);
        KeptUploadMatches kept;
        // The first run leaves its marks, the second its matches.
        EXPECT_EQ(couple.select(kept), std::vector<std::string>{});
        EXPECT_EQ(couple.select(kept), std::vector<std::string>{});
        ASSERT_TRUE(kept.isKeeping());
        c.change(couple);
        EXPECT_EQ(couple.select(kept), c.uploads);
    }
}

// An object matched while it was a pending insert and removed before any
// save leaves the store without a trace in its history.
TEST(KeptUploadMatchesTest, ARunThatLeavesChangesUnsavedKeepsNoMatchForTheNext) {
    Couple couple({"K"});
    KeptUploadMatches kept;
    couple.select(kept);
    couple.select(kept);
    couple.candidates.push_back(test_support::mirror("N", t));
    couple.planned.push_back(test_support::shadow("N", "E-N", t, "fp-N"));
    couple.context.insert(test_support::mirror("N", t));
    couple.context.insert(uploadedShadow("N", "fp-N"));
    EXPECT_EQ(couple.select(kept), std::vector<std::string>{});
    for (const auto& mirror :
         couple.context.fetch(FetchDescriptor<EventMirror>().whereEqual(&EventMirror::mirrorKey, "N")))
        couple.context.remove(mirror);
    for (const auto& shadow :
         couple.context.fetch(FetchDescriptor<LocalEventShadow>().whereEqual(&LocalEventShadow::id, "N")))
        couple.context.remove(shadow);

    EXPECT_EQ(couple.select(kept), std::vector<std::string>{"N"});
    EXPECT_FALSE(kept.isKeeping());
}

} // namespace
} // namespace tandri
