/*
 * Checks how comments are created and edited, with a manual clock supplying each timestamp. The
 * fixture and the service share that clock, so moving it between calls shows which times an edit
 * changes.
 */
#include "Tandri/Model/CommentService.h"

#include <gtest/gtest.h>

using platform::Date;
using tandri::CommentService;

namespace {

struct CommentServiceTest : ::testing::Test {
    // Must be declared before the service, because members are initialised in declaration order
    // and the service is built from this pointer.
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(Date{1234.5});
    CommentService service{clock};
};

} // namespace

TEST_F(CommentServiceTest, MakesAnUnreadCommentWithTheTrimmedBody) {
    // Only the body is trimmed; the thread and author IDs are stored exactly as passed, padding
    // included.
    const auto comment = service.makeComment(" thread ", " _A", "  word\n");
    EXPECT_EQ(comment->eventMirrorID, " thread ");
    EXPECT_EQ(comment->authorMemberID, " _A");
    EXPECT_EQ(comment->body, "word");
    EXPECT_EQ(comment->createdAt, Date{1234.5});
    EXPECT_FALSE(comment->isRead);
    EXPECT_EQ(comment->editedAt, std::nullopt);
    EXPECT_EQ(comment->deletedAt, std::nullopt);
    EXPECT_EQ(comment->cloudKitRecordName, std::nullopt);
    EXPECT_FALSE(comment->modelState.hasContext());

    // The ID has the text form of a UUID: 32 uppercase hex digits and four hyphens, 36 characters
    // in all.
    ASSERT_EQ(comment->id.size(), 36u);
    for (std::size_t i = 0; i < comment->id.size(); ++i) {
        const char c = comment->id[i];
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(c, '-');
        else
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << comment->id;
    }
    // The clock stands still between these calls, so the IDs can't be derived from the creation
    // time.
    EXPECT_NE(service.makeComment("thread", "_A", "x")->id, service.makeComment("thread", "_A", "x")->id);
}

TEST_F(CommentServiceTest, EditStoresTheTrimmedBodyAndTheEditTimeOnly) {
    auto comment = service.makeComment("thread", "_A", "first");
    // Set to values a new comment doesn't have, so that an edit resetting either of them would
    // show.
    comment->isRead = true;
    comment->deletedAt = Date{2000};
    clock->set(Date{3000});
    service.editComment(*comment, "\tsecond ");
    EXPECT_EQ(comment->body, "second");
    EXPECT_EQ(comment->editedAt, Date{3000});
    EXPECT_EQ(comment->createdAt, Date{1234.5});
    EXPECT_EQ(comment->deletedAt, Date{2000}); // a deleted comment is changed too
    EXPECT_TRUE(comment->isRead);
}
