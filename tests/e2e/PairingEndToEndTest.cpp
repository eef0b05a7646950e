/*
 * Plays out a pairing between two users, a third user's approach and a parting, with each user's
 * sharing code in a forked process over one cloud file. The test sends a command line and compares
 * the one line that UserApp::answer gives back. A letter made by "prepare" in one process is
 * opened in another, and "sync" then works out the partner from the cloud and the user's defaults.
 * The order of commands matters, because each expected line rests on what the earlier ones left in
 * the cloud file and in that user's defaults.
 */
#include "Platform/CloudKit/Container.h"
#include "Platform/CloudKit/LocalCloud.h"
#include "Platform/CloudKit/UserAccount.h"
#include "Platform/Foundation/Base64.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Json.h"
#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/TemporaryDirectory.h"
#include "Platform/Foundation/TextRules.h"
#include "Platform/Foundation/Timer.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Cloud/CloudKitZoneReadiness.h"
#include "Tandri/Settings/AppLanguage.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Settings/SettingsKeys.h"
#include "Tandri/Sharing/AppStorePage.h"
#include "Tandri/Sharing/IncomingShareAcceptance.h"
#include "Tandri/Sharing/IncomingShareHandling.h"
#include "Tandri/Sharing/PairingRules.h"
#include "Tandri/Sharing/PendingReplacementShare.h"
#include "Tandri/Sharing/ShareAcceptanceHandOff.h"
#include "Tandri/Sharing/ShareInvitationLinkPolicy.h"
#include "Tandri/Sharing/ShareLifecycle.h"
#include "Tandri/Sharing/ShareParticipants.h"
#include "Tandri/Sharing/TwoPersonPairingConflict.h"
#include "tests/e2e/ForkedAppProcess.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tandri {
namespace {

namespace cloudkit = platform::cloudkit;

constexpr const char* containerID = "iCloud.app.tandri.Tandri";

// "_bob" and "_carol" give "_bob,_carol". An empty list gives "-", so an answer has something to
// show after each "=".
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : ",") + item;
    return text.empty() ? "-" : text;
}

std::string statusName(PairingStatus status) {
    // The enumerator's value is the index, so the names must keep the order of PairingStatus and
    // cover each of its values.
    static constexpr std::array names{"notPaired", "waitingForPartner", "waitingForPartnerToShare",
                                      "waitingForYouToShare", "paired"};
    return names[static_cast<std::size_t>(status)];
}

// Letters travel between the processes as one line.
std::string asLine(const std::string& letter) {
    // Base64 text holds no spaces, so the whole letter arrives as the single argument word that
    // answer reads.
    return platform::base64Encode(platform::dataFromString(letter));
}
std::string fromLine(const std::string& line) {
    // value() throws on a line that does not decode, and in a child process that comes back to the
    // test as an "error" answer.
    return platform::stringFromData(platform::base64Decode(line).value());
}

// One user's app in its own process: device, zone-change folder, user
// defaults and notification centre, over the one cloud file. It answers the
// test's commands one line each.
class UserApp {
public:
    // File names carry the user, such as _alice-defaults.json, so processes in the same folder
    // have only cloud.sqlite in common.
    UserApp(const std::filesystem::path& folder, std::string user)
        : user_(std::move(user)), cloud_(cloudkit::LocalCloud::overFile(folder / "cloud.sqlite")),
          container_(std::make_shared<cloudkit::Container>(
              cloud_.container(containerID, {user_, user_ + "-phone"}))),
          service_(container_, folder / (user_ + "-ZoneChanges"), platform::Clock::system(), timer_,
                   std::make_shared<CloudKitZoneReadiness>()),
          defaults_(folder / (user_ + "-defaults.json")) {
        // Main actor work now waits until settle() runs it, which lets a command finish that work
        // before it builds its answer.
        platform::MainActor::shared().setManualMode(true);
        for (const char* name : {"KovaltShareAcceptanceStarted", "KovaltShareAcceptanceFailed",
                                 "KovaltAcceptedCloudKitShare", "KovaltUninvitedShareLink"})
            observations_.push_back(center_.addObserver(
                name, [this](const platform::Notification& notice) { notices_.push_back(notice.name); }));
    }
    // A thread still joinable when destroyed would terminate the process. Settling here also lets
    // pending work finish while the members it uses are still alive.
    ~UserApp() { settle(); }

    // Reads a verb and at most one argument word. Only "logs" goes back to the full command,
    // because it takes several tokens.
    std::string answer(const std::string& command) {
        std::istringstream words(command);
        std::string verb, argument;
        words >> verb >> argument;
        if (verb == "prepare")
            return prepare();
        if (verb == "open")
            return open(fromLine(argument));
        if (verb == "sync")
            return sync();
        if (verb == "keepOnly") {
            removeOutgoingShareParticipants(service_, argument);
            return "kept " + argument;
        }
        if (verb == "leave") {
            // Leaving ends both directions: the user's own share is stopped, then the zone
            // accepted from the named owner is deleted.
            service_.stopSharing(user_);
            service_.deleteAcceptedSharedZones({argument});
            return "left zones=" + joined(acceptedOwners());
        }
        if (verb == "zones")
            return "zones=" + joined(acceptedOwners());
        if (verb == "logs")
            return lineHoldingAToken(command.substr(verb.size()));
        return "unknown command " + verb;
    }

private:
    // The Chinese invite letter around the own share's link; a return letter once the user accepted
    // someone's.
    std::string prepare() {
        const auto prepared = prepareShare(service_, user_);
        const std::string letter = KovaltStrings{AppLanguage::chinese}.invitationShareMessage(
            appStorePageURL(), prepared.share.share().url().value(), !acceptedOwners().empty());
        return asLine(letter);
    }

    // The user pastes the letter: the link found in it is looked up and handed to the share path.
    std::string open(const std::string& letter) {
        const auto link = ShareInvitationLinkPolicy::firstShareLink(letter);
        if (!link)
            return "no link";
        // Forgets the notices of earlier letters, which would otherwise decide this outcome.
        notices_.clear();
        handleIncomingShareMetadata(fetchShareMetadata(service_, *link), environment_);
        // The share path hands its work to threads through environment_, so the notices and the
        // zones can be read only after this.
        settle();
        std::string outcome = "nothing";
        // The order decides the answer: a held share comes before any notice, and a failure before
        // an acceptance. Only an accepted share has its hand-off consumed.
        if (const auto& held = pendingReplacementShare().peek())
            outcome = "held " + held->ownerID;
        else if (std::ranges::count(notices_, "KovaltShareAcceptanceFailed"))
            outcome = "failed";
        else if (std::ranges::count(notices_, "KovaltAcceptedCloudKitShare"))
            outcome = "accepted handOff=" + consumeHandOff();
        return outcome + " zones=" + joined(acceptedOwners());
    }

    // What the shell's sync does with the hand-off: the owner becomes the partner on record.
    std::string consumeHandOff() {
        // The owner is read before the lines below end the hand-off. With "_alice" pending,
        // "_alice" becomes the recorded partner and is returned; with none, the record stays
        // untouched and "-" is returned.
        const auto owner = readPendingAcceptedPartnerOwnerID(defaults_);
        defaults_.set(ShareAcceptanceHandOff::pendingSyncKey, false);
        takePendingAcceptedPartnerOwnerID(defaults_);
        if (owner)
            defaults_.set(SettingsKeys::partnerShareOwnerID, *owner);
        return owner.value_or("-");
    }

    // The pairing step of a sync: both sides fetched, evaluated and recorded.
    std::string sync() {
        // Both records are copied before this sync overwrites them, so the vanished check can
        // compare the earlier state with what the cloud holds now.
        const auto recordedPartner =
            platform::text::trimmedOrNil(defaults_.stringForKey(SettingsKeys::partnerShareOwnerID));
        const auto recordedOutgoing = defaults_.stringArrayForKey(SettingsKeys::outgoingShareParticipantIDs)
                                          .value_or(std::vector<std::string>{});
        const auto outgoing = fetchOutgoingShareParticipantIDs(service_, user_);
        const auto evaluation =
            PairingRules::evaluateTwoPersonPairing(recordedPartner, outgoing, acceptedOwners());
        const bool vanished = PairingRules::pairingVanishedFromCloud(recordedPartner, recordedOutgoing,
                                                                     evaluation.partnerOwnerID, outgoing);
        // A conflict leaves the recorded partner alone. When Carol joins Alice's share, the
        // evaluation gives no partner, yet the record still says _bob and the status stays paired.
        // Without a conflict, a missing partner clears the record.
        if (!evaluation.conflict) {
            if (evaluation.partnerOwnerID)
                defaults_.set(SettingsKeys::partnerShareOwnerID, *evaluation.partnerOwnerID);
            else
                defaults_.removeObject(SettingsKeys::partnerShareOwnerID);
        }
        // Stored even during a conflict, so the next sync compares against the participants last
        // seen, here _bob and _carol.
        defaults_.set(SettingsKeys::outgoingShareParticipantIDs, outgoing);
        // The screens show the status of the pairing on record, which a conflict leaves as it was.
        const auto status = PairingRules::derivePairingStatus(
            true, outgoing,
            platform::text::trimmedOrNil(defaults_.stringForKey(SettingsKeys::partnerShareOwnerID)));
        return "partner=" + evaluation.partnerOwnerID.value_or("-") + " outgoing=" + joined(outgoing) +
               " status=" + statusName(status) + " conflict=" +
               (evaluation.conflict ? platform::json::serialize(evaluation.conflict->toJson()) : "-") +
               " vanished=" + (vanished ? "true" : "false");
    }

    // Returns the first captured message that contains one of the space-separated tokens.
    std::string lineHoldingAToken(const std::string& tokens) const {
        std::istringstream words(tokens);
        for (std::string token; words >> token;)
            for (const auto& entry : log_->entries())
                if (entry.message.find(token) != std::string::npos)
                    return "leak " + entry.message;
        // The count shows that there was something to search: "clean 0" would mean nothing had
        // been logged, and the test rejects it.
        return "clean " + std::to_string(log_->entries().size());
    }

    std::vector<std::string> acceptedOwners() {
        std::vector<std::string> owners;
        for (const auto& zoneID : service_.fetchSharedCoupleSpaceZoneIDs())
            owners.push_back(zoneID.ownerName);
        // Sorted so that answers do not depend on the order in which the zones are fetched.
        std::ranges::sort(owners);
        return owners;
    }

    // Threads are joined first because they may queue main actor work, and running the queue
    // earlier would miss what they add. The joined threads are then dropped, since joining one
    // twice is an error.
    void settle() {
        for (auto& worker : workers_)
            worker.join();
        workers_.clear();
        platform::MainActor::shared().runUntilIdle();
    }

    std::string user_;
    std::shared_ptr<platform::CapturingLogSink> log_ = std::make_shared<platform::CapturingLogSink>();
    // Members are built in the order declared, so the log sink is attached before the cloud,
    // container and service exist and stays attached until they are gone.
    platform::LogSinkAttachment logAttachment_{log_};
    cloudkit::LocalCloud cloud_;
    std::shared_ptr<cloudkit::Container> container_;
    // Must stay above service_, whose constructor receives it.
    platform::ManualTimer timer_;
    CloudKitCoupleSpaceService service_;
    platform::UserDefaults defaults_;
    platform::NotificationCenter center_;
    std::mutex workersMutex_;
    std::vector<std::thread> workers_;
    // Built from service_, defaults_ and center_, so it has to follow them. The last argument runs
    // each piece of work on a new thread, which settle() later joins.
    IncomingShareEnvironment environment_{
        service_, defaults_, center_, {"zh-Hans-CN"}, [this](std::function<void()> work) {
            std::lock_guard lock(workersMutex_);
            workers_.emplace_back(std::move(work));
        }};
    std::vector<std::string> notices_;
    // Declared last and so destroyed first, before notices_ and center_, which the observers
    // depend on.
    std::vector<platform::Subscription> observations_;
};

using UserProcess = test_support::ForkedAppProcess<UserApp>;

std::string tokenOf(const std::string& letterLine) {
    const auto link = ShareInvitationLinkPolicy::firstShareLink(fromLine(letterLine)).value();
    // The 7 is the length of "/share/", so a link ending in /share/abc gives abc. The link must
    // contain that part for the cut to be right.
    return link.substr(link.find("/share/") + 7);
}

TEST(PairingEndToEnd, TwoUsersPairLeaveAndRefuseAThird) {
    TemporaryDirectory folder;
    {
        // Made before forking: no process inherits an open cloud file.
        auto cloud = cloudkit::LocalCloud::overFile(folder.path() / "cloud.sqlite");
        for (const char* user : {"_alice", "_bob", "_carol"})
            cloud.putUser(cloudkit::UserAccount{user});
    }
    // A forked child inherits the descriptors its parent has open, so each process is given the
    // channels made before it. A further user would have to list all three.
    UserProcess alice(folder.path(), "_alice", {});
    UserProcess bob(folder.path(), "_bob", {alice.channel()});
    UserProcess carol(folder.path(), "_carol", {alice.channel(), bob.channel()});

    // Alice invites Bob; he accepts and sends his own share back, which she accepts.
    const auto aliceLetter = alice.ask("prepare");
    // The full-width colon directly before the link marks the Chinese wording, and shows that open
    // has to find a link with no space in front of it.
    EXPECT_NE(fromLine(aliceLetter).find("：https://"), std::string::npos) << fromLine(aliceLetter);
    EXPECT_EQ(bob.ask("open " + aliceLetter), "accepted handOff=_alice zones=_alice");
    // Bob has accepted Alice's zone but has no participant on a share of his own, so the next step
    // is his.
    EXPECT_EQ(bob.ask("sync"),
              "partner=_alice outgoing=- status=waitingForYouToShare conflict=- vanished=false");
    const auto bobLetter = bob.ask("prepare");
    // Alice sees Bob on her share although she has opened nothing yet. She has no partner until
    // she accepts his zone.
    EXPECT_EQ(alice.ask("sync"),
              "partner=- outgoing=_bob status=waitingForPartnerToShare conflict=- vanished=false");
    EXPECT_EQ(alice.ask("open " + bobLetter), "accepted handOff=_bob zones=_bob");
    EXPECT_EQ(alice.ask("sync"), "partner=_bob outgoing=_bob status=paired conflict=- vanished=false");
    EXPECT_EQ(bob.ask("sync"), "partner=_alice outgoing=_alice status=paired conflict=- vanished=false");

    // Carol's link reaching Bob is held for his confirmation; nothing of his pairing changes.
    const auto carolLetter = carol.ask("prepare");
    // Bob already has a partner, so Carol's zone is not accepted and his list still shows only
    // _alice.
    EXPECT_EQ(bob.ask("open " + carolLetter), "held _carol zones=_alice");
    EXPECT_EQ(bob.ask("sync"), "partner=_alice outgoing=_alice status=paired conflict=- vanished=false");

    // Carol opening Alice's link makes three; keeping only Bob takes her out again.
    EXPECT_EQ(carol.ask("open " + aliceLetter), "accepted handOff=_alice zones=_alice");
    // Outgoing participants come first, then the owners of accepted zones: Alice shares with two
    // people but has accepted only Bob's zone.
    const TwoPersonPairingConflict mismatch{
        TwoPersonPairingConflict::OutgoingIncomingMismatch{{"_bob", "_carol"}, {"_bob"}}};
    EXPECT_EQ(alice.ask("sync"), "partner=- outgoing=_bob,_carol status=paired conflict=" +
                                     platform::json::serialize(mismatch.toJson()) + " vanished=false");
    EXPECT_EQ(alice.ask("keepOnly _bob"), "kept _bob");
    EXPECT_EQ(alice.ask("sync"), "partner=_bob outgoing=_bob status=paired conflict=- vanished=false");
    // Alice's removal, made in her own process, reaches Carol through the cloud file and takes the
    // accepted zone from her.
    EXPECT_EQ(carol.ask("zones"), "zones=-");

    // Bob stops sharing and leaves Alice's zone: she has no partner, and the pairing vanished.
    EXPECT_EQ(bob.ask("leave _alice"), "left zones=-");
    // Bob's two steps empty both sides for Alice: her accepted zone and her participant. Her last
    // sync recorded _bob on both, hence vanished=true.
    EXPECT_EQ(alice.ask("sync"), "partner=- outgoing=- status=waitingForPartner conflict=- vanished=true");

    // Each process is searched for all three tokens, its own and those it received or never
    // handled.
    const std::string tokens = tokenOf(aliceLetter) + " " + tokenOf(bobLetter) + " " + tokenOf(carolLetter);
    for (auto* user : {&alice, &bob, &carol}) {
        const auto logs = user->ask("logs " + tokens);
        EXPECT_TRUE(logs.starts_with("clean ") && logs != "clean 0") << logs;
    }
    // "quit" ends the child's command loop, so UserApp is destroyed and its last work settled
    // before the exit status is read.
    EXPECT_EQ(alice.finish(), 0);
    EXPECT_EQ(bob.finish(), 0);
    EXPECT_EQ(carol.finish(), 0);
}

} // namespace
} // namespace tandri
