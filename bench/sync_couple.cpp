// Two partners' foreground syncs over the cloud file, both devices in one
// process and paired beforehand through the share operations: each holds
// 5,000 occurrences (4,500 single events and 50 weekly series of 10) from two
// years back to one ahead in a vdir calendar, and then again 20,000 (18,000
// and 200) in the same window. First sync: A, B, A, after which both hold
// both calendars; then, in each of five rounds, each edits 10 events, adds 5
// and deletes 5, and A, B, A sync again, the fastest round counting. A run
// that changes little should cost about what changed, whatever is stored. The baseline does the same work by
// hand on two more users of the same cloud, reading the same calendar folders: the event store's query,
// mirrors saved 200 a modification, the partner's zone changes from a kept token, and the own mirrors,
// shadows and partner mirrors written in one save a pass, found again through one fetch into key maps.
#include "Platform/CloudKit/LocalCloud.h"
#include "SampleCloudRecords.h"
#include "SecondsTaken.h"
#include "SyncCouple.h"
#include "Tandri/Cloud/EventMirrorRecord.h"
#include "Tandri/Cloud/ZoneChangeFeed.h"
#include "Tandri/Model/LocalEventShadow.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;
namespace cloudkit = platform::cloudkit;
using platform::Date;
using platform::persistence::FetchDescriptor;

namespace tandri {
namespace {

using namespace bench;
using namespace bench::couple;

// Additions and deletions are equal in number, so the calendar keeps its size from round to round
// and later rounds stay comparable with earlier ones.
constexpr int edited = 10, added = 5, deleted = 5;
constexpr int incrementalRounds = 5;

// The user's week in a round: some events edited, some added, as many others deleted.
void editCalendar(const fs::path& folder, const std::string& user, const CoupleSize& size, int round) {
    // All numbers below count on from seriesCount, so files numbered under it are never touched.
    // With 4,500 singles and 50 series, round 2 edits 53, 150 and so on up to 926, adds 4560 to
    // 4564 and deletes 1150, 1157 and so on up to 1178. Over the five rounds the three ranges stay
    // apart, and no number comes up twice. Raising the rounds or the counts means checking that
    // again.
    const int first = size.seriesCount;
    for (int i = 0; i < edited; ++i)
        writeEvent(folder, user, size, first + 1 + i * 97 + round, round);
    for (int i = 0; i < added; ++i)
        writeEvent(folder, user, size, size.singleEvents + first + round * added + i, 0);
    // fs::remove returns false for a missing file instead of throwing, so a wrong number would
    // quietly delete nothing. The numbers have to name files that exist.
    for (int i = 0; i < deleted; ++i)
        fs::remove(folder / (user + "-event-" + std::to_string(first + 1000 + round * 50 + i * 7) + ".ics"));
}

// The by-hand device: the same store query, cloud calls and model writes
// without the run's bookkeeping.
struct HandDevice : Device {
    // The base is built first, so its store is ready when the calendar list is taken from it. The
    // list is read once, which means the calendar folder must be filled before the device is made.
    HandDevice(const fs::path& folder, const fs::path& calendars, const std::string& memberID,
               cloudkit::LocalCloud& cloud)
        : Device(folder, calendars, memberID, containerOnFile(cloud, memberID)),
          calendars(store->calendars()) {}

    // The own zone and its root, shared read-write, accepted by the partner.
    void shareWith(HandDevice& partner) {
        // Sharing goes one way: this device's zone becomes readable for the partner. Both devices
        // have to call it before either syncs, since partner and partnerZone are set by the other
        // side's call.
        auto& database = container().privateCloudDatabase();
        database.modifyRecordZones({cloudkit::RecordZone{ownZone}}, {});
        cloudkit::Record root("CoupleSpace", rootID);
        cloudkit::Record share = cloudkit::Record::makeShare(root);
        share.share().setPublicPermission(cloudkit::ShareParticipantPermission::readWrite);
        // The share's ID is kept aside to find its saved copy in the results. The URL is read from
        // that copy, as CloudKit gives a share its URL when the server saves it.
        const auto shareID = share.recordID();
        const auto saved = database.modifyRecords({root, share}, {}, cloudkit::SavePolicy::allKeys, true);
        const auto& url = std::get<cloudkit::Record>(*saved.saveResults.find(shareID)).share().url();
        partner.container().acceptShares({*partner.container().fetchShareMetadata(*url)});
        // ownZone names its owner with the current-user placeholder, which in the partner's
        // container would mean the partner. The zone is therefore named here by the owner's real
        // user name.
        partner.partnerZone = cloudkit::ZoneID{"CoupleSpace", user};
        partner.partner = user;
    }

    // One pass in three parts: compare the calendar with the shadows and collect what changed,
    // upload that, then apply the partner's changes since the last token. Uploading comes before
    // fetching, and so A, B, A is enough: B fetches what A sent in its first pass, and A's second
    // pass fetches what B sent.
    void sync() {
        // Moving the clock on by a minute gives each pass its own upload and deletion times.
        clock->set(clock->now().addingSeconds(60));
        auto& context = models->mainContext();
        // Own mirrors are found by mirror key, as the calendar side produces those. The partner's
        // are found by record name, the one thing a deletion in the change feed carries.
        std::unordered_map<std::string, std::shared_ptr<EventMirror>> ownMirrors, partnerMirrors;
        for (auto& mirror : context.fetch(FetchDescriptor<EventMirror>()))
            (mirror->ownerMemberID == user ? ownMirrors : partnerMirrors)
                .emplace(mirror->ownerMemberID == user ? mirror->mirrorKey : *mirror->cloudKitRecordName,
                         mirror);
        std::unordered_map<std::string, std::shared_ptr<LocalEventShadow>> shadows;
        for (auto& shadow : context.fetch(FetchDescriptor<LocalEventShadow>()))
            shadows.emplace(shadow->id, shadow);

        std::vector<cloudkit::Record> uploads;
        // Keys met in this pass's query; a live shadow whose key is missing from it is taken as
        // deleted further down.
        std::set<std::string> current;
        const auto upload = [&](const std::shared_ptr<EventMirror>& mirror) {
            uploads.push_back(makeEventMirrorRecord(*mirror, ownZone, rootID, std::nullopt));
        };
        // The start of the window is fixed and its end moves forward with the clock, so an event
        // cannot drop out merely because time passes. That matters because whatever the query
        // leaves out is treated as deleted.
        for (const auto& event :
             store->events(pairingDay, clock->now().addingSeconds(365 * day), calendars).events) {
            auto mirror = mirrorOf(event);
            current.insert(mirror->mirrorKey);
            const std::string fingerprint = fingerprintOf(*mirror);
            // For an unknown key operator[] puts an empty pointer into the map. It is filled in
            // just below, before the tombstone loop dereferences every entry.
            auto& shadow = shadows[mirror->mirrorKey];
            // An unchanged event stops here, with no write and no upload. One that was tombstoned
            // and is back goes on even with an equal fingerprint, so that it is sent again.
            if (shadow && shadow->fingerprint == fingerprint && !shadow->isTombstone)
                continue;
            if (!shadow) {
                shadow = std::make_shared<LocalEventShadow>(
                    LocalEventShadow{.id = mirror->mirrorKey,
                                     .localEventIdentifier = event.eventIdentifier,
                                     .calendarIdentifier = event.calendar.calendarIdentifier,
                                     .occurrenceStartDate = mirror->occurrenceStartDate,
                                     .cloudKitRecordName = *mirror->cloudKitRecordName});
                context.insert(shadow);
            }
            shadow->fingerprint = fingerprint;
            shadow->isTombstone = false;
            shadow->lastUploadedAt = clock->now();
            // A known mirror takes the new values in place, and the pointer is switched to the
            // stored object, so the model holds one mirror a key and the upload is made from that
            // one.
            if (const auto stored = ownMirrors.find(mirror->mirrorKey); stored != ownMirrors.end()) {
                stored->second->assignFieldsExceptKeys(*mirror);
                mirror = stored->second;
            } else {
                context.insert(mirror);
            }
            upload(mirror);
        }
        // A deletion is sent as a changed record with deletedAt set; the record itself stays in
        // the cloud. The tombstone flag keeps later passes from sending it again.
        for (auto& [key, shadow] : shadows)
            if (!shadow->isTombstone && !current.contains(key)) {
                shadow->isTombstone = true;
                shadow->lastUploadedAt = clock->now();
                // Shadows made in this pass have their key in current, so one that gets here comes
                // from an earlier pass, which stored its mirror as well. at() throws if that
                // pairing is ever broken.
                const auto& mirror = ownMirrors.at(key);
                mirror->deletedAt = clock->now();
                upload(mirror);
            }
        bench::saveInBatches(container().privateCloudDatabase(), std::move(uploads));

        // The token is empty on the first pass, which brings the whole zone; after that only what
        // changed since the last fetch comes back.
        auto changes = container().sharedCloudDatabase().fetchZoneChanges(partnerZone, token, desiredKeys);
        token = changes.changeToken;
        for (const auto& record : changes.changedRecords) {
            // The zone also holds the CoupleSpace root, which is no event and is passed over.
            if (record.recordType() != eventMirrorRecordType)
                continue;
            auto mirror = eventMirrorFromRecord(record);
            // The owner decides which map a mirror lands in at the start of the next pass, so it
            // is set to the partner whatever the record says.
            mirror->ownerMemberID = partner;
            if (const auto stored = partnerMirrors.find(*mirror->cloudKitRecordName);
                stored != partnerMirrors.end())
                stored->second->assignFieldsExceptKeys(*mirror);
            else
                context.insert(partnerMirrors.emplace(*mirror->cloudKitRecordName, mirror).first->second);
        }
        // Records really removed from the zone end up here. The partner's deletions from this
        // class do not: they arrive above as changed records.
        for (const auto& removed : changes.deletedRecords)
            if (const auto stored = partnerMirrors.find(removed.recordID.recordName);
                stored != partnerMirrors.end())
                context.remove(stored->second);
        // Shadows, own mirrors and partner mirrors are all written by this one save.
        context.save();
    }

    std::shared_ptr<EventMirror> mirrorOf(const platform::eventkit::Event& event) const {
        const Date occurrence = event.occurrenceDate.value_or(event.startDate);
        // Occurrences of a series share an event identifier, so the date is needed to tell them
        // apart. An event without an occurrence date is keyed by its start, so moving it gives a
        // new key: the old one is tombstoned and the new one uploaded.
        const std::string key = event.eventIdentifier + "|" + std::to_string(occurrence.unixSeconds());
        // The record name comes from std::hash, which is promised to be repeatable only within one
        // run of a program. That is enough here, as both devices and the cloud file live and end
        // with this process.
        return std::make_shared<EventMirror>(
            EventMirror{.id = key,
                        .ownerMemberID = user,
                        .mirrorKey = key,
                        .sourceCalendarID = event.calendar.calendarIdentifier,
                        .sourceCalendarTitle = event.calendar.title,
                        .occurrenceStartDate = occurrence,
                        .startDate = event.startDate,
                        .endDate = event.endDate,
                        .isAllDay = event.isAllDay,
                        .timeZoneIdentifier = event.timeZoneIdentifier.value_or(zone.identifier()),
                        .title = event.title.value_or(""),
                        .location = event.location,
                        .notes = event.notes,
                        .urlString = event.url,
                        .calendarColorHex = "#3A87AD",
                        .visibilityRawValue = "fullDetails",
                        .cloudKitRecordName = "mirror-" + std::to_string(std::hash<std::string>{}(key)),
                        .stableKey = key});
    }
    // These are the fields whose change causes an upload; calendar title and colour are not among
    // them. The line breaks keep neighbouring values apart, and a missing location, notes or URL
    // reads the same as an empty one.
    static std::string fingerprintOf(const EventMirror& mirror) {
        return mirror.title + "\n" + std::to_string(mirror.startDate.unixSeconds()) + "\n" +
               std::to_string(mirror.endDate.unixSeconds()) + "\n" + mirror.location.value_or("") + "\n" +
               mirror.notes.value_or("") + "\n" + mirror.urlString.value_or("") + "\n" +
               mirror.timeZoneIdentifier + (mirror.isAllDay ? "\n1" : "\n0");
    }

    const cloudkit::ZoneID ownZone{"CoupleSpace", cloudkit::currentUserDefaultName};
    const cloudkit::RecordID rootID{"couple-space-root", ownZone};
    const std::vector<std::string> desiredKeys = allDesiredKeys();
    std::vector<platform::eventkit::EventCalendar> calendars;
    std::string partner;
    cloudkit::ZoneID partnerZone;
    // Kept in memory from pass to pass; it is what makes the later fetches small.
    std::optional<cloudkit::ServerChangeToken> token;
};

// The couple's first sync and its fastest incremental round, the app's and by hand.
struct CoupleTimes {
    // Seconds for a whole A, B, A.
    double appFirst, handFirst, appIncremental, handIncremental;
};

CoupleTimes measureCouple(const CoupleSize& size) {
    std::string pattern = (fs::temp_directory_path() / "sync-couple-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::exit(1);
    const fs::path directory = pattern;
    // All four users share one cloud file. The app's couple and the by-hand couple have separate
    // users and so separate zones, while each pair of counterparts reads the same calendar folder.
    auto cloud = cloudkit::LocalCloud::overFile(directory / "cloud.sqlite");
    for (const char* user : {"_anna", "_ben", "_carla", "_dan"})
        cloud.putUser({.userRecordName = user});
    const fs::path annaCalendar = writeCalendar(directory / "anna-calendars", "anna", size);
    const fs::path benCalendar = writeCalendar(directory / "ben-calendars", "ben", size);

    AppDevice anna(directory / "anna", directory / "anna-calendars", "_anna", "_ben",
                   containerOnFile(cloud, "_anna"));
    AppDevice ben(directory / "ben", directory / "ben-calendars", "_ben", "_anna",
                  containerOnFile(cloud, "_ben"));
    pairShares(anna, ben);
    HandDevice carla(directory / "carla", directory / "anna-calendars", "_carla", cloud);
    HandDevice dan(directory / "dan", directory / "ben-calendars", "_dan", cloud);
    carla.shareWith(dan);
    dan.shareWith(carla);

    // Braced initialisers run from left to right, so the app's first sync is timed before the one
    // by hand. 1e9 stands in until the first round's time replaces it through std::min.
    CoupleTimes times{syncRound(anna, ben), syncRound(carla, dan), 1e9, 1e9};
    expectBothHold(anna, ben, size);
    expectBothHold(carla, dan, size);

    // The fastest of a few rounds counts, each side going first in turn.
    for (int edits = 1; edits <= incrementalRounds; ++edits) {
        // The edits are made once, outside the timing, and both couples then sync them, so each
        // side finds the same changes whichever goes first.
        editCalendar(annaCalendar, "anna", size, edits);
        editCalendar(benCalendar, "ben", size, edits);
        const auto runApp = [&] {
            times.appIncremental = std::min(times.appIncremental, syncRound(anna, ben));
        };
        const auto runHand = [&] {
            times.handIncremental = std::min(times.handIncremental, syncRound(carla, dan));
        };
        inTurn(edits, runApp, runHand);
        // Checked after both timings, so the comparison adds nothing to either.
        expectBothHold(anna, ben, size);
        expectBothHold(carla, dan, size);
    }
    fs::remove_all(directory);

    std::printf("%d occurrences a partner; first sync A, B, A: %.3f s, by hand %.3f s; after %d edits, "
                "%d additions and %d deletions a partner, fastest of %d: %.3f s, by hand %.3f s\n",
                size.occurrences(), times.appFirst, times.handFirst, edited, added, deleted,
                incrementalRounds, times.appIncremental, times.handIncremental);
    return times;
}

} // namespace
} // namespace tandri

int main() {
    using namespace tandri;
    const CoupleTimes small = measureCouple({4500, 50});
    // Four times the occurrences with the same number of edits a round. If the cost followed what
    // is stored, the growth ratio below would come out near 4; if it follows what changed, near 1.
    const CoupleTimes large = measureCouple({18000, 200});
    std::printf("ratio sync_first %.2f goal <=3\n", small.appFirst / small.handFirst);
    std::printf("ratio sync_incremental %.2f goal <=2.5\n", small.appIncremental / small.handIncremental);
    std::printf("ratio sync_incremental_growth %.2f goal <=1.5\n",
                large.appIncremental / small.appIncremental);
    return 0;
}
