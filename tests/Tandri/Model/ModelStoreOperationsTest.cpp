/*
 * Tests the operations that change stored records in bulk or by key: upserting a mirror, purging
 * the data of given members, and pruning records that involve outsiders. Most tests share a
 * fixture that gives each one a new container and counts the saves made on its context, since when
 * an operation saves is part of what is checked. The usual path is to insert records, save, reset
 * the counter, run the operation, and compare the sorted ids that remain. Upsert leaves saving to
 * its caller, while purge and prune save by themselves under differing conditions.
 */
#include "Tandri/Model/ModelStoreOperations.h"

#include "Tandri/Model/CalendarAccessRequest.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Model/LocalEventShadow.h"
#include "Tandri/Model/MemberProfile.h"
#include "Tandri/Model/ModelSchema.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace tandri;
using platform::Date;
using platform::persistence::FetchDescriptor;
using platform::persistence::ModelContext;

namespace {

// Sorting makes the result independent of fetch order. It is plain string order, so expected lists
// must be written that way: "c-kept" comes before "c-key-thread" because p sorts before y.
template <class T> std::vector<std::string> sortedIDs(ModelContext& context) {
    std::vector<std::string> result;
    for (const auto& object : context.fetch<T>())
        result.push_back(object->id);
    std::sort(result.begin(), result.end());
    return result;
}

// The order of the members matters. The context refers into the container and the subscription's
// callback writes to saves, so each is declared after what it uses and is destroyed before it.
class ModelStore : public ::testing::Test {
protected:
    // Reads the fixture's own context. A test that builds further containers has to call sortedIDs
    // with the right context instead.
    template <class T> std::vector<std::string> ids() { return sortedIDs<T>(context); }

    std::shared_ptr<platform::persistence::ModelContainer> container = makeModelContainer(true);
    ModelContext& context = container->mainContext();
    int saves = 0;
    // Counts the saves reported by this context. Tests set saves back to zero after their own
    // setup, so that what remains was caused by the operation under test. The subscription is kept
    // as a member so that it lasts as long as the fixture.
    platform::Subscription counting = context.observeSaves([this](const auto&) { ++saves; });
};

// Fills the optional fields with recognisable old values, including a deletion date, so that an
// upsert which skips a field leaves a visible trace. A mirror from here counts as deleted until a
// test clears deletedAt.
std::shared_ptr<EventMirror> mirror(std::string id, std::string key, std::string owner = "_owner") {
    return std::make_shared<EventMirror>(EventMirror{.id = std::move(id),
                                                     .ownerMemberID = std::move(owner),
                                                     .mirrorKey = std::move(key),
                                                     .sourceCalendarID = "cal",
                                                     .sourceCalendarTitle = "Home",
                                                     .occurrenceStartDate = Date{100},
                                                     .startDate = Date{100},
                                                     .endDate = Date{200},
                                                     .timeZoneIdentifier = "UTC",
                                                     .title = "Old",
                                                     .location = "Old place",
                                                     .notes = "old notes",
                                                     .urlString = "https://old.example",
                                                     .calendarColorHex = "#000000",
                                                     .visibilityRawValue = "busyOnly",
                                                     .deletedAt = Date{50},
                                                     .cloudKitRecordName = "old-record",
                                                     .stableKey = "old-stable"});
}

// The thread goes into eventMirrorID unchecked, so a test may pass a mirror's id, its key or any
// other text, and the purge test makes use of that.
std::shared_ptr<EventComment> comment(std::string id, std::string thread, std::string author) {
    return std::make_shared<EventComment>(EventComment{.id = std::move(id),
                                                       .eventMirrorID = std::move(thread),
                                                       .authorMemberID = std::move(author),
                                                       .body = "hi",
                                                       .createdAt = Date{1},
                                                       .isRead = false});
}

std::shared_ptr<EventInvitation> invitation(std::string id, std::string creator, std::string invitee) {
    return std::make_shared<EventInvitation>(EventInvitation{.id = std::move(id),
                                                             .creatorMemberID = std::move(creator),
                                                             .inviteeMemberID = std::move(invitee),
                                                             .title = "Dinner",
                                                             .statusRawValue = "pending"});
}

std::shared_ptr<CalendarAccessRequest> request(std::string id, std::string requester, std::string owner) {
    return std::make_shared<CalendarAccessRequest>(
        CalendarAccessRequest{.id = std::move(id),
                              .requesterMemberID = std::move(requester),
                              .ownerMemberID = std::move(owner),
                              .statusRawValue = "pending"});
}

} // namespace

// With no mirror under the key, the given object itself joins the context. The pointer comparison
// rules out a copy, and the pending change with a count of zero shows that saving is left to the
// caller.
TEST_F(ModelStore, UpsertOfANewKeyInsertsThatVeryObjectWithoutSaving) {
    auto given = mirror("m1", "key");
    EventMirror::upsert(given, context);
    const auto found = context.fetch<EventMirror>();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].get(), given.get());
    EXPECT_TRUE(context.hasChanges());
    EXPECT_EQ(saves, 0);
}

// With a mirror already under the key, the stored object is kept and takes over the given one's
// values, apart from its id and key. Absent optionals are values too and clear what was stored.
TEST_F(ModelStore, UpsertOfAKnownKeyWritesEveryFieldButIDAndKey) {
    auto stored = mirror("stored-id", "key");
    context.insert(stored);
    context.save();

    // The cases run in order on one stored mirror, so each starts from what the previous one left.
    // The second clears the location, for example, and the third then has to fill it with "New
    // place".
    struct Case {
        const char* name;
        std::function<void(EventMirror&)> change;      // applied to the given mirror
        std::function<void(const EventMirror&)> check; // on the stored one
    } cases[] = {
        {"a live mirror revives a deleted one", [](EventMirror& m) { m.deletedAt.reset(); },
         [](const EventMirror& m) { EXPECT_EQ(m.deletedAt, std::nullopt); }},
        {"absent optionals clear the stored ones",
         [](EventMirror& m) {
             m.location.reset();
             m.notes.reset();
             m.urlString.reset();
             m.cloudKitRecordName.reset();
             m.stableKey.reset();
         },
         [](const EventMirror& m) {
             EXPECT_EQ(m.location, std::nullopt);
             EXPECT_EQ(m.notes, std::nullopt);
             EXPECT_EQ(m.urlString, std::nullopt);
             EXPECT_EQ(m.cloudKitRecordName, std::nullopt);
             EXPECT_EQ(m.stableKey, std::nullopt);
         }},
        {"every other field is taken",
         [](EventMirror& m) {
             m.ownerMemberID = "_new-owner";
             m.sourceCalendarID = "cal2";
             m.sourceCalendarTitle = "Work";
             m.occurrenceStartDate = Date{300};
             m.startDate = Date{310};
             m.endDate = Date{320};
             m.isAllDay = true;
             m.timeZoneIdentifier = "Asia/Tokyo";
             m.title = "New";
             m.location = "New place";
             m.calendarColorHex = "#FFFFFF";
             m.visibilityRawValue = "fullDetails";
             m.deletedAt = Date{400};
         },
         [](const EventMirror& m) {
             EXPECT_EQ(m.ownerMemberID, "_new-owner");
             EXPECT_EQ(m.sourceCalendarID, "cal2");
             EXPECT_EQ(m.sourceCalendarTitle, "Work");
             EXPECT_EQ(m.occurrenceStartDate, Date{300});
             EXPECT_EQ(m.startDate, Date{310});
             EXPECT_EQ(m.endDate, Date{320});
             EXPECT_TRUE(m.isAllDay);
             EXPECT_EQ(m.timeZoneIdentifier, "Asia/Tokyo");
             EXPECT_EQ(m.title, "New");
             EXPECT_EQ(m.location, "New place");
             EXPECT_EQ(m.calendarColorHex, "#FFFFFF");
             EXPECT_EQ(m.visibilityRawValue, "fullDetails");
             EXPECT_EQ(m.deletedAt, Date{400});
         }},
    };
    for (const auto& c : cases) {
        auto given = mirror("given-id", "key");
        c.change(*given);
        EventMirror::upsert(given, context);
        // The 1 comes from the setup save, or from the reset at the end of the previous round; a
        // save inside upsert would make it 2.
        EXPECT_EQ(saves, 1) << c.name; // the caller saves
        context.save();
        const auto found = context.fetch<EventMirror>();
        ASSERT_EQ(found.size(), 1u) << c.name;
        // The same object must still be the stored one, so pointers held elsewhere go on showing
        // current values after an upsert.
        EXPECT_EQ(found[0].get(), stored.get()) << c.name;
        EXPECT_EQ(stored->id, "stored-id") << c.name;
        EXPECT_EQ(stored->mirrorKey, "key") << c.name;
        // The given mirror only supplies values. It must stay outside the context, or the next
        // save would store a second mirror with the same key.
        EXPECT_FALSE(given->modelState.hasContext()) << c.name;
        // The check functions don't mention the case in their messages, so this adds its name to
        // any failure inside them.
        SCOPED_TRACE(c.name);
        c.check(*stored);
        // Undoes the count from the save in this round, so the check at the top of the next round
        // starts from 1 again.
        saves = 1;
    }
}

// Keys aren't unique, so several mirrors may match. Upsert changes the first one, here a, and
// leaves b with its old title; it neither merges nor removes the duplicates.
TEST_F(ModelStore, UpsertUpdatesOnlyTheFirstOfSeveralMirrorsWithTheKey) {
    auto first = mirror("a", "shared-key");
    auto second = mirror("b", "shared-key");
    context.insert(first);
    context.insert(second);
    context.save();
    auto given = mirror("c", "shared-key");
    given->title = "New";
    EventMirror::upsert(given, context);
    EXPECT_EQ(first->title, "New");
    EXPECT_EQ(second->title, "Old");

    // A mirror inserted by an earlier upsert of the same run is found too.
    EventMirror::upsert(mirror("d", "fresh-key"), context);
    // At this point d has been inserted but not saved. The second upsert must still find it and
    // write "Again" into it. A look-up that saw only saved rows would insert e as well, and the id
    // list below would have four entries.
    auto again = mirror("e", "fresh-key");
    again->title = "Again";
    EventMirror::upsert(again, context);
    context.save();
    EXPECT_EQ(ids<EventMirror>(), (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_EQ(context.fetch<EventMirror>(FetchDescriptor<EventMirror>().whereEqual(&EventMirror::id, "d"))[0]
                  ->title,
              "Again");
}

// Member A is purged from data shared with B. Mirrors go by owner, invitations and requests if A
// is on either side, and comments if A wrote them or they hang on one of A's mirrors. Shadows and
// member profiles stay, even the profile with the id "A".
TEST_F(ModelStore, PurgeDeletesEverythingOfTheMembersAndSavesOnce) {
    context.insert(mirror("mA1", "k1", "A"));
    context.insert(mirror("mA2", "k2", "A"));
    context.insert(mirror("mB", "k3", "B"));
    // Owner ids are compared exactly, without trimming: " A " is not "A", so this mirror stays.
    // The request owned by " A" stays for the same reason.
    context.insert(mirror("mPadded", "k4", " A "));
    context.insert(comment("c-partner-on-A", "mA1", "B")); // on A's mirror, by the partner
    context.insert(comment("c-by-A", "mB", "A"));          // by A, on B's mirror
    // The thread "k2" is the key of mA2. Purge matches comments by mirror id, so this one survives
    // although its mirror is deleted.
    context.insert(comment("c-key-thread", "k2", "B"));    // names A's mirror by its key, not its id
    context.insert(comment("c-kept", "mB", "B"));
    context.insert(invitation("i-from-A", "A", "B"));
    context.insert(invitation("i-to-A", "B", "A"));
    context.insert(invitation("i-kept", "B", "C"));
    context.insert(request("r-by-A", "A", "B"));
    context.insert(request("r-of-A", "B", "A"));
    context.insert(request("r-kept", "B", " A"));
    context.insert(std::make_shared<LocalEventShadow>(LocalEventShadow{.id = "shadow"}));
    context.insert(std::make_shared<MemberProfile>(MemberProfile{.id = "A"}));
    context.save();
    saves = 0;

    purgeLocalMemberData({"A"}, context);
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(ids<EventMirror>(), (std::vector<std::string>{"mB", "mPadded"}));
    EXPECT_EQ(ids<EventComment>(), (std::vector<std::string>{"c-kept", "c-key-thread"}));
    EXPECT_EQ(ids<EventInvitation>(), (std::vector<std::string>{"i-kept"}));
    EXPECT_EQ(ids<CalendarAccessRequest>(), (std::vector<std::string>{"r-kept"}));
    EXPECT_EQ(ids<LocalEventShadow>(), (std::vector<std::string>{"shadow"}));
    EXPECT_EQ(ids<MemberProfile>(), (std::vector<std::string>{"A"}));
}

// An empty set returns before saving, which matters because a save would also write whatever else
// the caller has pending in the context.
TEST_F(ModelStore, PurgeOfNoMembersDoesNothingAtAll) {
    context.insert(mirror("m", "k", "A"));
    purgeLocalMemberData({}, context);
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(context.hasChanges()); // the caller's pending insert stays unsaved
    purgeLocalMemberData({"nobody"}, context);
    EXPECT_EQ(saves, 1); // a non-empty set saves even when it deleted nothing
}

// A record goes when one of its member ids starts with '_' and is neither the user nor the
// partner. Ids without the underscore, such as "partner" or "local-user", are placeholders and
// stay. Unlike purge, the comparison ignores blanks around ids.
TEST_F(ModelStore, PruneDeletesRecordsThatInvolveAnOutsider) {
    // With no partner or a blank one, "_partner" is an outsider like "_stranger". Then i-us and
    // r-us go too, although "_me" is on one side, because a single outsider is enough; that leaves
    // no requests at all.
    struct Case {
        const char* name;
        std::optional<std::string> partner;
        std::vector<std::string> comments, invitations, requests; // what remains
    } cases[] = {
        {"partner known",
         "_partner",
         {"c-me", "c-partner", "c-placeholder"},
         {"i-placeholder", "i-us"},
         {"r-us"}},
        {"partner absent: every other '_' ID is an outsider",
         std::nullopt,
         {"c-me", "c-placeholder"},
         {"i-placeholder"},
         {}},
        {"blank partner is not compared", "  ", {"c-me", "c-placeholder"}, {"i-placeholder"}, {}},
        {"partner with blanks matches trimmed",
         " _partner\n",
         {"c-me", "c-partner", "c-placeholder"},
         {"i-placeholder", "i-us"},
         {"r-us"}},
    };
    for (const auto& c : cases) {
        // Pruning deletes records, so each case needs a new store with the full set. The local
        // context hides the fixture's, and the fixture's save counter doesn't see these saves.
        auto store = makeModelContainer(true);
        auto& context = store->mainContext();
        // The author is padded on purpose: " _me " has to be recognised as "_me", or the user's
        // own comment would be deleted.
        context.insert(comment("c-me", "t", " _me "));
        context.insert(comment("c-partner", "t", "_partner"));
        context.insert(comment("c-outsider", "t", "_stranger"));
        context.insert(comment("c-placeholder", "t", "partner"));
        context.insert(invitation("i-us", "_me", "_partner"));
        context.insert(invitation("i-to-outsider", "_me", "_stranger"));
        context.insert(invitation("i-placeholder", "local-user", "partner"));
        context.insert(request("r-us", "_partner", "_me"));
        context.insert(request("r-from-outsider", "_stranger", "_me"));
        // Mirrors are left out of pruning. This one belongs to an outsider and must still be there
        // after each case.
        context.insert(std::make_shared<EventMirror>(EventMirror{.id = "m", .ownerMemberID = "_stranger"}));
        context.save();

        pruneForeignMemberRecords("_me", c.partner, context);
        // Every case deletes at least c-outsider, so prune has to save, and nothing may be left
        // pending.
        EXPECT_FALSE(context.hasChanges()) << c.name;
        EXPECT_EQ(sortedIDs<EventComment>(context), c.comments) << c.name;
        EXPECT_EQ(sortedIDs<EventInvitation>(context), c.invitations) << c.name;
        EXPECT_EQ(sortedIDs<CalendarAccessRequest>(context), c.requests) << c.name;
        EXPECT_EQ(sortedIDs<EventMirror>(context), std::vector<std::string>{"m"}) << c.name;
    }
}

// Prune saves only if it deleted something, whereas purge saves for any non-empty set of members.
TEST_F(ModelStore, PruneThatDeletesNothingDoesNotSave) {
    context.insert(comment("c", "t", "_me"));
    context.save();
    saves = 0;
    pruneForeignMemberRecords("_me", "_partner", context);
    EXPECT_EQ(saves, 0);
    // Left unsaved, so prune must also find and delete a record that so far exists only in the
    // context.
    context.insert(comment("c2", "t", "_stranger"));
    context.fetch<EventComment>()[0]->body = "edited";
    pruneForeignMemberRecords("_me", "_partner", context);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(ids<EventComment>(), (std::vector<std::string>{"c"}));
    EXPECT_FALSE(context.hasChanges()); // the save took the caller's pending edit along
}
