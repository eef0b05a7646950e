/*
 * Runs two partners' apps in two forked processes over one cloud file and takes them through
 * sharing, syncing, inviting, commenting, a restart and leaving. The test body creates the cloud
 * file and four pipes, forks one child per partner and then only collects their reports and exit
 * statuses. In the children, runAlice and runBob are two halves of one script: a line sent by one
 * is awaited by the other, so a step starts only once the cloud changes it needs are written. A
 * failed check throws and ends that child, and the closed pipe then stops its peer too.
 */
#include "Platform/CloudKit/CloudNotification.h"
#include "Platform/CloudKit/Container.h"
#include "Platform/CloudKit/LocalCloud.h"
#include "Platform/CloudKit/Record.h"
#include "Platform/CloudKit/SavePolicy.h"
#include "Platform/CloudKit/ShareInfo.h"
#include "Platform/CloudKit/ShareParticipant.h"
#include "Platform/CloudKit/UserAccount.h"
#include "Platform/CloudKit/ZoneID.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/TemporaryDirectory.h"
#include "Platform/Foundation/Timer.h"
#include "Tandri/App/PartnerNudge.h"
#include "Tandri/App/PartnerNudgeKind.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Cloud/CloudKitZoneReadiness.h"
#include "Tandri/Cloud/CoupleSpaceSubscriptions.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Model/InvitationStatus.h"
#include "tests/Tandri/Cloud/SampleMirrors.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <variant>
#include <vector>

namespace tandri {
namespace {

namespace cloudkit = platform::cloudkit;

constexpr const char* containerID = "iCloud.app.tandri.Tandri";
constexpr const char* alice = "_alice";
constexpr const char* bob = "_bob";
constexpr int mirrorCount = 300;

// Throws instead of using a gtest expectation: a failure recorded in a forked child would stay in
// the child's copy of the test runner, while an exception reaches forkPartner and is reported.
void check(bool condition, const std::string& failure) {
    if (!condition)
        throw std::runtime_error(failure);
}

// Lines between the two partners' processes; a process that ends closes its
// ends, so the peer's next read comes back empty instead of blocking.
class PeerLine {
public:
    // The read end gets a buffered stream, which may take in more than one line at a time, so a
    // single PeerLine has to do all the reading from it. Neither end is closed here; that happens
    // when the process ends.
    PeerLine(int in, int out) : in_(fdopen(in, "r")), out_(out) {}
    void send(const std::string& line) const {
        const std::string framed = line + "\n";
        // A short write counts as a failure as well. With SIGPIPE ignored in the child, writing to
        // a closed pipe returns -1 and ends up here.
        check(write(out_, framed.data(), framed.size()) == static_cast<ssize_t>(framed.size()),
              "the peer is gone before \"" + line + "\"");
    }
    // The parameter only makes the failure message more precise; it is not compared with what
    // arrives.
    std::string receive(const std::string& awaited = "a line") const {
        std::string line;
        // An int, so that the end of the stream differs from every possible byte value.
        for (int c; (c = std::fgetc(in_)) != EOF && c != '\n';)
            line += static_cast<char>(c);
        // An empty line is a valid result, so the end of the stream is tested separately. Text cut
        // off before its line break also counts as a failure.
        check(!std::feof(in_), "the peer ended before sending " + awaited);
        return line;
    }
    // Takes the very next line and skips nothing, so both scripts have to keep exactly the same
    // order of messages.
    void expect(const std::string& line) const {
        const auto received = receive("\"" + line + "\"");
        check(received == line, "expected \"" + line + "\" from the peer, got \"" + received + "\"");
    }

private:
    std::FILE* in_;
    int out_;
};

// One partner's app in its process: its own device, zone-change folder and zone readiness.
class PartnerApp {
public:
    PartnerApp(const std::filesystem::path& folder, std::string user)
        : user_(std::move(user)), folder_(folder) {
        // Called from the body, when user_ and folder_ are set. Subscriptions are made here and
        // not in start(), so a restart does not repeat them, and pushes from the setup are thrown
        // away.
        start();
        service->configureDatabaseSubscriptions();
        service->configureCommentAlertSubscription(user_, "New comment");
        service->configureNudgeSubscriptions({{PartnerNudgeKind::invitationReceived, "New invitation"}});
        container->takePushNotifications();
    }

    // A new service over the same cloud file and snapshot folder, as after a restart.
    void start() {
        // The old service goes first, before the cloud and the container it works with are
        // replaced.
        service.reset();
        cloud =
            std::make_unique<cloudkit::LocalCloud>(cloudkit::LocalCloud::overFile(folder_ / "cloud.sqlite"));
        // Uses the same device ID on each start, such as "_bob-phone", so the restarted app is the
        // same device to the cloud.
        container =
            std::make_shared<cloudkit::Container>(cloud->container(containerID, {user_, user_ + "-phone"}));
        // The zone readiness is new too. What survives a restart is therefore the cloud file and
        // the snapshot folder, not anything held in memory.
        service = std::make_unique<CloudKitCoupleSpaceService>(container, zoneChanges(), clock, timer,
                                                               std::make_shared<CloudKitZoneReadiness>());
        service->setZoneChangeAccountID(user_);
    }
    // Both processes work in one folder, so the user's name keeps their snapshots apart, as in
    // "_bob-ZoneChanges".
    std::filesystem::path zoneChanges() const { return folder_ / (user_ + "-ZoneChanges"); }

    // The own zone and root, shared read-write with the local cloud's own calls.
    std::string shareOwnZone() {
        // The zone comes before the root that lies in it, and the root before the share that is
        // made from it. Root and share are then saved in one call.
        service->ensureZone();
        cloudkit::Record root = service->ensureShareRoot(user_);
        cloudkit::Record share = cloudkit::Record::makeShare(root);
        share.share().setPublicPermission(cloudkit::ShareParticipantPermission::readWrite);
        const auto shareID = share.recordID();
        const auto saved = container->privateCloudDatabase().modifyRecords(
            {root, share}, {}, cloudkit::SavePolicy::changedKeys, true);
        check(!saved.overallError, "sharing the own zone failed");
        // Read from the saved copy, because the local share object has no link from the cloud yet.
        return *std::get<cloudkit::Record>(*saved.saveResults.find(shareID)).share().url();
    }
    void accept(const std::string& url) {
        const auto metadata = container->fetchShareMetadata(url);
        // The metadata is tested first, so a link that leads to nothing fails the check without
        // being dereferenced.
        check(metadata && !container->acceptShares({*metadata}).overallError, "accepting " + url + " failed");
    }
    // Finds a zone only after its share was accepted; before that the partner's zone is not among
    // the shared ones and this throws.
    cloudkit::ZoneID zoneOf(const std::string& owner) {
        for (const auto& zoneID : service->fetchSharedCoupleSpaceZoneIDs())
            if (zoneID.ownerName == owner)
                return zoneID;
        throw std::runtime_error(user_ + " has no zone of " + owner);
    }
    // The alerts pushed to this device since the last look.
    std::vector<cloudkit::CloudNotification> alerts(const std::string& subscriptionID) {
        // Takes all pending pushes, including those of other subscriptions, which are dropped.
        // Looking for a second kind of alert afterwards would find only newer ones.
        std::vector<cloudkit::CloudNotification> alerts;
        for (const auto& userInfo : container->takePushNotifications()) {
            const auto notification = cloudkit::CloudNotification::fromUserInfo(userInfo);
            if (notification && notification->subscriptionID == subscriptionID)
                alerts.push_back(*notification);
        }
        return alerts;
    }
    std::vector<std::shared_ptr<EventComment>> commentsIn(const cloudkit::ZoneID& zoneID,
                                                          const std::vector<cloudkit::ZoneID>& accepted) {
        for (auto& [zone, comments] : service->fetchEventComments(accepted))
            if (zone == zoneID)
                return comments;
        // A zone that is not in the result looks the same as a zone without comments.
        return {};
    }
    // Reads through the service again on each call, so it sees what the peer has saved in the
    // meantime.
    std::shared_ptr<EventComment> commentNamed(const std::string& id, const cloudkit::ZoneID& zoneID,
                                               const std::vector<cloudkit::ZoneID>& accepted) {
        for (auto& comment : commentsIn(zoneID, accepted))
            if (comment->id == id)
                return comment;
        throw std::runtime_error(user_ + " does not read comment " + id);
    }

    std::shared_ptr<platform::Clock> clock = platform::Clock::system();
    platform::ManualTimer timer;
    std::unique_ptr<cloudkit::LocalCloud> cloud;
    std::shared_ptr<cloudkit::Container> container;
    // Declared after the clock, timer, cloud and container, so it is destroyed before them.
    std::unique_ptr<CloudKitCoupleSpaceService> service;

private:
    std::string user_;
    std::filesystem::path folder_;
};

std::vector<std::shared_ptr<EventMirror>> mirrorsOfAlice() {
    std::vector<std::shared_ptr<EventMirror>> mirrors;
    // Gives the keys "key-1000" to "key-1299". The first of them is the event that the comments
    // below belong to.
    for (int index = 0; index < mirrorCount; ++index)
        mirrors.push_back(cloudtest::mirror("key-" + std::to_string(1000 + index)));
    return mirrors;
}

EventComment comment(const std::string& id, const std::string& author, const std::string& body) {
    return EventComment{.id = id,
                        .eventMirrorID = "key-1000",
                        .authorMemberID = author,
                        .body = body,
                        .createdAt = platform::Date{800000100}};
}

// Alice's half of the script. She sends her link before waiting for bob's, while he waits first
// and sends afterwards, so the two never wait for each other at the same time.
void runAlice(PartnerApp& app, const PeerLine& bobLine) {
    bobLine.send(app.shareOwnZone());
    app.accept(bobLine.receive());
    // Both sides confirm before any data is written, so each partner already has access to the
    // other's zone when the first records appear.
    bobLine.send("accepted");
    bobLine.expect("accepted");

    // Saved before "invited" is sent, so that bob finds both the mirrors and the invitation when
    // he reads.
    app.service->saveMirrorsForSync(mirrorsOfAlice());
    EventInvitation invitation{.id = "invitation-1",
                               .creatorMemberID = alice,
                               .inviteeMemberID = bob,
                               .title = "Dinner",
                               .startDate = platform::Date{800000000},
                               .endDate = platform::Date{800003600},
                               .createdAt = platform::Date{799990000},
                               .updatedAt = platform::Date{799990000}};
    invitation.setStatus(InvitationStatus::pending);
    app.service->saveInvitation(invitation, alice);
    bobLine.send("invited");

    bobLine.expect("commented");
    // Covers everything pushed since the app was set up, so her own saves must not have raised a
    // comment alert either.
    const auto commentAlerts = app.alerts(commentAlertSubscriptionID);
    check(commentAlerts.size() == 1 && commentAlerts[0].recordID &&
              commentAlerts[0].recordID->recordName == "comment-bob",
          "alice got " + std::to_string(commentAlerts.size()) + " comment alerts, not one for bob's comment");
    // Bob wrote into alice's own zone, so she needs no accepted zones to find the comment.
    const auto read = app.commentNamed("comment-bob", app.service->zoneID(), {});
    check(read->authorMemberID == bob && read->body == "Count me in", "alice reads bob's comment wrongly");
    bobLine.send("read comment");

    bobLine.expect("accepted invitation");
    // Also read from her own zone: bob's answer changes the invitation where she created it.
    const auto invitations = app.service->fetchEventInvitations({});
    check(std::ranges::any_of(invitations,
                              [](const auto& read) {
                                  return read->id == "invitation-1" &&
                                         read->status() == InvitationStatus::accepted;
                              }),
          "alice does not read the invitation as accepted");
    bobLine.send("read accepted");

    bobLine.expect("forged");
    // Bob saved this comment with alice's member ID as author. Reading it must give bob, the
    // account that saved it, and not the name written into the comment.
    check(app.commentNamed("comment-forged", app.service->zoneID(), {})->authorMemberID == bob,
          "alice reads a comment bob forged as hers as her own");
    bobLine.send("read forged");
    // Keeps this process alive until bob has finished. If it ended earlier, his last line would
    // find no reader and his half would fail.
    bobLine.expect("left");
}

// Bob's half of the script, which mirrors alice's line by line. A step added to one half needs its
// counterpart in the other, or both stop with a failure.
void runBob(PartnerApp& app, const PeerLine& aliceLine) {
    const auto ownURL = app.shareOwnZone();
    app.accept(aliceLine.receive());
    aliceLine.send(ownURL);
    aliceLine.expect("accepted");
    aliceLine.send("accepted");
    // Can only be looked up now, after the share has been accepted. The ID is a copy and stays
    // valid across the restart below.
    const auto aliceZone = app.zoneOf(alice);

    aliceLine.expect("invited");
    // Alice's script writes no nudge itself, so the single alert shows that saving the invitation
    // produced one.
    const auto nudges = app.alerts(nudgeSubscriptionID(PartnerNudgeKind::invitationReceived));
    check(nudges.size() == 1 && nudges[0].recordID &&
              nudges[0].recordID->recordName ==
                  PartnerNudge::recordName(PartnerNudgeKind::invitationReceived, "invitation-1"),
          "bob got " + std::to_string(nudges.size()) + " invitation nudges, not one for alice's invitation");
    // Besides checking the 300 mirrors, this first read leaves the snapshot on disk from which the
    // restarted app continues.
    const auto mirrors = app.service->fetchSharedEventMirrors({aliceZone}).mirrors;
    check(mirrors.size() == mirrorCount &&
              std::ranges::all_of(mirrors, [](const auto& mirror) { return mirror->ownerMemberID == alice; }),
          "bob reads " + std::to_string(mirrors.size()) + " mirrors, not alice's " +
              std::to_string(mirrorCount));
    // The zone belongs to alice, so bob has to write to it through his shared database and not his
    // private one.
    app.service->saveCommentsForSync(
        {std::make_shared<EventComment>(comment("comment-bob", bob, "Count me in"))}, aliceZone,
        app.container->sharedCloudDatabase());
    aliceLine.send("commented");

    aliceLine.expect("read comment");
    // Takes the invitation as alice saved it, changes only its status and saves it back under
    // bob's name.
    const auto invitations = app.service->fetchEventInvitations({aliceZone});
    const auto invitation =
        std::ranges::find_if(invitations, [](const auto& read) { return read->id == "invitation-1"; });
    check(invitation != invitations.end(), "bob does not read alice's invitation");
    (*invitation)->setStatus(InvitationStatus::accepted);
    app.service->saveInvitation(**invitation, bob);
    aliceLine.send("accepted invitation");
    aliceLine.expect("read accepted");

    // Attached just before the restart, so a line with mode=delta can only come from a read made
    // after it.
    auto log = std::make_shared<platform::CapturingLogSink>();
    platform::LogSinkAttachment attachment{log};
    // The new service has nothing in memory, so a delta read is possible only from the snapshot on
    // disk. The full count of 300 shows that the stored mirrors and the fetched changes were put
    // together.
    app.start();
    check(app.service->fetchSharedEventMirrors({aliceZone}).mirrors.size() == mirrorCount,
          "bob reads alice's mirrors wrongly after the restart");
    const auto lines = log->messages();
    check(std::ranges::any_of(lines,
                              [](const auto& line) { return line.find("mode=delta") != std::string::npos; }),
          "bob's read after the restart was not a delta read");

    app.service->saveCommentsForSync(
        {std::make_shared<EventComment>(comment("comment-forged", alice, "I agree"))}, aliceZone,
        app.container->sharedCloudDatabase());
    // Bob's own view is checked too: the author has to be corrected for the writer as well as for
    // the zone's owner.
    check(app.commentNamed("comment-forged", aliceZone, {aliceZone})->authorMemberID == bob,
          "bob reads the comment he forged as alice's");
    aliceLine.send("forged");
    aliceLine.expect("read forged");

    // Fetched after the restart, because start() replaced the container and a reference from the
    // old one would no longer be valid.
    auto& shared = app.container->sharedCloudDatabase();
    // The path is worked out while the zone is still joined. The check that the file exists gives
    // the later check for its absence a meaning.
    const auto snapshot =
        app.zoneChanges() / *app.service->zoneChanges().snapshotFileName(aliceZone, shared).fileName;
    check(std::filesystem::exists(snapshot), "bob has no snapshot of alice's zone to forget");
    // Leaving has two effects, tested one by one below: alice's zone disappears from the shared
    // database, and its local snapshot is removed.
    app.service->deleteAcceptedSharedZones({alice});
    const auto joined = app.service->fetchSharedCoupleSpaceZoneIDs();
    check(std::ranges::none_of(joined, [](const auto& zoneID) { return zoneID.ownerName == alice; }),
          "alice's zone is still in bob's shared database");
    check(!std::filesystem::exists(snapshot), "bob's snapshot of alice's zone is still there");
    aliceLine.send("left");
}

struct Pipe {
    Pipe() { check(pipe(ends) == 0, "pipe failed"); }
    // The first is the end to read from, the second the end to write to. There is no destructor
    // that closes them, because parent and children each keep different ends.
    int ends[2];
};

// Runs the partner in a child that keeps only its own pipe ends; a failure
// goes to the test as the exit status and a message on the report pipe.
pid_t forkPartner(const std::function<void()>& role, int in, int out, Pipe& report,
                  const std::vector<int>& allEnds) {
    // The parent returns at once with the child's process ID. The child never returns from this
    // function, so it cannot run on into the rest of the test.
    const pid_t child = fork();
    if (child != 0)
        return child;
    // Writing to a peer that is gone is then a failure with a message, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    // A reader sees the end of a pipe only when all copies of its write end are closed. Of the
    // eight inherited ends, alice keeps toAlice for reading, toBob for writing and her report for
    // writing, and closes the other five.
    for (int fd : allEnds)
        if (fd != in && fd != out && fd != report.ends[1])
            close(fd);
    int status = 0;
    std::string failure;
    try {
        // The app is created and destroyed inside this call, also when a check throws, so it is
        // gone before the process exits.
        role();
    } catch (const std::exception& error) {
        failure = error.what();
        status = 1;
    }
    (void)!write(report.ends[1], failure.data(), failure.size());
    // Leaves without running the exit handlers or flushing the output buffers that were copied
    // from the parent.
    _exit(status);
}

std::string readAll(int fd) {
    std::string text;
    char buffer[256];
    // Ends when all write ends are closed, so for a report pipe this also waits until the child
    // has finished.
    for (ssize_t count; (count = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(count));
    close(fd);
    return text;
}

int exitStatusOf(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal has no exit status and gives -1, so a crash fails the test even
    // with an empty report.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CoupleSpaceTwoProcessTest, TwoPartnersInTwoProcessesShareSyncInviteCommentRestartAndLeave) {
    TemporaryDirectory folder;
    {
        // Made before forking: no process inherits an open cloud file.
        auto cloud = cloudkit::LocalCloud::overFile(folder.path() / "cloud.sqlite");
        cloud.putUser(cloudkit::UserAccount{alice});
        cloud.putUser(cloudkit::UserAccount{bob});
    }
    // The first two pipes are named after the partner who reads from them; the other two run from
    // a child to the test.
    Pipe toAlice, toBob, aliceReport, bobReport;
    const std::vector<int> all{toAlice.ends[0],   toAlice.ends[1],     toBob.ends[0],
                               toBob.ends[1],     aliceReport.ends[0], aliceReport.ends[1],
                               bobReport.ends[0], bobReport.ends[1]};
    // The app is built inside the role, after the fork, so each process opens the cloud file for
    // itself. The captured variables are the child's own copies.
    const pid_t aliceProcess = forkPartner(
        [&] {
            PartnerApp app(folder.path(), alice);
            runAlice(app, PeerLine(toAlice.ends[0], toBob.ends[1]));
        },
        toAlice.ends[0], toBob.ends[1], aliceReport, all);
    const pid_t bobProcess = forkPartner(
        [&] {
            PartnerApp app(folder.path(), bob);
            runBob(app, PeerLine(toBob.ends[0], toAlice.ends[1]));
        },
        toBob.ends[0], toAlice.ends[1], bobReport, all);
    // The parent holds copies too. If it kept a write end open, the report reads below would never
    // end, and a partner waiting for a dead peer would hang.
    for (int fd : all)
        if (fd != aliceReport.ends[0] && fd != bobReport.ends[0])
            close(fd);

    // The reports are read before waiting for the exit statuses, so a child cannot get stuck on a
    // full pipe. Bob's message stays in his pipe while alice's is being read.
    const auto aliceFailure = readAll(aliceReport.ends[0]);
    const auto bobFailure = readAll(bobReport.ends[0]);
    EXPECT_EQ(exitStatusOf(aliceProcess), 0) << aliceFailure;
    EXPECT_EQ(exitStatusOf(bobProcess), 0) << bobFailure;
}

} // namespace
} // namespace tandri
