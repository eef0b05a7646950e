/*
 * Draws invitation tickets and rows in a headless driver and checks what a user can read, press
 * and open. Two tests walk tables of cases: each case sets the language, makes an unsaved
 * invitation whose dates are relative to the fixture's clock, opens a new screen and compares
 * texts, buttons and colours with the expected ones. The last test feeds dates that run backwards
 * through the ticket, the row, the event detail and the range text. Settings belong to the fixture
 * and carry over between cases, so a case sets those it depends on before it opens its screen.
 */
#include "Tandri/Views/Event/InvitationRow.h"
#include "Tandri/Views/Event/InvitationTicket.h"
#include "Tandri/Views/Event/InvitesTabView.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "tests/Tandri/Views/Event/EventViewChecks.h"
#include "tests/Tandri/Views/Event/EventViewFixture.h"

using namespace platform::ui;
using namespace tandri;
using namespace tandri::test_support;

namespace {

class InvitationCardsTest : public EventViewFixture {
protected:
    // The event lasts two hours from startHours, so the sign of that number decides whether it is
    // over: 24 ends 26 hours from now, while -5 ended three hours ago. The object is returned
    // unsaved and mutable, and tests adjust its fields before or after handing it to a view.
    std::shared_ptr<EventInvitation> invitation(const std::string& creator, const std::string& status,
                                                double startHours) const {
        return std::make_shared<EventInvitation>(EventInvitation{.id = "inv",
                                                                 .creatorMemberID = creator,
                                                                 .title = "Picnic",
                                                                 .startDate = hoursFromNow(startHours),
                                                                 .endDate = hoursFromNow(startHours + 2),
                                                                 .location = "",
                                                                 .statusRawValue = status});
    }
    // Depth first, the node itself before its children, stopping at the first match.
    static bool contains(const Node& node, const std::function<bool(const Node&)>& match) {
        if (match(node))
            return true;
        for (const auto& child : node.children)
            if (contains(child, match))
                return true;
        return false;
    }
    // The whole readable text must equal the title, so a button with an extra word or symbol name
    // in its text does not count.
    static bool hasButton(const Node& node, const std::string& title) {
        return contains(node, [&](const Node& candidate) {
            return candidate.kind == NodeKind::button && candidate.readableText() == title;
        });
    }
};

// The signed-in member is "_alice", so an invitation she created reads as sent and one from "_bob"
// as received. Without a partner name the texts fall back to "Partner" or "对方". The status is
// pending throughout; the ended case shows that the end date alone takes the buttons away.
TEST_F(InvitationCardsTest, TicketShowsTheSideOfTheUserAndTheActionsThatFit) {
    struct Case {
        const char* name;
        AppLanguage language;
        std::string creator;
        double startHours;
        bool isAllDay;
        std::optional<std::string> partnerName;
        std::vector<std::string> texts;
        std::vector<std::string> buttons;
        std::string stubTones;
    };
    // 2025-03-02 10:00 in Berlin, the day after the rig's now; the ended one
    // started there on Saturday at 07:00.
    const Case cases[] = {
        {"sent by me",
         AppLanguage::english,
         "_alice",
         24,
         false,
         "Bob",
         {"Sent by me", "Picnic", "10:00\u202FAM – 12:00\u202FPM", "Waiting for Bob", "Mar", "2", "Sun"},
         {"Withdraw invitation"},
         "#E1F1F2/#173A3E"},
        {"received",
         AppLanguage::english,
         "_bob",
         24,
         false,
         "Bob",
         {"Bob invited you"},
         {"Decline", "Accept & Add"},
         "#FBE6E8/#4A1E25"},
        {"received, no partner name, all day",
         AppLanguage::english,
         "_bob",
         24,
         true,
         std::nullopt,
         {"Partner invited you", "All day"},
         {"Decline", "Accept & Add"},
         "#FBE6E8/#4A1E25"},
        {"ended while shown",
         AppLanguage::english,
         "_bob",
         24 - 27,
         false,
         "Bob",
         {"Waiting for Bob"},
         {},
         "#FBE6E8/#4A1E25"},
        {"sent by me, Chinese",
         AppLanguage::chinese,
         "_alice",
         24,
         true,
         "Bob",
         {"我发出", "全天", "等待Bob回复", "3月", "周日"},
         {"撤销邀请"},
         "#E1F1F2/#173A3E"},
        {"received, Chinese",
         AppLanguage::chinese,
         "_bob",
         24,
         false,
         std::nullopt,
         {"对方邀请你"},
         {"拒绝", "接受，加入日历"},
         "#FBE6E8/#4A1E25"},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        // Language and name have to be in place before the screen opens, since the texts are read
        // without a further redraw.
        settings.setAppLanguage(example.language);
        settings.setPartnerSyncedDisplayName(example.partnerName);
        auto shown = invitation(example.creator, "pending", example.startHours);
        shown->isAllDay = example.isAllDay;
        auto driver = open([shown] { return view(InvitationTicket{shown, "_alice", {}, {}, {}}); });
        const Node& ticket = driver->topLayer().tree;
        for (const auto& text : example.texts)
            EXPECT_TRUE(shows(*driver, text)) << text;
        // The titles of both languages are tried in each case, so a button that should be absent,
        // or one left in the other language, fails just as a missing one does.
        for (const char* title :
             {"Withdraw invitation", "Decline", "Accept & Add", "撤销邀请", "拒绝", "接受，加入日历"})
            EXPECT_EQ(hasButton(ticket, title), std::find(example.buttons.begin(), example.buttons.end(),
                                                          title) != example.buttons.end())
                << title;
        // The stub is the stack around the weekday.
        const bool saturday = example.startHours < 0;
        const auto weekday = driver->findText(example.language == AppLanguage::chinese ? "周日"
                                              : saturday                               ? "Sat"
                                                                                       : "Sun");
        // Stops the test here, because the next step dereferences the path.
        ASSERT_TRUE(weekday) << ticket.readableText();
        // Cutting the path at its last dot gives the parent of the weekday text, whose background
        // carries the tones. Wrapping that text in another container would make this look at the
        // wrong node.
        EXPECT_EQ(tones(*backgroundFill(driver->node(weekday->substr(0, weekday->rfind('.'))))),
                  example.stubTones);
        EXPECT_EQ(ticket.readableText().find("mappin"), std::string::npos);
    }
}

// A row whose end has passed reads as expired when its status is pending or unknown, as with -5,
// which ended three hours ago. The chevron and the tap are checked together so that the sign of a
// link and the link itself cannot drift apart.
TEST_F(InvitationCardsTest, RowShowsTheStatusAndOnlyAnAcceptedOneOpensInTheCalendar) {
    struct Case {
        const char* name;
        AppLanguage language;
        std::string status;
        double startHours;
        std::string chip;
        std::string chipTones;
        bool opens;
    };
    const Case cases[] = {
        {"accepted", AppLanguage::english, "accepted", 24, "Accepted", "#1E2233/#ECEDF2", true},
        {"declined", AppLanguage::english, "declined", 24, "Declined", "#5B6072/#A3A7B5", false},
        {"canceled", AppLanguage::chinese, "canceled", 24, "已取消", "#5B6072/#A3A7B5", false},
        {"pending past its end", AppLanguage::english, "pending", -5, "Expired", "#5B6072/#A3A7B5", false},
        {"unknown status past its end", AppLanguage::chinese, "later", -5, "已过期", "#5B6072/#A3A7B5",
         false},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        settings.setAppLanguage(example.language);
        const auto shown = invitation("_bob", example.status, example.startHours);
        // Declared before the driver, whose view holds a reference to it, and new for each case so
        // the count starts at zero.
        int opened = 0;
        auto driver = open([shown, &opened] {
            return view(InvitationRow{shown, "_alice", {}, {}, [&opened] { ++opened; }});
        });
        EXPECT_EQ(tones(*nodeShowing(*driver, example.chip).foreground), example.chipTones);
        EXPECT_EQ(contains(driver->topLayer().tree,
                           [](const Node& node) {
                               return node.kind == NodeKind::symbol && node.symbol == "chevron.right";
                           }),
                  example.opens);
        driver->tap(*driver->findText("Picnic"));
        EXPECT_EQ(opened, example.opens ? 1 : 0);
    }
}

TEST_F(InvitationCardsTest, RecordsEndingBeforeTheyStartStillShow) {
    const auto backwards = invitation("_bob", "pending", 24);
    // One hour before the start, so the length is -3600 seconds; the mirror below likewise ends an
    // hour before it starts. Reaching the title shows that the view was drawn in spite of that.
    backwards->endDate = backwards->startDate.addingSeconds(-3600);
    const auto event = unsavedMirror("display:m", "_bob", hoursFromNow(2), hoursFromNow(1), "Dinner");
    const std::pair<std::function<Node()>, const char*> screens[] = {
        {[backwards] {
             return view(InvitationTicket{backwards, "_alice", {}, {}, {}});
         },
         "Picnic"},
        {[backwards] {
             return view(InvitationRow{backwards, "_alice", {}, {}, {}});
         },
         "Picnic"},
        {[event] { return view(EventDetailView{event}); }, "Dinner"},
    };
    for (const auto& [screen, title] : screens) {
        auto driver = open(screen);
        EXPECT_TRUE(shows(*driver, title)) << title;
    }
    const CalendarAccessRequest request{.requestedStartDate = utcDay(2025, 1, 13),
                                        .requestedEndDate = utcDay(2025, 1, 10)};
    // The end of a request is exclusive and is shown as the day before: January 10 becomes January
    // 9. The reversed order is printed as it stands, neither swapped nor refused.
    EXPECT_EQ(InvitesTabView::rangeText(request, AppLanguage::english, calendar),
              "Jan 13, 2025 - Jan 9, 2025");
}

} // namespace
