/*
 * Drives the comment thread of the event sheet without a screen and checks three places after a
 * step: the nodes shown, the local store, and the records in Alice's and Bob's zones. A test
 * usually stores an event and its comments, opens the sheet, then types, taps or swipes through
 * node IDs such as comment-field. Sending saves to the store first and uploads afterwards, so the
 * two can fail apart: a failed save keeps the text in the composer, while a failed upload keeps
 * the saved comment and shows an error. Uploads are queued, so a check on a zone has to follow
 * runCalls.
 */
#include "Tandri/Views/Event/EventCommentsSection.h"

#include "Platform/CloudKit/CloudError.h"
#include "Platform/CloudKit/FaultInjector.h"
#include "Platform/UI/HtmlRenderer.h"
#include "tests/Tandri/App/SettledWorkers.h"
#include "tests/Tandri/Views/Event/EventViewChecks.h"
#include "tests/Tandri/Views/Event/EventViewFixture.h"

using namespace platform::ui;
using namespace tandri;
using namespace tandri::test_support;
using platform::cloudkit::CloudErrorCode;
using platform::cloudkit::CloudOperation;
using platform::cloudkit::FaultKind;

namespace {

using Driver = std::unique_ptr<HeadlessDriver>;

class EventCommentsSectionTest : public EventViewFixture {
protected:
    // Bob's event as Alice's store holds it, its record in his zone.
    std::shared_ptr<EventMirror> bobsEvent(const std::string& id = "bob-ev") {
        // The mirror alone is not enough for a comment to upload. Its record must also lie in
        // Bob's zone, because that is how the upload finds where the event lives; without it the
        // send ends in "No accepted CloudKit share contains event".
        auto mirror = unsavedMirror(id, "_bob", hoursFromNow(1), hoursFromNow(2));
        mirror->cloudKitRecordName = "rec-" + id;
        context().insert(mirror);
        context().save();
        putInBobsZone("rec-" + id);
        return mirror;
    }
    // Stores Alice's event under the ID "mine". Comments are tied to an event by that text, so a
    // test may store a comment for thread "mine" before it calls this.
    std::shared_ptr<EventMirror> ownEvent() {
        return storedMirror("mine", "_alice", hoursFromNow(1), hoursFromNow(2));
    }

    // The thread is the ID of the event the comment belongs to. Age is counted back from the test
    // clock: minutesAgo 5 gives a createdAt 300 seconds before now(). The comment is saved here,
    // so a test that changes a field on the returned object must save the context again.
    std::shared_ptr<EventComment> storedComment(const std::string& id, const std::string& thread,
                                                const std::string& author, const std::string& body,
                                                double minutesAgo = 0) {
        auto comment =
            std::make_shared<EventComment>(EventComment{.id = id,
                                                        .eventMirrorID = thread,
                                                        .authorMemberID = author,
                                                        .body = body,
                                                        .createdAt = now().addingSeconds(-60 * minutesAgo)});
        context().insert(comment);
        context().save();
        return comment;
    }
    // Includes comments marked as deleted, since deletion sets deletedAt and leaves the row in the
    // store. Use rowIDs to ask what the thread shows.
    std::vector<std::shared_ptr<EventComment>> comments() { return stored<EventComment>(); }

    // Types and sends; the upload it starts then runs.
    void send(HeadlessDriver& driver, const std::string& text) {
        // Typing appends to what the composer already holds: with "Hi" loaded for an edit, sending
        // " there" submits "Hi there". To retry text that is still in the composer, tap the button
        // directly instead of calling this again.
        driver.type(*driver.find("comment-field"), text);
        driver.tap(*driver.find("comment-send"));
        runCalls();
    }
    static std::string composerText(HeadlessDriver& driver) {
        return driver.nodeWith("comment-field").details().textValue.get();
    }
    static bool composerFocused(HeadlessDriver& driver) {
        return driver.nodeWith("comment-field").details().focus.get();
    }
    // Gives an empty string when no error node exists, so comparing with "" checks that no error
    // is shown.
    static std::string errorLine(HeadlessDriver& driver) {
        const auto id = driver.find("comment-error");
        return id ? driver.node(*id).text : "";
    }
    // The rows' ids and bodies, in order.
    static std::vector<std::string> rowIDs(HeadlessDriver& driver) { return driver.findAll("comment-row"); }
    // Takes the first selectable text in each row as its body, which leaves the author and time
    // line out of the comparison.
    static std::vector<std::string> shownBodies(HeadlessDriver& driver) {
        std::vector<std::string> bodies;
        for (const auto& id : rowIDs(driver))
            bodies.push_back(selectableText(driver.node(id)));
        return bodies;
    }
    // Searches depth first and returns the first non-empty selectable text. An empty string means
    // nothing was found, so the callers in the loops below go on to the next branch.
    static std::string selectableText(const Node& node) {
        if (node.kind == NodeKind::text && node.selectable)
            return node.text;
        // Content can hang off a node inside a layer modifier instead of among its children, so
        // these layers are searched too, and before the children.
        for (const auto& modifier : node.modifiers)
            if (const auto* layer = std::get_if<LayerModifier>(&modifier))
                for (const auto& child : layer->layer)
                    if (auto found = selectableText(child); !found.empty())
                        return found;
        for (const auto& child : node.children)
            if (auto found = selectableText(child); !found.empty())
                return found;
        return "";
    }
    // Keeps the order of the actions, since the tests check the order as well as the titles.
    static std::vector<std::string> swipeTitles(HeadlessDriver& driver, const std::string& rowID) {
        std::vector<std::string> titles;
        for (const auto& action : driver.node(rowID).details().swipeActions)
            titles.push_back(action.title);
        return titles;
    }
};

TEST_F(EventCommentsSectionTest, ThreadShowsItsLiveCommentsOldestFirstInStoreOrderOnTies) {
    const auto event = bobsEvent();
    // Stored first but the newest, one minute old against five, so it can end up last only if the
    // thread sorts by createdAt and not by store order.
    storedComment("late", "bob-ev", "_bob", "third", 1);
    // This and the next comment share one createdAt, five minutes back. The order in which they
    // were stored has to decide, which is why tie-1 must be inserted before tie-2.
    storedComment("tie-1", "bob-ev", "_alice", "first", 5);
    storedComment("tie-2", "bob-ev", "_bob", "second", 5);
    // Thread IDs are matched exactly: a different case, a trailing space or another ID each keep a
    // comment out of this thread.
    storedComment("case", "BOB-EV", "_bob", "other case");
    storedComment("space", "bob-ev ", "_bob", "trailing space");
    storedComment("other", "bob-other", "_bob", "other thread");
    // The helper has already saved the comment as a live one, so the deletion mark needs the extra
    // save on the next line.
    storedComment("gone", "bob-ev", "_alice", "deleted")->deletedAt = now();
    context().save();

    auto driver = openEvent(event);
    EXPECT_EQ(shownBodies(*driver), (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_TRUE(shows(*driver, "Comments"));
}

TEST_F(EventCommentsSectionTest, PartnersMarkupShowsAsTextInItsOwnRow) {
    const auto event = bobsEvent();
    // Joins markup, a right-to-left override character, a line break and 100 KiB of filler in one
    // body, so that escaping, text direction and length are tried together.
    const std::string body = "<script>alert(1)</script>\u202E<b>bold</b>\n" + std::string(100 * 1024, 'x');
    storedComment("c", "bob-ev", "_bob", body);
    storedComment("d", "bob-ev", "_bob", "after");
    auto driver = openEvent(event);

    // The body must come through unchanged and uncut, and the comment after it must still have a
    // row to itself.
    EXPECT_EQ(shownBodies(*driver), (std::vector<std::string>{body, "after"}));
    const std::string html = HtmlRenderer::render(driver->runtime().layers());
    // The raw tags must be absent and the escaped form present. The last check matters because the
    // first two would also pass if the body were not rendered at all.
    EXPECT_EQ(html.find("<script>alert"), std::string::npos);
    EXPECT_EQ(html.find("<b>bold"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
}

TEST_F(EventCommentsSectionTest, MetaLineNamesTheAuthorWithTimeAndEditedMark) {
    struct Case {
        const char* name;
        AppLanguage language;
        std::string displayName;
        std::string note;
        std::string author;
        bool edited;
        std::string meta;
    };
    // 09:00 UTC is 10:00 in the rig's Berlin calendar; the device locale stays en_US.
    const Case cases[] = {
        {"own name, trimmed", AppLanguage::english, " Alice \n", "", "_alice", false,
         "Alice · 10:00\u202FAM"},
        {"own blank name", AppLanguage::english, "  ", "", "_alice", true, "Me · 10:00\u202FAM · Edited"},
        {"own blank name, Chinese", AppLanguage::chinese, "", "", "_alice", true,
         "我 · 10:00\u202FAM · 已编辑"},
        {"partner with a note", AppLanguage::english, "", "Bobby", "_bob", false,
         "Bob (Bobby) · 10:00\u202FAM"},
        {"partner with a note, Chinese", AppLanguage::chinese, "", "Bobby", "_bob", false,
         "Bob（Bobby） · 10:00\u202FAM"},
        {"a third author reads as the partner", AppLanguage::english, "", "", "_carol", false,
         "Bob · 10:00\u202FAM"},
    };
    const auto event = bobsEvent();
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        settings.setAppLanguage(example.language);
        settings.setCurrentDisplayName(example.displayName);
        settings.setPartnerNoteName(example.note);
        // Clears the comment of the previous case, so the thread holds just the one whose meta
        // line is checked.
        for (const auto& comment : comments())
            context().remove(comment);
        // Exactly one day back, 24 × 60 minutes or 86400 seconds, falls on the same time of day,
        // so the expected line still reads 10:00.
        auto comment = storedComment("c", "bob-ev", example.author, "Hi", 24 * 60);
        comment->createdAt = now().addingSeconds(-86400);
        // A set editedAt is what brings the edited mark; the cases without it expect the line to
        // end at the time.
        if (example.edited)
            comment->editedAt = now();
        context().save();

        auto driver = openEvent(event);
        EXPECT_TRUE(shows(*driver, example.meta));
    }
}

TEST_F(EventCommentsSectionTest, OnlyTheAuthorsLiveCommentsSwipeToDeleteThenEdit) {
    // The two expectations are kept apart because the right to change a comment and the side it is
    // drawn on are decided separately, as the padded author shows.
    struct Case {
        const char* name;
        std::string author;
        std::vector<std::string> titles;
        bool drawnAsMine;
    };
    // An author ID with a space before and a line break after still gets Delete and Edit, so that
    // check ignores the padding. The row is nevertheless drawn on the partner's side, so the
    // layout compares the ID as it stands.
    const Case cases[] = {
        {"own", "_alice", {"Delete", "Edit"}, true},
        {"partner's", "_bob", {}, false},
        {"own under a padded author ID", " _alice\n", {"Delete", "Edit"}, false},
    };
    const auto event = bobsEvent();
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        for (const auto& comment : comments())
            context().remove(comment);
        storedComment("c", "bob-ev", example.author, "Hi");
        auto driver = openEvent(event);
        const auto rows = rowIDs(*driver);
        // Stops the case here if the row is missing, because the checks below read the first row.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(swipeTitles(*driver, rows.front()), example.titles);
        // Mine sits on the trailing side: a spacer leads the row.
        EXPECT_EQ(driver->node(rows.front()).children.front().kind == NodeKind::spacer, example.drawnAsMine);
    }
}

TEST_F(EventCommentsSectionTest, SendNeedsTextAndAnEditNeedsANewText) {
    // This comment is in no store and no sheet is opened, since canSubmit works from its two
    // arguments alone.
    const auto editing = std::make_shared<EventComment>(EventComment{.body = "Hello"});
    struct Case {
        bool isEditing;
        std::string text;
        bool enabled;
    };
    // The text is trimmed before it is judged. A new comment needs something left after that, so "
    // \n\t" fails and " a " passes. An edit must also differ from the present body: " Hello\n"
    // trims to "Hello" and fails, while "Hello!" passes.
    const Case cases[] = {
        {false, "", false},        {false, " \n\t", false}, {false, " a ", true},   {true, "Hello", false},
        {true, " Hello\n", false}, {true, "  ", false},     {true, "Hello!", true},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.text);
        // An empty optional stands for a new comment, a filled one for the comment being edited.
        EXPECT_EQ(EventCommentsSection::canSubmit(example.isEditing ? std::optional(editing) : std::nullopt,
                                                  example.text),
                  example.enabled);
    }
}

TEST_F(EventCommentsSectionTest, EachChangeIsSavedThenUploadedToTheZoneOfTheEventsOwner) {
    // The sheet is opened through a function so that each event is stored in its own turn of the
    // loop. The thread is the ID the comment must carry, which for a joint event is the ID of the
    // joint event.
    struct Case {
        const char* name;
        std::function<Driver()> open;
        std::string thread;
        bool toBobsZone;
    };
    const Case cases[] = {
        {"own event", [this] { return openEvent(ownEvent()); }, "mine", false},
        {"partner's event", [this] { return openEvent(bobsEvent()); }, "bob-ev", true},
        {"joint event Bob created",
         [this] {
             // The invitation's record is put in Bob's zone first, as bobsEvent does for a mirror,
             // so that the upload can find the zone by it.
             putInBobsZone("rec-inv-b", "EventInvitation");
             return openJoint(
                 JointScheduleEvent{"inv-b", "Trip"},
                 std::make_shared<EventInvitation>(EventInvitation{
                     .id = "inv-b", .creatorMemberID = "_bob", .cloudKitRecordName = "rec-inv-b"}));
         },
         "inv-b", true},
        {"joint event Alice created",
         [this] {
             // Alice created this one, and the invitation has no record name yet. The comment
             // still goes to her own zone.
             return openJoint(JointScheduleEvent{"inv-a", "Trip"},
                              std::make_shared<EventInvitation>(
                                  EventInvitation{.id = "inv-a", .creatorMemberID = "_alice"}));
         },
         "inv-a", false},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        auto driver = example.open();
        // The padding is there to be trimmed: both the stored body and the uploaded one must read
        // "See you there".
        send(*driver, "  See you there \n");

        const auto stored = comments();
        ASSERT_EQ(stored.size(), 1u);
        const auto comment = stored.front();
        EXPECT_EQ(comment->eventMirrorID, example.thread);
        EXPECT_EQ(comment->body, "See you there");
        EXPECT_FALSE(comment->isRead);
        // The upload has succeeded by now, yet the record name stays unset on the local comment.
        // The record is found by the comment's ID instead.
        EXPECT_FALSE(comment->cloudKitRecordName);
        EXPECT_EQ(composerText(*driver), "");
        EXPECT_EQ(errorLine(*driver), "");
        // The record must be in the zone of the event's owner and absent from the other one, so a
        // comment uploaded to both zones would fail below.
        const auto record = example.toBobsZone ? inBobsZone(comment->id) : inAlicesZone(comment->id);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->text("eventMirrorID"), example.thread);
        EXPECT_EQ(record->text("body"), "See you there");
        EXPECT_EQ((example.toBobsZone ? inAlicesZone(comment->id) : inBobsZone(comment->id)), std::nullopt);
        // The next case expects exactly one stored comment, so this one has to go first.
        context().remove(comment);
        context().save();
    }
}

TEST_F(EventCommentsSectionTest, PartnersEventMakesNoZoneOfTheUsersOwn) {
    // Deletes Alice's own zone before the sheet opens: the first list holds zones to save, the
    // second zones to delete. If a zone of that name is found at the end, sending must have made
    // it.
    alicePrivate().modifyRecordZones({}, {service->zoneID()});
    auto driver = openEvent(bobsEvent());
    send(*driver, "Hi");

    ASSERT_TRUE(inBobsZone(comments().front()->id).has_value());
    const auto zones = alicePrivate().fetchAllRecordZones();
    for (const auto& zone : *zones)
        EXPECT_NE(zone.zoneID.zoneName, "CoupleSpace");
}

TEST_F(EventCommentsSectionTest, EditAndDeleteRewriteTheOneRecordOfTheComment) {
    auto driver = openEvent(ownEvent());
    send(*driver, "Hi");
    // Kept as a shared pointer, so the ID stays at hand for finding the same record after the edit
    // and after the deletion.
    const auto comment = comments().front();
    const auto row = rowIDs(*driver).front();

    // Moves the clock two minutes on, so an editedAt of now() cannot be mistaken for the creation
    // time. The meta line below still reads 10:00, the time of creation, and not 10:02.
    clock->advance(120);
    driver->swipeAction(row, "Edit");
    EXPECT_TRUE(shows(*driver, "Editing comment"));
    EXPECT_EQ(composerText(*driver), "Hi");
    EXPECT_TRUE(composerFocused(*driver));
    EXPECT_EQ(driver->nodeWith("comment-send").accessibility.label, "Save");
    // The composer holds the unchanged body "Hi", so there is nothing to save yet.
    EXPECT_FALSE(driver->isEnabled(*driver->find("comment-send")));
    send(*driver, " there");

    EXPECT_FALSE(shows(*driver, "Editing comment"));
    EXPECT_EQ(composerText(*driver), "");
    EXPECT_FALSE(composerFocused(*driver));
    EXPECT_EQ(shownBodies(*driver), std::vector<std::string>{"Hi there"});
    // The author reads "Me" because no display name has been set in this test.
    EXPECT_TRUE(shows(*driver, "Me · 10:00\u202FAM · Edited"));
    // Read under the comment's original ID, which shows that the edit rewrote the first record and
    // did not add another.
    EXPECT_EQ(inAlicesZone(comment->id)->text("body"), "Hi there");
    EXPECT_EQ(inAlicesZone(comment->id)->date("editedAt"), now());

    // Another minute on, so deletedAt differs from editedAt as well.
    clock->advance(60);
    driver->swipeAction(rowIDs(*driver).front(), "Delete");
    runCalls();
    EXPECT_TRUE(rowIDs(*driver).empty());
    // Deletion is a mark, not a removal: the row leaves the thread, but the comment stays in the
    // store and its record keeps the last body, now with a deletedAt.
    EXPECT_EQ(comments().front()->deletedAt, now());
    EXPECT_EQ(inAlicesZone(comment->id)->date("deletedAt"), now());
    EXPECT_EQ(inAlicesZone(comment->id)->text("body"), "Hi there");
}

TEST_F(EventCommentsSectionTest, DeletingTheCommentUnderEditEndsTheEdit) {
    storedComment("c", "mine", "_alice", "Hi");
    auto driver = openEvent(ownEvent());
    driver->swipeAction(rowIDs(*driver).front(), "Edit");
    driver->type(*driver->find("comment-field"), " again");
    // Deleting while the edit is open must also discard the typed text "Hi again". The checks
    // follow without runCalls, so the composer has to reset without waiting for the upload.
    driver->swipeAction(rowIDs(*driver).front(), "Delete");

    EXPECT_FALSE(shows(*driver, "Editing comment"));
    EXPECT_EQ(composerText(*driver), "");
    // This label shows the button is back to adding a comment; during an edit it reads "Save".
    EXPECT_EQ(driver->nodeWith("comment-send").accessibility.label, "Add a comment");
}

TEST_F(EventCommentsSectionTest, EditOfACommentNoLongerOwnAndLiveSavesNothing) {
    const auto comment = storedComment("c", "mine", "_alice", "Hi");
    auto driver = openEvent(ownEvent());
    driver->swipeAction(rowIDs(*driver).front(), "Edit");
    driver->type(*driver->find("comment-field"), " again");
    // The author changes after the edit has begun, so the check made when Edit was offered no
    // longer holds. Saving has to look at the author again, and it leaves both the body and the
    // open edit as they were.
    comment->authorMemberID = "_bob";
    context().save();
    driver->tap(*driver->find("comment-send"));

    EXPECT_EQ(comment->body, "Hi");
    EXPECT_TRUE(shows(*driver, "Editing comment"));
    EXPECT_FALSE(inAlicesZone("c").has_value());
}

TEST_F(EventCommentsSectionTest, FailedUploadShowsWhyAndKeepsTheSavedComment) {
    const std::string rejected =
        "iCloud didn't accept this change right now. Pull down to sync again in a moment. "
        "If it keeps happening, check that iCloud is signed in and has free storage.\n"
        "CKError 15";
    const std::string rejectedChinese = "iCloud 暂时没有接受这次保存。稍后下拉重新同步；如果一直出现，请检查 "
                                        "iCloud 是否已登录、存储空间是否已满。\n"
                                        "CKError 15";
    // A case without a fault must fail by itself. The event is made by a function, so it is stored
    // when its own case runs.
    struct Case {
        const char* name;
        std::string appLanguageDefault;
        std::function<std::shared_ptr<EventMirror>()> event;
        std::optional<platform::cloudkit::Fault> fault;
        std::string error;
    };
    const Case cases[] = {
        {"partner's event in no accepted zone", "english",
         [this] {
             // Stored without a record in Bob's zone, unlike bobsEvent, so no accepted share can
             // be found for it. The message names the event by its key, not by its ID.
             auto mirror = storedMirror("bob-gone", "_bob", hoursFromNow(1), hoursFromNow(2));
             return mirror;
         },
         std::nullopt, "No accepted CloudKit share contains event key-bob-gone.\nCKError 11"},
        {"rejected, English", "english", [this] { return bobsEvent(); },
         failedUpload(CloudErrorCode::serverRejectedRequest), rejected},
        {"rejected, Chinese", "chinese", [this] { return bobsEvent(); },
         failedUpload(CloudErrorCode::serverRejectedRequest), rejectedChinese},
        {"an error outside the cloud", "english", [this] { return ownEvent(); },
         platform::cloudkit::Fault{CloudOperation::modifyRecords, FaultKind::dropFirstItem},
         "CloudKit share record couple-space-root could not be found."},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        // The language is set through the stored default here, not through the settings object,
        // before the sheet is opened.
        defaults->set("appLanguage", example.appLanguageDefault);
        const auto event = example.event();
        if (example.fault)
            cloud.faults().inject(*example.fault);
        auto driver = openEvent(event);
        send(*driver, "Hi");

        EXPECT_EQ(errorLine(*driver), example.error);
        // The comment was saved before the upload failed, so it stays in the store and in the
        // thread, and the composer is emptied. After a failed save the text would stay in the
        // composer instead.
        EXPECT_EQ(comments().size(), 1u);
        EXPECT_EQ(shownBodies(*driver), std::vector<std::string>{"Hi"});
        EXPECT_EQ(composerText(*driver), "");
        // Drops any fault that was not used up, so that it cannot strike in the next case.
        cloud.faults().clear();
        for (const auto& comment : comments())
            context().remove(comment);
        context().save();
    }
}

// Mended: an inserted comment left behind by a failed save was stored by the
// next Send as a second copy.
TEST_F(EventCommentsSectionTest, FailedSaveOfANewCommentKeepsTheTextAndStoresItOnceLater) {
    auto driver = openEvent(ownEvent());
    // Makes the local save fail, which comes before any upload.
    refuseWritesTo("EventComment");
    send(*driver, "Hi");

    EXPECT_NE(errorLine(*driver).find("database or disk is full"), std::string::npos);
    EXPECT_EQ(composerText(*driver), "Hi");
    // The row must be gone as well as the save refused, or the thread would show a comment that is
    // not stored.
    EXPECT_TRUE(rowIDs(*driver).empty());

    allowWritesTo("EventComment");
    // A plain tap, because send would append to the "Hi" that is still in the composer.
    driver->tap(*driver->find("comment-send"));
    runCalls();
    ASSERT_EQ(comments().size(), 1u);
    EXPECT_EQ(errorLine(*driver), "");
    EXPECT_EQ(shownBodies(*driver), std::vector<std::string>{"Hi"});
    EXPECT_TRUE(inAlicesZone(comments().front()->id).has_value());
}

// Mended: a failed edit save left the new body in the comment, so the bubble
// showed an unstored edit and Save stayed disabled.
TEST_F(EventCommentsSectionTest, FailedSaveOfAnEditRestoresTheCommentAndKeepsTheEdit) {
    const auto comment = storedComment("c", "mine", "_alice", "Hi");
    auto driver = openEvent(ownEvent());
    driver->swipeAction(rowIDs(*driver).front(), "Edit");
    refuseWritesTo("EventComment");
    send(*driver, " there");

    EXPECT_NE(errorLine(*driver).find("database or disk is full"), std::string::npos);
    // The test holds the same object the edit changed, so this shows that the body was put back in
    // memory and not merely left out of the store.
    EXPECT_EQ(comment->body, "Hi");
    EXPECT_FALSE(comment->editedAt);
    EXPECT_EQ(shownBodies(*driver), std::vector<std::string>{"Hi"});
    EXPECT_TRUE(shows(*driver, "Editing comment"));
    EXPECT_EQ(composerText(*driver), "Hi there");
    // Follows from the restored body: "Hi there" in the composer differs from "Hi" in the comment,
    // so the edit can be submitted again.
    EXPECT_TRUE(driver->isEnabled(*driver->find("comment-send")));

    allowWritesTo("EventComment");
    driver->tap(*driver->find("comment-send"));
    runCalls();
    EXPECT_EQ(comment->body, "Hi there");
    EXPECT_EQ(inAlicesZone("c")->text("body"), "Hi there");
}

TEST_F(EventCommentsSectionTest, BodyNoRecordCanCarryIsRefusedBeforeTheSave) {
    const struct {
        AppLanguage language;
        const char* message;
    } cases[] = {{AppLanguage::english, "This comment is too long to send. Shorten it and try again."},
                 {AppLanguage::chinese, "这条评论太长，无法发送。请删减后再试。"}};
    // 1024 × 1024 is 1,048,576 characters for the body alone, before the other fields of the
    // record are counted.
    const std::string huge(1024 * 1024, 'x');
    const auto event = ownEvent();
    for (const auto& example : cases) {
        settings.setAppLanguage(example.language);
        auto driver = openEvent(event);
        send(*driver, huge);
        EXPECT_EQ(errorLine(*driver), example.message);
        // Refused before the save, so the whole text stays in the composer to be shortened and the
        // store stays empty. That is also why the loop needs no clean-up.
        EXPECT_EQ(composerText(*driver), huge);
        EXPECT_TRUE(comments().empty());
    }
}

// Mended with the sync: a comment whose first upload failed reaches the cloud
// once, with the next sync; the thread itself retries nothing.
TEST_F(EventCommentsSectionTest, CommentWhoseUploadFailedArrivesWithTheNextSync) {
    // Bob's side uploads the event and Alice's sync brings it in, so the mirror and its zone come
    // from the sync itself instead of being set up by bobsEvent.
    bobService->saveMirrorsForSync({bobMirror("bob-key")});
    sync();
    std::shared_ptr<EventMirror> event;
    for (const auto& mirror : stored<EventMirror>())
        if (mirror->ownerMemberID == "_bob")
            event = mirror;
    ASSERT_TRUE(event);
    // Set after the first sync, so that the failure is left for the comment's upload.
    failNextUpload(CloudErrorCode::networkFailure);
    auto driver = openEvent(event);
    send(*driver, "Hi");
    ASSERT_NE(errorLine(*driver), "");
    const std::string id = comments().front()->id;
    EXPECT_FALSE(inBobsZone(id).has_value());

    // Lets the open sheet finish whatever it has pending. The record must still be missing, which
    // shows that the thread does not retry by itself.
    driver->runUntilIdle();
    EXPECT_FALSE(inBobsZone(id).has_value());
    sync();
    EXPECT_EQ(inBobsZone(id)->text("body"), "Hi");
    // The sync both uploads and fetches, so this guards against the comment coming back as a
    // second copy.
    EXPECT_EQ(comments().size(), 1u);
    EXPECT_EQ(shownBodies(*driver), std::vector<std::string>{"Hi"});
}

// While the upload waits in the cloud on a thread of its own, the composer
// takes the next comment; then the upload's outcome lands on the thread.
TEST_F(EventCommentsSectionTest, TheThreadStaysLiveWhileAnUploadWaits) {
    const struct {
        const char* name;
        std::optional<CloudErrorCode> failure;
        std::string error;
    } cases[] = {{"stored", std::nullopt, ""},
                 {"refused", CloudErrorCode::serverRejectedRequest,
                  "iCloud didn't accept this change right now. Pull down to sync again in a moment. "
                  "If it keeps happening, check that iCloud is signed in and has free storage.\n"
                  "CKError 15"}};
    const auto event = bobsEvent();
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        // Runs the cloud calls on threads of their own, so an upload can wait while the test goes
        // on using the sheet. It is declared before the driver and so outlives it within each
        // turn.
        CloudCallWorkers threaded{actor};
        screenWorkers = &threaded;
        auto driver = openEvent(event);
        // Holds back the completion of a fetch until it is released below, which keeps the upload
        // unfinished in both cases.
        cloud.faults().inject({CloudOperation::fetchRecords, FaultKind::completeLate});
        if (example.failure)
            failNextUpload(*example.failure);
        send(*driver, "Hi");
        // Blocks until the call is really held. Without this wait the checks below could run
        // before the upload had reached the cloud.
        cloud.faults().waitForHeldCalls(1);
        driver->type(*driver->find("comment-field"), "And");
        EXPECT_EQ(composerText(*driver), "And");
        EXPECT_EQ(errorLine(*driver), "");

        cloud.faults().releaseLateCompletion();
        // Waits for the workers and the main actor to finish, since the outcome reaches the thread
        // from another thread.
        settle(threaded, actor);
        ASSERT_EQ(comments().size(), 1u);
        EXPECT_EQ(inBobsZone(comments().front()->id).has_value(), !example.failure);
        EXPECT_EQ(errorLine(*driver), example.error);
        // Must happen before the turn ends, because the threaded workers are local to the loop
        // body and the pointer would otherwise outlive them.
        screenWorkers = &calls.workers(actor);
        context().remove(comments().front());
        context().save();
    }
}

TEST_F(EventCommentsSectionTest, UploadOutlivesTheSheet) {
    auto driver = openEvent(ownEvent());
    driver->type(*driver->find("comment-field"), "Bye");
    // The tap and the dismissal are dispatched one after the other, ahead of runCalls, so the
    // sheet is already closing when the queued upload runs. The upload therefore cannot depend on
    // the sheet being there.
    driver->runtime().dispatch(UiEvent{*driver->find("comment-send"), UiEventKind::tap});
    driver->runtime().dispatch(UiEvent{driver->topLayer().id(), UiEventKind::dismissSheet});
    runCalls();

    EXPECT_FALSE(isSheetUp(*driver));
    EXPECT_EQ(inAlicesZone(comments().front()->id)->text("body"), "Bye");
}

} // namespace
