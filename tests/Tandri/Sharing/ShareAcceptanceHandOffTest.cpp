/*
 * Checks how an accepted share is handed to the next sync through two keys in the user defaults, a
 * flag and the partner's owner ID. Recording raises the flag, stores a usable owner and posts a
 * notice; reading gives the owner only under a raised flag; taking removes the owner whatever the
 * flag says and leaves the flag alone. A last test covers how owner and message are read back from
 * a failure notice.
 */
#include "Tandri/Sharing/ShareAcceptanceHandOff.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Tandri/Sharing/ShareAcceptanceNotices.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace tandri {
namespace {

using ShareAcceptanceHandOff::pendingPartnerOwnerIDKey;
using ShareAcceptanceHandOff::pendingSyncKey;

// ownerID is what gets recorded, storedOwnerID what the defaults hold afterwards, with "_earlier"
// stored beforehand.
struct RecordCase {
    const char* name;
    std::optional<std::string> ownerID;
    std::optional<std::string> storedOwnerID;
};

TEST(ShareAcceptanceHandOffTest, RecordingRaisesTheFlagPostsAndStoresOnlyANonBlankOwnerAsGiven) {
    const RecordCase cases[] = {
        {"an owner", "_bob", "_bob"},
        {"a padded owner, stored untrimmed", " _bob\n", " _bob\n"},
        {"no owner: the earlier one stays", std::nullopt, "_earlier"},
        {"a blank owner: the earlier one stays", " \t\n", "_earlier"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each case, so neither a raised flag nor an observer carries over to the next
        // one.
        platform::UserDefaults defaults;
        platform::NotificationCenter center;
        // With an owner already stored, leaving it alone can be told from clearing it when the new
        // one is missing or blank.
        defaults.set(pendingPartnerOwnerIDKey, std::string("_earlier"));
        int posted = 0;
        const auto observation =
            center.addObserver("KovaltAcceptedCloudKitShare", [&](const platform::Notification& notice) {
                // The notice carries no owner. Whoever hears it has to look in the defaults.
                EXPECT_TRUE(notice.userInfo.empty());
                ++posted;
            });
        recordAcceptedShareForSync(c.ownerID, defaults, center);
        EXPECT_EQ(defaults.boolForKey(pendingSyncKey), true);
        // The padding of " _bob\n" survives here and is trimmed when the owner is read or taken.
        EXPECT_EQ(defaults.stringForKey(pendingPartnerOwnerIDKey), c.storedOwnerID);
        // Counted straight after the call, so the notice must be delivered before recording
        // returns.
        EXPECT_EQ(posted, 1);
    }
}

// read and taken differ on purpose: "_bob" stored while the flag is down reads as nothing, yet is
// handed out when taken.
struct ReadCase {
    const char* name;
    std::function<void(platform::UserDefaults&)> stored;
    std::optional<std::string> read;  // readPendingAcceptedPartnerOwnerID
    std::optional<std::string> taken; // takePendingAcceptedPartnerOwnerID
};

TEST(ShareAcceptanceHandOffTest, ReadingNeedsTheFlagTakingAlwaysRemovesTheOwnerAndLeavesTheFlag) {
    // Takes any defaults value, so a case can also store the flag as text or as a number. The
    // value is captured by copy because the returned function runs later.
    const auto flag = [](platform::DefaultsValue value) {
        return [value](platform::UserDefaults& d) { d.set(pendingSyncKey, value); };
    };
    const auto flagAndOwner = [](platform::DefaultsValue flagValue, platform::DefaultsValue owner) {
        return [=](platform::UserDefaults& d) {
            d.set(pendingSyncKey, flagValue);
            d.set(pendingPartnerOwnerIDKey, owner);
        };
    };
    // Only a stored boolean true counts as a raised flag. The text "true" and the number 1 both
    // read as no owner, and an owner that is not text gives nothing even when taken.
    const ReadCase cases[] = {
        {"nothing stored", [](platform::UserDefaults&) {}, std::nullopt, std::nullopt},
        {"an owner while the flag is down", flagAndOwner(false, std::string("_bob")), std::nullopt, "_bob"},
        {"an owner without a flag",
         [](platform::UserDefaults& d) { d.set(pendingPartnerOwnerIDKey, std::string("_bob")); },
         std::nullopt, "_bob"},
        {"a padded owner under the flag", flagAndOwner(true, std::string("  _bob \n")), "_bob", "_bob"},
        {"a blank owner under the flag", flagAndOwner(true, std::string(" \n")), std::nullopt, std::nullopt},
        {"the flag alone", flag(true), std::nullopt, std::nullopt},
        {"an older run's flag as text", flagAndOwner(std::string("true"), std::string("_bob")), std::nullopt,
         "_bob"},
        {"an older run's flag as a number", flagAndOwner(std::int64_t{1}, std::string("_bob")), std::nullopt,
         "_bob"},
        {"an older run's owner as a number", flagAndOwner(true, std::int64_t{42}), std::nullopt,
         std::nullopt},
        {"an older run's owner as a list", flagAndOwner(true, std::vector<std::string>{"_bob"}), std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::UserDefaults defaults;
        c.stored(defaults);
        // Kept as the raw object, since the flag may be absent, text or a number and has to come
        // back unchanged in kind as well as in value.
        const auto flagBefore = defaults.objectForKey(pendingSyncKey);
        EXPECT_EQ(readPendingAcceptedPartnerOwnerID(defaults), c.read);
        EXPECT_EQ(readPendingAcceptedPartnerOwnerID(defaults), c.read) << "reading removes nothing";
        EXPECT_EQ(takePendingAcceptedPartnerOwnerID(defaults), c.taken);
        // The key goes even when taking returned nothing: the number 42 yields no owner but is
        // removed all the same.
        EXPECT_FALSE(defaults.hasKey(pendingPartnerOwnerIDKey));
        EXPECT_EQ(takePendingAcceptedPartnerOwnerID(defaults), std::nullopt);
        EXPECT_EQ(defaults.objectForKey(pendingSyncKey), flagBefore);
    }
}

// An absent message and an empty one are different results, so the expectation is optional and not
// just a string.
struct NoticeCase {
    const char* name;
    platform::UserInfo userInfo;
    std::optional<std::string> ownerID;
    std::optional<std::string> message;
};

TEST(ShareAcceptanceNoticesTest, TheOwnerComesBackTrimmedTheMessageAsPosted) {
    // A blank owner counts as none, while the message is passed on untouched: " x " keeps its
    // spaces and "" stays an empty text.
    const NoticeCase cases[] = {
        {"no user info", {}, std::nullopt, std::nullopt},
        {"both", {{"ownerID", "_bob"}, {"message", "iCloud 储存空间已满"}}, "_bob", "iCloud 储存空间已满"},
        {"a padded owner and message", {{"ownerID", " _bob\n"}, {"message", " x "}}, "_bob", " x "},
        {"a blank owner and an empty message", {{"ownerID", " \t"}, {"message", ""}}, std::nullopt, ""},
        {"other keys only", {{"owner", "_bob"}, {"text", "x"}}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::Notification notice{"KovaltShareAcceptanceFailed", c.userInfo};
        EXPECT_EQ(shareAcceptanceOwnerID(notice), c.ownerID);
        EXPECT_EQ(shareAcceptanceFailureMessage(notice), c.message);
    }
}

} // namespace
} // namespace tandri
