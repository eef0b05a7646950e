/*
 * Sets up a device that receives shares from three partners, with its threads under the test's
 * control. The environment's start function puts each piece of work on a thread kept in workers,
 * and what that work posts to the main actor waits until the test runs it. A test starts the share
 * path, calls settle to join the threads and run the actor, and then reads notices, console lines
 * and accepted owners. Reading earlier could miss results still on the way.
 */
#pragma once

#include "Platform/CloudKit/SavePolicy.h"
#include "Platform/CloudKit/ShareMetadata.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Tandri/Sharing/IncomingShareHandling.h"
#include "tests/Tandri/Cloud/CloudServiceFixture.h"
#include "tests/Tandri/Cloud/SharingPartners.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tandri::cloudtest {

// Alice's device receiving shares from Bob, Carol and Dave: her own user
// defaults and notification centre, the main actor run by hand, and the
// workers the share path starts kept so a test can join them.
class IncomingShareFixture : public CloudServiceFixture {
public:
    using CloudServiceFixture::faults;
    using CloudServiceFixture::service;

    IncomingShareFixture() {
        actor.setManualMode(true);
        for (const char* name : {"KovaltShareAcceptanceStarted", "KovaltShareAcceptanceFailed",
                                 "KovaltAcceptedCloudKitShare", "KovaltUninvitedShareLink"})
            observations.push_back(center.addObserver(
                name, [this](const platform::Notification& notice) { notices.push_back(notice); }));
    }
    ~IncomingShareFixture() override {
        // The workers may use the environment and what it refers to, so they must end before those
        // are destroyed. Manual mode goes off last because the actor is shared by the whole
        // process and would otherwise stay in that mode for later tests.
        settle();
        actor.setManualMode(false);
    }

    // Joins the started workers, then runs what they posted to the main actor.
    void settle() {
        // Repeats because a joined worker may itself have started another.
        for (;;) {
            std::vector<std::thread> started;
            {
                std::lock_guard lock(workersMutex);
                // Taken out under the lock but joined without it: a worker that starts another
                // needs workersMutex, and joining it while holding the mutex would deadlock.
                started.swap(workers);
            }
            if (started.empty())
                break;
            for (auto& worker : started)
                worker.join();
        }
        actor.runUntilIdle();
    }

    cloudkit::ShareMetadata metadataAt(const std::string& url) { return *container->fetchShareMetadata(url); }
    cloudkit::ShareMetadata metadataOf(const SharingPartner& partner) { return metadataAt(partner.url); }
    // The partner lets in only the people the share names.
    static void makeInviteOnly(SharingPartner& partner) {
        auto& database = partner.device.privateCloudDatabase();
        const cloudkit::RecordID rootID{"couple-space-root", SharingPartner::zone()};
        // The root is fetched for its reference to the share, which gives the share's record ID.
        const auto root = std::get<cloudkit::Record>(*database.fetchRecords({rootID}).records.find(rootID));
        const auto shareID = root.shareReference()->recordID;
        auto share = std::get<cloudkit::Record>(*database.fetchRecords({shareID}).records.find(shareID));
        share.share().setPublicPermission(cloudkit::ShareParticipantPermission::none);
        const auto saved = database.modifyRecords({share}, {}, cloudkit::SavePolicy::changedKeys, false);
        ASSERT_FALSE(saved.overallError) << saved.overallError->description();
    }
    // Alice's own zone shared with whoever opens the link.
    std::string ownShareURL() {
        const auto root = service->ensureShareRoot("_alice");
        auto share = cloudkit::Record::makeShare(root);
        share.share().setPublicPermission(cloudkit::ShareParticipantPermission::readWrite);
        // A new share gets its link when it is saved, so the ID is kept to find the saved copy,
        // and the URL is read from that copy and not from share.
        const auto shareID = share.recordID();
        const auto saved = service->modifyRecords({root, share}, {}, cloudkit::SavePolicy::changedKeys, true);
        return *saved.saveResults.at(shareID).share().url();
    }
    // In name order: acceptances on several workers end in any order.
    std::vector<std::string> acceptedOwners() {
        std::vector<std::string> owners;
        for (const auto& zoneID : service->fetchSharedCoupleSpaceZoneIDs())
            owners.push_back(zoneID.ownerName);
        std::sort(owners.begin(), owners.end());
        return owners;
    }
    std::vector<std::string> noticeNames() const {
        std::vector<std::string> names;
        for (const auto& notice : notices)
            names.push_back(notice.name);
        return names;
    }
    std::vector<std::string> consoleLines() const { return log->messages(platform::consoleCategory); }

    platform::MainActor& actor = platform::MainActor::shared();
    SharingPartner bob{cloud, "_bob"};
    SharingPartner carol{cloud, "_carol"};
    SharingPartner dave{cloud, "_dave"};
    platform::UserDefaults defaults;
    platform::NotificationCenter center;
    std::mutex workersMutex;
    std::vector<std::thread> workers;
    IncomingShareEnvironment environment{
        *service, defaults, center, {"zh-Hans-CN"}, [this](std::function<void()> work) {
            // Work can be started from several threads, workers included, hence the lock.
            std::lock_guard lock(workersMutex);
            workers.emplace_back(std::move(work));
        }};
    std::vector<platform::Notification> notices;
    // Declared last, so the subscriptions are destroyed first, while notices and center still
    // exist for the observers.
    std::vector<platform::Subscription> observations;
};

} // namespace tandri::cloudtest
