/*
 * Checks how the cloud backends share a zone between users: making a share, opening its link,
 * joining, reading and writing through it, leaving and being removed. The fixture gives alice a
 * zone of her own, and the tests act either through her private database or through another user's
 * shared database, then compare what both sides see. A typical test saves a root with its share,
 * adds children under the root, lets bob accept the link, and then looks at records, zone lists or
 * error codes. Order matters in many of them: a change token taken before an action is what makes
 * the next fetch show just that action's effects.
 */
#include "CloudTestSupport.h"
#include "Platform/CloudKit/Server/ShareURL.h"

#include <algorithm>

using namespace cloudtest;

// Holds the cast and the shortcuts for the tests below. Alice owns the zone, while bob and carol
// come to it from outside. The same zone has two IDs, zone for alice's own database and
// aliceZone() for others, and a record ID must use the form that fits the database it is passed
// to.
template <class Backend> class ShareContract : public CloudContract<Backend> {
protected:
    void SetUp() override {
        // The strings kept here are what addUser returns and later serve as user record names and
        // zone owner names. Carol gets no email address, while the addresses of alice and bob let
        // tests check lookup by email and who can see contact details.
        alice = this->addUser("alice", "alice@example.com");
        bob = this->addUser("bob", "bob@example.com");
        carol = this->addUser("carol");
        // Must come after alice is set, because own() opens the database of the user named in that
        // field.
        saveZone(own(), zone);
    }
    Database own() { return this->device(alice).privateCloudDatabase(); }
    Database shared(const std::string& user) { return this->device(user).sharedCloudDatabase(); }
    // The zone as others address it, with alice's record name as owner. Records that bob fetches
    // carry this zone ID, while the same records fetched by alice carry zone.
    ZoneID aliceZone() const { return ZoneID{"CoupleSpace", alice}; }
    RecordID rootID() const { return RecordID{"couple-space-root", zone}; }

    // The root and a new share on it, saved together.
    Record share(ShareParticipantPermission permission, bool allowsAccessRequests = false) {
        // The root is built anew with a fixed name, so a second call in the same test writes to
        // the same root record. That works only when the earlier share is gone, since a root that
        // already has one is refused with alreadyShared.
        Record root = makeRecord("CoupleSpace", "couple-space-root", zone);
        root.set("ownerMemberID", alice);
        Record share = Record::makeShare(root);
        share.set(shareTitleKey, "Tandri");
        share.share().setPublicPermission(permission);
        // Set only on request, so that shares made without it show the default, which the first
        // test expects to be false.
        if (allowsAccessRequests)
            share.share().setAllowsAccessRequests(true);
        // Root and share go in one atomic batch because a new share is refused when its root is
        // not saved with it. The braces copy both records, so every edit to them has to come
        // before this line.
        const auto result = own().modifyRecords({root, share}, {}, SavePolicy::changedKeys, true);
        // Returns the record from the save result, not the local one, because the tests need the
        // URL that a saved share carries.
        return saved(result, share.recordID());
    }
    // Saves a record in alice's zone under the named parent, by default the root. Passing nullopt
    // leaves it without a parent and so outside the share, and child("grandchild", "child") builds
    // a chain that reaches the root in two steps.
    Record child(const std::string& name, std::optional<std::string> parent = "couple-space-root") {
        Record record = makeRecord("EventMirror", name, zone);
        record.set("title", name);
        if (parent)
            record.setParent(Reference{RecordID{*parent, zone}});
        return saveOne(own(), record);
    }
    // Opens the share's link as the given user, so the answer depends on who asks. The share must
    // already have a URL, as the optional is dereferenced without a check.
    ShareMetadata metadata(const std::string& user, const Record& share) {
        return *this->device(user).fetchShareMetadata(*share.share().url());
    }
    // Fetches metadata anew as this user and accepts with it. A failed ASSERT here leaves only
    // this helper, and the calling test runs on.
    void accept(const std::string& user, const Record& share) {
        const auto result = this->device(user).acceptShares({metadata(user, share)});
        ASSERT_FALSE(result.overallError) << result.overallError->what();
    }
    // Each call makes one listing request, which counts in the test that delays the listing of an
    // accepted zone.
    std::vector<ZoneID> sharedZones(const std::string& user) {
        std::vector<ZoneID> zones;
        const auto listed = shared(user).fetchAllRecordZones();
        for (const auto& zone : *listed)
            zones.push_back(zone.zoneID);
        return zones;
    }
    // Saves one record through the user's shared database, without the atomic flag. The returned
    // record is the one passed in, not the server's copy, and the outcome is reported only through
    // the optional error pointer.
    Record writeAs(const std::string& user, Record record, std::optional<CloudErrorCode>* error = nullptr,
                   SavePolicy policy = SavePolicy::changedKeys) {
        const auto result = shared(user).modifyRecords({record}, {}, policy, false);
        // A save that succeeds stores nullopt here, so an older value in the caller's variable
        // does not survive.
        if (error)
            *error = errorCodeOf(result.saveResults.find(record.recordID()));
        return record;
    }
    // Gives the error code of a single save through the shared database, or nullopt when the save
    // went through.
    std::optional<CloudErrorCode> saveErrorAs(const std::string& user, const Record& record,
                                              SavePolicy policy = SavePolicy::changedKeys) {
        std::optional<CloudErrorCode> error;
        writeAs(user, record, &error, policy);
        return error;
    }
    // Reads as alice, so the ID must use zone and not aliceZone(). It is meant for records that
    // exist; tests that expect a record to be gone check the error code of fetchRecords instead.
    Record fetchOwn(const RecordID& recordID) {
        return valueOf(own().fetchRecords({recordID}).records.find(recordID));
    }

    std::string alice, bob, carol;
    ZoneID zone = ownZone("CoupleSpace");
};
// Runs each test once per backend in the list, so every expectation is a rule that all of them
// must keep. As the base class depends on the type parameter, the tests reach fixture members
// through this->.
TYPED_TEST_SUITE(ShareContract, CloudCallBackends, BackendNames);

TYPED_TEST(ShareContract, ASavedShareHasAURLTheOwnerAndItsRootReferencesIt) {
    const Record share = this->share(ShareParticipantPermission::readWrite);
    ASSERT_TRUE(share.isShare());
    const auto& info = share.share();
    // Stops the test before the URL is dereferenced on the next line.
    ASSERT_TRUE(info.url());
    EXPECT_TRUE(ShareURL::token(this->configuration, *info.url()));
    EXPECT_EQ(share.text(shareTitleKey), "Tandri");
    EXPECT_EQ(info.publicPermission(), ShareParticipantPermission::readWrite);
    EXPECT_EQ(info.allowsAccessRequests(), false);
    // Nobody added a participant, so the single entry is the owner, who counts as accepted with
    // read and write permission from the start.
    ASSERT_EQ(info.participants().size(), 1u);
    const auto* owner = info.owner();
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->acceptanceStatus, ShareParticipantAcceptanceStatus::accepted);
    EXPECT_EQ(owner->permission, ShareParticipantPermission::readWrite);
    EXPECT_EQ(owner->userIdentity.userRecordName, this->alice);
    EXPECT_EQ(owner->userIdentity.lookupInfo.emailAddress, "alice@example.com");
    // The link runs both ways: the stored root refers to the share, and the share names the root.
    EXPECT_EQ(this->fetchOwn(this->rootID()).shareReference(), (Reference{share.recordID()}));
    EXPECT_EQ(info.rootRecordID(), this->rootID());
}

TYPED_TEST(ShareContract, ANewShareNeedsItsRootAndARootHasOneShare) {
    const Record first = this->share(ShareParticipantPermission::readWrite);
    // Fetched after the first share was saved, so this is the root as the server now holds it, and
    // the second share is built on that copy.
    Record root = this->fetchOwn(this->rootID());
    Record second = Record::makeShare(root);

    // The root already exists on the server, yet a new share still needs it in the same batch, so
    // sending the share alone is an invalid argument.
    const auto withoutRoot = this->own().modifyRecords({second}, {}, SavePolicy::changedKeys, false);
    EXPECT_EQ(errorCodeOf(withoutRoot.saveResults.find(second.recordID())), CloudErrorCode::invalidArguments);
    // A bare record with the share type and the first share's ID. Even with allKeys, which does
    // not ask for a matching server version, it may not replace the real share.
    const Record plain(shareRecordType, first.recordID());
    const auto overShare = this->own().modifyRecords({plain}, {}, SavePolicy::allKeys, false);
    EXPECT_EQ(errorCodeOf(overShare.saveResults.find(plain.recordID())), CloudErrorCode::invalidArguments);

    // Another device of the owner made a share in the meantime.
    const auto race = this->own().modifyRecords({root, second}, {}, SavePolicy::changedKeys, true);
    // In the atomic batch the share carries the real cause, and the root, which had no fault of
    // its own, reports batchRequestFailed.
    EXPECT_EQ(errorCodeOf(race.saveResults.find(second.recordID())), CloudErrorCode::alreadyShared);
    EXPECT_EQ(errorCodeOf(race.saveResults.find(root.recordID())), CloudErrorCode::batchRequestFailed);
    // The root still points at the first share, so the refused batch changed nothing on it.
    EXPECT_EQ(this->fetchOwn(this->rootID()).shareReference(), (Reference{first.recordID()}));
}

TYPED_TEST(ShareContract, ANewShareIsNotSavedWhenItsRootFailsAfterTheShareWasPlanned) {
    // The item fault strikes the root only after the share's own checks passed.
    this->server->faults().inject({CloudOperation::modifyRecords, FaultKind::failFirstItem, 1,
                                   CloudError(CloudErrorCode::serviceUnavailable)});
    // Built by hand instead of through share(), because this test needs the result of each record
    // and a batch without the atomic flag.
    Record root = makeRecord("CoupleSpace", "couple-space-root", this->zone);
    Record share = Record::makeShare(root);
    // Without the atomic flag one record's failure would normally leave the others alone. A new
    // share is the exception: it falls with its root, or the server would hold a share whose root
    // was not saved.
    const auto result = this->own().modifyRecords({root, share}, {}, SavePolicy::changedKeys, false);
    EXPECT_EQ(errorCodeOf(result.saveResults.find(root.recordID())), CloudErrorCode::serviceUnavailable);
    EXPECT_EQ(errorCodeOf(result.saveResults.find(share.recordID())), CloudErrorCode::batchRequestFailed);
    // Asks the server for both, since the error codes alone would not show that a half-made share
    // was left behind.
    const auto fetched = this->own().fetchRecords({root.recordID(), share.recordID()});
    EXPECT_EQ(errorCodeOf(fetched.records.find(root.recordID())), CloudErrorCode::unknownItem);
    EXPECT_EQ(errorCodeOf(fetched.records.find(share.recordID())), CloudErrorCode::unknownItem);
}

TYPED_TEST(ShareContract, TheRegionRuleRefusesLinkSharesOnly) {
    auto configuration = this->configuration;
    configuration.refusesLinkShares = true;
    configuration.mintsRegionShareURLs = true;
    // The zone saved in SetUp is used again below without being created anew, so the restart has
    // to keep stored data while it changes the rules.
    this->restartCloud(configuration);
    Record root = makeRecord("CoupleSpace", "couple-space-root", this->zone);
    Record link = Record::makeShare(root);
    link.share().setPublicPermission(ShareParticipantPermission::readWrite);
    const auto refused = this->own().modifyRecords({root, link}, {}, SavePolicy::changedKeys, true);
    const auto* result = refused.saveResults.find(link.recordID());
    // Has to be an ASSERT, because the std::get below throws if the result holds a record and not
    // an error.
    ASSERT_EQ(errorCodeOf(result), CloudErrorCode::serverRejectedRequest);
    EXPECT_NE(std::get<CloudError>(*result).serverErrorDescription()->find("ShareTypeUnsupported"),
              std::string::npos);

    // Uses the same root name as the refused batch. It can succeed only if that batch left no
    // share behind, as a root takes just one.
    Record inviteOnly = this->share(ShareParticipantPermission::none, true);
    EXPECT_TRUE(inviteOnly.share().url()->starts_with("https://www.icloud.com.cn/share/"));
    // The rule also applies to updates: a share that was accepted as invite-only cannot be turned
    // into a link share by a later save.
    inviteOnly.share().setPublicPermission(ShareParticipantPermission::readWrite);
    const auto upgrade = this->own().modifyRecords({inviteOnly}, {}, SavePolicy::changedKeys, false);
    EXPECT_EQ(errorCodeOf(upgrade.saveResults.find(inviteOnly.recordID())),
              CloudErrorCode::serverRejectedRequest);
}

TYPED_TEST(ShareContract, MetadataTellsEachCallerTheirPlace) {
    const Record link = this->share(ShareParticipantPermission::readWrite);
    const auto own = this->metadata(this->alice, link);
    EXPECT_EQ(own.participantRole, ShareParticipantRole::owner);

    // Bob has only opened the link. He is shown as a pending public user with the permission the
    // link would give him, before he is on the participant list.
    const auto opened = this->metadata(this->bob, link);
    EXPECT_EQ(opened.containerIdentifier, containerID);
    EXPECT_EQ(opened.share.recordID().zoneID, this->aliceZone());
    EXPECT_EQ(opened.participantRole, ShareParticipantRole::publicUser);
    EXPECT_EQ(opened.participantStatus, ShareParticipantAcceptanceStatus::pending);
    EXPECT_EQ(opened.participantPermission, ShareParticipantPermission::readWrite);
    // The root ID comes back in the form bob has to use, with alice as the zone's owner.
    EXPECT_EQ(opened.hierarchicalRootRecordID, (RecordID{"couple-space-root", this->aliceZone()}));
    EXPECT_EQ(opened.ownerIdentity.userRecordName, this->alice);
    EXPECT_FALSE(opened.ownerIdentity.lookupInfo.emailAddress);

    // A link that was not issued and a link on another host get the same answer, unknownItem, so
    // the error does not tell the caller which of the two it was.
    const std::string guessed = "https://www.icloud.com/share/" + std::string(32, 'a');
    EXPECT_EQ(thrownCode([&] { this->device(this->bob).fetchShareMetadata(guessed); }),
              CloudErrorCode::unknownItem);
    EXPECT_EQ(thrownCode([&] { this->device(this->bob).fetchShareMetadata("https://evil.example/share/x"); }),
              CloudErrorCode::unknownItem);
}

TYPED_TEST(ShareContract, BreakInALinkHolderWhoNeverJoinedSeesNobodysContactDetails) {
    const Record link = this->share(ShareParticipantPermission::readWrite);
    // Bob joins so that the list holds a participant besides the owner, and the checks below cover
    // both kinds.
    this->accept(this->bob, link);

    const auto outsider = this->metadata(this->carol, link);
    EXPECT_EQ(outsider.share.text(shareTitleKey), "Tandri");
    ASSERT_TRUE(outsider.ownerIdentity.nameComponents);
    EXPECT_EQ(outsider.ownerIdentity.nameComponents->givenName, "alice");
    // Only the record name is left in the lookup info, with email address and phone number both
    // absent.
    EXPECT_EQ(outsider.ownerIdentity.lookupInfo, (UserLookupInfo{std::nullopt, std::nullopt, this->alice}));
    for (const auto& participant : outsider.share.share().participants()) {
        const auto& identity = participant.userIdentity;
        EXPECT_FALSE(identity.lookupInfo.emailAddress) << *identity.userRecordName;
        EXPECT_FALSE(identity.lookupInfo.phoneNumber) << *identity.userRecordName;
        // The owner's name may be shown, so that a person opening the link knows whose share it
        // is, but the names of other participants are held back.
        EXPECT_EQ(identity.nameComponents.has_value(), participant.role == ShareParticipantRole::owner)
            << *identity.userRecordName;
    }

    // Those in the share still see each other.
    const auto member = this->metadata(this->bob, link);
    // Even for a member the owner identity at the top of the metadata has no email address. It is
    // found in the participant list inside the share, as the check two lines down shows.
    EXPECT_FALSE(member.ownerIdentity.lookupInfo.emailAddress);
    ASSERT_EQ(member.share.share().participants().size(), 2u);
    EXPECT_EQ(member.share.share().owner()->userIdentity.lookupInfo.emailAddress, "alice@example.com");
}

TYPED_TEST(ShareContract, SomeoneNotLetIntoAnInviteOnlyShareGetsTheStub) {
    // With no public permission the link alone lets nobody in, and carol has not been invited.
    const Record inviteOnly = this->share(ShareParticipantPermission::none, true);
    const auto stub = this->metadata(this->carol, inviteOnly);
    EXPECT_EQ(stub.containerIdentifier, "");
    EXPECT_EQ(stub.share.recordID().zoneID.ownerName, "");
    // The URL is kept in the stub, so the holder can still use it, for example to ask for access,
    // while the participants and the caller's role are withheld.
    EXPECT_EQ(stub.share.share().url(), inviteOnly.share().url());
    EXPECT_TRUE(stub.share.share().participants().empty());
    EXPECT_EQ(stub.participantRole, ShareParticipantRole::unknown);
    // Accepting with the stub fails for this share and adds no zone. The result is looked up by
    // the stub's own record ID, not by that of the real share.
    const auto accepted = this->device(this->carol).acceptShares({stub});
    EXPECT_EQ(errorCodeOf(accepted.shareResults.find(stub.share.recordID())),
              CloudErrorCode::participantMayNeedVerification);
    EXPECT_TRUE(this->sharedZones(this->carol).empty());
}

TYPED_TEST(ShareContract, AcceptingAddsTheZoneAndBothSidesSeeEachOthersWrites) {
    const Record link = this->share(ShareParticipantPermission::readWrite);
    this->child("mirror-a");
    // Taken before bob joins and writes, so alice's later fetch from this token has to include his
    // comment.
    const auto aliceToken = this->own().fetchZoneChanges(this->zone, std::nullopt).changeToken;
    this->accept(this->bob, link);
    EXPECT_EQ(this->sharedZones(this->bob), std::vector<ZoneID>{this->aliceZone()});

    auto bobShared = this->shared(this->bob);
    const auto bobView = bobShared.fetchZoneChanges(this->aliceZone(), std::nullopt);
    // The names are in order of last change. The share was first saved before mirror-a, but it
    // comes last because accepting wrote bob into it afterwards.
    EXPECT_EQ(names(bobView.changedRecords),
              (std::vector<std::string>{"couple-space-root", "mirror-a", link.recordID().recordName}));
    for (const auto& record : bobView.changedRecords)
        EXPECT_EQ(record.recordID().zoneID, this->aliceZone());

    Record comment = makeRecord("EventComment", "comment-1", this->aliceZone());
    comment.set("body", "Looks good");
    // The parent gives the comment a path to the shared root, without which bob's save would be
    // refused.
    comment.setParent(Reference{RecordID{"couple-space-root", this->aliceZone()}});
    EXPECT_EQ(this->saveErrorAs(this->bob, comment), std::nullopt);

    const auto aliceDelta = this->own().fetchZoneChanges(this->zone, aliceToken);
    ASSERT_FALSE(aliceDelta.changedRecords.empty());
    // Searches by name, because the same delta also holds other changes since the token, such as
    // the share that bob's joining altered.
    const auto found =
        std::find_if(aliceDelta.changedRecords.begin(), aliceDelta.changedRecords.end(),
                     [](const Record& record) { return record.recordID().recordName == "comment-1"; });
    ASSERT_NE(found, aliceDelta.changedRecords.end());
    EXPECT_EQ(found->systemFields().creatorUserRecordName, this->bob);
    // Bob saved the comment under aliceZone(), yet alice gets it under her own form of the zone
    // ID, so the server translates between the two.
    EXPECT_EQ(found->recordID().zoneID, this->zone);

    this->child("mirror-b");
    // Bob's own comment is part of his delta too, as the feed does not leave out changes made by
    // the user who fetches it.
    const auto bobDelta = bobShared.fetchZoneChanges(this->aliceZone(), bobView.changeToken);
    EXPECT_EQ(names(bobDelta.changedRecords), (std::vector<std::string>{"comment-1", "mirror-b"}));

    const Record ownShare = this->fetchOwn(link.recordID());
    const auto participants = ownShare.share().participants();
    ASSERT_EQ(participants.size(), 2u);
    // Entry 0 is the owner, and those who join follow. Bob came in through the public link, so his
    // role is publicUser and not privateUser.
    EXPECT_EQ(participants[1].userIdentity.userRecordName, this->bob);
    EXPECT_EQ(participants[1].acceptanceStatus, ShareParticipantAcceptanceStatus::accepted);
    EXPECT_EQ(participants[1].role, ShareParticipantRole::publicUser);
    EXPECT_EQ(this->metadata(this->bob, link).participantStatus, ShareParticipantAcceptanceStatus::accepted);
}

TYPED_TEST(ShareContract, AParticipantSeesOnlyTheRecordsUnderTheSharedRoot) {
    const Record link = this->share(ShareParticipantPermission::readWrite);
    // Two records reach the root, grandchild by way of child. The other two hang from orphan,
    // which has no parent, so the whole second chain stays outside the share.
    this->child("child");
    this->child("grandchild", "child");
    this->child("orphan", std::nullopt);
    this->child("under-orphan", "orphan");
    this->accept(this->bob, link);
    auto bobShared = this->shared(this->bob);

    const auto view = bobShared.fetchZoneChanges(this->aliceZone(), std::nullopt);
    auto seen = names(view.changedRecords);
    // After sorting, the share's record name has to come before the lower-case names for the
    // expected list to match.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{link.recordID().recordName, "child", "couple-space-root",
                                              "grandchild"}));
    // A record outside the share is reported as unknown, not as forbidden, so bob does not learn
    // that it exists.
    const RecordID orphan{"orphan", this->aliceZone()};
    EXPECT_EQ(errorCodeOf(bobShared.fetchRecords({orphan}).records.find(orphan)),
              CloudErrorCode::unknownItem);
    const auto query = bobShared.perform(Query{"EventMirror", {}}, this->aliceZone());
    // The zone holds four EventMirror records, but the query matches only child and grandchild, so
    // queries follow the same limit as fetches.
    EXPECT_EQ(query.matchResults.items.size(), 2u);

    // One deletion inside the share and one outside it. Bob's delta must name grandchild alone,
    // since a tombstone for orphan would reveal a record he was not allowed to see.
    this->own().modifyRecords({}, {RecordID{"orphan", this->zone}, RecordID{"grandchild", this->zone}},
                              SavePolicy::changedKeys, false);
    const auto delta = bobShared.fetchZoneChanges(this->aliceZone(), view.changeToken);
    ASSERT_EQ(delta.deletedRecords.size(), 1u);
    EXPECT_EQ(delta.deletedRecords[0].recordID, (RecordID{"grandchild", this->aliceZone()}));
}

TYPED_TEST(ShareContract, ARecordThatNoLongerReachesTheRootIsDeletedForTheParticipant) {
    const Record link = this->share(ShareParticipantPermission::readWrite);
    // Sets up the ways to fall out of the share: being moved, sitting under a moved record, being
    // moved and then deleted, being deleted, and losing a parent to deletion. Parents stand before
    // their children in the list.
    for (const auto& [name, parent] :
         std::vector<std::pair<std::string, std::string>>{{"moved", "couple-space-root"},
                                                          {"under-moved", "moved"},
                                                          {"moved-then-deleted", "couple-space-root"},
                                                          {"deleted-parent", "couple-space-root"},
                                                          {"orphaned", "deleted-parent"}})
        this->child(name, parent);
    this->child("private", std::nullopt);
    this->accept(this->bob, link);
    auto bobShared = this->shared(this->bob);
    // Bob's view at this point holds all five records, so each one that leaves later has to reach
    // him as a deletion.
    const auto token = bobShared.fetchZoneChanges(this->aliceZone(), std::nullopt).changeToken;

    // Clears the parent and saves the record again. The record stays in alice's zone, but no path
    // leads from it to the root any more.
    const auto moveOut = [&](const std::string& name) {
        Record record = this->fetchOwn(RecordID{name, this->zone});
        record.setParent(std::nullopt);
        saveOne(this->own(), record);
    };
    moveOut("moved");
    // Moved out first and deleted below, so the record gives two reasons for a deletion but must
    // appear in bob's delta just once.
    moveOut("moved-then-deleted");
    const auto deletion = this->own().modifyRecords(
        {}, {RecordID{"moved-then-deleted", this->zone}, RecordID{"deleted-parent", this->zone}},
        SavePolicy::changedKeys, false);
    ASSERT_FALSE(deletion.overallError);
    // An edit to a record that was outside the share all along. It must show up in bob's delta
    // neither as a change nor as a deletion.
    Record edited = this->fetchOwn(RecordID{"private", this->zone});
    edited.set("title", "still private");
    saveOne(this->own(), edited);

    const auto delta = bobShared.fetchZoneChanges(this->aliceZone(), token);
    std::vector<std::string> deleted;
    for (const auto& record : delta.deletedRecords) {
        EXPECT_EQ(record.recordID.zoneID, this->aliceZone());
        deleted.push_back(record.recordID.recordName);
    }
    std::sort(deleted.begin(), deleted.end());
    // Only two of these five were deleted by alice. The moved record left by its edit, and
    // under-moved and orphaned left because the record above them no longer leads to the root.
    EXPECT_EQ(deleted, (std::vector<std::string>{"deleted-parent", "moved", "moved-then-deleted", "orphaned",
                                                 "under-moved"}));
    // The edits that moved records out must not arrive as changes as well, or bob would get
    // contents from outside the share.
    EXPECT_EQ(names(delta.changedRecords), std::vector<std::string>{});
    // Continuing from the new token reports none of the departures a second time.
    EXPECT_TRUE(bobShared.fetchZoneChanges(this->aliceZone(), delta.changeToken).deletedRecords.empty());
    // Nobody names a record like the cloud's own marks of departure.
    Record forged = makeRecord("EventComment",
                               "\x1f"
                               "departed:private",
                               this->aliceZone());
    forged.setParent(Reference{RecordID{"couple-space-root", this->aliceZone()}});
    // The zone and the parent are valid and bob may write, so the name itself is what gets
    // refused.
    EXPECT_EQ(this->saveErrorAs(this->bob, forged), CloudErrorCode::invalidArguments);
    std::vector<std::string> ownDeleted;
    // Alice's feed lists just the two real deletions, in the order they were requested. Records
    // that merely left the share are still hers and are not reported. The token came from bob's
    // view, so both views have to count changes on one common sequence.
    for (const auto& record : this->own().fetchZoneChanges(this->zone, token).deletedRecords)
        ownDeleted.push_back(record.recordID.recordName);
    EXPECT_EQ(ownDeleted, (std::vector<std::string>{"moved-then-deleted", "deleted-parent"}));
}

TYPED_TEST(ShareContract, ASubtreeMovedIntoTheShareArrivesWholeInTheParticipantsNextFetch) {
    const Record link = this->share(ShareParticipantPermission::readWrite);
    // A chain of three with no link to the root, so bob's first fetch contains none of it.
    this->child("folder", std::nullopt);
    this->child("inside", "folder");
    this->child("deeper", "inside");
    this->accept(this->bob, link);
    auto bobShared = this->shared(this->bob);
    const auto token = bobShared.fetchZoneChanges(this->aliceZone(), std::nullopt).changeToken;

    const RecordID deeperID{"deeper", this->zone};
    // Remembered before the move, to compare with the tag after it.
    const auto deeperTag = this->fetchOwn(deeperID).systemFields().recordChangeTag;
    Record folder = this->fetchOwn(RecordID{"folder", this->zone});
    folder.setParent(Reference{this->rootID()});
    // Only the top record is saved. The two below it are unchanged, but now reach the root through
    // it, so bob has to receive them although they were not edited after his token.
    saveOne(this->own(), folder);

    auto arrived = names(bobShared.fetchZoneChanges(this->aliceZone(), token).changedRecords);
    std::sort(arrived.begin(), arrived.end());
    EXPECT_EQ(arrived, (std::vector<std::string>{"deeper", "folder", "inside"}));
    // Coming along is not an edit: a pending save of the record still matches.
    EXPECT_EQ(this->fetchOwn(deeperID).systemFields().recordChangeTag, deeperTag);
}

TYPED_TEST(ShareContract, BreakInAThirdUserSeesNothingOfTheZone) {
    const Record link = this->share(ShareParticipantPermission::readWrite);
    this->child("secret");
    this->accept(this->bob, link);
    auto carolShared = this->shared(this->carol);
    auto carolPrivate = this->device(this->carol).privateCloudDatabase();
    const RecordID secret{"secret", this->aliceZone()};
    // Runs the same checks through carol's shared and private databases, so that naming alice's
    // zone in either one opens nothing.
    for (auto* database : {&carolShared, &carolPrivate}) {
        EXPECT_EQ(errorCodeOf(database->fetchRecords({secret}).records.find(secret)),
                  CloudErrorCode::zoneNotFound);
        EXPECT_EQ(thrownCode([&] { database->fetchZoneChanges(this->aliceZone(), std::nullopt); }),
                  CloudErrorCode::zoneNotFound);
        EXPECT_EQ(thrownCode([&] {
                      database->perform(Query{"EventMirror", {}}, this->aliceZone());
                  }),
                  CloudErrorCode::zoneNotFound);
        // Has the name of the real record and a valid parent and is sent with allKeys, so it would
        // overwrite the original if the zone were open to carol.
        Record forged = makeRecord("EventMirror", "secret", this->aliceZone());
        forged.setParent(Reference{RecordID{"couple-space-root", this->aliceZone()}});
        const auto write = database->modifyRecords({forged}, {}, SavePolicy::allKeys, false);
        EXPECT_EQ(errorCodeOf(write.saveResults.find(forged.recordID())), CloudErrorCode::zoneNotFound);
        const auto removal = database->modifyRecords({}, {secret}, SavePolicy::allKeys, false);
        EXPECT_EQ(errorCodeOf(removal.deleteResults.find(secret)), CloudErrorCode::zoneNotFound);
        EXPECT_EQ(
            errorCodeOf(
                database->modifyRecordZones({}, {this->aliceZone()}).deleteResults.find(this->aliceZone())),
            CloudErrorCode::zoneNotFound);
    }
    // Confirms on alice's side that neither the forced save nor the deletions had an effect.
    EXPECT_EQ(this->fetchOwn(RecordID{"secret", this->zone}).text("title"), "secret");
}

TYPED_TEST(ShareContract, BreakInARemovedParticipantLosesTheZone) {
    const Record link = this->share(ShareParticipantPermission::readWrite);
    this->accept(this->bob, link);
    // Taken while bob is still a member, to show further down that an old token does not keep the
    // zone open.
    const auto token = this->shared(this->bob).fetchZoneChanges(this->aliceZone(), std::nullopt).changeToken;

    Record share = this->fetchOwn(link.recordID());
    const auto participants = share.share().participants();
    // Entry 1 is bob, after the owner. The list was copied first, so the argument does not refer
    // into the list that is being changed. The removal takes effect only when the share is saved.
    share.share().removeParticipant(participants[1]);
    EXPECT_FALSE(this->own().modifyRecords({share}, {}, SavePolicy::changedKeys, false).overallError);

    EXPECT_TRUE(this->sharedZones(this->bob).empty());
    auto bobShared = this->shared(this->bob);
    EXPECT_EQ(thrownCode([&] { bobShared.fetchZoneChanges(this->aliceZone(), token); }),
              CloudErrorCode::zoneNotFound);
    // The record would be valid for a member. The code is zoneNotFound and not permissionFailure,
    // because the zone no longer exists for bob at all.
    Record write = makeRecord("EventComment", "late", this->aliceZone());
    write.setParent(Reference{RecordID{"couple-space-root", this->aliceZone()}});
    EXPECT_EQ(this->saveErrorAs(this->bob, write), CloudErrorCode::zoneNotFound);
    EXPECT_EQ(this->fetchOwn(link.recordID()).share().participants().size(), 1u);

    // The link is still public, so it lets Bob in again like anyone holding it.
    this->accept(this->bob, link);
    EXPECT_EQ(this->sharedZones(this->bob), std::vector<ZoneID>{this->aliceZone()});
}

TYPED_TEST(ShareContract, AReadWriteParticipantDeletesInsideTheShare) {
    const Record link = this->share(ShareParticipantPermission::readWrite);
    this->child("thread");
    this->child("reply", "thread");
    this->accept(this->bob, link);
    auto bobShared = this->shared(this->bob);
    const auto token = bobShared.fetchZoneChanges(this->aliceZone(), std::nullopt).changeToken;

    // Bob deletes a record that alice made, which read and write permission allows for records
    // below the root.
    const auto removal =
        bobShared.modifyRecords({}, {RecordID{"thread", this->aliceZone()}}, SavePolicy::changedKeys, false);
    EXPECT_FALSE(removal.overallError);
    EXPECT_EQ(errorCodeOf(this->own()
                              .fetchRecords({RecordID{"thread", this->zone}})
                              .records.find(RecordID{"thread", this->zone})),
              CloudErrorCode::unknownItem);
    std::vector<std::string> gone;
    for (const auto& deleted : bobShared.fetchZoneChanges(this->aliceZone(), token).deletedRecords)
        gone.push_back(deleted.recordID.recordName);
    std::sort(gone.begin(), gone.end());
    // Only thread was deleted, yet reply is reported too, because with its parent gone it no
    // longer reaches the root.
    EXPECT_EQ(gone, (std::vector<std::string>{"reply", "thread"}));
}

TYPED_TEST(ShareContract, BreakInAReadOnlyParticipantCannotWrite) {
    const Record readOnly = this->share(ShareParticipantPermission::readOnly);
    this->child("mirror");
    this->accept(this->bob, readOnly);
    auto bobShared = this->shared(this->bob);
    const RecordID mirror{"mirror", this->aliceZone()};
    EXPECT_EQ(valueOf(bobShared.fetchRecords({mirror}).records.find(mirror)).text("title"), "mirror");

    // Starts from a fetched copy, so that ID, type and parent are in order and the missing
    // permission is the only ground for refusal. Creating and deleting are then tried in the same
    // way.
    Record edit = valueOf(bobShared.fetchRecords({mirror}).records.find(mirror));
    edit.set("title", "changed");
    EXPECT_EQ(this->saveErrorAs(this->bob, edit), CloudErrorCode::permissionFailure);
    Record fresh = makeRecord("EventComment", "new", this->aliceZone());
    fresh.setParent(Reference{RecordID{"couple-space-root", this->aliceZone()}});
    EXPECT_EQ(this->saveErrorAs(this->bob, fresh), CloudErrorCode::permissionFailure);
    const auto removal = bobShared.modifyRecords({}, {mirror}, SavePolicy::changedKeys, false);
    EXPECT_EQ(errorCodeOf(removal.deleteResults.find(mirror)), CloudErrorCode::permissionFailure);
    // None of the refused writes may have changed the stored record.
    EXPECT_EQ(this->fetchOwn(RecordID{"mirror", this->zone}).text("title"), "mirror");
}

TYPED_TEST(ShareContract, BreakInAForgedParentReferenceIsRefused) {
    const Record link = this->share(ShareParticipantPermission::readWrite);
    this->child("orphan", std::nullopt);
    this->accept(this->bob, link);
    const ZoneID zone = this->aliceZone();
    // Builds a record in alice's zone as bob would send it. The body text serves as a marker: if
    // it turned up on a stored record, a refused save would have gone through.
    const auto record = [&](const std::string& name, std::optional<RecordID> parent,
                            const char* type = "EventComment") {
        Record forged = makeRecord(type, name, zone);
        forged.set("body", "x");
        if (parent)
            forged.setParent(Reference{*parent});
        return forged;
    };
    // One refused save per row. The policy has a default, so only the last row, which tries
    // another save policy, has to name one.
    struct Case {
        const char* what;
        Record record;
        CloudErrorCode expected;
        SavePolicy policy = SavePolicy::changedKeys;
    } cases[] = {
        {"parent outside the share", record("c1", RecordID{"orphan", zone}),
         CloudErrorCode::permissionFailure},
        {"parent that does not exist", record("c2", RecordID{"nowhere", zone}),
         CloudErrorCode::permissionFailure},
        {"no parent", record("c3", std::nullopt), CloudErrorCode::permissionFailure},
        {"parent in another zone",
         record("c4", RecordID{"couple-space-root", ZoneID{"OwnDevices", this->alice}}),
         CloudErrorCode::invalidArguments},
        {"overwriting a record outside the share",
         record("orphan", RecordID{"couple-space-root", zone}, "EventMirror"),
         CloudErrorCode::permissionFailure},
        {"overwriting a record outside the share with another type",
         record("orphan", RecordID{"couple-space-root", zone}), CloudErrorCode::permissionFailure},
        {"overwriting a record outside the share if unchanged",
         record("orphan", RecordID{"couple-space-root", zone}, "EventMirror"),
         CloudErrorCode::permissionFailure, SavePolicy::ifServerRecordUnchanged},
    };
    // A parent outside the share and one that does not exist give the same code, so bob cannot use
    // the answer to find out which names are taken. A parent in another zone is an invalid request
    // whatever his rights are.
    for (const auto& c : cases)
        EXPECT_EQ(this->saveErrorAs(this->bob, c.record, c.policy), c.expected) << c.what;

    // A loop of parents reaches no root.
    Record a = record("loop-a", RecordID{"loop-b", zone});
    Record b = record("loop-b", RecordID{"loop-a", zone});
    // Each record finds its parent inside the batch, so a check that merely asks whether the
    // parent exists would pass. The walk has to end as well: loop-a leads to loop-b and back, and
    // neither reaches the root.
    const auto loop = this->shared(this->bob).modifyRecords({a, b}, {}, SavePolicy::changedKeys, false);
    EXPECT_EQ(errorCodeOf(loop.saveResults.find(a.recordID())), CloudErrorCode::permissionFailure);

    // Chains built inside one modification count when they reach the root.
    Record parent = record("thread", RecordID{"couple-space-root", zone});
    Record reply = record("reply", RecordID{"thread", zone});
    // The reply is listed before its parent on purpose. Reply leads to thread and thread to the
    // root, and the order within the batch must not matter.
    EXPECT_FALSE(this->shared(this->bob)
                     .modifyRecords({reply, parent}, {}, SavePolicy::changedKeys, true)
                     .overallError);

    // Takes the real share as bob sees it, to show that read and write permission covers the
    // records in the share but not the settings of the share itself.
    Record share = valueOf(this->shared(this->bob)
                               .fetchRecords({RecordID{link.recordID().recordName, zone}})
                               .records.find(RecordID{link.recordID().recordName, zone}));
    share.share().setPublicPermission(ShareParticipantPermission::none);
    EXPECT_EQ(this->saveErrorAs(this->bob, share), CloudErrorCode::permissionFailure);
    const RecordID root{"couple-space-root", zone};
    const RecordID orphan{"orphan", zone};
    const auto removal =
        this->shared(this->bob).modifyRecords({}, {root, orphan}, SavePolicy::changedKeys, false);
    // Bob can see the root, so he is told that he may not delete it. The orphan is invisible to
    // him, so it is reported as unknown.
    EXPECT_EQ(errorCodeOf(removal.deleteResults.find(root)), CloudErrorCode::permissionFailure);
    EXPECT_EQ(errorCodeOf(removal.deleteResults.find(orphan)), CloudErrorCode::unknownItem);
    // The orphan was saved with a title only, so a body here would mean that one of the forged
    // saves had reached it.
    EXPECT_FALSE(this->fetchOwn(RecordID{"orphan", this->zone}).text("body"));
}

TYPED_TEST(ShareContract, BreakInAGuessedTokenOrForgedMetadataOpensNothing) {
    const Record inviteOnly = this->share(ShareParticipantPermission::none);
    auto carol = this->device(this->carol);
    // Each URL is minted with the server's own configuration, so it has the right form, but no
    // share was saved with it.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const auto guessed = ShareURL::mint(this->configuration).url;
        EXPECT_EQ(thrownCode([&] { carol.fetchShareMetadata(guessed); }), CloudErrorCode::unknownItem);
    }
    // Metadata is looked up again by its URL: editing it changes nothing.
    auto forged = this->metadata(this->alice, inviteOnly);
    forged.participantRole = ShareParticipantRole::privateUser;
    forged.participantPermission = ShareParticipantPermission::readWrite;
    const auto accepted = carol.acceptShares({forged});
    // The role and permission written into the metadata are ignored, and carol gets the same
    // refusal as with the stub.
    EXPECT_EQ(errorCodeOf(accepted.shareResults.find(forged.share.recordID())),
              CloudErrorCode::participantMayNeedVerification);
    // The record ID still names the real share, but with another URL nothing is found, so the
    // lookup depends on the URL and not on the ID.
    forged.share.share().setURL("https://www.icloud.com/share/" + std::string(32, '0'));
    EXPECT_EQ(errorCodeOf(carol.acceptShares({forged}).shareResults.find(forged.share.recordID())),
              CloudErrorCode::unknownItem);
    EXPECT_TRUE(this->sharedZones(this->carol).empty());
}

TYPED_TEST(ShareContract, AParticipantLeavesByDeletingTheShareOrTheZone) {
    const Record link = this->share(ShareParticipantPermission::readWrite);
    this->accept(this->bob, link);
    this->accept(this->carol, link);
    // Deleting the share record means different things by caller: from a participant's shared
    // database it takes that person out, while from the owner it ends the sharing.
    const RecordID shareID{link.recordID().recordName, this->aliceZone()};
    const auto left = this->shared(this->bob).modifyRecords({}, {shareID}, SavePolicy::changedKeys, false);
    EXPECT_FALSE(left.overallError);
    EXPECT_TRUE(this->sharedZones(this->bob).empty());

    // Deleting the zone from the shared database is the second way to leave. It must not touch
    // alice's zone, whose share and root are read below.
    const auto zoneLeft = this->shared(this->carol).modifyRecordZones({}, {this->aliceZone()});
    EXPECT_FALSE(zoneLeft.overallError);
    EXPECT_TRUE(this->sharedZones(this->carol).empty());

    const Record share = this->fetchOwn(link.recordID());
    // Both have left and only the owner remains, but the share itself and the root's reference to
    // it are still there.
    EXPECT_EQ(share.share().participants().size(), 1u);
    EXPECT_TRUE(this->fetchOwn(this->rootID()).shareReference());
}

TYPED_TEST(ShareContract, TheOwnerStopsSharingByDeletingTheShareOrTheZone) {
    const Record link = this->share(ShareParticipantPermission::readWrite);
    this->accept(this->bob, link);
    // Ending the share also clears the reference on the root, which is what allows share() to put
    // a new one on it further down.
    const auto stopped = this->own().modifyRecords({}, {link.recordID()}, SavePolicy::changedKeys, true);
    EXPECT_FALSE(stopped.overallError);
    EXPECT_TRUE(this->sharedZones(this->bob).empty());
    EXPECT_FALSE(this->fetchOwn(this->rootID()).shareReference());
    // Uses the URL from the local copy, since the share is no longer on the server to be read.
    EXPECT_EQ(thrownCode([&] { this->device(this->bob).fetchShareMetadata(*link.share().url()); }),
              CloudErrorCode::unknownItem);

    // Deleting the root takes its share with it.
    const Record second = this->share(ShareParticipantPermission::readWrite);
    this->accept(this->bob, second);
    // Only the root is named in the request, yet the share goes too and bob loses the zone, as a
    // share cannot stay without its root.
    EXPECT_FALSE(
        this->own().modifyRecords({}, {this->rootID()}, SavePolicy::changedKeys, false).overallError);
    EXPECT_TRUE(this->sharedZones(this->bob).empty());
    EXPECT_EQ(errorCodeOf(this->own().fetchRecords({second.recordID()}).records.find(second.recordID())),
              CloudErrorCode::unknownItem);

    // The root was deleted just above, so this creates it again together with a third share, to
    // try the last way: deleting the whole zone.
    const Record again = this->share(ShareParticipantPermission::readWrite);
    this->accept(this->bob, again);
    EXPECT_FALSE(this->own().modifyRecordZones({}, {this->zone}).overallError);
    EXPECT_TRUE(this->sharedZones(this->bob).empty());
    EXPECT_EQ(thrownCode([&] { this->shared(this->bob).fetchZoneChanges(this->aliceZone(), std::nullopt); }),
              CloudErrorCode::zoneNotFound);
}

TYPED_TEST(ShareContract, AccessRequestsAreApprovedIntoAReadWriteParticipantOrDenied) {
    const Record inviteOnly = this->share(ShareParticipantPermission::none, true);
    const std::string url = *inviteOnly.share().url();
    const auto dave = this->addUser("dave");
    // The order of asking matters, as the requests are read by position below: carol is entry 0
    // and dave entry 1.
    for (const auto& user : {this->carol, dave}) {
        const auto asked = this->device(user).requestShareAccess({url});
        EXPECT_FALSE(asked.overallError);
    }
    // Fetched only now, because the copy returned by share() is older than the requests and does
    // not contain them.
    Record share = this->fetchOwn(inviteOnly.recordID());
    ASSERT_EQ(share.share().requesters().size(), 2u);
    const auto carolRequest = share.share().requesters()[0];
    EXPECT_EQ(carolRequest.participantLookupInfo.userRecordName, this->carol);
    EXPECT_EQ(carolRequest.userIdentity.nameComponents->givenName, "carol");
    // Bob has no place in the share, so he must not learn who asked.
    EXPECT_TRUE(this->metadata(this->bob, inviteOnly).share.share().requesters().empty());

    const auto lookedUp =
        this->device(this->alice).fetchShareParticipants({carolRequest.participantLookupInfo});
    ShareParticipant participant = valueOf(lookedUp.participants.find(carolRequest.participantLookupInfo));
    // A participant from a lookup starts with read-only permission, as the invitation test shows,
    // so the wider one has to be set before the save.
    participant.permission = ShareParticipantPermission::readWrite;
    share.share().addParticipant(participant);
    // Adding carol does not shorten the list of requesters in this local copy, so dave is still
    // entry 1.
    share.share().denyRequesters({share.share().requesters()[1]});
    EXPECT_FALSE(this->own().modifyRecords({share}, {}, SavePolicy::changedKeys, false).overallError);

    const Record approved = this->fetchOwn(inviteOnly.recordID());
    EXPECT_TRUE(approved.share().requesters().empty());
    ASSERT_EQ(approved.share().participants().size(), 2u);
    const auto& joined = approved.share().participants()[1];
    // Carol has not called accept. Having asked for access counts as her consent, so approval
    // makes her accepted at once, unlike an invited participant, who stays pending.
    EXPECT_EQ(joined.acceptanceStatus, ShareParticipantAcceptanceStatus::accepted);
    EXPECT_EQ(joined.permission, ShareParticipantPermission::readWrite);
    EXPECT_TRUE(joined.isApprovedRequester);
    EXPECT_EQ(this->sharedZones(this->carol), std::vector<ZoneID>{this->aliceZone()});
    Record comment = makeRecord("EventComment", "from-carol", this->aliceZone());
    comment.setParent(Reference{RecordID{"couple-space-root", this->aliceZone()}});
    EXPECT_EQ(this->saveErrorAs(this->carol, comment), std::nullopt);
    // Dave's request was turned down, so he still gets the stub.
    EXPECT_EQ(this->metadata(dave, inviteOnly).containerIdentifier, "");
}

TYPED_TEST(ShareContract, OnlyTheOwnerSeesWhoAskedToJoin) {
    const Record inviteOnly = this->share(ShareParticipantPermission::none, true);
    Record share = this->fetchOwn(inviteOnly.recordID());
    const UserLookupInfo bobLookup{std::nullopt, std::nullopt, this->bob};
    // Bob is invited by record name, because a share without public permission would otherwise not
    // let him accept.
    share.share().addParticipant(
        valueOf(this->device(this->alice).fetchShareParticipants({bobLookup}).participants.find(bobLookup)));
    this->own().modifyRecords({share}, {}, SavePolicy::changedKeys, false);
    this->accept(this->bob, inviteOnly);
    // Asked after bob is in, so there is a request to hide when he reads the share.
    EXPECT_FALSE(this->device(this->carol).requestShareAccess({*inviteOnly.share().url()}).overallError);

    EXPECT_EQ(this->fetchOwn(inviteOnly.recordID()).share().requesters().size(), 1u);
    const RecordID seenByBob{inviteOnly.recordID().recordName, this->aliceZone()};
    const Record bobsCopy =
        valueOf(this->shared(this->bob).fetchRecords({seenByBob}).records.find(seenByBob));
    EXPECT_TRUE(bobsCopy.share().requesters().empty());
    // The share can reach bob by a fetch of its ID and by the zone's changes, so both ways are
    // checked for requesters.
    for (const auto& record :
         this->shared(this->bob).fetchZoneChanges(this->aliceZone(), std::nullopt).changedRecords) {
        if (record.isShare()) {
            EXPECT_TRUE(record.share().requesters().empty());
        }
    }
}

TYPED_TEST(ShareContract, AccessRequestsNeedAnInviteOnlyShareThatTakesThem) {
    const Record link = this->share(ShareParticipantPermission::readWrite);
    // Two URLs in one call, each with its own result: a link share takes no requests because
    // anyone with the link can join it, and the second URL belongs to no share.
    const auto refused = this->device(this->carol)
                             .requestShareAccess({*link.share().url(), "https://www.icloud.com/share/00"});
    EXPECT_EQ(errorCodeOf(refused.results.find(*link.share().url())), CloudErrorCode::permissionFailure);
    EXPECT_EQ(errorCodeOf(refused.results.find("https://www.icloud.com/share/00")),
              CloudErrorCode::unknownItem);
    // Both URLs failed, and the overall error holds one partial error for each.
    EXPECT_EQ(refused.overallError->partialErrors().size(), 2u);

    auto configuration = this->configuration;
    configuration.offersAccessRequests = false;
    this->restartCloud(configuration);
    // With the feature switched off the call as a whole throws, where before the restart it
    // returned a result for each URL.
    EXPECT_EQ(thrownCode([&] { this->device(this->carol).requestShareAccess({*link.share().url()}); }),
              CloudErrorCode::invalidArguments);
    // Removes the zone and saves it again to get rid of the old root and its link share, as that
    // root could not take a second one.
    this->own().modifyRecordZones({}, {this->zone});
    saveZone(this->own(), this->zone);
    // The share asks for access requests, but the saved copy comes back without them. The setting
    // is dropped and the save still succeeds.
    EXPECT_FALSE(this->share(ShareParticipantPermission::none, true).share().allowsAccessRequests());
}

TYPED_TEST(ShareContract, AnInvitedParticipantIsPendingUntilItAccepts) {
    const Record inviteOnly = this->share(ShareParticipantPermission::none);
    Record share = this->fetchOwn(inviteOnly.recordID());
    const UserLookupInfo byEmail{"bob@example.com", std::nullopt, std::nullopt};
    // One known and one unknown address in the same lookup. The unknown one fails by itself, and
    // each result is found under the lookup info that was sent.
    const auto lookups = this->device(this->alice)
                             .fetchShareParticipants(
                                 {byEmail, UserLookupInfo{"nobody@example.com", std::nullopt, std::nullopt}});
    EXPECT_EQ(errorCodeOf(lookups.participants.find(
                  UserLookupInfo{"nobody@example.com", std::nullopt, std::nullopt})),
              CloudErrorCode::unknownItem);
    // Added just as the lookup returned it, with no permission set, which is why bob is shown as
    // read-only below.
    share.share().addParticipant(valueOf(lookups.participants.find(byEmail)));
    this->own().modifyRecords({share}, {}, SavePolicy::changedKeys, false);

    const auto invited = this->metadata(this->bob, inviteOnly);
    EXPECT_EQ(invited.participantRole, ShareParticipantRole::privateUser);
    EXPECT_EQ(invited.participantStatus, ShareParticipantAcceptanceStatus::pending);
    EXPECT_EQ(invited.participantPermission, ShareParticipantPermission::readOnly);
    // An invitation alone does not bring the zone into bob's list. He has to accept first.
    EXPECT_TRUE(this->sharedZones(this->bob).empty());
    this->accept(this->bob, inviteOnly);
    EXPECT_EQ(this->sharedZones(this->bob), std::vector<ZoneID>{this->aliceZone()});
}

TYPED_TEST(ShareContract, AnOwnerEditSavedLateKeepsAParticipantWhoJoinedMeanwhile) {
    const Record link = this->share(ShareParticipantPermission::readWrite);
    this->accept(this->carol, link);
    // This copy lists alice and carol. Bob joins after it was fetched, so the server's list is
    // then alice, carol and bob.
    Record stale = this->fetchOwn(link.recordID());
    this->accept(this->bob, link);
    stale.share().removeParticipant(stale.share().participants()[1]);
    // Saving the older copy has to remove carol without dropping bob. The server must therefore
    // take the edit as one removal and end with alice and bob, where storing the copy's list as it
    // stands would leave alice alone.
    this->own().modifyRecords({stale}, {}, SavePolicy::changedKeys, false);
    EXPECT_TRUE(this->sharedZones(this->carol).empty());
    EXPECT_EQ(this->sharedZones(this->bob), std::vector<ZoneID>{this->aliceZone()});
}

TYPED_TEST(ShareContract, AnAcceptedZoneCanBeListedLate) {
    const Record link = this->share(ShareParticipantPermission::readWrite);
    // Set before bob accepts, so that it applies to his new zone.
    this->server->delayAcceptedZoneListing(1);
    this->accept(this->bob, link);
    // The two calls look alike but are two listings: the first uses up the delay of one and is
    // empty, and the second shows the zone.
    EXPECT_TRUE(this->sharedZones(this->bob).empty());
    EXPECT_EQ(this->sharedZones(this->bob), std::vector<ZoneID>{this->aliceZone()});
}
