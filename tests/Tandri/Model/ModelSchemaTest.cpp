/*
 * Checks the model schema from two sides: as a description of entities and attributes, and as what
 * a real SQLite store does with it. Schema tests read names, defaults, uniqueness and indexes
 * straight from modelSchema(). Store tests insert records into a container's main context, save,
 * and then fetch again, in several cases through a second container on the same file so the values
 * must come from disk. One test opens the store file with a plain SQLite connection to see how its
 * queries would run. Where a file is used, the temporary directory is declared first so that it
 * outlives the containers and connections on it.
 */
#include "Tandri/Model/ModelSchema.h"

#include "Platform/Foundation/TemporaryDirectory.h"
#include "Platform/Persistence/PersistenceError.h"
#include "Platform/Persistence/StoreSql.h"
#include "Platform/Sqlite/Connection.h"
#include "Tandri/Model/CalendarAccessRequest.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Model/LocalEventShadow.h"
#include "Tandri/Model/MemberProfile.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>

using namespace tandri;
using platform::Date;
using platform::persistence::ModelConfiguration;
using platform::persistence::ModelContainer;
namespace StoreSql = platform::persistence::StoreSql;

namespace {

// Searches the shared schema by name and returns a reference into it, which stays usable because
// modelSchema() hands back the same object on each call. An unknown name throws, so a misspelt
// entity in a test table fails the test with that name instead of leading to an invalid reference.
const platform::persistence::EntitySchema& entityNamed(const std::string& name) {
    for (const auto& entity : modelSchema()->entities())
        if (entity.name == name)
            return entity;
    throw std::invalid_argument(name);
}

// Each call builds a separate container over the given file. Opening the same path twice therefore
// gives a second context that knows nothing of the first one's objects, which is what lets the
// reopening tests prove that values were stored and not merely remembered.
std::unique_ptr<ModelContainer> openStore(const std::filesystem::path& file) {
    return std::make_unique<ModelContainer>(modelSchema(), ModelConfiguration{false, file});
}

} // namespace

// Pins the shape of the schema. The list of names is compared as a vector, so the order of the
// entities counts as well as their presence. A new attribute on EventInvitation or a new entity
// makes this fail until the numbers and names here are changed on purpose.
TEST(ModelSchemaTest, ListsTheSixTypesUnderVersionOneAndIsBuiltOnce) {
    const auto& schema = modelSchema();
    // Compares addresses, not contents: a second call must return the very same schema object.
    // References taken from one call, as in entityNamed, rely on this.
    EXPECT_EQ(schema.get(), modelSchema().get());
    EXPECT_EQ(schema->version().text(), "1.0.0");
    std::vector<std::string> names;
    for (const auto& entity : schema->entities())
        names.push_back(entity.name);
    EXPECT_EQ(names, (std::vector<std::string>{"MemberProfile", "EventMirror", "LocalEventShadow",
                                               "EventInvitation", "CalendarAccessRequest", "EventComment"}));
    const auto& invitation = schema->entity(typeid(EventInvitation));
    // This has to be an ASSERT, because the lines below call back(), which is undefined on an
    // empty list. The flag is expected to be the last of the sixteen attributes.
    ASSERT_EQ(invitation.attributes.size(), 16u);
    EXPECT_EQ(invitation.attributes.back().name, "needsCloudKitUpload");
    EXPECT_EQ(invitation.attributes.back().defaultValue, platform::persistence::AttributeValue(false));
    for (const auto& entity : schema->entities()) {
        // The front attribute is the one at position 0, so a select by position 0 searches by id
        // whatever the entity.
        EXPECT_EQ(entity.attributes.front().name, "id");
        for (const auto& attribute : entity.attributes) {
            // Comparing two booleans checks both directions at once: id must be unique, and no
            // other attribute may be. A unique mirrorKey, for example, would give true against
            // false and fail here, and would also contradict the test that lets mirror keys
            // repeat.
            EXPECT_EQ(attribute.isUnique, attribute.name == "id") << entity.name << "." << attribute.name;
            // Works the same way for defaults: an attribute called needsCloudKitUpload must have
            // one, and any other attribute having one is an error.
            EXPECT_EQ(attribute.defaultValue.has_value(), attribute.name == "needsCloudKitUpload");
        }
    }
    // Positions count from zero, so this is the sixth attribute of the shadow. The name check that
    // follows guards the position: if the attributes were reordered, it would show that the
    // optional check had looked at a different field.
    const auto& shadow = schema->entity(typeid(LocalEventShadow));
    EXPECT_FALSE(shadow.attributes[5].isOptional); // cloudKitRecordName is always present on shadows
    EXPECT_EQ(shadow.attributes[5].name, "cloudKitRecordName");
}

// Every field the app looks records up by is answered through an index, never
// by reading the whole table.
TEST(ModelSchemaTest, EveryLookUpFieldIsSearchedThroughAnIndex) {
    // Declared before the store connection so that it is destroyed after it; the connection is
    // closed by the time the directory goes.
    TemporaryDirectory directory;
    const auto file = directory / "default.store";
    // The returned container is a temporary and is destroyed at the end of this statement. It is
    // opened only so that the store file exists with its tables and indexes before the plain
    // connection below reads it.
    openStore(file);
    platform::sqlite::Connection store(file.string());
    const struct {
        const char* entity;
        const char* field;
    } lookUps[] = {
        {"MemberProfile", "id"},
        {"EventMirror", "id"},
        {"EventMirror", "mirrorKey"},
        {"EventMirror", "ownerMemberID"},
        {"LocalEventShadow", "id"},
        {"EventInvitation", "id"},
        {"EventInvitation", "cloudKitRecordName"},
        {"CalendarAccessRequest", "id"},
        {"EventComment", "id"},
        {"EventComment", "eventMirrorID"},
        {"EventComment", "cloudKitRecordName"},
    };
    // Collects names such as "EventMirror.mirrorKey" for each attribute declared indexed or
    // unique. The loop below crosses off each look-up, so what is left at the end is an index
    // without a look-up.
    std::set<std::string> indexed;
    for (const auto& entity : modelSchema()->entities())
        for (const auto& attribute : entity.attributes)
            if (attribute.isIndexed || attribute.isUnique)
                indexed.insert(entity.name + "." + attribute.name);
    for (const auto& lookUp : lookUps) {
        const std::string name = std::string(lookUp.entity) + "." + lookUp.field;
        // erase returns the number of names removed: 1 for a declared index, 0 for a field without
        // one. Listing the same look-up twice would also give 0 the second time and fail.
        EXPECT_TRUE(indexed.erase(name)) << name << " is not declared indexed";
        const auto& entity = entityNamed(lookUp.entity);
        const auto field =
            std::find_if(entity.attributes.begin(), entity.attributes.end(),
                         [&](const auto& attribute) { return attribute.name == lookUp.field; });
        // Stops the test here when the field doesn't exist, because the next line would turn end()
        // into a position one past the last attribute.
        ASSERT_NE(field, entity.attributes.end()) << name;
        // selectRows takes attributes by position, so the iterator is turned into an offset. For
        // "EventMirror.id" this is 0, as id comes first in each entity.
        const std::size_t attribute = static_cast<std::size_t>(field - entity.attributes.begin());
        // With this prefix SQLite reports how it would run the query and doesn't run it, so an
        // empty store and unbound parameters are enough.
        auto& plan = store.prepared("EXPLAIN QUERY PLAN " + StoreSql::selectRows(entity, {attribute}));
        std::string details;
        // A plan may have several rows. Column 3 holds the readable detail, and the rows are
        // joined so that one search covers the whole plan and a failure prints all of it.
        while (plan.step())
            details += plan.text(3) + "; ";
        // Both checks are needed. A search through an index reads like "SEARCH ... USING INDEX
        // ...", but a walk over a whole index reads like "SCAN ... USING ..." and would pass the
        // first check alone.
        EXPECT_NE(details.find("USING"), std::string::npos) << name << ": " << details;
        EXPECT_EQ(details.find("SCAN"), std::string::npos) << name << ": " << details;
    }
    // The reverse check: an index that no listed look-up needs is reported by name. Adding an
    // index to the schema therefore means adding its look-up to the table above.
    EXPECT_TRUE(indexed.empty()) << "indexed but never looked up: " << testing::PrintToString(indexed);
}

// Writes one record of each type, closes the container and reads them back through a new one. The
// sample values are chosen to be awkward: a fractional date, a negative date, quotes inside text,
// and optionals left out.
TEST(ModelSchemaTest, ClosedAndReopenedStoreKeepsAllSixTypes) {
    TemporaryDirectory directory;
    const auto file = directory.path() / "default.store";
    {
        // The inner block ends the container's life before the file is opened again, so none of
        // the objects made here can be handed back by the later fetches.
        auto container = openStore(file);
        auto& context = container->mainContext();
        context.insert(std::make_shared<MemberProfile>(MemberProfile{
            .id = "p1", .displayName = "Ana", .avatarColorHex = "#FF0000", .lastSeenAt = Date{5}}));
        // The end date of 200.5 would show any rounding to whole numbers, and the quotes in the
        // notes would show faulty escaping. Location and deletedAt are left out so that their
        // absence can be checked after reopening.
        context.insert(std::make_shared<EventMirror>(EventMirror{.id = "m1",
                                                                 .ownerMemberID = "_owner",
                                                                 .mirrorKey = "key-1",
                                                                 .sourceCalendarID = "cal",
                                                                 .sourceCalendarTitle = "Work",
                                                                 .occurrenceStartDate = Date{100},
                                                                 .startDate = Date{100},
                                                                 .endDate = Date{200.5},
                                                                 .isAllDay = true,
                                                                 .timeZoneIdentifier = "Europe/Berlin",
                                                                 .title = "Lunch",
                                                                 .notes = "bring \"cake\"",
                                                                 .calendarColorHex = "#00FF00",
                                                                 .visibilityRawValue = "fullDetails",
                                                                 .stableKey = "stable"}));
        context.insert(std::make_shared<LocalEventShadow>(LocalEventShadow{.id = "s1",
                                                                           .localEventIdentifier = "ev",
                                                                           .calendarIdentifier = "cal",
                                                                           .occurrenceStartDate = Date{100},
                                                                           .fingerprint = "fp",
                                                                           .cloudKitRecordName = "rec",
                                                                           .isTombstone = true}));
        context.insert(std::make_shared<EventInvitation>(EventInvitation{.id = "i1",
                                                                         .creatorMemberID = "_a",
                                                                         .inviteeMemberID = "_b",
                                                                         .title = "Dinner",
                                                                         .startDate = Date{10},
                                                                         .endDate = Date{20},
                                                                         .statusRawValue = "accepted",
                                                                         .createdAt = Date{1},
                                                                         .updatedAt = Date{2},
                                                                         .archivedAt = Date{3},
                                                                         .needsCloudKitUpload = true}));
        // The start of -50 lies before the zero point of Date, so a store that dropped the sign
        // would be caught.
        context.insert(std::make_shared<CalendarAccessRequest>(
            CalendarAccessRequest{.id = "r1",
                                  .requesterMemberID = "_a",
                                  .ownerMemberID = "_b",
                                  .requestedStartDate = Date{-50},
                                  .requestedEndDate = Date{50},
                                  .statusRawValue = "approved",
                                  .createdAt = Date{1},
                                  .updatedAt = Date{2},
                                  .sourceRawValue = "localOutgoing"}));
        context.insert(std::make_shared<EventComment>(EventComment{.id = "c1",
                                                                   .eventMirrorID = "key-1",
                                                                   .authorMemberID = "_a",
                                                                   .body = "see you",
                                                                   .createdAt = Date{7},
                                                                   .editedAt = Date{8},
                                                                   .isRead = true,
                                                                   .cloudKitRecordName = "crec"}));
        context.save();
    }
    auto container = openStore(file);
    auto& context = container->mainContext();

    const auto profiles = context.fetch<MemberProfile>();
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0]->displayName, "Ana");
    // An optional that was never set must come back absent, not as an empty string. The same is
    // checked below for location, deletedAt and lastUploadedAt.
    EXPECT_EQ(profiles[0]->iCloudUserRecordName, std::nullopt);
    EXPECT_EQ(profiles[0]->lastSeenAt, Date{5});

    const auto mirrors = context.fetch<EventMirror>();
    ASSERT_EQ(mirrors.size(), 1u);
    const auto& mirror = *mirrors[0];
    EXPECT_EQ(mirror.id, "m1");
    EXPECT_EQ(mirror.mirrorKey, "key-1");
    EXPECT_EQ(mirror.endDate, Date{200.5});
    EXPECT_TRUE(mirror.isAllDay);
    EXPECT_EQ(mirror.timeZoneIdentifier, "Europe/Berlin");
    EXPECT_EQ(mirror.location, std::nullopt);
    EXPECT_EQ(mirror.notes, "bring \"cake\"");
    EXPECT_EQ(mirror.visibilityRawValue, "fullDetails");
    EXPECT_EQ(mirror.deletedAt, std::nullopt);
    EXPECT_EQ(mirror.stableKey, "stable");

    const auto shadows = context.fetch<LocalEventShadow>();
    ASSERT_EQ(shadows.size(), 1u);
    EXPECT_EQ(shadows[0]->cloudKitRecordName, "rec");
    EXPECT_TRUE(shadows[0]->isTombstone);
    EXPECT_EQ(shadows[0]->lastUploadedAt, std::nullopt);

    const auto invitations = context.fetch<EventInvitation>();
    ASSERT_EQ(invitations.size(), 1u);
    // The record stores the status as the text "accepted"; status() turns that text into the enum
    // value. This checks the stored text and the conversion together, as do the status and source
    // checks on the request.
    EXPECT_EQ(invitations[0]->status(), InvitationStatus::accepted);
    EXPECT_EQ(invitations[0]->archivedAt, Date{3});
    EXPECT_TRUE(invitations[0]->needsCloudKitUpload);

    const auto requests = context.fetch<CalendarAccessRequest>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]->requestedStartDate, Date{-50});
    EXPECT_EQ(requests[0]->status(), CalendarAccessRequestStatus::approved);
    EXPECT_EQ(requests[0]->source(), CalendarAccessRequestSource::localOutgoing);

    const auto comments = context.fetch<EventComment>();
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_EQ(comments[0]->body, "see you");
    EXPECT_EQ(comments[0]->editedAt, Date{8});
    EXPECT_EQ(comments[0]->deletedAt, std::nullopt);
    EXPECT_TRUE(comments[0]->isRead);
}

// These objects are never inserted into a context, so the values come from the C++ member defaults
// and not from the schema. The schema's own default of false for the flag is checked in the first
// test; the two have to agree.
TEST(ModelSchemaTest, CreationDefaultsLeaveOptionalsAbsentAndUploadFlagFalse) {
    const EventInvitation invitation{.id = "i", .statusRawValue = "pending"};
    EXPECT_FALSE(invitation.needsCloudKitUpload);
    const EventComment comment{.id = "c", .body = "hi", .isRead = false};
    EXPECT_EQ(comment.editedAt, std::nullopt);
    EXPECT_EQ(comment.deletedAt, std::nullopt);
    EXPECT_EQ(comment.cloudKitRecordName, std::nullopt);
}

// Saving {a, k} and {b, k} leaves two mirrors, because a key may repeat. Saving {a, other} still
// leaves two, because it takes the place of the first a.
TEST(ModelSchemaTest, SameMirrorKeyMayRepeatButSameIDReplaces) {
    auto container = makeModelContainer(true);
    auto& context = container->mainContext();
    context.insert(std::make_shared<EventMirror>(EventMirror{.id = "a", .mirrorKey = "k"}));
    context.insert(std::make_shared<EventMirror>(EventMirror{.id = "b", .mirrorKey = "k"}));
    context.save();
    EXPECT_EQ(context.fetch<EventMirror>().size(), 2u);
    context.insert(std::make_shared<EventMirror>(EventMirror{.id = "a", .mirrorKey = "other"}));
    context.save();
    const auto mirrors = context.fetch<EventMirror>();
    ASSERT_EQ(mirrors.size(), 2u);
    // Reads by position, so it also expects the replaced mirror to be fetched first, ahead of b.
    EXPECT_EQ(mirrors[0]->id, "a");
    EXPECT_EQ(mirrors[0]->mirrorKey, "other");
}

// Saves a live shadow and then a tombstone with the same id, and expects the second to replace the
// first entirely, both in the file and in the state of the object it displaced.
TEST(ModelSchemaTest, LaterTombstoneShadowWithTheSameIDWins) {
    TemporaryDirectory directory;
    const auto file = directory / "default.store";
    // Both shadows get the id "shadow-1", which is what makes them collide. They differ in the
    // tombstone flag and the fingerprint.
    const auto shadow = [](bool tombstone, std::string fingerprint) {
        return std::make_shared<LocalEventShadow>(LocalEventShadow{.id = "shadow-1",
                                                                   .localEventIdentifier = "event",
                                                                   .calendarIdentifier = "cal",
                                                                   .occurrenceStartDate = Date{100},
                                                                   .fingerprint = std::move(fingerprint),
                                                                   .cloudKitRecordName = "record",
                                                                   .lastUploadedAt = Date{90},
                                                                   .isTombstone = tombstone});
    };
    auto container = openStore(file);
    auto& context = container->mainContext();
    auto live = shadow(false, "live");
    context.insert(live);
    context.save();

    auto tombstone = shadow(true, "gone");
    // Clears the date on the newer shadow only. If saving merged the two records, the old Date{90}
    // would survive and the last check would fail.
    tombstone->lastUploadedAt.reset();
    context.insert(tombstone);
    context.save();
    // The caller still holds the older object, and after the second save it must report itself
    // deleted, so code keeping such a pointer can tell that it no longer stands for a stored
    // record.
    EXPECT_TRUE(live->modelState.isDeleted());

    // The first container is still open here. The second one reads the file on its own, so it sees
    // what was saved and not the objects in the first context.
    const auto reopened = openStore(file);
    const auto stored = reopened->mainContext().fetch<LocalEventShadow>();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0]->isTombstone);
    EXPECT_EQ(stored[0]->fingerprint, "gone");
    EXPECT_EQ(stored[0]->lastUploadedAt, std::nullopt);
}
