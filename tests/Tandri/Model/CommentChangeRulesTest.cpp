/*
 * Checks the rules that decide which local comments still have to reach the cloud and what a
 * member may change. Stored comments are matched by ID with the cloud's copies, and edits and
 * deletions are found separately, both only for the member's own comments and only where the cloud
 * copy is still live. The ownership check and the clean-up of composer text are covered on their
 * own.
 */
#include "Tandri/Model/CommentChangeRules.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

using platform::Date;
using tandri::test_support::comment;
using tandri::test_support::idsOf;

// An edit counts as unsynced when it is more than 1 s newer than the cloud's edit, or when the
// cloud copy was never edited. With the cloud at 100, a local edit at 101 is still taken as the
// same edit, while 101.5 is reported. A comment without a cloud copy is not an edit to send.
TEST(CommentChangeRulesTest, UnsyncedEditsAreOwnLiveCommentsEditedAfterTheCloudCopy) {
    const std::optional<Date> never;
    struct Case {
        const char* name;
        std::shared_ptr<tandri::EventComment> stored;
        std::shared_ptr<tandri::EventComment> cloud; // nullptr: the cloud has no copy
        bool reported;
    } cases[] = {
        {"1.5 s after the cloud's edit", comment("C", "_A", Date{101.5}), comment("C", "_A", Date{100}),
         true},
        {"exactly 1 s after", comment("C", "_A", Date{101}), comment("C", "_A", Date{100}), false},
        {"cloud copy never edited", comment("C", "_A", Date{50}), comment("C", "_A"), true},
        {"not edited locally", comment("C", "_A"), comment("C", "_A"), false},
        {"deleted locally", comment("C", "_A", Date{200}, Date{201}), comment("C", "_A"), false},
        {"cloud copy deleted", comment("C", "_A", Date{200}), comment("C", "_A", never, Date{150}), false},
        {"no cloud copy", comment("C", "_A", Date{200}), nullptr, false},
        {"author padded", comment("C", " _A\n", Date{200}), comment("C", "_A"), true},
        {"partner's comment", comment("C", "_B", Date{200}), comment("C", "_B"), false},
        {"blank author", comment("C", "  ", Date{200}), comment("C", "  "), false},
    };
    for (const auto& c : cases) {
        // A null copy has to become an empty list, since a list holding a null pointer would be a
        // different input from a cloud without the comment.
        const tandri::Comments cloud = c.cloud ? tandri::Comments{c.cloud} : tandri::Comments{};
        // The member ID is padded in each row, so the rows cover trimming on this side as well as
        // on the author's.
        EXPECT_EQ(tandri::commentsWithUnsyncedEdits({c.stored}, cloud, " _A ").size(), c.reported ? 1u : 0u)
            << c.name;
    }
    // A blank member ID owns nothing, even when the edit itself would qualify.
    EXPECT_TRUE(tandri::commentsWithUnsyncedEdits({comment("C", "_A", Date{200})}, {comment("C", "_A")}, " ")
                    .empty());
}

TEST(CommentChangeRulesTest, FirstCloudCopyOfAnIDCountsAndStoredOrderIsKept) {
    const std::optional<Date> never;
    // C1 appears twice. Against the first copy, edited at 100, the local edit at 100.5 is within
    // the 1 s tolerance; against the second, never edited, it would be reported. Its absence from
    // the result shows that the first copy decides.
    const tandri::Comments cloud{comment("C1", "_A", Date{100}), comment("C1", "_A"), comment("C2", "_A")};
    const tandri::Comments stored{comment("C2", "_A", Date{300}), comment("C1", "_A", Date{100.5})};
    EXPECT_EQ(idsOf(tandri::commentsWithUnsyncedEdits(stored, cloud, "_A")),
              (std::vector<std::string>{"C2"}));

    // The same rule for deletions: the first copy is already deleted, so there is nothing to send,
    // although a live copy follows.
    const tandri::Comments cloudDeletedFirst{comment("D", "_A", never, Date{5}), comment("D", "_A")};
    EXPECT_TRUE(
        tandri::commentsWithUnsyncedDeletions({comment("D", "_A", never, Date{9})}, cloudDeletedFirst, "_A")
            .empty());
}

// Of the four comments by _A, only the one deleted locally and still live in the cloud is
// reported. A deletion the cloud already has, or one for a comment it doesn't hold, needs no
// upload.
TEST(CommentChangeRulesTest, UnsyncedDeletionsNeedALiveCloudCopy) {
    const std::optional<Date> never;
    const tandri::Comments stored{
        comment("live-cloud", "_A", never, Date{10}),    comment("deleted-cloud", "_A", never, Date{10}),
        comment("missing-cloud", "_A", never, Date{10}), comment("not-deleted", "_A"),
        comment("partner", "_B", never, Date{10}),
    };
    const tandri::Comments cloud{comment("live-cloud", "_A"), comment("deleted-cloud", "_A", never, Date{8}),
                                 comment("not-deleted", "_A"), comment("partner", "_B")};
    EXPECT_EQ(idsOf(tandri::commentsWithUnsyncedDeletions(stored, cloud, "_A")),
              (std::vector<std::string>{"live-cloud"}));
    EXPECT_TRUE(tandri::commentsWithUnsyncedDeletions(stored, cloud, "").empty());
}

// IDs are trimmed on both sides before comparing. Two blank IDs are equal after trimming but must
// still fail, or a member without an ID would own comments without an author.
TEST(CommentChangeRulesTest, OnlyOwnLiveCommentsMayChange) {
    const std::optional<Date> never;
    struct Case {
        std::shared_ptr<tandri::EventComment> comment;
        const char* memberID;
        bool own;
    } cases[] = {
        {comment("C", "_A"), "_A", true},
        {comment("C", "\t_A "), " _A", true},
        {comment("C", "_A", never, Date{1}), "_A", false},
        {comment("C", "_B"), "_A", false},
        {comment("C", ""), "", false},
        {comment("C", " "), " ", false},
        {comment("C", "_A"), "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tandri::isOwnLiveComment(*c.comment, c.memberID), c.own)
            << "'" << c.comment->authorMemberID << "' '" << c.memberID << "'";
    }
}

// No value means there is nothing to save: the trimmed text is empty or equals the stored body.
// The comparison is case-sensitive, so "hello" replaces "Hello".
TEST(CommentChangeRulesTest, EditedBodyIsTheTrimmedTextWhenItChanges) {
    const std::optional<std::string> nothing;
    struct Case {
        const char* current;
        const char* composer;
        std::optional<std::string> body;
    } cases[] = {
        {"Hello", "  Hello \n", nothing}, {"Hello", "Hello!", "Hello!"},
        {"Hello", " \n ", nothing},       {" Hello", "Hello", "Hello"}, // the stored body is not trimmed
        {"Hello", " hello ", "hello"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tandri::editedCommentBody(c.current, c.composer), c.body) << c.composer;
    }
}
