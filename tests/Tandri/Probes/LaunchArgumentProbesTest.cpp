/*
 * Two layers are covered. The parsing functions are called directly with tables of argument lists,
 * while the dispatch tests send whole lists through the rig and read back the console lines.
 * Dispatch follows a fixed order of steps, whatever order the arguments come in, and a step that
 * fails or is skipped must not hold up those after it. Because cloud services are made on first
 * use, a null storage afterwards shows that a run did not touch the cloud.
 */
#include "Tandri/Probes/LaunchArgumentProbes.h"

#include "Tandri/Sharing/ShareAcceptanceHandOff.h"
#include "tests/Tandri/Probes/ProbeRig.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tandri {
namespace {

using Arguments = std::vector<std::string>;
using Lines = std::vector<std::string>;

TEST(LaunchArgumentProbesTest, AValueIsTheTrimmedArgumentAfterTheFirstWholeOccurrenceOfItsFlag) {
    // 1 << 20 is 1,048,576 characters, enough to show that a long value is not cut short.
    const std::string megabyte(1 << 20, 'x');
    // The first occurrence decides even when its value is blank: with " " after the first flag and
    // "Walk" after the second, the result is no value rather than "Walk". The following argument
    // is taken as it is, even when it looks like a switch itself.
    const struct {
        Arguments arguments;
        std::optional<std::string> value;
    } cases[] = {
        {{"-KovaltDeleteSeriesTitled", "Walk"}, "Walk"},
        {{"-KovaltDeleteSeriesTitled", "  Walk\n"}, "Walk"},
        {{"-KovaltDeleteSeriesTitled", " \n\r\t "}, std::nullopt},
        {{"-KovaltDeleteSeriesTitled"}, std::nullopt},
        {{"Walk", "-KovaltDeleteSeriesTitled"}, std::nullopt},
        {{"-KovaltDeleteSeriesTitled", " ", "-KovaltDeleteSeriesTitled", "Walk"}, std::nullopt},
        {{"-KovaltDeleteSeriesTitled", "Walk", "-KovaltDeleteSeriesTitled", "Run"}, "Walk"},
        {{"-kovaltdeleteseriestitled", "Walk"}, std::nullopt},
        {{"-KovaltDeleteSeriesTitled=Walk", "x"}, std::nullopt},
        {{"-KovaltDeleteSeriesTitled", "-KovaltShareProbe"}, "-KovaltShareProbe"},
        {{"-KovaltDeleteSeriesTitled", "%@ %d {}"}, "%@ %d {}"},
        // Invalid UTF-8 arrives as replacement characters, as every text that enters does.
        {{"-KovaltDeleteSeriesTitled", "\xff\xfe"}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {{"-KovaltDeleteSeriesTitled", megabyte}, megabyte},
    };
    // The failure message reads the front argument, so every row needs at least one.
    for (const auto& c : cases)
        EXPECT_EQ(launchArgumentValue("-KovaltDeleteSeriesTitled", c.arguments), c.value)
            << c.arguments.front() << " " << c.arguments.size();
    // A switch must equal a whole argument, case included; a longer argument that starts with it
    // does not count.
    EXPECT_TRUE(launchArgumentsContain({"a", "-KovaltForceSync"}, "-KovaltForceSync"));
    EXPECT_FALSE(launchArgumentsContain({"-KovaltForceSync2", "-kovaltforcesync"}, "-KovaltForceSync"));
}

TEST(LaunchArgumentProbesTest, TheOccurrenceIndexesReadSigned64BitDecimalsAndNeverGoBelowZero) {
    // Both readers parse alike and differ in the fallback: without a usable number the move index
    // is 2 and the comment index is empty. Negative numbers are usable and become 0, so "-3" gives
    // 0 and not 2. The largest signed 64-bit value is kept, while one more counts as unusable
    // instead of being capped. The smallest one still parses and becomes 0.
    const struct {
        std::optional<std::string> value;
        std::int64_t moveIndex;
        std::optional<std::int64_t> commentIndex;
    } cases[] = {
        {std::nullopt, 2, std::nullopt},
        {" ", 2, std::nullopt},
        {"abc", 2, std::nullopt},
        {"3x", 2, std::nullopt},
        {"1 2", 2, std::nullopt},
        {"-3", 0, 0},
        {"-1", 0, 0},
        {"+4", 4, 4},
        {" 7 ", 7, 7},
        {"0", 0, 0},
        {"9223372036854775807", 9223372036854775807, 9223372036854775807},
        {"9223372036854775808", 2, std::nullopt},
        {"-9223372036854775808", 0, 0},
        {"99999999999999999999999", 2, std::nullopt},
        {"+", 2, std::nullopt},
    };
    for (const auto& c : cases) {
        // Each row feeds both switches. A row without a value leaves the flag as the last
        // argument, which is a different case from a blank value after it.
        Arguments move{"-KovaltMoveSeriesFromOccurrence"}, comment{"-KovaltEventCommentOccurrence"};
        if (c.value) {
            move.push_back(*c.value);
            comment.push_back(*c.value);
        }
        EXPECT_EQ(moveSeriesOccurrenceIndex(move), c.moveIndex) << c.value.value_or("(none)");
        EXPECT_EQ(eventCommentOccurrenceIndex(comment), c.commentIndex) << c.value.value_or("(none)");
    }
}

struct LaunchArgumentDispatchTest : ::testing::Test, test_support::ProbeRig {};

TEST_F(LaunchArgumentDispatchTest, NoSwitchWritesNothingAndMakesNoCloudService) {
    // The near misses are an option without the switch it belongs to, a blank value, a switch in
    // the wrong case and a switch joined to a value with an equals sign.
    for (const Arguments& arguments : {Arguments{}, Arguments{"-KovaltSeedProfileName", "Ana"},
                                       Arguments{"-KovaltDeleteSeriesTitled", " "},
                                       Arguments{"-kovaltforcesync", "-KovaltShareProbe=1"}}) {
        EXPECT_EQ(run(arguments), std::vector<std::string>{}) << arguments.size();
        // Storage exists once something has asked for the cloud service, so null means no step got
        // that far.
        EXPECT_EQ(services.cloudKitStorage(), nullptr);
        EXPECT_FALSE(defaults->hasKey(ShareAcceptanceHandOff::pendingSyncKey));
        EXPECT_TRUE(eventStore->calendars().size() == 1) << "no app calendar made";
    }
}

TEST_F(LaunchArgumentDispatchTest, StepsRunOnceInTheOrderOfTheSwitchesWhateverTheOrderOfTheArguments) {
    // The list runs roughly backwards to the expected lines and names the calendar seed twice, so
    // both the fixed order and the single run per step are put to the test.
    const Arguments arguments{"-KovaltDeleteSeriesTitled",
                              "Walk",
                              "-KovaltMoveSeriesTitled",
                              "Walk",
                              "-KovaltSeedDailySeriesTitled",
                              "Walk",
                              "-KovaltDumpEventIdentifiers",
                              "Zz",
                              "-KovaltMoveCalendarEventTitled",
                              "Run",
                              "-KovaltDeleteCalendarEventTitled",
                              "Run",
                              "-KovaltSeedCalendarEvent",
                              "-KovaltSeedCalendarEvent",
                              "-KovaltSeedCalendarEventTitle",
                              "Run",
                              "-KovaltForceSync"};
    int handOffs = 0;
    const auto heard = notificationCenter.addObserver("KovaltAcceptedCloudKitShare",
                                                      [&handOffs](const auto&) { ++handOffs; });
    const auto lines = run(arguments);
    // Eight different switches give seven lines: the forced sync writes none and is checked
    // through its notification and stored flag below.
    ASSERT_EQ(lines.size(), 7u);
    // The counts depend on the order. Deleting "Run" finds the event just seeded, count=1, so the
    // move after it finds count=0. The series move shows from=2, the default when no index is
    // given, and the delete after it counts 2 under the title that was seeded once.
    const char* starts[] = {"Kovalt seeded calendar event: ",
                            "KovaltDiag deleteCalendarEvent succeeded title=Run count=1",
                            "KovaltDiag moveCalendarEvent succeeded title=Run count=0",
                            "KovaltDiag dumpEventIdentifiers prefix=Zz count=0",
                            "KovaltDiag seedDailySeries succeeded title=Walk id=",
                            "KovaltDiag moveSeries succeeded title=Walk from=2 before=[0:",
                            "KovaltDiag deleteSeries succeeded title=Walk count=2"};
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].starts_with(starts[i])) << lines[i];
    // The forced sync posts the share acceptance notification once and leaves the pending flag
    // set, without making a cloud service itself.
    EXPECT_EQ(handOffs, 1);
    EXPECT_EQ(defaults->boolForKey(ShareAcceptanceHandOff::pendingSyncKey), true);
    EXPECT_EQ(services.cloudKitStorage(), nullptr);
}

TEST_F(LaunchArgumentDispatchTest, TheCloudInvitationAndCommentStepsFollowTheTableOrderGivenBackwards) {
    // Each row's switch and the start of the line its step writes first, in table order.
    const struct {
        Arguments switches;
        std::string lineStart;
    } rows[] = {
        {{"-KovaltSharedReadProbe"}, "Kovalt shared read probe:"},
        {{"-KovaltStopICloudSharing"}, "Kovalt stop sharing probe "},
        {{"-KovaltPreparePairingShare"}, "KovaltPairingShareURL: "},
        {{"-KovaltAcceptShareURL", "https://www.icloud.com/share/0guessed"},
         "Kovalt accept share probe failed: "},
        {{"-KovaltShareProbe"}, "KovaltDiag shareProbe environment="},
        {{"-KovaltListShareRequesters"}, "KovaltDiag shareRequesters "},
        {{"-KovaltRecoverExistingICloudData"}, "KovaltDiag recoverExistingICloudData snapshot "},
        {{"-KovaltSeedInvitation"}, "KovaltDiag seedInvitation "},
        {{"-KovaltAcceptInvitation"}, "KovaltDiag acceptInvitation "},
        {{"-KovaltWithdrawInvitation", "nothing"}, "KovaltDiag withdrawInvitation "},
        {{"-KovaltProbeInvitations"}, "KovaltDiag invitations "},
        {{"-KovaltAddJointComment", "hi"}, "KovaltDiag addJointComment "},
        {{"-KovaltProbeJointComments"}, "KovaltDiag jointComments "},
        {{"-KovaltSeedOrdinaryComment", "hi"}, "KovaltDiag seedOrdinaryComment "},
    };
    Arguments backwards;
    // Rows are taken last to first, but the arguments within a row keep their order; otherwise a
    // value would land in front of its switch.
    for (auto row = std::rbegin(rows); row != std::rend(rows); ++row)
        backwards.insert(backwards.end(), row->switches.begin(), row->switches.end());
    const auto lines = run(backwards);
    // The position moves forward through the lines and is not reset between rows, so a line found
    // too early can't satisfy a later row. Further lines from the same step are skipped over. Once
    // a row is missing, the position stays at the end and the rows after it fail too, so the first
    // failure is the one to read.
    std::size_t next = 0;
    for (const auto& row : rows) {
        while (next < lines.size() && !lines[next].starts_with(row.lineStart))
            ++next;
        EXPECT_LT(next, lines.size()) << row.lineStart << " missing or out of order";
    }
}

TEST_F(LaunchArgumentDispatchTest, AnEditWithoutItsNewBodyIsSkippedAndTheCommentRowsAfterItRun) {
    // The blank body makes the edit step leave no line at all, not a failure. The delete still
    // comes before the list although the arguments name them the other way round.
    EXPECT_EQ(run({"-KovaltProbeEventComments", "-KovaltDeleteEventComment", "b", "-KovaltEditEventComment",
                   "a", "-KovaltEditEventCommentBody", " ", "-KovaltEventCommentTitle", "Walk"}),
              (Lines{"KovaltDiag deleteEventComment failed: no persisted mirror titled 'Walk'",
                     "KovaltDiag eventComments title=Walk count=0 (no persisted mirror)"}));
}

TEST_F(LaunchArgumentDispatchTest, AValueSwitchFollowedByAnotherSwitchTakesItsTextAndTheOtherStillRuns) {
    // One argument plays two parts: it is the title for the event deletion, which finds nothing
    // under that name, and it is also the switch that takes "Walk" for the series deletion.
    const auto lines = run({"-KovaltDeleteCalendarEventTitled", "-KovaltDeleteSeriesTitled", "Walk"});
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "KovaltDiag deleteCalendarEvent succeeded title=-KovaltDeleteSeriesTitled count=0",
                         "KovaltDiag deleteSeries succeeded title=Walk count=0"}));
}

} // namespace
} // namespace tandri
