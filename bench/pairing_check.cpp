// Alice's pairing step of a sync, over the cloud file: Alice and Bob each
// accepted the other's share, and Alice's zone holds 5,000 mirrors and 2,000
// comments. Each step lists who joined Alice's share and which shares she
// accepted, names the partner, and keeps the comments, invitations and
// history requests within the pair. The baseline makes the same root, share
// and zone-list calls straight on the databases and filters in one loop,
// trimming each record's IDs as views against the two IDs trimmed once. The
// cloud calls are equal, so the ratio is the step's own overhead.
#include "Platform/CloudKit/Container.h"
#include "Platform/CloudKit/LocalCloud.h"
#include "Platform/CloudKit/Record.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Timer.h"
#include "SampleCloudRecords.h"
#include "SecondsTaken.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Cloud/EventCommentRecord.h"
#include "Tandri/Cloud/EventMirrorRecord.h"
#include "Tandri/Sharing/PairingRules.h"
#include "Tandri/Sharing/ShareLifecycle.h"
#include "Tandri/Sharing/ShareParticipants.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cloudkit = platform::cloudkit;

namespace tandri {
namespace {

// The mirrors exist only in the cloud zone, the invitations and requests only in memory, and the
// comments in both.
constexpr int mirrorCount = 5000;
constexpr int commentCount = 2000;
constexpr int invitationCount = 300;
constexpr int requestCount = 100;
constexpr int rounds = 5;
constexpr int stepsPerRound = 100; // 500 steps a side; the fastest round of each side counts
const char* const alice = "_alice";
const char* const bob = "_bob";

// The default owner name stands for whichever user is signed in on the device, so this ID means
// Alice's zone only when used with her private database.
const cloudkit::ZoneID ownZone{"CoupleSpace", cloudkit::currentUserDefaultName};
const cloudkit::RecordID rootID{"couple-space-root", ownZone};

// A third person's ID now and then, and the partner's sometimes padded, as older records hold it.
std::string memberNumber(int number) {
    // The order of the tests matters: 485 is divisible by both 97 and 5 and gives _carol. Number 0
    // gives _carol too, 5 the padded ID, 1 _bob and 2 _alice.
    if (number % 97 == 0)
        return "_carol";
    if (number % 5 == 0)
        return " _bob\n";
    return number % 2 ? bob : alice;
}

// The records a sync holds in memory when it reaches the pairing step.
struct LocalRecords {
    std::vector<std::shared_ptr<EventComment>> comments;
    std::vector<std::shared_ptr<EventInvitation>> invitations;
    std::vector<std::shared_ptr<CalendarAccessRequest>> requests;
};

// Invitations and requests take neighbouring numbers for their two members, so one _carol number
// spoils two records: invitation 96 has her as invitee, invitation 97 as creator. Of the comments
// 21 are hers, which leaves 1,979; 7 invitations and 3 requests name her, which leaves 293 and 97.
LocalRecords localRecords() {
    LocalRecords local;
    for (int i = 0; i < commentCount; ++i)
        local.comments.push_back(std::make_shared<EventComment>(
            EventComment{.id = "comment-" + std::to_string(i),
                         .eventMirrorID = "occ:" + std::to_string(i),
                         .authorMemberID = memberNumber(i),
                         .body = "See you there",
                         .createdAt = platform::Date{780000000.0 + i},
                         .cloudKitRecordName = "comment-" + std::to_string(i)}));
    for (int i = 0; i < invitationCount; ++i)
        local.invitations.push_back(
            std::make_shared<EventInvitation>(EventInvitation{.id = "invitation-" + std::to_string(i),
                                                              .creatorMemberID = memberNumber(i),
                                                              .inviteeMemberID = memberNumber(i + 1)}));
    for (int i = 0; i < requestCount; ++i)
        local.requests.push_back(std::make_shared<CalendarAccessRequest>(
            CalendarAccessRequest{.id = "request-" + std::to_string(i),
                                  .requesterMemberID = memberNumber(i + 1),
                                  .ownerMemberID = memberNumber(i)}));
    return local;
}

// What a step found: the partner and how many records of each kind it kept.
struct StepResult {
    std::optional<std::string> partner;
    std::size_t comments = 0, invitations = 0, requests = 0;
    // Compares the partner and all three counts, which is how main tells whether both sides did
    // the same work.
    bool operator==(const StepResult&) const = default;
};

// Alice's zone: the mirrors and the comments the sync holds.
void seed(cloudkit::Database& database, const LocalRecords& local) {
    // Mirrors and comments are gathered into one list and handed over by move. The comments are
    // the very ones the steps later filter in memory.
    std::vector<cloudkit::Record> records;
    for (int i = 0; i < mirrorCount; ++i)
        records.push_back(
            makeEventMirrorRecord(bench::sampleMirror(alice, i, 0), ownZone, rootID, std::nullopt));
    for (const auto& comment : local.comments)
        records.push_back(makeEventCommentRecord(*comment, ownZone, rootID, std::nullopt));
    bench::saveInBatches(database, std::move(records));
}

// Outgoing holds the people who joined Alice's share, incoming the owners of the zones shared with
// her. The pairing rules turn the two lists into a partner, and that partner then decides which
// records each of the three filters keeps. Bob's ID is passed in as well, whereas the baseline
// finds him from the lists alone.
StepResult ourStep(CloudKitCoupleSpaceService& service, const LocalRecords& local) {
    const auto outgoing = fetchOutgoingShareParticipantIDs(service, alice);
    std::vector<std::string> incoming;
    for (const auto& zoneID : service.fetchSharedCoupleSpaceZoneIDs())
        incoming.push_back(zoneID.ownerName);
    const auto evaluation = PairingRules::evaluateTwoPersonPairing(bob, outgoing, incoming);
    const auto& partner = evaluation.partnerOwnerID;
    return {partner, PairingRules::eventCommentsWithinPair(local.comments, alice, partner).size(),
            PairingRules::eventInvitationsWithinPair(local.invitations, alice, partner).size(),
            PairingRules::calendarAccessRequestsWithinPair(local.requests, alice, partner).size()};
}

// Returns a view into the caller's text without allocating, so that text must outlive the result.
// For " _bob\n" the first kept position is 1 and the last 4, giving the four characters "_bob".
std::string_view trimmedView(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(blanks);
    // Blank or empty text ends here; going on would call substr with a position past the end,
    // which throws.
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Fetches a single record and moves it out of the result. If the entry holds something other than
// a record, std::get throws and the benchmark stops.
cloudkit::Record fetched(cloudkit::Database& database, const cloudkit::RecordID& recordID) {
    auto result = database.fetchRecords({recordID});
    return std::get<cloudkit::Record>(std::move(*result.records.find(recordID)));
}

// The fields are pointers to the string members that hold member IDs, one for comments and two for
// invitations and requests. A record is dropped as soon as one of them names a third party.
template <class Record, class... Fields>
std::size_t keptByHand(const std::vector<std::shared_ptr<Record>>& records, std::string_view own,
                       std::string_view partner, Fields... fields) {
    // Only the size is returned, but the list is still built, so copying the shared pointers is
    // part of the baseline's time.
    std::vector<std::shared_ptr<Record>> kept;
    for (const auto& record : records) {
        const auto isThirdParty = [&](const std::string& id) {
            const auto member = trimmedView(id);
            // Only IDs that start with an underscore can count as a third party; an empty ID or
            // one of another form is kept. Without a partner the partner view is empty, so every
            // underscore ID except Alice's own is dropped.
            return member.starts_with('_') && member != own && member != partner;
        };
        if (!(isThirdParty((*record).*fields) || ...))
            kept.push_back(record);
    }
    return kept.size();
}

StepResult baselineStep(cloudkit::Container& device, const LocalRecords& local) {
    // Two fetches in a row are needed, because the share's record ID is known only from the root
    // record.
    const auto root = fetched(device.privateCloudDatabase(), rootID);
    const auto share = fetched(device.privateCloudDatabase(), root.shareReference()->recordID);
    std::vector<std::string_view> outgoing;
    // The owner is listed among the participants too and must be skipped, as must anyone who was
    // invited but has not accepted.
    for (const auto& participant : share.share().participants())
        if (participant.role != cloudkit::ShareParticipantRole::owner &&
            participant.acceptanceStatus == cloudkit::ShareParticipantAcceptanceStatus::accepted)
            outgoing.push_back(trimmedView(*participant.userIdentity.userRecordName));
    std::optional<std::string> partner;
    const auto zones = device.sharedCloudDatabase().fetchAllRecordZones();
    // The partner has to appear on both sides: as the owner of a couple space zone shared with
    // Alice and as someone who accepted her share. If several matched, the last one would win.
    for (const auto& zone : *zones)
        if (zone.zoneID.zoneName == "CoupleSpace" &&
            std::find(outgoing.begin(), outgoing.end(), zone.zoneID.ownerName) != outgoing.end())
            partner = zone.zoneID.ownerName;
    // Both IDs are trimmed once here, so the loops trim only the records' own IDs. The second view
    // points into partner, which therefore must not change before the return.
    const std::string_view own = trimmedView(alice);
    const std::string_view other = partner ? trimmedView(*partner) : std::string_view();
    return {partner, keptByHand(local.comments, own, other, &EventComment::authorMemberID),
            keptByHand(local.invitations, own, other, &EventInvitation::creatorMemberID,
                       &EventInvitation::inviteeMemberID),
            keptByHand(local.requests, own, other, &CalendarAccessRequest::requesterMemberID,
                       &CalendarAccessRequest::ownerMemberID)};
}

// One user's device and service; each shares their zone with the other, who accepts.
struct Member {
    // The service works on this same device, so the baseline, which calls the device directly,
    // sees the same cloud state as the service.
    std::shared_ptr<cloudkit::Container> device;
    std::unique_ptr<CloudKitCoupleSpaceService> service;
};

// The name serves as user record name, device ID and service folder, which keeps the two users'
// local files apart. The user is added to the cloud before a container is opened for them.
Member member(cloudkit::LocalCloud& cloud, const char* name, const std::filesystem::path& directory,
              platform::Timer& timer) {
    cloud.putUser({.userRecordName = name});
    auto device = std::make_shared<cloudkit::Container>(
        cloud.container("iCloud.app.tandri.Tandri", {.userRecordName = name, .deviceID = name}));
    auto service =
        std::make_unique<CloudKitCoupleSpaceService>(device, directory / name, platform::Clock::system(),
                                                     timer, std::make_shared<CloudKitZoneReadiness>());
    return {device, std::move(service)};
}

// The accepting device looks up the share's metadata by its URL and then joins. A failure aborts,
// since without both shares there would be no pair to measure.
void accept(cloudkit::Container& device, const PreparedCloudShare& prepared) {
    if (device.acceptShares({*device.fetchShareMetadata(*prepared.share.share().url())}).overallError)
        std::abort();
}

} // namespace
} // namespace tandri

int main() {
    using namespace tandri;
    std::string pattern = (std::filesystem::temp_directory_path() / "pairing-check-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    const std::filesystem::path directory = pattern;
    auto cloud = cloudkit::LocalCloud::overFile(directory / "cloud.sqlite");
    // Declared before the two members because their services are given a reference to it; it is
    // therefore destroyed after them.
    platform::ManualTimer timer;
    Member aliceSide = member(cloud, alice, directory, timer);
    Member bobSide = member(cloud, bob, directory, timer);
    // Both directions are needed: Bob joining Alice's share puts him in her outgoing list, and
    // Alice joining his makes his zone show up among her shared zones.
    accept(*bobSide.device, prepareShare(*aliceSide.service, alice));
    accept(*aliceSide.device, prepareShare(*bobSide.service, bob));
    const LocalRecords local = localRecords();
    seed(aliceSide.device->privateCloudDatabase(), local);

    StepResult ours, baseline;
    // One untimed step on each side keeps first-use costs out of the measured rounds.
    ours = ourStep(*aliceSide.service, local); // warm
    baseline = baselineStep(*aliceSide.device, local);
    double oursSeconds = 1e9, baselineSeconds = 1e9;
    for (int round = 1; round <= rounds; ++round) {
        // Times 100 steps as one block and keeps the shortest block so far. The last step's result
        // stays in the outer variable for the check after the rounds.
        const auto runOurs = [&] {
            oursSeconds = std::min(oursSeconds, secondsTaken([&] {
                                       for (int step = 0; step < stepsPerRound; ++step)
                                           ours = ourStep(*aliceSide.service, local);
                                   }));
        };
        const auto runBaseline = [&] {
            baselineSeconds = std::min(baselineSeconds, secondsTaken([&] {
                                           for (int step = 0; step < stepsPerRound; ++step)
                                               baseline = baselineStep(*aliceSide.device, local);
                                       }));
        };
        inTurn(round, runOurs, runBaseline);
    }
    std::filesystem::remove_all(directory);
    // Equal results alone are not enough: both sides could agree on finding nobody, so the partner
    // must also be Bob.
    if (ours != baseline || ours.partner != bob) {
        std::fprintf(stderr, "results differ: ours %s %zu/%zu/%zu, baseline %s %zu/%zu/%zu\n",
                     ours.partner.value_or("none").c_str(), ours.comments, ours.invitations, ours.requests,
                     baseline.partner.value_or("none").c_str(), baseline.comments, baseline.invitations,
                     baseline.requests);
        return 1;
    }
    std::printf("%d comments, %d invitations, %d history requests, %d steps a round: ours %.4f s, "
                "baseline %.4f s\n",
                commentCount, invitationCount, requestCount, stepsPerRound, oursSeconds, baselineSeconds);
    // Both times are the fastest block of 100 steps, so the step count cancels out of the ratio.
    std::printf("ratio pairing_check %.2f goal <=2\n", oursSeconds / baselineSeconds);
    return 0;
}
