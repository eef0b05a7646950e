/*
 * Checks that the server's archived answer to a zone change fetch encodes to the same wire bytes
 * as its decoded answer. The fixture fills a zone owned by alice, shares it with bob and keeps a
 * change token from before any record was saved. The test then runs a table of cases over caller,
 * desired keys, starting token and an injected fault. Each case makes both fetches with equal
 * arguments and compares the encoded results.
 */
#include "CloudTestSupport.h"
#include "Platform/CloudKit/Network/WireCoding.h"

using namespace cloudtest;

namespace {
// Alice's zone shared with bob: a share, records pointing at each other and
// at another zone by reference and parent, every kind of field, a tombstone.
class ArchivedZoneChangesTest : public CloudContract<MemoryBackend> {
protected:
    void SetUp() override {
        alice = addUser("alice");
        bob = addUser("bob");
        saveZone(own(), zone);
        saveZone(own(), elsewhere);
        // Taken while the zone has no records, so a fetch from this token also reports the
        // deletion made further down.
        before = own().fetchZoneChanges(zone, std::nullopt).changeToken;

        Record root = makeRecord("CoupleSpace", "root", zone);
        root.set("ownerMemberID", alice);
        Record share = Record::makeShare(root);
        share.set(shareTitleKey, "Tandri");
        share.share().setPublicPermission(ShareParticipantPermission::readWrite);
        // Replaced by the saved copy, whose URL bob's device needs to fetch the metadata.
        share =
            saved(own().modifyRecords({root, share}, {}, SavePolicy::changedKeys, true), share.recordID());
        saveOne(own(), makeRecord("Note", "far", elsewhere));

        Record event = makeRecord("EventMirror", "event", zone);
        event.setParent(Reference{RecordID{"root", zone}});
        event.set("title", std::string("Dinner"));
        event.set("starts", Date{760000100});
        event.set("weight", 2.5);
        event.set("avatar", dataFromString("\x89PNG bytes"));
        event.set("link", Reference{RecordID{"root", zone}});
        // Points outside the fetched zone, unlike link, so a reference has to carry its own zone.
        event.set("zfar", Reference{RecordID{"far", elsewhere}});
        saveOne(own(), event);
        Record gone = makeRecord("EventMirror", "gone", zone);
        gone.setParent(Reference{RecordID{"root", zone}});
        saveOne(own(), gone);
        // Saving the record and then deleting it leaves the tombstone that the since-before case
        // counts.
        own().modifyRecords({}, {gone.recordID()}, SavePolicy::changedKeys, false);

        const auto accepted =
            device(bob).acceptShares({*device(bob).fetchShareMetadata(*share.share().url())});
        // A fatal failure in SetUp keeps the test body from running, so no case is tried without
        // bob's access.
        ASSERT_FALSE(accepted.overallError) << accepted.overallError->what();
    }
    Database own() { return device(alice).privateCloudDatabase(); }

    std::string alice, bob;
    ZoneID zone = ownZone("CoupleSpace");
    ZoneID elsewhere = ownZone("Elsewhere");
    ServerChangeToken before;
};

// A template because the two answers differ in type; their encoded bytes are what can be compared.
template <class Changes> Data wireBytes(const Changes& changes) {
    ByteWriter writer;
    wire::writeResult(writer, changes);
    return writer.take();
}
} // namespace

TEST_F(ArchivedZoneChangesTest, TheArchivedAnswerHasTheBytesOfTheDecodedOne) {
    const DesiredKeys all;
    // The keys are out of alphabetical order, and "absent" matches no field set in the fixture.
    // The default value above asks for every key, while the empty list below asks for none.
    const DesiredKeys some = std::vector<std::string>{"zfar", "title", "link", "absent"};
    const DesiredKeys none = std::vector<std::string>{};
    struct Case {
        const char* name;
        bool asBob;
        DesiredKeys keys;
        bool sinceBefore;
        bool failFirst;
    };
    const Case cases[] = {
        {"owner, every key", false, all, false, false},
        {"owner, some keys", false, some, false, false},
        {"owner, no keys", false, none, false, false},
        {"owner, since before: tombstones", false, all, true, false},
        {"owner, first item failed", false, some, false, true},
        {"participant, every key", true, all, false, false},
        {"participant, some keys", true, some, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Caller caller{containerID, c.asBob ? bob : alice, c.asBob ? "bob-phone" : "alice-phone"};
        const auto scope = c.asBob ? DatabaseScope::sharedDatabase : DatabaseScope::privateDatabase;
        // Bob names the zone by alice as its owner and goes through the shared scope; alice uses
        // her own zone in the private scope.
        const ZoneID zoneID = c.asBob ? ZoneID{"CoupleSpace", alice} : zone;
        const auto since = c.sinceBefore ? std::optional(before) : std::nullopt;
        // Called before each of the two fetches, so both answers meet the same failure.
        const auto fault = [&] {
            if (c.failFirst)
                server->faults().inject({CloudOperation::fetchZoneChanges, FaultKind::failFirstItem, 1,
                                         CloudError(CloudErrorCode::serviceUnavailable)});
        };
        fault();
        const auto decoded = server->fetchZoneChanges(caller, scope, zoneID, since, c.keys, {});
        fault();
        const auto archived = server->fetchArchivedZoneChanges(caller, scope, zoneID, since, c.keys, {});
        // These three checks show that the case produced what its name says. Without them, two
        // equally empty answers would also compare equal.
        EXPECT_FALSE(decoded.changedRecords.empty());
        EXPECT_EQ(decoded.failedRecords.size(), c.failFirst ? 1u : 0u);
        EXPECT_EQ(decoded.deletedRecords.size(), c.sinceBefore ? 1u : 0u);
        EXPECT_EQ(wireBytes(archived), wireBytes(decoded));
    }
}
