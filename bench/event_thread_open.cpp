// Opening the sheet of a partner's event whose thread holds 500 comments and
// typing one key into its composer, each step a whole render and page, against
// one plain component that fetches the same thread and draws the same rows.

#include "Platform/EventKit/InMemoryEventStore.h"
#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/Foundation/TemporaryDirectory.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Persistence/FetchDescriptor.h"
#include "Platform/Persistence/ModelContainer.h"
#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/HeadlessDriver.h"
#include "Platform/UI/HtmlRenderer.h"
#include "Platform/UI/Views.h"
#include "SecondsTaken.h"
#include "Tandri/App/AppServices.h"
#include "Tandri/Calendar/CalendarAccessService.h"
#include "Tandri/Calendar/DateFormatterCache.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/EventCommentAnchor.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Model/ModelSchema.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Views/Event/EventDetailView.h"
#include "Tandri/Views/ScreenEnvironment.h"
#include "Tandri/Views/Style/ViewEnvironment.h"
#include "tests/Platform/UI/SampleJpeg.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tandri;
using namespace platform::ui;
using platform::Date;
using platform::persistence::FetchDescriptor;

constexpr int rounds = 20;
// The mirror count also fixes the time span and the chosen event in fill(): half of the mirrors
// start before now.
constexpr int mirrorCount = 5000;
constexpr int invitationCount = 300;
constexpr int commentCount = 2000;
// The first 500 of the 2,000 comments form the long thread; the other 1,500 are there so that the
// fetch has rows to pass over.
constexpr int threadCount = 500;
// A fixed moment, so each run draws the same dates and times; in the Berlin zone used below it is
// 10:00.
const Date now = Date::fromUnixSeconds(1740819600); // 2025-03-01 09:00 UTC

// The store file, the settings and the services as Alice's phone holds them.
struct Phone {
    // Runs after all members at the end of the struct are initialised, so the settings and the
    // container are ready here.
    Phone() {
        actor.setManualMode(true);
        settings.setCurrentMemberID("_alice");
        settings.setPartnerShareOwnerID("_bob");
        settings.setPartnerSyncedDisplayName(std::string("Bob"));
        settings.setPairingDate(now.addingSeconds(-30 * 86400.0));
        settings.setLastSyncAt(now);
        // Both members need a picture, because main reads the image data with value(), which
        // throws when there is none.
        settings.setCurrentAvatar(
            MemberAvatar{.imageData = platform::ui::test_support::jpegOf(256, 256, false, 0)});
        settings.setPartnerSyncedAvatar(
            MemberAvatar{.imageData = platform::ui::test_support::jpegOf(256, 256, false, 100)});
        fill();
    }

    // Mirrors go into the store and also into the mirrors list, from which the event and the keys
    // for the other comments are then taken by index.
    void fill() {
        auto& context = container->mainContext();
        for (int i = 0; i < mirrorCount; ++i) {
            const std::string owner = i % 2 ? "_bob" : "_alice";
            // One event an hour, centred on now: index 0 starts 2,500 hours back, index 2,500
            // starts now and the last starts 2,499 hours ahead. Each lasts an hour, so they follow
            // one another without overlap.
            const Date start = now.addingSeconds(3600.0 * (i - mirrorCount / 2));
            auto mirror = std::make_shared<EventMirror>(EventMirror{.id = "mirror-" + std::to_string(i),
                                                                    .ownerMemberID = owner,
                                                                    .mirrorKey = "key-" + std::to_string(i),
                                                                    .sourceCalendarTitle = "Home",
                                                                    .occurrenceStartDate = start,
                                                                    .startDate = start,
                                                                    .endDate = start.addingSeconds(3600),
                                                                    .title = "Event " + std::to_string(i)});
            context.insert(mirror);
            mirrors.push_back(mirror);
        }
        // One invitation a day from now on. A remainder of 0 means accepted, so 100 are accepted
        // and 200 pending.
        for (int i = 0; i < invitationCount; ++i)
            context.insert(std::make_shared<EventInvitation>(
                EventInvitation{.id = "invitation-" + std::to_string(i),
                                .creatorMemberID = i % 2 ? "_bob" : "_alice",
                                .inviteeMemberID = i % 2 ? "_alice" : "_bob",
                                .title = "Plan " + std::to_string(i),
                                .startDate = now.addingSeconds(86400.0 * i),
                                .endDate = now.addingSeconds(86400.0 * i + 7200),
                                .statusRawValue = i % 3 ? "pending" : "accepted",
                                .createdAt = now,
                                .updatedAt = now}));
        // A partner event ahead, with the long thread.
        event = mirrors[mirrorCount / 2 + 11];
        // main derives the key for PlainThread by the same call, so the sheet and the plain thread
        // are compared on the same comments.
        const std::string thread = EventCommentAnchor::forMirror(*event).key;
        // Comments 500 to 1,999 go one each to the mirrors of the same index. Those stop short of
        // 2,511, so the long thread is not lengthened by them.
        for (int i = 0; i < commentCount; ++i) {
            const bool onThread = i < threadCount;
            // Creation times rise by one minute with i, from 2,000 minutes before now, so sorting
            // by time gives the order of the numbers. The thread itself ends 1,501 minutes before
            // now.
            auto comment = std::make_shared<EventComment>(
                EventComment{.id = "comment-" + std::to_string(i),
                             .eventMirrorID = onThread ? thread : mirrors[i % mirrorCount]->mirrorKey,
                             .authorMemberID = i % 2 ? "_bob" : "_alice",
                             .body = "Comment number " + std::to_string(i) + " about the plans we make",
                             .createdAt = now.addingSeconds(-60.0 * (commentCount - i))});
            // Picks 1, 13, 25 and so on up to 469: 40 edited comments, all with odd numbers and so
            // all by Bob.
            if (onThread && i % 12 == 1 && i < 12 * 40)
                comment->editedAt = comment->createdAt.addingSeconds(30);
            // Picks 3, 28 and so on up to 478: 20 deleted comments, which leaves 480 to show.
            // Number 253 is both edited and deleted; its edit at 30 seconds precedes the deletion
            // at 60.
            if (onThread && i % 25 == 3)
                comment->deletedAt = comment->createdAt.addingSeconds(60);
            context.insert(comment);
        }
        context.save();
    }

    // The settings, the model context and the services are handed out as plain references into
    // this Phone, so it must outlive every driver that uses these values.
    EnvironmentValues environment() {
        EnvironmentValues values;
        // The aliasing constructor with an empty owner makes a shared_ptr that points at the
        // member but never deletes it. An ordinary shared_ptr would try to free part of the Phone.
        values.set(settingsKey, std::shared_ptr<SettingsStore>(std::shared_ptr<void>{}, &settings));
        values.set(calendarKey, std::make_shared<const platform::Calendar>(calendar));
        values.set(localeKey, std::string("en_US"));
        values.set(modelContextKey, &container->mainContext());
        values.set(appServicesKey, &services);
        values.set(clockKey, std::shared_ptr<const platform::Clock>(clock));
        // An empty function, so a view that asks for a sync starts no work inside the timed
        // section.
        values.set(requestSyncKey, std::function<void()>([] {}));
        values.set(preferredLanguagesKey, std::vector<std::string>{"en-US"});
        return values;
    }

    // The order of the members matters, as they are initialised from top to bottom: the folder
    // before the files in it, the clock and zone before the device, the device before the settings
    // and services. Destruction runs the other way, so the container goes before the folder does.
    platform::MainActor actor;
    TemporaryDirectory folder;
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(now);
    platform::TimeZone berlin = *platform::TimeZone::named("Europe/Berlin");
    platform::Calendar calendar{berlin};
    platform::DeviceEnvironment device{clock, "en_US", {"en-US"}, berlin};
    std::shared_ptr<platform::UserDefaults> defaults =
        std::make_shared<platform::UserDefaults>(folder.path() / "defaults.json");
    SettingsStore settings{defaults, device};
    std::shared_ptr<platform::persistence::ModelContainer> container =
        std::make_shared<platform::persistence::ModelContainer>(
            modelSchema(), platform::persistence::ModelConfiguration{false, folder.path() / "default.store"});
    // Opening and typing reach no cloud.
    AppServices services{std::make_shared<CalendarAccessService>(
                             std::make_shared<platform::eventkit::InMemoryEventStore>(), device),
                         [] { return std::shared_ptr<CloudKitCoupleSpaceService>(); }, clock};
    std::vector<std::shared_ptr<EventMirror>> mirrors;
    std::shared_ptr<EventMirror> event;
};

// The least a thread screen does: fetch the thread, skip the deleted ones,
// and draw each in view as its author's picture, its body and its meta line,
// with a text field below.
struct PlainThread {
    std::string thread;
    platform::Data myPicture;
    platform::Data partnerPicture;

    Node body(ViewContext& context) const {
        auto& store = *context.environment(modelContextKey);
        const auto calendar = viewCalendar(context);
        // The row closure below keeps the address of this formatter and may run after body has
        // returned, so the look-up must give a reference that outlasts this call; a local copy
        // would not do.
        const auto& formatter = lookUpTemplateDateFormatter("jmm", context.environment(localeKey), *calendar);
        // The text is held as view state and bound to the field, so the key typed by openAndType
        // changes this component's state as well.
        auto typed = context.state<std::string>("typed", "");
        std::vector<std::shared_ptr<EventComment>> shown;
        // The thread key selects 500 rows, oldest first. Deleted ones are dropped afterwards in
        // memory, so they cost a fetch but no row.
        for (auto& comment : store.fetch(FetchDescriptor<EventComment>()
                                             .whereEqual(&EventComment::eventMirrorID, thread)
                                             .sortBy(&EventComment::createdAt)))
            if (!comment->deletedAt)
                shown.push_back(std::move(comment));
        // Lazy as the sheet's thread is, so both draw the rows in and near view.
        return list(nodes(
            lazyForEach(
                std::move(shown), [](const std::shared_ptr<EventComment>& comment) { return comment->id; },
                [self = *this, formatter = &formatter](const std::shared_ptr<EventComment>& comment) {
                    // The member name is the one Phone sets as current; any other author counts as
                    // Bob, which holds because fill() writes just these two.
                    const bool mine = comment->authorMemberID == "_alice";
                    std::string meta =
                        std::string(mine ? "Me" : "Bob") + " · " + formatter->string(comment->createdAt);
                    if (comment->editedAt)
                        meta += " · Edited";
                    return hstack({image(mine ? self.myPicture : self.partnerPicture).frame(28, 28),
                                   vstack({text(comment->body), text(std::move(meta))})});
                }),
            textField("Add a comment", typed.binding()).accessibilityIdentifier("comment-field")));
    }
};

// One opening and one key, each drawn and written as a page.
double openAndType(Phone& phone, std::function<Node()> root) {
    // A new driver for each sample, so no view state carries over from the last one. Building the
    // environment and tearing down the driver at the end of the lambda are inside the measured
    // time, for both screens alike.
    return secondsTaken([&] {
        HeadlessDriver driver(phone.actor, std::move(root), phone.environment());
        std::string page = HtmlRenderer::render(driver.runtime().layers());
        // The result of find is dereferenced directly, so both screens must have a field with this
        // identifier in their first tree.
        driver.type(*driver.find("comment-field"), "x");
        page += HtmlRenderer::render(driver.runtime().layers());
        // Looks at both pages together, and so also makes use of the rendered text. A short result
        // prints a warning, but the sample still counts.
        if (page.size() < 1000)
            std::cerr << "event_thread_open: the page is nearly empty\n";
    });
}

// With 20 samples this takes index 10, the upper of the two middle values. An empty list is not
// allowed.
double median(std::vector<double> samples) {
    std::ranges::sort(samples);
    return samples[samples.size() / 2];
}

} // namespace

int main() {
    // One store serves all rounds and both screens, so filling it stays outside the measured time.
    Phone phone;
    const auto event = phone.event;
    const PlainThread plain{EventCommentAnchor::forMirror(*event).key,
                            phone.settings.currentAvatar().get()->imageData.value(),
                            phone.settings.partnerSyncedAvatar().get()->imageData.value()};
    std::vector<double> ours, theirs;
    // Each round adds one sample to either list. The closures capture the event and the plain view
    // by value, so the root functions own what they draw.
    for (int round = 0; round < rounds; ++round)
        inTurn(
            round,
            [&] { ours.push_back(openAndType(phone, [event] { return view(EventDetailView{event}); })); },
            [&] { theirs.push_back(openAndType(phone, [plain] { return view(plain); })); });
    const double sheet = median(ours);
    const double baseline = median(theirs);
    std::cout << "median open and one key: event sheet " << sheet * 1000 << " ms, plain thread "
              << baseline * 1000 << " ms\n";
    // For example, 30 ms against 10 ms gives 3, which still meets the goal. The exit code does not
    // depend on it.
    std::cout << "ratio event_thread_open " << sheet / baseline << " goal <=3" << std::endl;
    return 0;
}
