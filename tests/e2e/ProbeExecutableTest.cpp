/*
 * Launches the program with probe switches and checks what it prints to standard error. A test
 * makes one rig, starts the program through it step after step, and compares the returned lines
 * with exact text or with patterns. The launches are separate processes, so a later step sees the
 * work of an earlier one through the rig's folders and cloud file, and the steps must keep their
 * order. Identifiers and links are cut out of one run's lines and handed to the next as arguments.
 */
#include "tests/e2e/ProbeExecutableRig.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tandri::test_support {
namespace {

using Lines = std::vector<std::string>;

// A whole second a day from now, so every run of the suite reads it within its windows.
platform::Date tomorrow() {
    // The cast drops the fraction of the second: 1000.7 s becomes 1000, and the result is 87400.
    // The start is passed on as date-time text and later compared as an exact epoch, so it has to
    // survive that trip unchanged.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return platform::Date::fromUnixSeconds(
        static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(now).count() + 86400));
}

TEST(ProbeExecutable, WithoutASwitchTheRunWritesNothing) {
    ProbeExecutableRig rig;
    EXPECT_EQ(rig.run({}), Lines{});
    // A blank title after the delete switch counts as no request: the run neither deletes nor
    // reports a failure. Seeding the profile name is silent too.
    EXPECT_EQ(rig.run({"-KovaltSeedProfileName", "Ana", "-KovaltDeleteSeriesTitled", " "}), Lines{});
    EXPECT_EQ(rig.run({"-KovaltForceSync"}), Lines{});
}

// A misspelt switch selects nothing; the launcher names it, once, and the run goes on.
TEST(ProbeExecutable, AnArgumentThatNamesNoSwitchIsWarnedAboutOnce) {
    // The exact comparison also shows that the known switch and its value "Ana" raise no warning.
    // With "=1" attached, the share probe's name is no longer recognised, so none of that probe's
    // own lines appear. The two unknown names are reported in the order given.
    ProbeExecutableRig rig;
    EXPECT_EQ(
        rig.run({"-KovaltSeedProfileName", "Ana", "-KovaltShareProbe=1", "-KovaltTypo", "-KovaltTypo"}),
        (Lines{"tandri: warning: the app reads no launch argument -KovaltShareProbe=1; passed on as given",
               "tandri: warning: the app reads no launch argument -KovaltTypo; passed on as given"}));
}

TEST(ProbeExecutable, CalendarEventSwitchesSeedMoveDumpAndDeleteInTheAppCalendar) {
    ProbeExecutableRig rig;
    const platform::Date start = tomorrow(), end = start.addingSeconds(1800);
    // The move switch takes no distance; the test expects it to shift the event by one hour, hence
    // 3600 on top of the start.
    const std::string startEpoch = platform::epochText(start),
                      movedEpoch = platform::epochText(start.addingSeconds(3600));
    const Lines seedSwitches{"-KovaltSeedCalendarEvent",
                             "-KovaltSeedCalendarEventTitle",
                             "Kovalt Probe",
                             "-KovaltSeedCalendarEventStart",
                             platform::internetDateTimeText(start),
                             "-KovaltSeedCalendarEventEnd",
                             platform::internetDateTimeText(end)};
    const Lines seeded = rig.run(seedSwitches);
    expectLines(seeded, {"Kovalt seeded calendar event: <id>"});
    // Needed although the line above compares sizes: a failed ASSERT inside expectLines leaves
    // that helper and not this test, and front() must not be called on an empty list.
    ASSERT_EQ(seeded.size(), 1u);
    const std::string eventID = seeded.front().substr(std::string("Kovalt seeded calendar event: ").size());
    // Seeding again with the same title and times must give the same identifier, so the seed finds
    // its earlier event instead of adding a second one. The count=1 in the move below relies on
    // this.
    EXPECT_EQ(rig.run(seedSwitches), seeded);

    const std::string dumpLine =
        "KovaltDiag eventIdentifiers calendar=Kovalt | title=Kovalt Probe | occurrence=";
    // The dump is asked for first but printed last, and it already shows the moved time: the
    // program runs its probes in an order of its own, not that of the arguments.
    const Lines moved =
        rig.run({"-KovaltDumpEventIdentifiers", "Kovalt", "-KovaltMoveCalendarEventTitled", "Kovalt Probe"});
    ASSERT_EQ(moved.size(), 3u);
    EXPECT_EQ(moved[0], "KovaltDiag moveCalendarEvent succeeded title=Kovalt Probe count=1");
    EXPECT_EQ(moved[1], "KovaltDiag dumpEventIdentifiers prefix=Kovalt count=1");
    EXPECT_TRUE(moved[2].starts_with(dumpLine + movedEpoch + " | start=" + movedEpoch + " | allDay=false"))
        << moved[2];
    // The move must keep the event's identifier. The separators on both sides make the whole
    // identifier match, while the value of stableKey is left open.
    EXPECT_NE(moved[2].find(" | eventID=" + eventID + " | stableKey="), std::string::npos) << moved[2];

    expectLines(rig.run({"-KovaltSeedDailySeriesTitled", "Walk"}),
                {"KovaltDiag seedDailySeries succeeded title=Walk id=<id>"});
    // A negative occurrence is raised to the first one, so -3 is reported as from=0. The pattern
    // accepts whatever epochs are printed, so this checks the five entries on either side and not
    // how far they moved.
    expectLines(rig.run({"-KovaltMoveSeriesTitled", "Walk", "-KovaltMoveSeriesFromOccurrence", "-3"}),
                {"KovaltDiag moveSeries succeeded title=Walk from=0 before=[0:<id>@<epoch> 1:<id>@<epoch> "
                 "2:<id>@<epoch> 3:<id>@<epoch> 4:<id>@<epoch>] after=[0:<id>@<epoch> 1:<id>@<epoch> "
                 "2:<id>@<epoch> 3:<id>@<epoch> 4:<id>@<epoch>]"});
    // The plus sign is accepted and +5 is read as 5. The series has occurrences 0 to 4, so 5 is
    // the first index past its end. The failure is only printed; the rig still requires the run to
    // exit with 0.
    EXPECT_EQ(rig.run({"-KovaltMoveSeriesTitled", "Walk", "-KovaltMoveSeriesFromOccurrence", "+5"}),
              Lines{"KovaltDiag moveSeries failed: no occurrence 5 titled 'Walk'"});
    // The prefix holds formatting placeholders and must come back unchanged, as plain text. Here
    // too the lines follow the program's order: event deleted, dump, series deleted, although the
    // series switch comes first.
    EXPECT_EQ(rig.run({"-KovaltDeleteSeriesTitled", "Walk", "-KovaltDeleteCalendarEventTitled",
                       "Kovalt Probe", "-KovaltDumpEventIdentifiers", "%@ %d {}"}),
              (Lines{"KovaltDiag deleteCalendarEvent succeeded title=Kovalt Probe count=1",
                     "KovaltDiag dumpEventIdentifiers prefix=%@ %d {} count=0",
                     "KovaltDiag deleteSeries succeeded title=Walk count=1"}));
}

TEST(ProbeExecutable, ASeedWithoutUsableTimesTakesTheDefaultOnes) {
    ProbeExecutableRig rig;
    // Three starts that must be refused: one with a fraction of a second, one without a time zone,
    // and one on 30 February, a day that does not exist. The end is well formed, so a usable end
    // alone does not rescue the seed.
    for (const char* start : {"2030-01-01T10:00:00.5Z", "2030-01-01T10:00:00", "2030-02-30T10:00:00Z"}) {
        expectLines(rig.run({"-KovaltSeedCalendarEvent", "-KovaltSeedCalendarEventStart", start,
                             "-KovaltSeedCalendarEventEnd", "2030-03-01T11:00:00Z"}),
                    {"Kovalt seeded calendar event: <id>"});
    }
    // No title was given, so the dump looks for the default one. The times are not compared; the
    // evidence is that three different bad starts ended on a single event.
    const Lines dump = rig.run({"-KovaltDumpEventIdentifiers", "Kovalt E2E"});
    EXPECT_EQ(dump.front(), "KovaltDiag dumpEventIdentifiers prefix=Kovalt E2E count=1")
        << "each seed reused the event";
}

TEST(ProbeExecutable, CloudAndShareSwitchesPrepareALinkThePartnersRunOpens) {
    ProbeExecutableRig rig;
    // Seven switches in one launch. expectLines compares by position, so this fixes the order of
    // the output as well: the shared read comes first, and sharing is stopped before the new link
    // is made. The one listed participant is not counted as a requester, hence count=0 and
    // added=0.
    expectLines(
        rig.run({"-KovaltCloudKitWriteProbe", "-KovaltShareProbe", "-KovaltPreparePairingShare",
                 "-KovaltStopICloudSharing", "-KovaltSharedReadProbe", "-KovaltListShareRequesters",
                 "-KovaltApproveShareRequesters"}),
        {"Kovalt shared read probe:", "Shared Zones: 0", "EventMirror: 0", "EventComment: 0",
         "EventInvitation: 0", "CalendarAccessRequest: 0", "Kovalt shared read probe proves no access: true",
         "Kovalt stop sharing probe succeeded", "KovaltPairingShareURL: https://www.icloud.com/share/<token>",
         "KovaltDiag shareProbe environment=Production account=available",
         "KovaltDiag shareProbe record only: ok elapsed=<epoch>ms",
         "KovaltDiag shareProbe link share: ok elapsed=<epoch>ms",
         "KovaltDiag shareProbe invite-only share: ok elapsed=<epoch>ms",
         "KovaltDiag shareProbe invite-only share + access requests: ok elapsed=<epoch>ms",
         "KovaltDiag shareProbe finished",
         "KovaltDiag shareRequesters share=Share-<uuid> publicPermission=3 allowsAccessRequests=false "
         "url=true participants=[role=1,acceptance=2,permission=3,approvedRequester=false,"
         "userRecordID=true] count=0 requesters=[]",
         "KovaltDiag approveShareRequesters succeeded added=0 after: share=Share-<uuid> publicPermission=3 "
         "allowsAccessRequests=false url=true participants=[role=1,acceptance=2,permission=3,"
         "approvedRequester=false,userRecordID=true] count=0 requesters=[]"});
    const Lines prepared = rig.run({"-KovaltPreparePairingShare"});
    ASSERT_EQ(prepared.size(), 1u);
    const std::string link = prepared.front().substr(std::string("KovaltPairingShareURL: ").size());

    // Ben has opened the app once, so the run that opens the link knows his member ID and
    // prepares the share back at once.
    EXPECT_EQ(rig.run(Lines{"-KovaltForceSync"}, "ben"), Lines{});
    expectLines(rig.run(Lines{"-KovaltAcceptShareURL", link}, "ben"),
                {"Kovalt accept share probe handled metadata owner=_<token>"});
    // outgoingShare=1 although Ben was never given the switch that prepares a link: opening Ana's
    // link made his share back. The sync adds no line, so the two lines both belong to the
    // recovery.
    expectLines(
        rig.run(Lines{"-KovaltRecoverExistingICloudData", "-KovaltForceSync"}, "ben"),
        {"KovaltDiag recoverExistingICloudData snapshot privateZone=1 outgoingShare=1 sharedZones=1 "
         "lookupFailed=0",
         "KovaltDiag recoverExistingICloudData result phase=idle partner=_<token> hasStartedPairing=1 "
         "displayName= pairingDate=<date> partnerMirrors=0 comments=0 invitations=0 error=none"});
    // Text that is not a link is passed over without a line. The address below has the right form
    // but an unknown token, so that one is looked up and its failure reported.
    EXPECT_EQ(rig.run(Lines{"-KovaltAcceptShareURL", "not a link", "-KovaltRequestShareAccessURL",
                            "no link either"},
                      "ben"),
              Lines{});
    const Lines guessed =
        rig.run(Lines{"-KovaltAcceptShareURL", "https://www.icloud.com/share/0guessed"}, "ben");
    ASSERT_EQ(guessed.size(), 1u);
    EXPECT_TRUE(guessed.front().starts_with("Kovalt accept share probe failed: <CKError 11 (unknownItem)"))
        << guessed.front();
}

TEST(ProbeExecutable, InvitationSwitchesSeedAcceptWithdrawAndListAcrossTwoAccounts) {
    ProbeExecutableRig rig;
    pairAnaAndBen(rig);
    const Lines seeded = rig.run({"-KovaltSeedInvitation"}, "ana");
    expectLines(seeded, {"KovaltDiag seedInvitation succeeded id=<uuid> title=Kovalt E2E Smoke Test"});
    ASSERT_EQ(seeded.size(), 1u);
    // Skips the three characters of "id=" and takes 36, the length of a UUID: 32 hex digits and 4
    // hyphens.
    const std::string id = seeded.front().substr(seeded.front().find("id=") + 3, 36);
    // Ben names no invitation; the switch finds the one Ana sent. The listing in the same launch
    // already shows it as accepted.
    EXPECT_EQ(rig.run(Lines{"-KovaltAcceptInvitation", "-KovaltProbeInvitations"}, "ben"),
              (Lines{"KovaltDiag acceptInvitation succeeded id=" + id,
                     "KovaltDiag invitations count=1 entries=[" + id + ":accepted]"}));
    expectLines(rig.run(Lines{"-KovaltAddJointComment", "See you there"}, "ben"),
                {"KovaltDiag addJointComment succeeded id=<uuid> anchor=" + id + " body=See you there"});
    EXPECT_EQ(rig.run(Lines{"-KovaltProbeInvitations", "-KovaltProbeJointComments"}, "ana"),
              (Lines{"KovaltDiag invitations count=1 entries=[" + id + ":accepted]",
                     "KovaltDiag jointComments count=1 bodies=[See you there]"}));
    expectLines(rig.run(Lines{"-KovaltSeedOrdinaryComment", "Nice"}, "ben"),
                {"KovaltDiag seedOrdinaryComment succeeded mirror=<uuid>:<id>:<epoch> "
                 "anchor=<uuid>:<id>:<epoch> body=Nice"});
    const Lines ordinary{"-KovaltEventCommentTitle", "V1B Ordinary Event"};
    // Takes its list by value, so the title switch is appended to a copy and the shared pair stays
    // as it is for the next call.
    const auto withTitle = [&ordinary](Lines arguments) {
        arguments.insert(arguments.end(), ordinary.begin(), ordinary.end());
        return arguments;
    };
    // The count is 2 because "Nice", seeded in the run before, sits on this same event. The event
    // is Ben's own, which the line reports as via=own.
    expectLines(rig.run(withTitle({"-KovaltAddEventComment", "Mine", "-KovaltProbeEventComments",
                                   "-KovaltEventCommentOccurrence", "0"}),
                        "ben"),
                {"KovaltDiag addEventComment succeeded title=V1B Ordinary Event anchor=<uuid>:<id>:<epoch> "
                 "via=own twin=<uuid>:<id>:<epoch> body=Mine",
                 "KovaltDiag eventComments title=V1B Ordinary Event count=2 bodies=[Nice|Mine] edited=[] "
                 "key=<uuid>:<id>:<epoch>"});
    // Comments are picked by their current text. This step needs the "Mine" added above, and the
    // deletion after it has to ask for "Ours".
    EXPECT_EQ(
        rig.run(withTitle({"-KovaltEditEventComment", "Mine", "-KovaltEditEventCommentBody", "Ours"}), "ben"),
        Lines{"KovaltDiag editEventComment succeeded title=V1B Ordinary Event from=Mine to=Ours "
              "keptEditAfterSync=true"});
    EXPECT_EQ(rig.run(withTitle({"-KovaltDeleteEventComment", "Ours"}), "ben"),
              Lines{"KovaltDiag deleteEventComment succeeded title=V1B Ordinary Event body=Ours "
                    "stillDeletedAfterSync=true"});

    const Lines second = rig.run({"-KovaltSeedInvitation"}, "ana");
    ASSERT_EQ(second.size(), 1u);
    const std::string secondID = second.front().substr(second.front().find("id=") + 3, 36);
    EXPECT_EQ(rig.run(Lines{"-KovaltWithdrawInvitation", secondID}, "ana"),
              Lines{"KovaltDiag withdrawInvitation succeeded id=" + secondID});
    // A withdrawn invitation stays in Ben's list as canceled instead of vanishing, and the first
    // one keeps its accepted state. Searching for the entries one by one leaves their order open.
    const Lines listed = rig.run(Lines{"-KovaltProbeInvitations"}, "ben");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_NE(listed.front().find(secondID + ":canceled"), std::string::npos) << listed.front();
    EXPECT_NE(listed.front().find(id + ":accepted"), std::string::npos) << listed.front();
}

} // namespace
} // namespace tandri::test_support
