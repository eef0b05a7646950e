// One sync round of the reader's zone change feed over the cloud file: the
// partner's shared zone holds 5,000 mirrors and 2,000 comments, and each
// round the partner changes 10 mirrors and adds 2 comments before the reader
// fetches the shared mirrors and the comments. The baseline does the same
// download, archive and snapshot write by hand, once per zone from a kept
// token, then builds the same models with the same typed reads.
#include "Platform/CloudKit/Container.h"
#include "Platform/CloudKit/LocalCloud.h"
#include "Platform/CloudKit/Record.h"
#include "Platform/CloudKit/RecordArchiving.h"
#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Timer.h"
#include "SampleCloudRecords.h"
#include "SecondsTaken.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Cloud/EventCommentRecord.h"
#include "Tandri/Cloud/EventMirrorRecord.h"
#include "Tandri/Cloud/ZoneChangeFeed.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <plist/plist.h>
#include <string>
#include <variant>
#include <vector>

namespace cloudkit = platform::cloudkit;

namespace tandri {
namespace {

constexpr int mirrorCount = 5000;
constexpr int commentCount = 2000;
constexpr int changedMirrors = 10;
constexpr int addedComments = 2;
constexpr int rounds = 7; // the fastest of each side counts
const char* const owner = "_owner";
const char* const reader = "_reader";

// Both constants name the same zone, seen from two accounts: the owner's device reaches it through
// the current-user placeholder, the reader's device through the owner's explicit name.
const cloudkit::ZoneID ownerZone{"CoupleSpace", cloudkit::currentUserDefaultName};
const cloudkit::ZoneID sharedZone{"CoupleSpace", owner};

// Everything in a comment follows from its number, so a number must not be reused if it is to add
// a record. Number 2003 gives the record name comment-2003, the event mirror ID occ:2003 and a
// creation date 2003 past the base value. The modulo keeps the mirror number below mirrorCount.
EventComment commentNumber(int number) {
    return EventComment{.id = "comment-" + std::to_string(number),
                        .eventMirrorID = "occ:" + std::to_string(number % mirrorCount),
                        .authorMemberID = owner,
                        .body = "See you there, comment " + std::to_string(number),
                        .createdAt = platform::Date{780000000.0 + number},
                        .cloudKitRecordName = "comment-" + std::to_string(number)};
}

// The owner's zone, shared read-write with the reader, who accepted the share.
void shareZone(cloudkit::Container& ownerDevice, cloudkit::Container& readerDevice) {
    auto& database = ownerDevice.privateCloudDatabase();
    database.modifyRecordZones({cloudkit::RecordZone{ownerZone}}, {});
    cloudkit::Record root("CoupleSpace", cloudkit::RecordID{"couple-space-root", ownerZone});
    cloudkit::Record share = cloudkit::Record::makeShare(root);
    share.share().setPublicPermission(cloudkit::ShareParticipantPermission::readWrite);
    const auto shareID = share.recordID();
    const auto saved = database.modifyRecords({root, share}, {}, cloudkit::SavePolicy::allKeys, true);
    // The URL is taken from the saved copy of the share in the result, because a share only gets
    // its URL when the server saves it.
    const auto& url = std::get<cloudkit::Record>(*saved.saveResults.find(shareID)).share().url();
    readerDevice.acceptShares({*readerDevice.fetchShareMetadata(*url)});
}

// Has to match the root record's name in shareZone, since the mirrors and comments are built
// against this ID.
const cloudkit::RecordID rootID{"couple-space-root", ownerZone};

// Uses comment numbers 0 to 1999 and passes round 0 for each mirror, so the later rounds, which
// start at 1, differ from the seed.
void seed(cloudkit::Database& database) {
    std::vector<cloudkit::Record> records;
    for (int i = 0; i < mirrorCount; ++i)
        records.push_back(
            makeEventMirrorRecord(bench::sampleMirror(owner, i, 0), ownerZone, rootID, std::nullopt));
    for (int i = 0; i < commentCount; ++i)
        records.push_back(makeEventCommentRecord(commentNumber(i), ownerZone, rootID, std::nullopt));
    bench::saveInBatches(database, std::move(records));
}

// The partner's round: 10 mirrors spread over the zone change, 2 comments are added.
void partnerRound(cloudkit::Database& database, int round, int& nextComment) {
    std::vector<cloudkit::Record> records;
    // The stride is 5000 / 10 = 500, so round 3 rewrites mirrors 3, 503, 1003 and so on up to
    // 4503. As long as the round stays below 500, no index repeats or passes the end, and the zone
    // keeps exactly mirrorCount mirrors.
    for (int i = 0; i < changedMirrors; ++i)
        records.push_back(makeEventMirrorRecord(
            bench::sampleMirror(owner, i * (mirrorCount / changedMirrors) + round, round), ownerZone, rootID,
            std::nullopt));
    // nextComment is advanced through the reference, so each round adds fresh records: round 1
    // writes numbers 2000 and 2001, round 2 writes 2002 and 2003.
    for (int i = 0; i < addedComments; ++i)
        records.push_back(
            makeEventCommentRecord(commentNumber(nextComment++), ownerZone, rootID, std::nullopt));
    bench::saveInBatches(database, std::move(records));
}

// Lets unique_ptr release a plist tree; freeing the root node also frees the nodes attached to it.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};

// The by-hand reader of one zone: its token, its archives by name, its snapshot file.
struct HandZone {
    cloudkit::ZoneID zoneID;
    // Not owned; the container that handed out the database must outlive this struct.
    cloudkit::Database* database;
    std::filesystem::path file;
    // Empty until the first sync, which therefore fetches the whole zone; later syncs ask only for
    // what changed since.
    std::optional<cloudkit::ServerChangeToken> token;
    std::map<std::string, cloudkit::Record> records;
    // Holds the same names as records. Keeping the archived bytes means that a write need not
    // archive unchanged records again.
    std::map<std::string, platform::Data> archives;

    void sync(const std::vector<std::string>& desiredKeys, const std::string& signature) {
        auto changes = database->fetchZoneChanges(zoneID, token, desiredKeys);
        for (auto& record : changes.changedRecords) {
            // The name is copied and the archive made before the record is moved into the map;
            // after the move neither could be read from it.
            const std::string name = record.recordID().recordName;
            archives.insert_or_assign(name, cloudkit::archiveRecord(record));
            records.insert_or_assign(name, std::move(record));
        }
        for (const auto& removed : changes.deletedRecords) {
            records.erase(removed.recordID.recordName);
            archives.erase(removed.recordID.recordName);
        }
        // The token is replaced once both maps hold the changes and before write runs, so the
        // stored token matches the stored archives.
        token = changes.changeToken;
        write(signature);
    }

    // Rebuilds the full snapshot from all archives, not just the changed ones: the shared zone
    // writes at least 7,000 entries although a round touches 12 records. The token must be set, as
    // it is when sync calls this.
    void write(const std::string& signature) const {
        const std::unique_ptr<void, PlistFree> root(plist_new_dict());
        plist_dict_set_item(root.get(), "format", plist_new_uint(1));
        plist_dict_set_item(root.get(), "signature", plist_new_string(signature.c_str()));
        plist_dict_set_item(
            root.get(), "tokenData",
            plist_new_data(reinterpret_cast<const char*>(token->bytes.data()), token->bytes.size()));
        plist_dict_set_item(root.get(), "lastFullFetchAt", plist_new_date(780000000, 0));
        // A raw pointer is enough here: once the dictionary is attached to root below, root owns
        // it and frees it.
        plist_t byName = plist_new_dict();
        for (const auto& [name, data] : archives)
            plist_dict_set_item(byName, name.c_str(),
                                plist_new_data(reinterpret_cast<const char*>(data.data()), data.size()));
        plist_dict_set_item(root.get(), "recordDataByName", byName);
        char* bytes = nullptr;
        uint32_t length = 0;
        plist_to_bin(root.get(), &bytes, &length);
        // The view carries an explicit length because a binary plist can contain zero bytes. It
        // only borrows the buffer, so the buffer is freed after the write. For own.plist the
        // temporary name is .own.plist.tmp in the same directory.
        platform::AtomicFile::write(file, std::string_view(bytes, length),
                                    file.parent_path() / ("." + file.filename().string() + ".tmp"));
        plist_to_bin_free(bytes);
    }
};

struct Models {
    std::vector<std::shared_ptr<EventMirror>> mirrors;
    std::vector<std::shared_ptr<EventComment>> comments;
};

// Builds models from all kept records on every call, whether or not they changed. Records of other
// types, such as the CoupleSpace root, are passed over.
Models modelsOf(const std::map<std::string, cloudkit::Record>& records) {
    Models models;
    for (const auto& [name, record] : records) {
        if (record.recordType() == eventMirrorRecordType) {
            auto mirror = eventMirrorFromRecord(record);
            mirror->ownerMemberID = owner;
            models.mirrors.push_back(std::move(mirror));
        } else if (record.recordType() == eventCommentRecordType) {
            models.comments.push_back(eventCommentFromRecord(record));
        }
    }
    return models;
}

} // namespace
} // namespace tandri

// Returns 1 if the temporary directory can't be made or a count is wrong. The ratio is only
// printed, so missing the goal does not change the exit status.
int main() {
    using namespace tandri;
    // mkdtemp replaces the XXXXXX in place, so the pattern is a writable string and the directory
    // path is taken from it afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "zone-feed-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    const std::filesystem::path directory = pattern;
    const auto clock = platform::Clock::system();
    auto cloud = cloudkit::LocalCloud::overFile(directory / "cloud.sqlite");
    cloud.putUser({.userRecordName = owner});
    cloud.putUser({.userRecordName = reader});
    auto ownerDevice =
        cloud.container("iCloud.app.tandri.Tandri", {.userRecordName = owner, .deviceID = "owner"});
    auto readerDevice = std::make_shared<cloudkit::Container>(
        cloud.container("iCloud.app.tandri.Tandri", {.userRecordName = reader, .deviceID = "reader"}));
    shareZone(ownerDevice, *readerDevice);
    seed(ownerDevice.privateCloudDatabase());

    platform::ManualTimer timer;
    CloudKitCoupleSpaceService service(readerDevice, directory / "ZoneChanges", clock, timer,
                                       std::make_shared<CloudKitZoneReadiness>());
    service.ensureZone();
    service.setZoneChangeAccountID(reader);
    const std::vector<cloudkit::ZoneID> accepted{sharedZone};
    // Returns the mirror and comment counts for the check below. The comment count comes from the
    // last entry, which has to be the shared zone's list for that check to pass.
    const auto feedRound = [&] {
        const auto shared = service.fetchSharedEventMirrors(accepted);
        const auto comments = service.fetchEventComments(accepted);
        return std::pair(shared.mirrors.size(), comments.back().second.size());
    };
    feedRound(); // warm

    const auto desiredKeys = allDesiredKeys();
    const std::string& signature = service.zoneChanges().signature();
    std::filesystem::create_directories(directory / "ByHand");
    HandZone hand[] = {
        {service.zoneID(), &readerDevice->privateCloudDatabase(), directory / "ByHand" / "own.plist"},
        {sharedZone, &readerDevice->sharedCloudDatabase(), directory / "ByHand" / "shared.plist"}};
    // Syncs the reader's own zone as well as the shared one, but builds models only from hand[1],
    // the shared zone.
    const auto handRound = [&] {
        for (auto& zone : hand)
            zone.sync(desiredKeys, signature);
        const Models models = modelsOf(hand[1].records);
        return std::pair(models.mirrors.size(), models.comments.size());
    };
    // This first sync has no token and downloads everything, so it stays outside the timing, which
    // then covers incremental rounds only.
    handRound(); // warm

    // Both start far above a real round's time, so the first measurement replaces them and the
    // minimum is kept from there.
    double feed = 1e9, byHand = 1e9;
    // Doubles as the next unused number and the expected comment count: 2002 after round 1 and
    // 2014 after round 7.
    int nextComment = commentCount;
    std::pair<std::size_t, std::size_t> feedCounts, handCounts;
    for (int round = 1; round <= rounds; ++round) {
        // Both sides see the same changes in one round, in alternating order.
        partnerRound(ownerDevice.privateCloudDatabase(), round, nextComment);
        const auto runFeed = [&] { feed = std::min(feed, secondsTaken([&] { feedCounts = feedRound(); })); };
        const auto runHand = [&] {
            byHand = std::min(byHand, secondsTaken([&] { handCounts = handRound(); }));
        };
        inTurn(round, runFeed, runHand);
        const auto expected = std::pair<std::size_t, std::size_t>(mirrorCount, nextComment);
        // Guards against timing a side that missed changes: changed mirrors overwrite old ones, so
        // that count stays at 5000 while the comments grow by 2.
        if (feedCounts != expected || handCounts != expected) {
            std::fprintf(stderr, "counts differ: feed %zu/%zu, by hand %zu/%zu\n", feedCounts.first,
                         feedCounts.second, handCounts.first, handCounts.second);
            return 1;
        }
    }
    std::filesystem::remove_all(directory);
    std::printf(
        "%d mirrors and %d comments, %d changed and %d added per round: feed %.4f s, by hand %.4f s\n",
        mirrorCount, commentCount, changedMirrors, addedComments, feed, byHand);
    // For example, 0.06 s for the feed against 0.04 s by hand prints 1.50, which is within the
    // goal.
    std::printf("ratio zone_feed_sync %.2f goal <=2\n", feed / byHand);
    return 0;
}
