/*
 * Plays one event's life between two users, from pairing and inviting to commenting, editing and
 * deleting, with each phone in a process of its own. The test sends a phone one-line commands and
 * compares the one-line answers. A command about a screen opens it afresh without a window, works
 * it as a user would, waits until the work it started is done and reads the result, so what lasts
 * between commands is in the device's store and the cloud, not in a screen. The test is one long
 * story: later steps need the events and comments of earlier ones, and the syncs between them
 * carry changes across.
 */
#include "Platform/CloudKit/FaultInjector.h"
#include "Platform/CloudKit/LocalCloud.h"
#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/HeadlessDriver.h"
#include "Platform/UI/Views.h"
#include "Tandri/Views/CloudCallEnvironment.h"
#include "Tandri/Views/Event/ActivityTabView.h"
#include "Tandri/Views/Event/EventDetailView.h"
#include "Tandri/Views/Event/InvitesTabView.h"
#include "Tandri/Views/Event/JointEventDetailView.h"
#include "Tandri/Views/ScreenEnvironment.h"
#include "Tandri/Views/Style/ViewEnvironment.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/e2e/ForkedAppProcess.h"
#include "tests/e2e/PhonePairScene.h"
#include "tests/e2e/SyncDeviceCore.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace tandri::test_support {
namespace {

namespace cloudkit = platform::cloudkit;
using namespace platform::ui;

const platform::Date sceneStart = eventkit_test::utc(2025, 3, 1, 9);

// Presents one screen as a sheet over a placeholder, as the tabs do.
struct SheetHost {
    std::function<Node()> sheet;
    Node body(ViewContext& context) const {
        // Starts as true, so the sheet is up from the first render; the binding lets the sheet
        // close itself.
        auto isPresented = context.state("isPresented", true);
        return text("calendar").present(platform::ui::sheet(isPresented.binding(), sheet));
    }
};

// The path of the button of that title at or under the node.
std::optional<std::string> buttonIn(const Node& node, const std::string& title) {
    // The title must equal the whole readable text. The node is tested before its children, so the
    // first match in depth-first order wins.
    if (node.kind == NodeKind::button && node.readableText() == title)
        return node.path;
    for (const auto& child : node.children)
        if (auto found = buttonIn(child, title))
            return found;
    return std::nullopt;
}

// One user's phone in its own process over the one cloud file, driving the
// event screens headless. Every command starts with the scene's minute, so
// both processes share one virtual time; titles and bodies are single words.
class ThreadPhoneApp {
public:
    // Both phones open the same cloud.sqlite, while calendars and app data lie under the user's
    // own folder, so changes pass between them through the cloud.
    ThreadPhoneApp(const std::filesystem::path& folder, const std::string& user)
        : cloud_(cloudkit::LocalCloud::overFile(folder / "cloud.sqlite", {}, clock_)),
          device_(cloud_, DeviceIdentity{user, user + "-phone"}, folder / user / "calendars",
                  folder / user / "app", clock_) {}

    std::string answer(const std::string& line) {
        // Brings the clock to the line's minute before any verb acts, so what the command writes
        // carries that time.
        const auto [minute, verb, first, second] = PhoneCommand::at(line, sceneStart, *clock_);
        // Pairing commands such as "link" and "open" are tried first; no value means the verb is
        // none of them.
        if (const auto answered = answerLinkCommand(device_, verb, first))
            return *answered;
        if (verb == "sync")
            return device_.sync().back();
        if (verb == "add") {
            // The second word counts minutes from 17:00 UTC on 3 March: "add Dinner 0" starts at
            // 17:00 and "add Gym 30" at 17:30.
            device_.addEvent(first, eventkit_test::utc(2025, 3, 3, 17).addingSeconds(std::stod(second) * 60));
            return "added";
        }
        if (verb == "invite")
            return invite(first);
        if (verb == "accept")
            return accept(first);
        if (verb == "invites") {
            const auto tab = onScreen(invitesTab);
            return tab->readText(*tab->find("invites-list"));
        }
        if (verb == "comment")
            return send(first, second);
        if (verb == "failing")
            return send(first, second, true);
        if (verb == "thread")
            return threadOf(first);
        // The typed "!" joins the text already in the field, so editing "Yay" gives "Yay!".
        if (verb == "edit")
            return onThread(first, second, "Edit", [](HeadlessDriver& sheet) {
                sheet.type(*sheet.find("comment-field"), "!");
                sheet.tap(*sheet.find("comment-send"));
            });
        if (verb == "delete")
            return onThread(first, second, "Delete", [](HeadlessDriver&) {});
        if (verb == "feed")
            return feed();
        return "unknown command " + verb;
    }

private:
    using Screen = std::function<Node()>;

    static Node invitesTab() {
        return view(InvitesTabView{[](const auto&) {}});
    }

    // Opens the screen in a new driver and returns it settled, so what the screen starts on
    // opening, such as a sync, is over before the caller taps anything.
    std::unique_ptr<HeadlessDriver> onScreen(Screen screen) {
        EnvironmentValues values;
        values.set(settingsKey, std::shared_ptr<SettingsStore>(std::shared_ptr<void>{}, &device_.settings));
        values.set(calendarKey, std::make_shared<const platform::Calendar>(device_.calendar));
        values.set(localeKey, std::string("en_US"));
        values.set(cloudCallWorkersKey, &screenWorkers_);
        // The returned driver keeps the lambda after this call ends, so it copies the screen and
        // refers to parts of device_, not to locals that would be gone.
        auto& environment = device_.environment;
        auto& settings = device_.settings;
        auto& context = device_.context();
        auto driver = std::make_unique<HeadlessDriver>(
            platform::MainActor::shared(),
            [screen, &environment, &settings, &context] {
                return withScreenEnvironment(view(SheetHost{screen}), environment, settings, context);
            },
            values);
        settleWith(*driver);
        return driver;
    }
    // The screen's jobs, the uploads they started and what those posted back, until nothing is left.
    void settleWith(HeadlessDriver& driver) {
        // One kind of work can start another: a screen job may hand an upload to the workers, and
        // its result comes back as a new job. The loop goes round again as long as join reports
        // work, and the last run handles what settling the device left for the screen.
        do {
            driver.runUntilIdle();
            device_.settle();
        } while (screenWorkers_.join());
        driver.runUntilIdle();
    }

    // Alice's event of that title as the user's store holds it, or with
    // "joint:" before the title the joint event of its accepted invitation.
    Screen sheetOf(const std::string& name) {
        // For "joint:Dinner" the part after the six characters of the prefix is "Dinner". The
        // match is on the title alone; the invitation's status is not looked at. Without a match
        // the search goes on below with the full name, prefix included.
        if (name.starts_with("joint:")) {
            for (const auto& invitation : device_.stored<EventInvitation>())
                if (invitation->title == name.substr(6)) {
                    const JointScheduleEvent joint{invitation->id, invitation->title, "Kovalt",
                                                   invitation->startDate, invitation->endDate};
                    // Captured by value, since the loop variable refers into a list that is gone
                    // once this function returns.
                    return [joint, invitation] { return view(JointEventDetailView{joint, invitation}); };
                }
        }
        // Alice's events on either phone, her own or as Bob's store mirrors them; deleted ones are
        // passed over, so an old event of the same title is not opened.
        for (const auto& mirror : device_.mirrorsOf("_alice"))
            if (mirror->title == name && !mirror->deletedAt)
                return [mirror] { return view(EventDetailView{mirror}); };
        throw std::out_of_range("no event " + name);
    }

    // Invites the partner to the user's event, past the conflict alert;
    // answers the alert's title, or "none", and the line the section shows.
    std::string invite(const std::string& title) {
        // Bob's Gym at 17:30 falls into Alice's Dinner, so the tap raises an alert and the answer
        // is "Schedule conflict, sent". Without a conflict it would be "none, sent".
        auto sheet = onScreen(sheetOf(title));
        sheet->tap(*sheet->find("invite-partner"));
        std::string alert = "none";
        if (sheet->topLayer().kind == Presentation::Kind::alert) {
            alert = sheet->topLayer().request.alertTitle;
            sheet->answerAlert("Invite anyway");
        }
        // The line read next appears when the upload has come back, so the workers must be done
        // first.
        settleWith(*sheet);
        return alert + ", " + (sheet->findText("Invitation sent.") ? "sent" : "not sent");
    }

    // Accepts the invitation on the invites tab; answers the calendar the
    // event went into.
    std::string accept(const std::string& title) {
        auto tab = onScreen(invitesTab);
        // A ticket shows more than the title, so containing it is enough. The button is looked for
        // under that ticket, so another invitation's button is not tapped, and a ticket without
        // one is passed over.
        for (const auto& ticket : tab->findAll("invitation-ticket"))
            if (tab->readText(ticket).find(title) != std::string::npos)
                if (const auto button = buttonIn(tab->node(ticket), "Accept & Add"))
                    tab->tap(*button);
        settleWith(*tab);
        std::string calendars;
        // Looks in the calendars themselves, not on the screen. The seven days from 1 March 09:00
        // take in the events of 3 March. Each copy adds its calendar, so an event written twice
        // would read "Kovalt,Kovalt".
        for (const auto& event :
             device_.eventStore
                 ->events(sceneStart, sceneStart.addingSeconds(7 * 86400), device_.eventStore->calendars())
                 .events)
            if (event.title == title)
                calendars += (calendars.empty() ? "" : ",") + event.calendar.title;
        return calendars.empty() ? "no event" : calendars;
    }

    // Types the comment and sends it; when failing, the cloud refuses the
    // next write, which the opening sheet's sync has not taken.
    std::string send(const std::string& title, const std::string& body, bool failing = false) {
        auto sheet = onScreen(sheetOf(title));
        // Has to stay between onScreen, which returns settled, and the tap on send: set earlier,
        // the single fault could be used up by the sheet's own sync and the comment would go
        // through.
        if (failing)
            cloud_.faults().inject({cloudkit::CloudOperation::modifyRecords, cloudkit::FaultKind::fail, 1,
                                    cloudtest::cloudError(cloudkit::CloudErrorCode::networkFailure),
                                    device_.identity.deviceID});
        sheet->type(*sheet->find("comment-field"), body);
        sheet->tap(*sheet->find("comment-send"));
        settleWith(*sheet);
        // "sent" means that no error shows once everything has settled, so this must come after
        // settleWith.
        const auto error = sheet->find("comment-error");
        if (!error)
            return "sent";
        // One answer is one line; the error's second line carries its code.
        std::string line = sheet->node(*error).text;
        std::ranges::replace(line, '\n', ' ');
        return "error " + line;
    }

    // The thread's rows as the sheet reads them, oldest first, " | " between.
    std::string threadOf(const std::string& title) {
        auto sheet = onScreen(sheetOf(title));
        std::string rows;
        for (const auto& row : sheet->findAll("comment-row"))
            rows += (rows.empty() ? "" : " | ") + sheet->readText(row);
        // The dash makes an empty thread a visible answer, distinct from an empty line.
        return rows.empty() ? "-" : rows;
    }

    // Swipes the row showing the body, then finishes what the action began.
    std::string onThread(const std::string& title, const std::string& body, const std::string& action,
                         const std::function<void(HeadlessDriver&)>& finish) {
        auto sheet = onScreen(sheetOf(title));
        // Takes the first row whose text contains the body and returns from inside the loop, since
        // the action changes the rows and the paths found before may no longer fit.
        for (const auto& row : sheet->findAll("comment-row"))
            if (sheet->readText(row).find(body) != std::string::npos) {
                // A row that does not offer the action answers "no Edit" or "no Delete", so the
                // test sees the refusal instead of "done".
                if (sheet->swipeAction(row, action) != UiEventResult::handled)
                    return "no " + action;
                finish(*sheet);
                settleWith(*sheet);
                return "done";
            }
        return "no comment " + body;
    }

    // The feed's rows, each with an unread mark when it has one.
    std::string feed() {
        auto tab = onScreen([] { return view(ActivityTabView{}); });
        std::string rows;
        for (const auto& row : tab->findAll("activity-row")) {
            // A dot belongs to a row when its path starts with the row's path and a period.
            // Without the period, a row ending in 1 would also claim the dot of a row ending in
            // 10.
            const bool unread = std::ranges::any_of(tab->findAll("unread-dot"), [&](const std::string& dot) {
                return dot.starts_with(row + ".");
            });
            rows += (rows.empty() ? "" : " | ") + std::string(unread ? "unread " : "") + tab->readText(row);
        }
        return rows.empty() ? "-" : rows;
    }

    // Declared first, because the constructors of cloud_ and device_ are handed it and members are
    // built in this order.
    std::shared_ptr<platform::ManualClock> clock_ = std::make_shared<platform::ManualClock>(sceneStart);
    cloudkit::LocalCloud cloud_;
    SyncDeviceCore device_;
    // Shared by the screens opened one after another; settleWith joins its jobs, so none runs on
    // into the next command.
    CloudCallWorkers screenWorkers_{platform::MainActor::shared()};
};

using ThreadPhoneProcess = ForkedAppProcess<ThreadPhoneApp>;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(EventThreadEndToEnd, TwoProcessesOnOneCloudFile) {
    PhonePairScene<ThreadPhoneApp> scene;
    auto& alice = scene.alice;
    auto& bob = scene.bob;
    const auto at = [&scene](ThreadPhoneProcess& phone, const std::string& command) {
        return scene.at(phone, command);
    };
    const auto syncBoth = [&] {
        EXPECT_EQ(at(alice, "sync"), "finished");
        EXPECT_EQ(at(bob, "sync"), "finished");
    };

    // The inner command runs first: Alice's answer to "link" becomes the word Bob opens. Pairing
    // needs this both ways, so Bob's link goes to Alice next.
    EXPECT_EQ(at(bob, "open " + at(alice, "link")), "opened");
    EXPECT_EQ(at(bob, "sync"), "finished");
    EXPECT_EQ(at(alice, "open " + at(bob, "link")), "opened");
    syncBoth();

    // Bob is busy while Alice's dinner runs.
    EXPECT_EQ(at(alice, "add Dinner 0"), "added");
    EXPECT_EQ(at(bob, "add Gym 30"), "added");
    syncBoth();
    // Alice syncs before Bob, so his Gym goes up in the first round and reaches her in the second.
    // Her phone needs it to see the conflict.
    syncBoth();
    EXPECT_EQ(at(alice, "invite Dinner"), "Schedule conflict, sent");
    EXPECT_EQ(at(bob, "sync"), "finished");
    EXPECT_EQ(at(bob, "accept Dinner"), "Kovalt");
    syncBoth();
    EXPECT_TRUE(contains(at(alice, "invites"), "Accepted"));

    // Bob comments on Alice's event and on the joint one.
    EXPECT_EQ(at(bob, "comment Dinner Lovely"), "sent");
    // The event and the joint event made from its invitation have separate threads, so the two
    // comments are looked for apart.
    EXPECT_EQ(at(bob, "comment joint:Dinner Yay"), "sent");
    EXPECT_EQ(at(alice, "sync"), "finished");
    EXPECT_TRUE(contains(at(alice, "thread Dinner"), "Lovely"));
    EXPECT_TRUE(contains(at(alice, "thread joint:Dinner"), "Yay"));
    const auto feed = at(alice, "feed");
    // Two rows have one bar between them, as in "unread A | unread B". The next check finds the
    // mark at the start and again after the bar.
    EXPECT_EQ(std::ranges::count(feed, '|'), 1) << feed;
    EXPECT_TRUE(feed.starts_with("unread ") && contains(feed, "| unread ")) << feed;

    EXPECT_EQ(at(alice, "comment joint:Dinner Great"), "sent");
    EXPECT_EQ(at(bob, "sync"), "finished");
    const auto thread = at(bob, "thread joint:Dinner");
    ASSERT_TRUE(contains(thread, "Yay") && contains(thread, "Great")) << thread;
    // Bob wrote first, so his comment must stand before Alice's, although it was written on
    // another phone.
    EXPECT_LT(thread.find("Yay"), thread.find("Great")) << thread;

    EXPECT_EQ(at(bob, "edit joint:Dinner Yay"), "done");
    EXPECT_EQ(at(alice, "sync"), "finished");
    const auto edited = at(alice, "thread joint:Dinner");
    EXPECT_TRUE(contains(edited, "Yay!") && contains(edited, "Edited")) << edited;

    EXPECT_EQ(at(alice, "delete joint:Dinner Great"), "done");
    EXPECT_EQ(at(bob, "sync"), "finished");
    const auto afterDelete = at(bob, "thread joint:Dinner");
    EXPECT_FALSE(contains(afterDelete, "Great")) << afterDelete;

    // The cloud refuses the upload; the next sync carries the comment, once.
    EXPECT_TRUE(at(bob, "failing Dinner Later").starts_with("error The network failed."));
    // Bob has not synced since the failure, so Alice's sync can find nothing of the comment.
    EXPECT_EQ(at(alice, "sync"), "finished");
    EXPECT_FALSE(contains(at(alice, "thread Dinner"), "Later"));
    syncBoth();
    // In the round before, Alice synced ahead of Bob's upload, so she needs one more sync to
    // receive it.
    EXPECT_EQ(at(alice, "sync"), "finished");
    const auto arrived = at(alice, "thread Dinner");
    EXPECT_TRUE(contains(arrived, "Later")) << arrived;
    // The first and the last place of the word are the same just when it occurs once, so a comment
    // uploaded twice would fail here.
    EXPECT_EQ(arrived.find("Later"), arrived.rfind("Later")) << arrived;

    EXPECT_EQ(alice.finish(), 0);
    EXPECT_EQ(bob.finish(), 0);
}

} // namespace
} // namespace tandri::test_support
