/*
 * Runs the SyncMerges functions against an in-memory model store and checks which copy of a record
 * survives when the phone and the cloud both hold it. The table tests start each case with a fresh
 * container, store the local copy, pass the cloud copy with the same id to the merge and then
 * fetch everything of that type. Exactly one object must come back, so a merge that added a second
 * copy fails before its fields are compared. The mirror test instead feeds one batch into a store
 * with two owners' records and compares the whole outcome.
 */
#include "Tandri/Sync/SyncMerges.h"

#include "Tandri/Model/ModelSchema.h"

#include <gtest/gtest.h>

namespace tandri::test_support {
namespace {

using platform::Date;
using platform::persistence::FetchDescriptor;

class SyncMergesTest : public ::testing::Test {
protected:
    platform::persistence::ModelContext& context() { return container->mainContext(); }
    // Fetches without a predicate, so duplicates and untouched records show up in the result as
    // well.
    template <class T> std::vector<std::shared_ptr<T>> stored() {
        return context().fetch(FetchDescriptor<T>());
    }
    // Saves at once, so the merge meets the local copy as a saved record rather than a pending
    // insert.
    template <class T> void store(std::shared_ptr<T> object) {
        context().insert(object);
        context().save();
    }

    // The table tests replace this for each case: their records share one id, so a leftover from
    // the case before would take part in the next merge.
    std::shared_ptr<platform::persistence::ModelContainer> container = makeModelContainer(true);
};

// The id and both members are fixed, which makes a local and a cloud request two copies of one
// record. The source then tells which copy won.
std::shared_ptr<CalendarAccessRequest> request(const std::string& status, double updatedAt,
                                               const std::string& source = "privateOwnerZone") {
    return std::make_shared<CalendarAccessRequest>(CalendarAccessRequest{.id = "request",
                                                                         .requesterMemberID = "_bob",
                                                                         .ownerMemberID = "_alice",
                                                                         .statusRawValue = status,
                                                                         .updatedAt = Date{updatedAt},
                                                                         .sourceRawValue = source});
}

// A decided status goes before time; updatedAt settles the matter only when both copies are
// decided or neither is. So approved at 10 beats pending at 20, approved at 20 beats declined at
// 10 by being later, and at 10 against 10 the cloud copy is taken. "asked" at 30 loses to approved
// at 10, since a status the merge does not know counts as undecided.
TEST_F(SyncMergesTest, AnAccessRequestTakesTheDecidedCopyElseTheLaterOne) {
    struct Case {
        const char* name;
        std::string localStatus;
        double localUpdatedAt;
        std::string cloudStatus;
        double cloudUpdatedAt;
        std::string expectedStatus;
        std::string expectedSource;
    };
    const Case cases[] = {
        {"a local decision beats a later pending copy", "approved", 10, "pending", 20, "approved", "local"},
        {"a cloud decision beats an earlier local pending", "pending", 20, "declined", 10, "declined",
         "cloud"},
        {"both pending, a tie goes to the cloud", "pending", 10, "pending", 10, "pending", "cloud"},
        {"both decided, the later wins", "approved", 20, "declined", 10, "approved", "local"},
        {"an unknown status counts as undecided", "asked", 30, "approved", 10, "approved", "cloud"},
    };
    for (const Case& c : cases) {
        container = makeModelContainer(true);
        store(request(c.localStatus, c.localUpdatedAt, "local"));
        SyncMerges::mergeCloudAccessRequests({request(c.cloudStatus, c.cloudUpdatedAt, "cloud")}, context());
        const auto all = stored<CalendarAccessRequest>();
        ASSERT_EQ(all.size(), 1u) << c.name;
        EXPECT_EQ(all[0]->statusRawValue, c.expectedStatus) << c.name;
        // With both copies pending the status is the same whichever wins, so only the source shows
        // that the tie went to the cloud.
        EXPECT_EQ(all[0]->sourceRawValue, c.expectedSource) << c.name;
    }
}

std::shared_ptr<EventInvitation> invitation(const std::string& status, double updatedAt,
                                            std::optional<std::string> createdLocalEventID) {
    return std::make_shared<EventInvitation>(
        EventInvitation{.id = "invitation",
                        .creatorMemberID = "_bob",
                        .inviteeMemberID = "_alice",
                        .title = "Picnic",
                        .statusRawValue = status,
                        .updatedAt = Date{updatedAt},
                        .createdLocalEventID = std::move(createdLocalEventID)});
}

// Both copies carry updatedAt 10, so time cannot favour either: an answered copy beats an
// unanswered one, and two answered copies go to the cloud. The event link follows a rule of its
// own, since the cloud's id is taken only if it belongs to this device, and an absent id clears
// the link when the cloud copy wins.
TEST_F(SyncMergesTest, AnInvitationTakesTheAnswerElseTheLaterCopyKeepingWhatIsThisDevices) {
    struct Case {
        const char* name;
        std::string localStatus;
        std::optional<std::string> localEvent;
        std::string cloudStatus;
        std::optional<std::string> cloudEvent;
        std::string expectedStatus;
        std::optional<std::string> expectedEvent;
    };
    const Case cases[] = {
        {"a local answer beats a pending cloud copy", "accepted", "here", "pending", std::nullopt, "accepted",
         "here"},
        {"a cloud answer beats a pending local copy", "pending", std::nullopt, "declined", std::nullopt,
         "declined", std::nullopt},
        {"the cloud's event of this device is taken", "accepted", "here", "accepted", "here-too", "accepted",
         "here-too"},
        {"an absent cloud event clears the local one", "accepted", "here", "accepted", std::nullopt,
         "accepted", std::nullopt},
        {"another device's event leaves this device's link", "accepted", "here", "accepted", "elsewhere",
         "accepted", "here"},
        {"an unknown status counts as unanswered", "maybe", std::nullopt, "canceled", std::nullopt,
         "canceled", std::nullopt},
    };
    // Ids that begin with "here" count as this device's: "here-too" passes and replaces "here",
    // while "elsewhere" begins with "else" and is refused.
    const auto onThisDevice = [](const std::string& id) { return id.starts_with("here"); };
    for (const Case& c : cases) {
        container = makeModelContainer(true);
        auto local = invitation(c.localStatus, 10, c.localEvent);
        // Set on the local copy only, so the two values survive only if the merge leaves them
        // alone, also where the cloud's status wins.
        local->archivedAt = Date{5};
        local->needsCloudKitUpload = true;
        store(local);
        SyncMerges::mergeCloudInvitations({invitation(c.cloudStatus, 10, c.cloudEvent)}, context(),
                                          onThisDevice);
        const auto all = stored<EventInvitation>();
        ASSERT_EQ(all.size(), 1u) << c.name;
        EXPECT_EQ(all[0]->statusRawValue, c.expectedStatus) << c.name;
        EXPECT_EQ(all[0]->createdLocalEventID, c.expectedEvent) << c.name;
        EXPECT_EQ(all[0]->archivedAt, Date{5}) << c.name;
        EXPECT_TRUE(all[0]->needsCloudKitUpload) << c.name;
    }
}

// Times are plain seconds; an empty optional means not edited or not deleted.
std::shared_ptr<EventComment> comment(const std::string& body, std::optional<double> editedAt,
                                      std::optional<double> deletedAt, bool isRead) {
    const auto date = [](std::optional<double> seconds) {
        return seconds ? std::optional<Date>(Date{*seconds}) : std::nullopt;
    };
    return std::make_shared<EventComment>(EventComment{.id = "comment",
                                                       .eventMirrorID = "thread",
                                                       .authorMemberID = "_alice",
                                                       .body = body,
                                                       .editedAt = date(editedAt),
                                                       .deletedAt = date(deletedAt),
                                                       .isRead = isRead});
}

// A local text stays only if its edit is clearly later than the cloud's: 100.5 against 100 counts
// as the same edit and gives "theirs", 101.5 against 100 keeps "mine". A deletion on either side
// holds, with the time that side gave it.
TEST_F(SyncMergesTest, ACommentKeepsALaterLocalEditAndALocalDeletion) {
    struct Case {
        const char* name;
        std::shared_ptr<EventComment> local;
        std::shared_ptr<EventComment> cloud;
        std::string body;
        std::optional<Date> deletedAt;
        bool isRead;
    };
    const Case cases[] = {
        {"an edit 0.5 s after the cloud's is the same edit", comment("mine", 100.5, {}, true),
         comment("theirs", 100, {}, false), "theirs", std::nullopt, false},
        {"an edit 1.5 s after the cloud's stays", comment("mine", 101.5, {}, false),
         comment("theirs", 100, {}, false), "mine", std::nullopt, false},
        {"a local edit against an unedited cloud copy stays", comment("mine", 100, {}, false),
         comment("theirs", {}, {}, false), "mine", std::nullopt, false},
        {"a local deletion stays with its time", comment("mine", {}, 50, false),
         comment("mine", {}, {}, false), "mine", Date{50}, false},
        {"a cloud deletion is taken", comment("mine", {}, {}, false), comment("mine", {}, 60, true), "mine",
         Date{60}, true},
    };
    for (const Case& c : cases) {
        container = makeModelContainer(true);
        // The table's own object goes into the store and a merge may change it, so expected values
        // must not be read back from c.local afterwards.
        store(c.local);
        SyncMerges::mergeCloudComments({c.cloud}, context());
        const auto all = stored<EventComment>();
        ASSERT_EQ(all.size(), 1u) << c.name;
        EXPECT_EQ(all[0]->body, c.body) << c.name;
        EXPECT_EQ(all[0]->deletedAt, c.deletedAt) << c.name;
        // The read flag follows the cloud copy: in the first case a local true becomes false, in
        // the last a local false becomes true.
        EXPECT_EQ(all[0]->isRead, c.isRead) << c.name;
    }
}

std::shared_ptr<EventMirror> mirror(const std::string& id, const std::string& owner, const std::string& key,
                                    const std::string& title) {
    return std::make_shared<EventMirror>(
        EventMirror{.id = id, .ownerMemberID = owner, .mirrorKey = key, .title = title});
}

// A partner's record must not take the place of the user's own mirror that
// shares its key or its id.
TEST_F(SyncMergesTest, APartnerMirrorCollidingWithAnotherOwnersIsSkipped) {
    store(mirror("own-1", "_alice", "key-1", "Mine"));
    store(mirror("bob-2", "_bob", "key-2", "Old"));
    // One batch covers four outcomes. The first record collides with Alice's own-1 by key, the
    // second by id although its key-9 is new; these two make up the skipped count. bob-2 matches
    // the stored record in owner, key and id and updates its title, and bob-3 is new.
    const auto skipped = SyncMerges::upsertSharedMirrors(
        {mirror("bob-1", "_bob", "key-1", "Forged key"), mirror("own-1", "_bob", "key-9", "Forged id"),
         mirror("bob-2", "_bob", "key-2", "New"), mirror("bob-3", "_bob", "key-3", "Added")},
        context());
    EXPECT_EQ(skipped, 2u);
    // Keyed by owner and mirror key, so a refused record that got in anyway would add an entry
    // such as "_bob/key-1" and fail the comparison, as would a changed "Mine".
    std::map<std::string, std::string> titles;
    for (const auto& stored : stored<EventMirror>())
        titles[stored->ownerMemberID + "/" + stored->mirrorKey] = stored->title;
    EXPECT_EQ(titles, (std::map<std::string, std::string>{
                          {"_alice/key-1", "Mine"}, {"_bob/key-2", "New"}, {"_bob/key-3", "Added"}}));
}

} // namespace
} // namespace tandri::test_support
