/*
 * Pins down the rules by which event mirrors are picked for upload: whether syncing applies at
 * all, whether the cloud's list can be relied on, which planned mirrors differ from what was
 * stored and uploaded, which differ from the cloud's copies, and how two lists are joined. The
 * upload cases start from a state in which nothing would be sent and alter one aspect of it, so a
 * failure points at a single rule. Lists are compared by id or by shared pointer, so their order
 * counts too.
 */
#include "Tandri/Calendar/MirrorUploadPlanning.h"

#include "Tandri/Calendar/CalendarFixtures.h"
#include "Tandri/Model/ModelTestSupport.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

using test_support::idsOf;
using test_support::mirror;
using test_support::shadow;
using test_support::unixDate;

using Mirrors = std::vector<std::shared_ptr<EventMirror>>;
using Shadows = std::vector<std::shared_ptr<LocalEventShadow>>;

TEST(MirrorUploadPlanningTest, CloudSyncEligibility) {
    struct Case {
        const char* name;
        bool sharing;
        bool started;
        std::optional<std::string> partner;
        std::vector<std::string> outgoing;
        bool pending;
        bool force;
        bool eligible;
    };
    // The first row sets every other ground for syncing at once and still expects false, so
    // switched-off sharing has the last word. An owner or participant counts when it holds more
    // than whitespace: the owner "   " fails, while the list with " x" passes on its second entry,
    // so the search has to go on past a blank one.
    const Case cases[] = {
        {"sharing off overrides everything", false, true, "_partner", {"_p"}, true, true, false},
        {"nothing set", true, false, std::nullopt, {}, false, false, false},
        {"forced", true, false, std::nullopt, {}, false, true, true},
        {"pairing started", true, true, std::nullopt, {}, false, false, true},
        {"a pending access link, even empty", true, false, std::nullopt, {}, true, false, true},
        {"a partner owner", true, false, "_partner", {}, false, false, true},
        {"a blank partner owner", true, false, "   ", {}, false, false, false},
        {"a participant after an empty one", true, false, std::nullopt, {"", " x"}, false, false, true},
        {"only blank participants", true, false, std::nullopt, {"", " \n"}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isCloudSyncEligible(c.sharing, c.started, c.partner, c.outgoing, c.pending, c.force),
                  c.eligible);
    }
}

TEST(MirrorUploadPlanningTest, UploadedShadowsAndTrustworthyStableKeys) {
    // With no shadows at all the answer is true, as none of them can have been uploaded.
    EXPECT_TRUE(hasNoUploadedShadows({}));
    std::vector<std::shared_ptr<const LocalEventShadow>> hundred;
    for (int i = 0; i < 100; ++i)
        hundred.push_back(shadow("S" + std::to_string(i), "E", 0));
    EXPECT_TRUE(hasNoUploadedShadows(hundred));
    // The list holds pointers to const, so the date is set through a separate pointer before the
    // shadow goes in. One uploaded shadow at index 57 of 100 must turn the answer, so looking at
    // the ends is not enough.
    const auto uploaded = shadow("S57", "E", 0);
    uploaded->lastUploadedAt = unixDate(1);
    hundred[57] = uploaded;
    EXPECT_FALSE(hasNoUploadedShadows(hundred));

    const auto keyed = mirror("K1", 0);
    keyed->stableKey = "";
    const auto unkeyed = mirror("K2", 0);
    const auto deletedUnkeyed = mirror("K3", 0);
    deletedUnkeyed->deletedAt = unixDate(0);
    // With false as the first argument the list does not matter: a missing one passes, and so does
    // one with an unkeyed live mirror. With true, a missing list fails but an empty one passes,
    // and a single live mirror without a stable key fails the whole list, while a deleted one is
    // excused.
    EXPECT_TRUE(cloudMirrorsHaveStableKeys(false, std::nullopt));
    EXPECT_TRUE(cloudMirrorsHaveStableKeys(false, Mirrors{unkeyed}));
    EXPECT_FALSE(cloudMirrorsHaveStableKeys(true, std::nullopt));
    EXPECT_TRUE(cloudMirrorsHaveStableKeys(true, Mirrors{}));
    EXPECT_TRUE(cloudMirrorsHaveStableKeys(true, Mirrors{keyed, deletedUnkeyed}));
    EXPECT_FALSE(cloudMirrorsHaveStableKeys(true, Mirrors{keyed, unkeyed}));
}

// A mirror this device stored and uploaded, unchanged since.
struct UploadedOccurrence {
    // Members are initialised in the order they are declared, so each original has to stand before
    // the copy made from it. The copies are objects of their own: changing the candidate leaves
    // the stored mirror as it was.
    std::shared_ptr<EventMirror> stored = mirror("K1", 100);
    std::shared_ptr<EventMirror> candidate = std::make_shared<EventMirror>(*stored);
    std::shared_ptr<LocalEventShadow> storedShadow = shadow("K1", "E1", 100, "E1|C1|100|3700|Dentist|||");
    std::shared_ptr<LocalEventShadow> plannedShadow = std::make_shared<LocalEventShadow>(*storedShadow);

    // Runs after plannedShadow was copied, so the upload date is on the stored shadow alone. The
    // unchanged occurrence still expects no upload, so this difference between the two must not
    // count.
    UploadedOccurrence() { storedShadow->lastUploadedAt = unixDate(50); }

    // Tells whether the one candidate is selected. An empty argument stands for the fixture's own
    // stored mirror, so a test cannot ask for an empty stored list this way; the case that needs
    // none renames the stored key instead.
    bool uploads(const std::vector<std::shared_ptr<const EventMirror>>& storedMirrors = {}) const {
        return !selectMirrorUploadCandidates({candidate}, {plannedShadow}, {storedShadow},
                                             storedMirrors.empty() ? decltype(storedMirrors){stored}
                                                                   : storedMirrors)
                    .empty();
    }
};

TEST(MirrorUploadPlanningTest, AnUnchangedOccurrenceIsNotUploadedAgain) {
    UploadedOccurrence fixture;
    // The names bind by position, so they must follow the member order of UploadedOccurrence.
    auto& [stored, candidate, storedShadow, plannedShadow] = fixture;
    EXPECT_FALSE(fixture.uploads());
    candidate->id = "another-id";
    EXPECT_FALSE(fixture.uploads());
}

TEST(MirrorUploadPlanningTest, AnyDifferenceUploads) {
    struct Case {
        const char* name;
        std::function<void(UploadedOccurrence&)> change;
    };
    // Start dates of 100 and 100.001 must count as different, so they are compared finer than
    // whole seconds. Renaming a key or shadow id to K2 stands for a missing counterpart, because a
    // lookup by K1 then finds nothing.
    const Case cases[] = {
        {"deleted, though all else agrees",
         [](auto& f) {
             // Both sides get the same date, so comparing them finds no difference and the
             // deletion itself has to cause the upload.
             f.candidate->deletedAt = unixDate(1);
             f.stored->deletedAt = unixDate(1);
         }},
        {"start a millisecond later",
         [](auto& f) { f.candidate->startDate = f.candidate->startDate.addingSeconds(0.001); }},
        {"a stable key where none was", [](auto& f) { f.candidate->stableKey = ""; }},
        {"other notes", [](auto& f) { f.candidate->notes = "x"; }},
        {"stored mirror without record name",
         [](auto& f) {
             // Cleared on both sides to keep the mirrors equal, which leaves the missing name as
             // the one possible cause.
             f.stored->cloudKitRecordName.reset();
             f.candidate->cloudKitRecordName.reset();
         }},
        {"no stored mirror of the key", [](auto& f) { f.stored->mirrorKey = "K2"; }},
        {"no planned shadow", [](auto& f) { f.plannedShadow->id = "K2"; }},
        {"no stored shadow", [](auto& f) { f.storedShadow->id = "K2"; }},
        {"stored shadow never uploaded", [](auto& f) { f.storedShadow->lastUploadedAt.reset(); }},
        {"fingerprint changed", [](auto& f) { f.plannedShadow->fingerprint += "x"; }},
        {"record name changed", [](auto& f) { f.plannedShadow->cloudKitRecordName = "other"; }},
        {"tombstone flag changed", [](auto& f) { f.plannedShadow->isTombstone = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh fixture, since the changes write through its shared pointers and
        // would otherwise pile up.
        UploadedOccurrence fixture;
        c.change(fixture);
        EXPECT_TRUE(fixture.uploads());
    }
}

TEST(MirrorUploadPlanningTest, OnlyTheFirstStoredMirrorOfAKeyIsCompared) {
    const UploadedOccurrence fixture;
    const auto differing = std::make_shared<EventMirror>(*fixture.stored);
    differing->title = "Other";
    // The same two mirrors of K1 are given in both orders: with the equal one in front nothing
    // uploads, with the retitled one in front the candidate does.
    EXPECT_FALSE(fixture.uploads({fixture.stored, differing}));
    EXPECT_TRUE(fixture.uploads({differing, fixture.stored}));
}

TEST(MirrorUploadPlanningTest, CloudFilter) {
    const auto live = mirror("K1", 100);
    const auto deleted = mirror("K2", 100);
    deleted->deletedAt = unixDate(5);
    const auto absent = mirror("K3", 100);
    const auto excludedLive = mirror("K4", 100);
    const auto excludedDeleted = mirror("K5", 100);
    excludedDeleted->deletedAt = unixDate(5);
    const Mirrors mirrors{live, deleted, absent, excludedLive, excludedDeleted};
    const std::unordered_set<std::string> excluded{"K4", "K5"};

    // Without a cloud list there is nothing to compare with, so the whole input comes back in
    // order, even the excluded K4 and K5.
    EXPECT_EQ(filterMirrorsDifferingFromCloud(mirrors, std::nullopt, excluded), mirrors);

    // The cloud holds the same live K1 under another calendar, owner and record
    // name, and K2 deleted at another time.
    auto cloudLive = std::make_shared<EventMirror>(*live);
    cloudLive->sourceCalendarID = "elsewhere";
    cloudLive->ownerMemberID = "_other";
    cloudLive->cloudKitRecordName = "other-record";
    cloudLive->id = "other-id";
    auto cloudDeleted = std::make_shared<EventMirror>(*deleted);
    cloudDeleted->deletedAt = unixDate(99);
    MirrorsByKey cloud{{"K1", cloudLive}, {"K2", cloudDeleted}};
    // K1 drops out because calendar, owner, record name and id do not count as differences, and K2
    // because both sides are deleted, whatever the time. K3 stays as the cloud lacks it. Exclusion
    // removes the live K4 but lets the deletion of K5 through.
    EXPECT_EQ(idsOf(filterMirrorsDifferingFromCloud(mirrors, cloud, excluded)),
              (std::vector<std::string>{"K3", "K5"}));

    // The map shares these objects, so the edits reach it without rebuilding it. K1 now differs by
    // title, and K2 is deleted here but live in the cloud.
    cloudLive->title = "Changed";
    cloudDeleted->deletedAt.reset();
    EXPECT_EQ(idsOf(filterMirrorsDifferingFromCloud(mirrors, cloud, excluded)),
              (std::vector<std::string>{"K1", "K2", "K3", "K5"}));
}

TEST(MirrorUploadPlanningTest, MergeKeepsTheFirstListAndAddsUnknownKeys) {
    const auto a = mirror("A", 0);
    const auto b = mirror("B", 0);
    auto bPrime = mirror("B", 0);
    bPrime->id = "B'";
    const auto c = mirror("C", 0);
    auto cPrime = mirror("C", 0);
    cPrime->id = "C'";
    // B' is dropped because the first list already has key B. Both C and C' are added although
    // they share a key: the second list is checked against the first, not against itself.
    EXPECT_EQ(mergeMirrorsByKey({a, b}, {bPrime, c, cPrime}), (Mirrors{a, b, c, cPrime}));
    // Repeats within the first list are kept as well.
    EXPECT_EQ(mergeMirrorsByKey({a, a}, {}), (Mirrors{a, a}));
}

} // namespace
} // namespace tandri
