/*
 * Drives the zone change feed against a test cloud and checks what reads hand out, which summary
 * line they log and which snapshot file they leave. Tests edit the zone behind the feed's back
 * with saveDirectly and deleteDirectly, then read; the mode in the summary tells a whole download
 * from a delta that starts at the kept token. The feed keeps nothing until an account ID is set,
 * so the caching tests set one before their first read. Time moves only when a test advances the
 * clock, and a restart is played by making a new service over the same caches directory.
 */
#include "Tandri/Cloud/ZoneChangeFeed.h"

#include "CloudServiceFixture.h"
#include "Platform/CloudKit/RecordArchiving.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <plist/plist.h>
#include <thread>

namespace tandri {
namespace {

using namespace cloudtest;
using cloudkit::CloudError;
using cloudkit::CloudErrorCode;
using cloudkit::CloudOperation;
using cloudkit::FaultKind;

// Dot-separated parts: account ID, Production, database scope, zone owner and zone name. Dots
// inside a part become dashes, so the dots before the extension only separate.
const std::string ownFileName = "_alice.Production.private.__defaultOwner__.CoupleSpace.plist";

// The expected log line in full. changed and deleted count what this read applied, failed the
// records that could not be had, and total the records held afterwards. The elapsed time is fixed
// text, so a line matches only if no time is measured within the read.
std::string summary(const std::string& mode, int changed, int deleted, int failed, int total) {
    return "fetchZoneChanges zone=CoupleSpace owner=__defaultOwner__ scope=private mode=" + mode +
           " changed=" + std::to_string(changed) + " deleted=" + std::to_string(deleted) +
           " failed=" + std::to_string(failed) + " total=" + std::to_string(total) + " elapsed=0.000s";
}

// The snapshot's property list with one value replaced.
std::string mistyped(const std::string& bytes, const char* key, plist_t value) {
    plist_t root = nullptr;
    plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    // The dictionary takes over the value and frees any old one under the key, so callers hand
    // over a fresh node and must not free it. Freeing the root below frees it too.
    plist_dict_set_item(root, key, value);
    char* encoded = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &encoded, &length);
    // The encoded bytes contain NULs, so the copy goes by length. The buffer belongs to libplist
    // and needs its own free function.
    std::string result(encoded, length);
    plist_to_bin_free(encoded);
    plist_free(root);
    return result;
}

// The binary form of the two-letter key with its last letter made NUL.
std::string withNulInKey(std::string bytes, const std::string& key) {
    // In a binary property list 0x52 marks an ASCII string of length 2, which is why this works
    // for two-letter keys only. For c1 the bytes 52 63 31 become 52 63 00: the length still fits
    // and only the name is bad.
    const std::string object = "\x52" + key;
    const auto found = bytes.find(object);
    EXPECT_NE(found, std::string::npos);
    bytes[found + object.size() - 1] = '\0';
    return bytes;
}

// A binary property list of `depth` one-element arrays, each holding the next.
std::string deeplyNestedArrays(std::uint32_t depth) {
    // Appends the low `size` bytes of the value, highest first: 258 in 4 bytes gives 00 00 01 02.
    const auto bigEndian = [](std::string& bytes, std::uint64_t value, int size) {
        for (int shift = 8 * (size - 1); shift >= 0; shift -= 8)
            bytes += static_cast<char>((value >> shift) & 0xff);
    };
    // Objects follow the 8-byte header. Each array takes 5 bytes, a marker and a 4-byte reference,
    // so level n starts at offset 8 + 5n.
    std::string bytes = "bplist00";
    std::vector<std::uint32_t> offsets;
    for (std::uint32_t level = 0; level < depth; ++level) {
        offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
        bytes += '\xa1';
        // The innermost array has no next one and refers to itself, so every reference names an
        // object in the file. A depth of 3 gives the references 1, 2, 2.
        bigEndian(bytes, level + 1 < depth ? level + 1 : level, 4);
    }
    // The offset table starts where the objects end. Its position has to be taken before the table
    // is appended, because the trailer needs it.
    const auto table = bytes.size();
    for (const auto offset : offsets)
        bigEndian(bytes, offset, 4);
    // The 32-byte trailer: six zero bytes, the widths of offsets and references (4 and 4), then
    // the object count, the root's index and the table's position. The zeros are built by count
    // because a literal would end at its first NUL.
    bytes += std::string(6, '\0') + "\x04\x04";
    bigEndian(bytes, depth, 8);
    bigEndian(bytes, 0, 8);
    bigEndian(bytes, table, 8);
    return bytes;
}

// Well formed as a property list, but m1 holds a string where a snapshot holds data. The caller
// owns the result; here mistyped takes it over.
plist_t recordAsText() {
    plist_t records = plist_new_dict();
    plist_dict_set_item(records, "m1", plist_new_string("not an archive"));
    return records;
}

// Every test starts with a zone of three records and no account set. Other is not among the feed's
// record types, so x1 is not listed and the starting total is 2, not 3.
class ZoneChangeFeedTest : public CloudServiceFixture {
protected:
    void SetUp() override {
        // The zone has to exist before records can be saved into it.
        service->ensureZone();
        saveDirectly(
            {ownRecord("EventMirror", "m1"), ownRecord("EventComment", "c1"), ownRecord("Other", "x1")});
    }

    // The new service has nothing in memory, so its next read can only start from what is on disk.
    // It also has no account yet, and without one the kept file would not be used.
    void restartWithAccount(const std::string& accountID = "_alice") {
        makeService();
        service->setZoneChangeAccountID(accountID);
    }
    // Names come back in the feed's own order, so comparing them with a vector checks the order as
    // well as the content.
    std::vector<std::string> read() {
        std::vector<std::string> names;
        const auto published =
            service->zoneChanges().fetchPublishedZoneRecords(service->zoneID(), privateDatabase());
        for (const auto& record : published->all())
            names.push_back(record->recordID().recordName);
        return names;
    }
    // Needs at least one finished read, since back() on an empty list is undefined. Failure lines
    // start differently and are passed over, but a read of any zone counts, so call it straight
    // after the read in question.
    std::string lastSummary() const { return logLinesStartingWith("fetchZoneChanges zone=").back(); }
    std::shared_ptr<const PublishedZoneRecords> readPublished() {
        return service->zoneChanges().fetchPublishedZoneRecords(service->zoneID(), privateDatabase());
    }
    // The text goes into both fields because a type's desired keys need not include both:
    // EventComment has body but not location. An undesired field would be dropped and the edit
    // would not show.
    cloudkit::Record edited(const std::string& type, const std::string& name, const std::string& text) const {
        auto record = ownRecord(type, name);
        record.set("body", cloudkit::FieldValue{text});
        record.set("location", cloudkit::FieldValue{text});
        return record;
    }
    // Mirrors m00, m01, ... saved at once.
    void saveMirrors(int count) {
        std::vector<cloudkit::Record> mirrors;
        for (int index = 0; index < count; ++index)
            mirrors.push_back(edited("EventMirror", mirrorName(index), "first"));
        saveDirectly(std::move(mirrors));
    }
    // Two digits keep the order of names equal to the order of numbers up to 99: m09 comes before
    // m10, while m9 would come after it.
    static std::string mirrorName(int index) { return (index < 10 ? "m0" : "m") + std::to_string(index); }
    // The kept feed's lists against those of a download of the whole zone.
    void expectListsOfAWholeDownload() {
        // The two feeds hold different record objects, so pointers cannot be compared. Archives
        // bring in the fields and system fields, and the name in front makes a mismatch readable.
        const auto archives = [](const PublishedZoneRecords::Records& records) {
            std::vector<std::string> archived;
            for (const auto& record : records) {
                const auto archive = cloudkit::archiveRecord(*record);
                archived.push_back(record->recordID().recordName + ":" +
                                   std::string(archive.begin(), archive.end()));
            }
            return archived;
        };
        // This feed is made afresh on each call and is given no account, so it has no token to
        // start from and must download everything. Its own directory keeps it apart from the feed
        // under test.
        ZoneChangeFeed whole(ZoneChangeSnapshotStore{caches.path() / "Whole"}, clock);
        const auto expected = whole.fetchPublishedZoneRecords(service->zoneID(), privateDatabase());
        const auto kept = readPublished();
        // The lists by type are compared as well as the joined one, so a record left behind under
        // its former type is caught and the failing type is named.
        for (const auto& type : ZoneChangeFeed::recordTypes())
            EXPECT_EQ(archives(kept->ofType(type)), archives(expected->ofType(type))) << type;
        EXPECT_EQ(archives(kept->all()), archives(expected->all()));
    }

    std::filesystem::path snapshotPath(const std::string& fileName = ownFileName) const {
        return caches.path() / "ZoneChanges" / fileName;
    }
    std::string fileBytes(const std::string& fileName = ownFileName) const {
        std::ifstream stream(snapshotPath(fileName), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }
    void writeFile(const std::string& bytes, const std::string& fileName = ownFileName) const {
        std::filesystem::create_directories(snapshotPath(fileName).parent_path());
        std::ofstream(snapshotPath(fileName), std::ios::binary) << bytes;
    }
    // The file with the journal of later reads applied.
    ZoneChangeSnapshot fileSnapshot(const std::string& fileName = ownFileName) const {
        const auto snapshot = ZoneChangeSnapshotStore{caches.path() / "ZoneChanges"}.load(fileName);
        EXPECT_TRUE(snapshot);
        return snapshot.value_or(ZoneChangeSnapshot{});
    }
};

// The signature is stored in each snapshot, and a snapshot with another signature is not used.
// Changing a type or key therefore costs every kept zone one whole download, which is why the
// exact text is pinned here.
TEST(ZoneChangeFeedKeysTest, TheSignatureNamesTheSortedTypesAndTheUnionOfTheirKeys) {
    const std::vector<std::string> keys{"authorMemberID",
                                        "avatarBackground",
                                        "avatarImage",
                                        "avatarText",
                                        "body",
                                        "calendarColorHex",
                                        "createdAt",
                                        "createdLocalEventID",
                                        "creatorMemberID",
                                        "deletedAt",
                                        "displayName",
                                        "editedAt",
                                        "endDate",
                                        "eventMirrorID",
                                        "inviteeMemberID",
                                        "isAllDay",
                                        "isRead",
                                        "location",
                                        "mirrorKey",
                                        "notes",
                                        "occurrenceStartDate",
                                        "ownerMemberID",
                                        "sourceCalendarID",
                                        "sourceCalendarTitle",
                                        "stableKey",
                                        "startDate",
                                        "statusRawValue",
                                        "timeZoneIdentifier",
                                        "title",
                                        "updatedAt",
                                        "urlString",
                                        "visibilityRawValue"};
    EXPECT_EQ(allDesiredKeys(), keys);
    std::string keyList;
    for (const auto& key : keys)
        keyList += (keyList.empty() ? "" : ",") + key;
    EXPECT_EQ(ZoneChangeFeed::makeSignature(ZoneChangeFeed::recordTypes(), allDesiredKeys()),
              "types=EventComment,EventInvitation,EventMirror,MemberProfile,PartnerNudge|keys=" + keyList);
    // The keys of a single type stay in their own order; only the union is sorted.
    EXPECT_EQ(desiredKeysForRecordType("EventComment"),
              (std::vector<std::string>{"eventMirrorID", "authorMemberID", "body", "createdAt", "editedAt",
                                        "deletedAt", "isRead"}));
    // A type can belong to the feed without having a key list of its own.
    EXPECT_FALSE(desiredKeysForRecordType("PartnerNudge"));
}

TEST_F(ZoneChangeFeedTest, WithoutAnAccountEveryReadIsWholeAndNothingIsKept) {
    EXPECT_EQ(read(), (std::vector<std::string>{"c1", "m1"}));
    EXPECT_EQ(read(), (std::vector<std::string>{"c1", "m1"}));
    // Both reads log the same full line. A second read in delta mode would mean that a token had
    // been kept in memory.
    EXPECT_EQ(logLinesStartingWith(summary("full", 2, 0, 0, 2)).size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(caches.path() / "ZoneChanges"));
}

TEST_F(ZoneChangeFeedTest, ADeltaAppliesChangesThenDeletionsAndRewritesOnlyAChangedSnapshot) {
    service->setZoneChangeAccountID("_alice");
    const platform::Date firstFetch = clock->now();
    EXPECT_EQ(read(), (std::vector<std::string>{"c1", "m1"}));
    EXPECT_EQ(lastSummary(), summary("full", 2, 0, 0, 2));
    EXPECT_EQ(fileSnapshot().signature, service->zoneChanges().signature());

    // Served from memory, an unchanged zone leaves the file alone.
    writeFile("not rewritten");
    // Moves now away from the first fetch, so the check of lastFullFetchAt below can tell a kept
    // date from a renewed one.
    clock->advance(60);
    EXPECT_EQ(read(), (std::vector<std::string>{"c1", "m1"}));
    EXPECT_EQ(lastSummary(), summary("delta", 0, 0, 0, 2));
    EXPECT_EQ(fileBytes(), "not rewritten");

    auto edited = ownRecord("EventComment", "c1");
    edited.set("body", cloudkit::FieldValue{std::string("Edited")});
    edited.set("secret", cloudkit::FieldValue{std::string("not a desired key")});
    saveDirectly({edited, ownRecord("EventMirror", "m2")});
    // One delta now covers an edit, a record saved and deleted again, a held record deleted and a
    // record of an unlisted type deleted. Only c1 counts as changed and only m1 as deleted,
    // leaving a total of 1.
    deleteDirectly({ownRecordID("m2"), ownRecordID("m1"), ownRecordID("x1")});
    EXPECT_EQ(read(), std::vector<std::string>{"c1"});
    // m2 came and went within the delta, and x1 was never held: neither counts as deleted.
    EXPECT_EQ(lastSummary(), summary("delta", 1, 1, 0, 1));
    // The file held plain text until now, so a snapshot that loads shows this delta was saved
    // whole rather than appended.
    const auto snapshot = fileSnapshot();
    // A delta leaves the date of the last whole download alone. Renewing it would let a busy zone
    // put off its next whole download for ever.
    EXPECT_EQ(snapshot.lastFullFetchAt, firstFetch);
    ASSERT_EQ(snapshot.recordDataByName.size(), 1u);
    const auto archived = cloudkit::recordFromArchive(snapshot.recordDataByName.at("c1"));
    ASSERT_TRUE(archived);
    EXPECT_EQ(archived->text("body"), "Edited");
    // Only desired keys reach the cache, so a field outside them is in neither the list nor the
    // file.
    EXPECT_FALSE(archived->value("secret"));
    EXPECT_TRUE(archived->systemFields().creationDate);

    const auto comments =
        service->fetchZoneRecordsOfType("EventComment", service->zoneID(), privateDatabase());
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_EQ(comments[0].text("body"), "Edited");
    EXPECT_TRUE(service->fetchZoneRecordsOfType("Other", service->zoneID(), privateDatabase()).empty());
}

TEST_F(ZoneChangeFeedTest, ASnapshotServesSevenDaysLessASecondAndSurvivesARestart) {
    // Each read before the limit is made by a fresh service, so the delta below can only come from
    // the file.
    restartWithAccount();
    read();
    restartWithAccount();
    // Seven days are 7 * 86400 = 604800 seconds. One second less is still within the limit.
    clock->advance(604799);
    read();
    EXPECT_EQ(lastSummary(), summary("delta", 0, 0, 0, 2));
    // Exactly 604800 seconds is already too old. The delta just read did not restart the count.
    clock->advance(1);
    read();
    EXPECT_EQ(lastSummary(), summary("full", 2, 0, 0, 2));
    EXPECT_EQ(fileSnapshot().lastFullFetchAt, clock->now());

    // A snapshot dated after now is no good either.
    clock->advance(-10);
    read();
    EXPECT_EQ(lastSummary(), summary("full", 2, 0, 0, 2));
}

// A delta of a few records in a larger zone is appended beside the file, not written whole.
TEST_F(ZoneChangeFeedTest, ADeltaIsJournalledBesideTheFileAndLoadsWithItAfterARestart) {
    std::vector<cloudkit::Record> more;
    // With c1 and m1 this makes 22 listed records. The file has to be large against the delta,
    // because a journal that reaches half the file's size asks for a whole save.
    for (int i = 0; i < 20; ++i)
        more.push_back(ownRecord("EventMirror", "more" + std::to_string(i)));
    saveDirectly(more);
    restartWithAccount();
    EXPECT_EQ(read().size(), 22u);
    const std::string whole = fileBytes();

    saveDirectly({ownRecord("EventMirror", "added")});
    deleteDirectly({ownRecordID("c1")});
    // One record added and one deleted leave 22, so the size alone proves little; the names are
    // checked after the restart.
    EXPECT_EQ(read().size(), 22u);
    EXPECT_EQ(lastSummary(), summary("delta", 1, 1, 0, 22));
    EXPECT_EQ(fileBytes(), whole);

    restartWithAccount();
    const auto names = read();
    // Nothing changed and nothing deleted means the token came from the journal. With the file's
    // older token the cloud would have reported the added and the deleted record again.
    EXPECT_EQ(lastSummary(), summary("delta", 0, 0, 0, 22));
    EXPECT_NE(std::find(names.begin(), names.end(), "added"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "c1"), names.end());
    EXPECT_EQ(fileSnapshot().recordDataByName.size(), 22u);
}

TEST_F(ZoneChangeFeedTest, ATokenTheCloudNoLongerTakesGivesAWholeDownloadInTheSameRead) {
    service->setZoneChangeAccountID("_alice");
    read();
    // Deleted and made again, the zone no longer knows the token (changeTokenExpired).
    ASSERT_FALSE(privateDatabase().modifyRecordZones({}, {service->zoneID()}).overallError);
    ASSERT_FALSE(
        privateDatabase().modifyRecordZones({cloudkit::RecordZone{service->zoneID()}}, {}).overallError);
    saveDirectly({ownRecord("EventMirror", "after")});
    // The whole download replaces what was kept. Merging it would leave c1 and m1 listed although
    // they went with the old zone.
    EXPECT_EQ(read(), std::vector<std::string>{"after"});
    const std::string expired =
        "fetchZoneChanges token no longer usable; downloading whole zone=CoupleSpace owner=__defaultOwner__";
    EXPECT_EQ(logLinesStartingWith(expired).size(), 1u);
    EXPECT_EQ(lastSummary(), summary("full", 1, 0, 0, 1));

    // Another zone's token is refused outright (invalidArguments): the same remedy.
    const cloudkit::ZoneID other{"OwnDevices", cloudkit::currentUserDefaultName};
    ASSERT_FALSE(privateDatabase().modifyRecordZones({cloudkit::RecordZone{other}}, {}).overallError);
    service->zoneChanges().fetchPublishedZoneRecords(other, privateDatabase());
    // Only the token is exchanged. The snapshot still passes the checks made on loading, so it is
    // the cloud that has to refuse it.
    auto snapshot = fileSnapshot();
    snapshot.tokenData =
        fileSnapshot("_alice.Production.private.__defaultOwner__.OwnDevices.plist").tokenData;
    writeFile(encodedZoneChangeSnapshot(snapshot));
    // The running service would go on from memory and never see the altered file.
    restartWithAccount();
    EXPECT_EQ(read(), std::vector<std::string>{"after"});
    // The log carries on across restarts, so the second refusal makes two lines.
    EXPECT_EQ(logLinesStartingWith(expired).size(), 2u);
    EXPECT_EQ(lastSummary(), summary("full", 1, 0, 0, 1));
}

TEST_F(ZoneChangeFeedTest, AMissingZoneDropsTheCacheWhileOtherFailuresKeepIt) {
    service->setZoneChangeAccountID("_alice");
    read();
    // Fails a single call, so the read after it gets through without the fault being cleared.
    faults().inject(
        {CloudOperation::fetchZoneChanges, FaultKind::fail, 1, CloudError(CloudErrorCode::networkFailure)});
    EXPECT_THROW(read(), CloudError);
    EXPECT_TRUE(std::filesystem::exists(snapshotPath()));
    // The failed read left the token as it was, so this one is a delta and not a new whole
    // download.
    read();
    EXPECT_EQ(lastSummary(), summary("delta", 0, 0, 0, 2));

    ASSERT_FALSE(privateDatabase().modifyRecordZones({}, {service->zoneID()}).overallError);
    // The kept records must not stand in for a zone that is gone: the read throws instead of
    // handing them out.
    const auto error = thrownBy<CloudError>([&] { read(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), CloudErrorCode::zoneNotFound);
    EXPECT_TRUE(
        logLines().back().starts_with("fetchZoneChanges failed zone=CoupleSpace owner=__defaultOwner__ "
                                      "error=domain=CKErrorDomain | code=26 |"));
    EXPECT_FALSE(std::filesystem::exists(snapshotPath()));
    ASSERT_FALSE(
        privateDatabase().modifyRecordZones({cloudkit::RecordZone{service->zoneID()}}, {}).overallError);
    // An empty zone is a normal result, not an error. The full mode below shows that memory was
    // dropped along with the file; a kept token would have been tried first.
    EXPECT_TRUE(read().empty());
    EXPECT_EQ(lastSummary(), summary("full", 0, 0, 0, 0));
}

TEST_F(ZoneChangeFeedTest, AFailedRecordKeepsTheCacheFromMovingOn) {
    service->setZoneChangeAccountID("_alice");
    const CloudError failure(CloudErrorCode::internalError, "Record unavailable.");
    // One record fails while the rest of the download arrives.
    faults().inject({CloudOperation::fetchZoneChanges, FaultKind::failFirstItem, 1, failure});
    const auto partial = read();
    // The caller still gets the record that came through, although the feed keeps nothing of this
    // download.
    EXPECT_EQ(partial.size(), 1u);
    EXPECT_EQ(logLinesStartingWith("fetchZoneChanges record failed record=").size(), 1u);
    EXPECT_EQ(lastSummary(), summary("full", 1, 0, 1, 1));
    // Keeping the new token would hide the failed record for good, since later deltas report only
    // what changed after it.
    EXPECT_FALSE(std::filesystem::exists(snapshotPath()));
    read();
    EXPECT_EQ(lastSummary(), summary("full", 2, 0, 0, 2));

    const std::string before = fileBytes();
    saveDirectly({ownRecord("EventMirror", "m2"), ownRecord("EventMirror", "m3")});
    faults().inject({CloudOperation::fetchZoneChanges, FaultKind::failFirstItem, 1, failure});
    // c1, m1 and whichever of the two new records arrived.
    EXPECT_EQ(read().size(), 3u);
    EXPECT_EQ(lastSummary(), summary("delta", 1, 0, 1, 3));
    EXPECT_EQ(fileBytes(), before);
    // The old token asks for the same changes again.
    EXPECT_EQ(read(), (std::vector<std::string>{"c1", "m1", "m2", "m3"}));
    EXPECT_EQ(lastSummary(), summary("delta", 2, 0, 0, 4));
}

TEST_F(ZoneChangeFeedTest, AReadKeepsWhatItGotWhileLaterDeltasEditTheZone) {
    service->setZoneChangeAccountID("_alice");
    const auto readShared = [&] {
        return service->zoneChanges().fetchPublishedZoneRecords(service->zoneID(), privateDatabase());
    };
    const auto firstList = readShared();
    // Points into the first list, which firstList keeps alive. If the later delta edited that list
    // in place, the checks below would see it.
    const auto* first = &firstList->all();
    auto edited = ownRecord("EventComment", "c1");
    edited.set("body", cloudkit::FieldValue{std::string("Edited")});
    saveDirectly({edited});
    deleteDirectly({ownRecordID("m1")});
    const auto secondList = readShared();
    const auto* second = &secondList->all();

    ASSERT_EQ(first->size(), 2u);
    // The first read's c1 still has no body, although the zone's copy has been edited since.
    EXPECT_FALSE((*first)[0]->value("body"));
    EXPECT_EQ((*first)[1]->recordID().recordName, "m1");
    ASSERT_EQ(second->size(), 1u);
    EXPECT_EQ((*second)[0]->text("body"), "Edited");
    // An unchanged zone hands out the same list again.
    EXPECT_EQ(readShared(), secondList);
}

TEST_F(ZoneChangeFeedTest, TheListsOfAZoneFollowedByDeltasAreThoseOfAWholeDownload) {
    service->setZoneChangeAccountID("_alice");
    saveMirrors(64);
    // The steps run in order on one zone and build on each other, so moving or removing one
    // changes what the later ones test.
    struct Step {
        const char* what;
        std::function<void()> edit;
        bool listed; // read at once, or left pending for the next step
    };
    const std::vector<Step> steps{
        {"the first download", [] {}, true},
        {"an edited record", [&] { saveDirectly({edited("EventComment", "c1", "Edited")}); }, true},
        {"records added before, between and after the listed ones",
         [&] {
             // In name order a0 falls before m00, m10a between m10 and m11, and z9 after the last
             // mirror, so insertion at both ends and in the middle is covered.
             saveDirectly({edited("EventMirror", "a0", "new"), edited("EventMirror", "m10a", "new"),
                           edited("EventMirror", "z9", "new")});
         },
         true},
        {"a deleted record", [&] { deleteDirectly({ownRecordID("m20")}); }, true},
        {"a record deleted and saved again under another type",
         [&] {
             // Both edits arrive in one delta. m30 has to leave the mirrors as well as join the
             // comments, or it would be listed twice.
             deleteDirectly({ownRecordID("m30")});
             saveDirectly({edited("EventComment", "m30", "now a comment")});
         },
         true},
        {"a name edited in a download left unread",
         [&] { saveDirectly({edited("EventMirror", "m40", "older")}); }, false},
        {"the name edited again and a neighbour deleted",
         [&] {
             // The older edit of m40 is still waiting when this one comes, and the newer text must
             // win. Deleting m41 changes the list right beside it.
             saveDirectly({edited("EventMirror", "m40", "newer")});
             deleteDirectly({ownRecordID("m41")});
         },
         true},
        {"a type the zone did not hold", [&] { saveDirectly({ownRecord("PartnerNudge", "n1")}); }, true},
        {"every record of a type deleted",
         [&] {
             // After the earlier steps these two are the only comments, so that type's list has to
             // become empty.
             deleteDirectly({ownRecordID("c1"), ownRecordID("m30")});
         },
         true},
        {"a restart that loads the kept file, then an edit",
         [&] {
             // The lists are now built from disk instead of carried over in memory, and the edit
             // comes on top of them.
             restartWithAccount();
             saveDirectly({edited("EventMirror", "m50", "after the restart")});
         },
         true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.edit();
        // The comparison asks for the lists and so has them made. readPublished alone fetches the
        // delta but asks for no list, which leaves the change pending for the next step.
        if (step.listed)
            expectListsOfAWholeDownload();
        else
            readPublished();
    }
}

TEST_F(ZoneChangeFeedTest, ChangesPendingPastAShareOfTheListAreListedAtOnce) {
    service->setZoneChangeAccountID("_alice");
    const int listSize = 64;
    saveMirrors(listSize);
    // Only the first list made holds this copy of m00 once the edits below replace it.
    const std::weak_ptr<const cloudkit::Record> replaced = readPublished()->ofType("EventMirror").front();
    // The number of edits that may wait. If the share were 8, that would be 64 / 8 = 8 edits of
    // the 64 records.
    const int pendingEdits = listSize / static_cast<int>(TypeRecordList::pendingShare);
    // Each edit has its own name and its own read, so the pending changes grow by one per round.
    // No list is asked for, as that would have it made early.
    for (int index = 0; index < pendingEdits; ++index) {
        saveDirectly({edited("EventMirror", mirrorName(index), "edited")});
        readPublished();
    }
    EXPECT_FALSE(replaced.expired()) << "edits within the share wait for a read";
    // One edit more than may wait, again under a name not yet edited.
    saveDirectly({edited("EventMirror", mirrorName(pendingEdits), "edited")});
    readPublished();
    EXPECT_TRUE(replaced.expired()) << "the list past the share was made, letting the first one go";
    expectListsOfAWholeDownload();
}

TEST_F(ZoneChangeFeedTest, ReadsOfOneZoneHeldTogetherShareOneDownload) {
    service->setZoneChangeAccountID("_alice");
    faults().inject({CloudOperation::fetchZoneChanges, FaultKind::completeLate});
    std::vector<std::string> first, second;
    std::thread running([&] { first = read(); });
    // The first read must be inside its download before the second starts; otherwise either could
    // be the one that downloads.
    faults().waitForHeldCalls(1);
    std::thread joining([&] { second = read(); });
    // Without this wait the second read might begin after the release and make a download of its
    // own.
    service->zoneChanges().waitForSharedReaders(service->zoneID(), privateDatabase(), 1);
    // Meanwhile another zone downloads at once.
    const cloudkit::ZoneID other{"OwnDevices", cloudkit::currentUserDefaultName};
    // This is EXPECT and not ASSERT because an early return would destroy threads that are still
    // joinable, which ends the program.
    EXPECT_FALSE(privateDatabase().modifyRecordZones({cloudkit::RecordZone{other}}, {}).overallError);
    EXPECT_TRUE(service->zoneChanges().fetchPublishedZoneRecords(other, privateDatabase())->all().empty());
    // Released only after the other zone's read has returned, which shows that a held download
    // blocks its own zone alone.
    faults().releaseLateCompletion();
    running.join();
    joining.join();
    EXPECT_EQ(first, (std::vector<std::string>{"c1", "m1"}));
    EXPECT_EQ(second, first);
    // One summary for two reads means one download.
    EXPECT_EQ(logLinesStartingWith("fetchZoneChanges zone=CoupleSpace").size(), 1u);
    read();
    EXPECT_EQ(lastSummary(), summary("delta", 0, 0, 0, 2));
}

TEST_F(ZoneChangeFeedTest, AnUnusableSnapshotFileReadsAsAbsentAndIsOverwritten) {
    service->setZoneChangeAccountID("_alice");
    read();
    const std::string good = fileBytes();
    const ZoneChangeSnapshot usable = fileSnapshot();
    // Each variant is the usable snapshot with a single change, encoded properly, so the case
    // tests that one change and not a broken encoding.
    const auto variant = [&](auto change) {
        ZoneChangeSnapshot snapshot = usable;
        change(snapshot);
        return encodedZoneChangeSnapshot(snapshot);
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The cases run from bytes that are no property list, through well-formed lists with a wrong
    // value, to nesting that would exhaust the stack if followed by recursion. The random bytes
    // are built with an explicit length because they contain a NUL.
    const Case cases[] = {
        {"empty", ""},
        {"truncated", good.substr(0, good.size() / 2)},
        {"random", std::string("bplist00\x9f\x01\xff\x00garbage\x08\x08\x08\x08", 24)},
        {"another format", variant([](auto& s) { s.format = 2; })},
        {"another signature", variant([](auto& s) { s.signature = "types=EventMirror|keys=title"; })},
        {"no token", variant([](auto& s) { s.tokenData.reset(); })},
        {"a bad record archive",
         variant([](auto& s) { s.recordDataByName["m1"] = platform::dataFromString("x"); })},
        {"format as text", mistyped(good, "format", plist_new_string("1"))},
        {"a NUL inside a record name", withNulInKey(good, "c1")},
        {"arrays nested deeper than any stack", deeplyNestedArrays(100000)},
        {"record as text", mistyped(good, "recordDataByName", recordAsText())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The restart empties memory; without it the feed would not look at the file at all.
        restartWithAccount();
        writeFile(c.bytes);
        EXPECT_EQ(read(), (std::vector<std::string>{"c1", "m1"}));
        EXPECT_EQ(lastSummary(), summary("full", 2, 0, 0, 2));
        // The bad file has been replaced by a usable one holding c1 and m1.
        EXPECT_EQ(fileSnapshot().recordDataByName.size(), 2u);
    }
}

TEST_F(ZoneChangeFeedTest, FileNamesAreMadeOfSanitisedPartsAndATooLongOneOnlyFailsTheWrite) {
    // Letters, digits and underscores stay, and each other character becomes one dash however many
    // bytes it takes: the emoji is four bytes long, yet with the slash and two dots it gives four
    // dashes.
    const struct {
        std::string text, sanitized;
    } components[] = {
        {"_Ab9", "_Ab9"}, {"a.b c", "a-b-c"}, {"é", "-"}, {"日本", "--"}, {"😀/..", "----"}, {"", ""},
    };
    for (const auto& c : components)
        EXPECT_EQ(sanitizedFileNameComponent(c.text), c.sanitized) << c.text;

    auto& feed = service->zoneChanges();
    const cloudkit::ZoneID partnerZone{"Couple Space", "_bob.x"};
    // Without an account there is still a key, made of the unsanitised names, but no file name, so
    // nothing is written.
    EXPECT_EQ(feed.snapshotFileName(partnerZone, container->sharedCloudDatabase()).key,
              "unremembered.shared._bob.x.Couple Space");
    EXPECT_FALSE(feed.snapshotFileName(partnerZone, container->sharedCloudDatabase()).fileName);
    // The dots and the slash become dashes, so an account ID cannot lead out of the snapshot
    // directory.
    service->setZoneChangeAccountID("../_alice");
    EXPECT_EQ(feed.snapshotFileName(partnerZone, container->sharedCloudDatabase()).fileName,
              "---_alice.Production.shared._bob-x.Couple-Space.plist");

    // A name of more than 300 characters is beyond what common file systems take, so the save
    // fails. The read still succeeds and the failure is only logged.
    service->setZoneChangeAccountID("_" + std::string(300, 'a'));
    EXPECT_EQ(read(), (std::vector<std::string>{"c1", "m1"}));
    EXPECT_EQ(logLinesStartingWith("fetchZoneChanges could not save snapshot error=").size(), 1u);
    // The delta comes from memory, which was kept although the file could not be written.
    read();
    EXPECT_EQ(lastSummary(), summary("delta", 0, 0, 0, 2));
}

TEST_F(ZoneChangeFeedTest, ForgettingAZoneOrChangingTheAccountEmptiesWhatItShould) {
    // Forgetting before anything is kept, and without an account, must do no harm.
    service->zoneChanges().forgetZone(service->zoneID(), privateDatabase());
    service->setZoneChangeAccountID("_alice");
    read();
    service->zoneChanges().forgetZone(service->zoneID(), privateDatabase());
    EXPECT_FALSE(std::filesystem::exists(snapshotPath()));
    // A whole download shows that memory was forgotten too, not just the file.
    read();
    EXPECT_EQ(lastSummary(), summary("full", 2, 0, 0, 2));

    // Without its file, only memory can make the next read a delta.
    std::filesystem::remove(snapshotPath());
    // Setting the same account again must not empty memory.
    service->setZoneChangeAccountID("_alice");
    read();
    EXPECT_EQ(lastSummary(), summary("delta", 0, 0, 0, 2));
    // Records of one account must not be served to another, so the change forces a whole download,
    // kept under the new account's file name.
    service->setZoneChangeAccountID("_other");
    read();
    EXPECT_EQ(lastSummary(), summary("full", 2, 0, 0, 2));
    EXPECT_TRUE(std::filesystem::exists(
        snapshotPath("_other.Production.private.__defaultOwner__.CoupleSpace.plist")));
}

} // namespace
} // namespace tandri
