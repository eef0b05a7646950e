/*
 * Confirms held shares with acceptReplacementShare while an older pairing still stands. The
 * fixture pairs Alice with Bob and then lets Carol's share arrive, which leaves it in the pending
 * slot. confirm() runs the acceptance on a worker and returns its exception, and the tests then
 * compare the accepted owners and the slot. A success empties the slot unless another share has
 * taken it meanwhile, and a failure leaves both slot and pairing as they were.
 */
#include "Tandri/Sharing/PendingReplacementShare.h"

#include "Platform/CloudKit/FaultInjector.h"
#include "Tandri/Cloud/CloudKitSharingError.h"
#include "Tandri/Sharing/IncomingShareHandling.h"
#include "Tandri/Sharing/ReplacementShareError.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Sharing/IncomingShareFixture.h"

#include <exception>
#include <gtest/gtest.h>
#include <thread>

namespace tandri::cloudtest {
namespace {

using cloudkit::CloudErrorCode;

// Alice is paired with Bob; Carol's share arrived and is held for Alice's confirmation.
class PendingReplacementShareTest : public IncomingShareFixture {
public:
    // The slot is reached through a free function and outlives a single test, so it is emptied
    // first. Bob's share and the stored partner ID must be in place before Carol's metadata is
    // handled, or there would be no pairing for her share to replace.
    PendingReplacementShareTest() {
        pendingReplacementShare().clear();
        bob.shareWith(*container);
        defaults.set("partnerShareOwnerID", std::string("_bob"));
        handleIncomingShareMetadata(metadataOf(carol), environment);
        settle();
    }
    // Settles before clearing, so that handling still under way cannot fill the slot again for the
    // next test.
    ~PendingReplacementShareTest() override {
        settle();
        pendingReplacementShare().clear();
    }

    // On a worker, as the confirmation runs it; the error it ended with, if any.
    std::exception_ptr confirm(const PendingReplacementShare& held) {
        // An exception leaving a thread's function would end the process, so it is carried out as
        // a pointer. The join comes before failure is read and keeps the captured references
        // valid.
        std::exception_ptr failure;
        std::thread([&] {
            try {
                acceptReplacementShare(*service, held);
            } catch (...) {
                failure = std::current_exception();
            }
        }).join();
        actor.runUntilIdle();
        return failure;
    }
    std::optional<std::string> heldOwnerID() const {
        const auto& held = pendingReplacementShare().peek();
        return held ? std::optional(held->ownerID) : std::nullopt;
    }
};

TEST_F(PendingReplacementShareTest, ConfirmingAcceptsFirstAndOnlyThenEmptiesTheSlot) {
    ASSERT_EQ(heldOwnerID(), "_carol");
    // An empty exception_ptr converts to false, which here means the acceptance went through.
    EXPECT_FALSE(confirm(*pendingReplacementShare().peek()));
    EXPECT_EQ(acceptedOwners(), (std::vector<std::string>{"_bob", "_carol"}))
        << "leaving Bob's zone is the shell's, after this";
    EXPECT_EQ(heldOwnerID(), std::nullopt);
}

TEST_F(PendingReplacementShareTest, AFailedAcceptanceLeavesTheOldPairingAndTheHeldShare) {
    // Fails one call only, so the second confirmation further down meets no fault.
    faults().inject({cloudkit::CloudOperation::acceptShares, cloudkit::FaultKind::fail, 1,
                     cloudError(CloudErrorCode::networkFailure)});
    const auto failure = confirm(*pendingReplacementShare().peek());
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), cloudkit::CloudError);
    EXPECT_EQ(acceptedOwners(), std::vector<std::string>{"_bob"});
    EXPECT_EQ(defaults.stringForKey("partnerShareOwnerID"), "_bob");
    EXPECT_EQ(heldOwnerID(), "_carol");

    EXPECT_FALSE(confirm(*pendingReplacementShare().peek())) << "the held share can be confirmed again";
    EXPECT_EQ(heldOwnerID(), std::nullopt);
}

TEST_F(PendingReplacementShareTest, ALaterDeferralDuringTheAcceptanceStaysHeld) {
    // A copy, because Dave's share takes over the slot before Carol's is confirmed.
    const auto carolsShare = *pendingReplacementShare().peek();
    handleIncomingShareMetadata(metadataOf(dave), environment);
    settle();
    EXPECT_FALSE(confirm(carolsShare));
    // Carol's acceptance succeeded, but the slot no longer held her share, so emptying it would
    // have lost Dave's.
    EXPECT_EQ(heldOwnerID(), "_dave");
}

// The table is built before a fixture exists, so held is a function: it runs inside the test,
// prepares the cloud or the share, and returns what to confirm.
struct RefusalCase {
    const char* name;
    std::function<PendingReplacementShare(PendingReplacementShareTest&)> held;
    std::function<void(const std::exception_ptr&)> expectError;
};

// Error is named by the caller and Code is deduced. Rethrowing lets the catch clauses check the
// type, and another standard exception is reported with its text. The pointer must not be null,
// which the test asserts beforehand.
template <class Error, class Code> std::function<void(const std::exception_ptr&)> failsWith(Code code) {
    return [code](const std::exception_ptr& failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const Error& error) {
            EXPECT_EQ(error.code(), code);
        } catch (const std::exception& other) {
            ADD_FAILURE() << "failed otherwise: " << other.what();
        }
    };
}

const RefusalCase refusalCases[] = {
    {"CarolShutAliceOutSince",
     [](PendingReplacementShareTest& t) {
         // Changes the share in the cloud after it was held, so the refusal has to come from
         // looking it up again at confirmation.
         IncomingShareFixture::makeInviteOnly(t.carol);
         return *pendingReplacementShare().peek();
     },
     failsWith<CloudKitSharingError>(CloudKitSharingErrorCode::notInvitedToShare)},
    {"TheLinkLeadsToAlicesOwnShare",
     [](PendingReplacementShareTest& t) {
         auto held = *pendingReplacementShare().peek();
         // Only the link changes. The held ownerID remains "_carol", so the link has to be
         // followed to notice whose share it is.
         held.metadata.share.share().setURL(t.ownShareURL());
         return held;
     },
     failsWith<ReplacementShareError>(ReplacementShareErrorCode::ownShare)},
    {"TheLinkLeadsToAnotherOwner",
     [](PendingReplacementShareTest& t) {
         auto held = *pendingReplacementShare().peek();
         // Dave's link under Carol's ownerID: the share found belongs to someone other than the
         // person Alice was asked about.
         held.metadata.share.share().setURL(t.dave.url);
         return held;
     },
     failsWith<ReplacementShareError>(ReplacementShareErrorCode::otherOwner)},
    {"NoLinkToLookItUpBy",
     [](PendingReplacementShareTest&) {
         auto held = *pendingReplacementShare().peek();
         held.metadata.share.share().setURL(std::nullopt);
         return held;
     },
     failsWith<ReplacementShareError>(ReplacementShareErrorCode::shareWithoutLink)},
};

class HeldShareRefusalTest : public PendingReplacementShareTest,
                             public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(HeldShareRefusalTest, AcceptsNothingAndKeepsTheShareHeld) {
    const auto failure = confirm(GetParam().held(*this));
    ASSERT_TRUE(failure);
    GetParam().expectError(failure);
    EXPECT_EQ(acceptedOwners(), std::vector<std::string>{"_bob"});
    // The slot still names Carol even where the confirmed share was an edited one.
    EXPECT_EQ(heldOwnerID(), "_carol");
}

// The case names become part of the test names, where googletest takes letters, digits and
// underscores but no spaces, and they must be unique.
INSTANTIATE_TEST_SUITE_P(HeldShares, HeldShareRefusalTest, ::testing::ValuesIn(refusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tandri::cloudtest
