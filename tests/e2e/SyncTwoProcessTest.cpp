/*
 * Runs two phones, each in a process of its own, over one cloud file, and checks that what one
 * user does to an event reaches the other. PhoneApp turns one-line text commands into calls on its
 * SyncDeviceCore and answers each with one line, which the test compares as plain text. Edits stay
 * on the phone that made them until it syncs, so the test has the sender sync before the receiver.
 */
#include "Platform/CloudKit/LocalCloud.h"
#include "tests/e2e/ForkedAppProcess.h"
#include "tests/e2e/PhonePairScene.h"
#include "tests/e2e/SyncDeviceCore.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tandri::test_support {
namespace {

// Sorting the by-value copy makes the answer independent of the order the items were stored in:
// "b" and "a" give "a,b". No items give "-", so the answer is not a blank line.
std::string joined(std::vector<std::string> items) {
    std::ranges::sort(items);
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : ",") + item;
    return text.empty() ? "-" : text;
}

// One user's phone in its own process over the one cloud file, answering
// the test's commands one line each. Titles and bodies are single words.
class PhoneApp {
public:
    // Both phones get the same cloud file, while calendars and app data lie under the user's name.
    // User "_alice" becomes device "_alice-phone".
    PhoneApp(const std::filesystem::path& folder, const std::string& user)
        : device_(platform::cloudkit::LocalCloud::overFile(folder / "cloud.sqlite", {}, clock_),
                  DeviceIdentity{user, user + "-phone"}, folder / user / "calendars", folder / user / "app",
                  clock_) {}

    std::string answer(const std::string& command) {
        std::istringstream words(command);
        std::string verb, first, second;
        words >> verb >> first >> second;
        // Link commands are tried first, so a verb answered there does not reach the ones below.
        // Words missing from the command are left as empty strings.
        if (const auto answered = answerLinkCommand(device_, verb, first))
            return *answered;
        if (verb == "sync") {
            // Only the last entry that sync() returns is reported; the test expects it to be
            // "finished".
            const std::string last = device_.sync().back();
            return last + " partner=" + device_.settings.partnerShareOwnerID().get().value_or("-");
        }
        if (verb == "add") {
            events_[first] = device_.addEvent(first, eventkit_test::utc(2025, 3, 3, 17));
            return "added";
        }
        if (verb == "rename")
            return edit(
                first, [&](auto& event) { event.title = second; }, second);
        if (verb == "move")
            return edit(first, [&](auto& event) {
                // Start and end shift by the same 86400 seconds, one day, so the event keeps its
                // length.
                event.startDate = event.startDate.addingSeconds(86400);
                event.endDate = event.endDate.addingSeconds(86400);
            });
        if (verb == "remove") {
            // An unknown title makes at() throw before anything is removed.
            device_.removeEvent(events_.at(first));
            events_.erase(first);
            return "removed";
        }
        if (verb == "copies")
            return copiesOf(first);
        if (verb == "comment")
            return comment(first, second);
        if (verb == "comments")
            return joined(device_.commentBodies());
        return "unknown command " + verb;
    }

private:
    // Changes a copy of the event, saves it and files what saveEvent returns for the next edit.
    // "rename Dinner Supper" drops the entry "Dinner" and adds "Supper", so later commands must
    // use the new title. An empty newTitle keeps the old one.
    template <class Change>
    std::string edit(const std::string& title, Change change, const std::string& newTitle = {}) {
        auto event = events_.at(title);
        change(event);
        events_.erase(title);
        events_[newTitle.empty() ? title : newTitle] = device_.saveEvent(event);
        return "edited";
    }

    // Searches the stored mirrors rather than events_, because the event commented on may be the
    // partner's. It therefore has to have arrived by a sync first.
    std::string comment(const std::string& title, const std::string& body) {
        for (const auto& mirror : device_.stored<EventMirror>())
            if (mirror->title == title) {
                device_.comment(*mirror, body);
                return "commented";
            }
        return "no event " + title;
    }

    // The owner's live copies: title, start and key each.
    std::string copiesOf(const std::string& owner) {
        std::vector<std::string> copies;
        for (const auto& mirror : device_.mirrorsOf(owner))
            if (!mirror->deletedAt)
                copies.push_back(mirror->title + "@" +
                                 std::to_string(static_cast<long long>(mirror->startDate.unixSeconds())) +
                                 "#" + mirror->mirrorKey);
        return joined(copies);
    }

    // Declared ahead of device_, since members are built in declaration order and the constructor
    // passes this clock to both the cloud and the device.
    std::shared_ptr<platform::ManualClock> clock_ =
        std::make_shared<platform::ManualClock>(eventkit_test::utc(2025, 3, 1, 9));
    SyncDeviceCore device_;
    std::map<std::string, platform::eventkit::Event> events_;
};

// The start and key of a copy as the "copies" answer gives them.
std::string startOf(const std::string& copy) {
    // For "Dinner@1000#k1" the '@' is at 6 and the '#' at 11, so four characters from 7 on give
    // "1000". The title must hold neither sign.
    return copy.substr(copy.find('@') + 1, copy.find('#') - copy.find('@') - 1);
}
std::string keyOf(const std::string& copy) {
    return copy.substr(copy.find('#') + 1);
}

TEST(SyncEndToEnd, TwoProcessesOnOneCloudFile) {
    PhonePairScene<PhoneApp> scene;
    auto& alice = scene.alice;
    auto& bob = scene.bob;

    // Each opens the other's link.
    EXPECT_EQ(bob.ask("open " + alice.ask("link")), "opened");
    // Bob already names Alice as his partner here, before she has opened his link.
    EXPECT_EQ(bob.ask("sync"), "finished partner=_alice");
    EXPECT_EQ(alice.ask("open " + bob.ask("link")), "opened");
    EXPECT_EQ(alice.ask("sync"), "finished partner=_bob");
    EXPECT_EQ(bob.ask("sync"), "finished partner=_alice");

    // Alice has to sync first to put her change in the cloud; in the other order Bob would answer
    // with his older copies.
    const auto roundTrip = [&] {
        EXPECT_EQ(alice.ask("sync"), "finished partner=_bob");
        EXPECT_EQ(bob.ask("sync"), "finished partner=_alice");
        return bob.ask("copies _alice");
    };
    EXPECT_EQ(alice.ask("add Dinner"), "added");
    const auto created = roundTrip();
    ASSERT_TRUE(created.starts_with("Dinner@")) << created;

    EXPECT_EQ(alice.ask("rename Dinner Supper"), "edited");
    const auto renamed = roundTrip();
    // "Dinner" is six letters, so substr(6) is the "@start#key" part, which a rename must leave as
    // it was.
    EXPECT_EQ(renamed, "Supper" + created.substr(6));

    EXPECT_EQ(alice.ask("move Supper"), "edited");
    const auto moved = roundTrip();
    // Stops the test if no copy came: startOf("-") gives "-" back, and stoll would throw on it.
    ASSERT_TRUE(moved.starts_with("Supper@")) << moved;
    EXPECT_EQ(std::stoll(startOf(moved)) - std::stoll(startOf(created)), 86400);
    EXPECT_EQ(keyOf(moved), keyOf(created)) << "the key it had";

    // Bob's comment reaches Alice.
    EXPECT_EQ(bob.ask("comment Supper Lovely"), "commented");
    // The comment goes the other way, so this time Bob syncs first.
    EXPECT_EQ(bob.ask("sync"), "finished partner=_alice");
    EXPECT_EQ(alice.ask("sync"), "finished partner=_bob");
    EXPECT_EQ(alice.ask("comments"), "Lovely");

    EXPECT_EQ(alice.ask("remove Supper"), "removed");
    // A copy with deletedAt set is left out of the answer, so "-" means no live copy remains.
    EXPECT_EQ(roundTrip(), "-");

    EXPECT_EQ(alice.finish(), 0);
    EXPECT_EQ(bob.finish(), 0);
}

} // namespace
} // namespace tandri::test_support
