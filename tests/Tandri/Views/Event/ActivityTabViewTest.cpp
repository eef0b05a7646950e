/*
 * Checks the activity tab, which gathers comments into conversations with one row for each event
 * or invitation commented on. The tests store mirrors, invitations and comments in the fixture's
 * model context, then open the tab and read its sections, rows, unread dots and sheets. Opening
 * the tab also records the time of the visit, so the order in which a test adds comments, advances
 * the clock and opens the tab decides what is unread. Language settings are changed before the tab
 * is opened.
 */
#include "Tandri/Views/Event/ActivityTabView.h"

#include "tests/Tandri/Views/Event/EventViewChecks.h"
#include "tests/Tandri/Views/Event/EventViewFixture.h"

using namespace platform::ui;
using namespace tandri;
using namespace tandri::test_support;
using eventkit_test::utc;

namespace {

class ActivityTabViewTest : public EventViewFixture {
protected:
    std::unique_ptr<HeadlessDriver> openTab() {
        return open([] { return view(ActivityTabView{}); });
    }
    void comment(const std::string& id, const std::string& thread, const std::string& author, Date createdAt,
                 const std::string& body = "Hi") {
        // The thread id goes into eventMirrorID for invitations as well. It is not checked here,
        // which lets a test comment on an id that no event has.
        context().insert(std::make_shared<EventComment>(EventComment{.id = id,
                                                                     .eventMirrorID = thread,
                                                                     .authorMemberID = author,
                                                                     .body = body,
                                                                     .createdAt = createdAt}));
        context().save();
    }
    std::shared_ptr<EventInvitation> storedInvitation(const std::string& id, const std::string& status) {
        // Only the id and the status vary. The creator is _bob and the times are 9:00 to 11:00 UTC
        // on 2 March, which the context line test relies on.
        auto invitation = std::make_shared<EventInvitation>(EventInvitation{.id = id,
                                                                            .creatorMemberID = "_bob",
                                                                            .title = "Trip",
                                                                            .startDate = utc(2025, 3, 2, 9),
                                                                            .endDate = utc(2025, 3, 2, 11),
                                                                            .statusRawValue = status});
        context().insert(invitation);
        context().save();
        return invitation;
    }
    static std::vector<std::string> sectionTitles(HeadlessDriver& driver) {
        std::vector<std::string> titles;
        collectSections(driver.topLayer().tree, titles);
        return titles;
    }
    // Adds a section before it descends into its children, so the titles come out in the order of
    // the tree from top to bottom.
    static void collectSections(const Node& node, std::vector<std::string>& titles) {
        if (node.kind == NodeKind::section)
            titles.push_back(node.text);
        for (const auto& child : node.children)
            collectSections(child, titles);
    }
};

TEST_F(ActivityTabViewTest, ConversationsGroupUnderTheirDayNewestFirst) {
    // The rig's now is 10:00 on Saturday 2025-03-01 in Berlin, an hour ahead of UTC.
    storedMirror("a", "_alice", hoursFromNow(1), hoursFromNow(2), "Early");
    storedMirror("b", "_alice", hoursFromNow(1), hoursFromNow(2), "Late");
    storedMirror("c", "_alice", hoursFromNow(1), hoursFromNow(2), "Older");
    storedMirror("d", "_alice", hoursFromNow(1), hoursFromNow(2), "Newest");
    // These two comments lie two minutes apart on either side of midnight in Berlin: 22:59 UTC is
    // 23:59 on 28 February, so yesterday, and 23:01 UTC is 00:01 on 1 March, so today. Grouping by
    // UTC days would put both under yesterday. The events share one start, so the order can come
    // only from the comments.
    comment("1", "a", "_bob", utc(2025, 2, 28, 22, 59));
    comment("2", "b", "_bob", utc(2025, 2, 28, 23, 1));
    comment("3", "c", "_bob", utc(2025, 2, 26, 12));
    comment("4", "d", "_bob", utc(2025, 3, 1, 8));
    const struct {
        AppLanguage language;
        std::vector<std::string> sections;
    } cases[] = {{AppLanguage::english, {"Today", "Yesterday", "Wed, Feb 26"}},
                 {AppLanguage::chinese, {"今天", "昨天", "2月26日周三"}}};
    for (const auto& example : cases) {
        settings.setAppLanguage(example.language);
        auto driver = openTab();
        EXPECT_EQ(sectionTitles(*driver), example.sections);
        const auto rows = driver->findAll("activity-row");
        // The reads below index the first two rows, so the test stops here if the count is wrong.
        // Both belong to today, with comments at 9:00 and at 00:01 in Berlin.
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_NE(driver->readText(rows[0]).find("Newest"), std::string::npos);
        EXPECT_NE(driver->readText(rows[1]).find("Late"), std::string::npos);
    }
}

TEST_F(ActivityTabViewTest, PartnersCommentsAreUnreadUntilTheNextVisit) {
    storedMirror("a", "_alice", hoursFromNow(1), hoursFromNow(2), "Dinner");
    storedMirror("b", "_alice", hoursFromNow(1), hoursFromNow(2), "Lunch");
    comment("1", "a", "_bob", hoursFromNow(-1));
    // Thread b holds the member's own comment and a deleted one from the partner. Neither counts
    // as unread, which leaves thread a with the only dot.
    comment("2", "b", "_alice", hoursFromNow(-1));
    comment("gone", "b", "_bob", hoursFromNow(-1));
    // The helper does not return the comment, so this takes the last one in the store's list and
    // relies on it being the one just added.
    stored<EventComment>().back()->deletedAt = now();
    context().save();

    // The first visit shows one dot and the second shows none, with no new comment in between.
    for (const int dots : {1, 0}) {
        SCOPED_TRACE(dots);
        auto driver = openTab();
        EXPECT_EQ(driver->findAll("unread-dot").size(), static_cast<std::size_t>(dots));
        // The visit time has already moved to now while the dot of the first visit still shows, so
        // the dots are judged against the visit before this one. The clock then advances to make
        // the next visit later.
        EXPECT_EQ(settings.lastSeenActivityAt().get(), now());
        clock->advance(60);
    }
    // A comment since the last visit is unread on the next.
    comment("3", "b", "_bob", now());
    // The new comment is 60 seconds later than the second visit, and this step puts the third
    // visit after it. Only thread b gets a dot, since thread a has had no comment since it was
    // seen.
    clock->advance(60);
    auto driver = openTab();
    EXPECT_EQ(driver->findAll("unread-dot").size(), 1u);
}

TEST_F(ActivityTabViewTest, ContextLineSaysWhoseEventWithItsStartAndTheCount) {
    storedMirror("mine", "_alice", utc(2025, 3, 2, 9), utc(2025, 3, 2, 10), "Own");
    storedMirror("bobs", "_bob", utc(2025, 3, 2, 9), utc(2025, 3, 2, 10), "His");
    // A declined invitation still gives a row under its comments and is labelled as a joint event.
    storedInvitation("inv", "declined");
    comment("1", "mine", "_alice", hoursFromNow(-1));
    comment("2", "bobs", "_bob", hoursFromNow(-2));
    comment("3", "bobs", "_bob", hoursFromNow(-2));
    comment("4", "inv", "_bob", hoursFromNow(-3));
    // No mirror or invitation has this id, so the comment gives no row: four threads have
    // comments, but three rows are expected.
    comment("5", "nothing", "_bob", hoursFromNow(-3));
    // The start at 9:00 UTC reads as 10:00 in Berlin. The count belongs to the thread, so the two
    // comments on Bob's event share one line, and English needs both a singular and a plural form.
    const struct {
        AppLanguage language;
        std::vector<std::string> lines;
    } cases[] = {
        {AppLanguage::english,
         {"Mine · Mar 2, 10:00\u202FAM · 1 comment", "Bob's · Mar 2, 10:00\u202FAM · 2 comments",
          "Together · Mar 2, 10:00\u202FAM · 1 comment"}},
        {AppLanguage::chinese,
         {"我的日程 · 3月2日 上午10:00 · 1 条评论", "Bob的日程 · 3月2日 上午10:00 · 2 条评论",
          "共同 · 3月2日 上午10:00 · 1 条评论"}},
    };
    for (const auto& example : cases) {
        settings.setAppLanguage(example.language);
        auto driver = openTab();
        EXPECT_EQ(driver->findAll("activity-row").size(), 3u);
        for (const auto& line : example.lines)
            EXPECT_TRUE(shows(*driver, line)) << line;
    }
}

TEST_F(ActivityTabViewTest, TappingARowOpensTheSheetOfItsKind) {
    const auto deleted = storedMirror("bobs", "_bob", hoursFromNow(1), hoursFromNow(2), "His");
    // The deleted mirror and the canceled invitation below keep their rows, and a tap must still
    // open the matching sheet.
    deleted->deletedAt = now();
    storedMirror("mine", "_alice", hoursFromNow(1), hoursFromNow(2), "Own");
    storedInvitation("inv", "canceled");
    comment("1", "mine", "_alice", hoursFromNow(-1), "own one");
    comment("2", "bobs", "_bob", hoursFromNow(-2), "his one");
    comment("3", "inv", "_bob", hoursFromNow(-3), "trip one");
    settings.setCurrentDisplayName("");
    const struct {
        const char* body;
        const char* spokenAuthor;
        const char* ownerLabel;
    } cases[] = {{"own one", "Me", "Mine"}, {"his one", "Bob", "Bob's"}, {"trip one", "Bob", "Together"}};
    auto driver = openTab();
    for (const auto& example : cases) {
        SCOPED_TRACE(example.body);
        std::string row;
        // The row is found by its comment text, so this test does not depend on the order of the
        // rows.
        for (const auto& id : driver->findAll("activity-row"))
            if (driver->readText(id).find(example.body) != std::string::npos)
                row = id;
        ASSERT_FALSE(row.empty()) << driver->topLayer().tree.readableText();
        // The row's first child carries the spoken label, where the author stands between a comma
        // and a colon, as in ", Bob: ". Matching those marks too keeps a name elsewhere in the
        // label from passing.
        EXPECT_NE(driver->node(row).children.front().accessibility.label.value_or("").find(
                      std::string(", ") + example.spokenAuthor + ": "),
                  std::string::npos);
        driver->tap(row);
        // Each round expects exactly three layers with the sheet open, so the sheet is dismissed
        // at the end before the next row is tapped.
        ASSERT_EQ(driver->layerCount(), 3u);
        EXPECT_NE(driver->nodeWith("event-header").readableText().find(example.ownerLabel),
                  std::string::npos);
        driver->dismissSheet();
    }
}

TEST_F(ActivityTabViewTest, WithoutCommentsTheEmptyStateShowsAndPullingStillSyncs) {
    storedMirror("a", "_alice", hoursFromNow(1), hoursFromNow(2));
    comment("gone", "a", "_bob", hoursFromNow(-1));
    // The mirror remains but its only comment is deleted, which must count as having no
    // conversation at all.
    stored<EventComment>().front()->deletedAt = now();
    context().save();
    settings.setAppLanguage(AppLanguage::chinese);
    auto driver = openTab();
    EXPECT_TRUE(shows(*driver, "还没有动态"));
    EXPECT_TRUE(shows(*driver, "动态"));
    EXPECT_TRUE(driver->findAll("activity-row").empty());
    // The list has to be present in the empty state too, since it is what the pull acts on;
    // without it a member with no comments could not ask for a sync here.
    driver->pullToRefresh(*driver->find("activity-list"));
    EXPECT_EQ(syncRequests, 1);
}

} // namespace
