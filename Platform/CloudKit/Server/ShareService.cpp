/*
 * Resolves share links to stored shares and lets the calling user inspect, join or ask to join
 * them, and also turns user look-ups into participants. Link operations go through find, which
 * maps the URL's token to a zone and a share record. The batch calls run their per-item work
 * through eachItem, which pairs each input's key with a value or an error and derives one overall
 * error. Joining and asking both edit the share's people, write the record back and then announce
 * the zone change; metadata and look-ups write nothing.
 */
#include "Platform/CloudKit/Server/ShareService.h"

#include "Platform/CloudKit/Server/PushDispatcher.h"
#include "Platform/CloudKit/Server/RecordForms.h"
#include "Platform/CloudKit/Server/RecordReader.h"
#include "Platform/CloudKit/Server/RecordRows.h"
#include "Platform/CloudKit/Server/ShareURL.h"
#include "Platform/CloudKit/Server/ShareWriter.h"

#include <algorithm>

namespace platform::cloudkit {

namespace {
// Runs the work for each input; a "fail first item" fault stands in for the
// first item's work, so that item changes nothing.
template <class Key, class Value, class Input, class KeyOf, class Work>
std::optional<CloudError> eachItem(ItemResults<Key, Value>& results, const std::vector<Input>& inputs,
                                   const Fault* fault, KeyOf keyOf, Work work) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (i == 0 && fault && fault->kind == FaultKind::failFirstItem) {
            results.items.emplace_back(keyOf(inputs[i]),
                                       fault->error.value_or(CloudError(CloudErrorCode::internalError)));
            continue;
        }
        // The work has to return its CloudError, since nothing here catches: a throw would end the
        // loop and lose the results gathered so far.
        results.items.emplace_back(keyOf(inputs[i]), work(inputs[i]));
    }
    // Taken before the drop fault touches the list, so the first item's own outcome still counts
    // in the overall error. Unlike with failFirstItem, that item's work has already been done by
    // then.
    auto failure = partialFailureOf(results);
    if (fault && fault->kind == FaultKind::dropFirstItem)
        applyItemFault(results, fault);
    return failure;
}

ShareParticipant* participantNamed(std::vector<ShareParticipant>& participants, const std::string& user) {
    const auto found =
        std::find_if(participants.begin(), participants.end(), [&](const ShareParticipant& participant) {
            return participant.userIdentity.userRecordName == user;
        });
    // The pointer reaches into the caller's vector, so adding to that vector can leave it
    // dangling. acceptOne adds an entry only when this returned null.
    return found == participants.end() ? nullptr : &*found;
}

// How reaching someone is hidden: only the record name stays.
UserIdentity withoutContact(UserIdentity identity) {
    // Replaces the whole look-up, which drops any email address and phone number; name components
    // stay as they are.
    identity.lookupInfo = UserLookupInfo{std::nullopt, std::nullopt, identity.userRecordName};
    return identity;
}

// A link holder who has not joined learns whose share it is, nothing of the others in it.
void hideFromOutsider(ShareInfo& info) {
    auto participants = info.participants();
    for (auto& participant : participants) {
        participant.userIdentity = withoutContact(std::move(participant.userIdentity));
        // The owner's name is kept so that the link holder can see whose share it is; other
        // participants keep a record name but lose their name components.
        if (participant.role != ShareParticipantRole::owner)
            participant.userIdentity.nameComponents = std::nullopt;
    }
    info.setParticipants(std::move(participants));
}

CloudError unknownShare() {
    return CloudError(CloudErrorCode::unknownItem, "The share does not exist.");
}
} // namespace

std::optional<ShareService::FoundShare> ShareService::find(const std::string& url) {
    const auto token = ShareURL::token(call_.configuration, url);
    // Null covers three cases that callers treat alike: a URL without a token, a token the store
    // does not know, and a location whose record is gone or is not a share.
    if (!token)
        return std::nullopt;
    const auto location = call_.store.shareForToken(*token);
    if (!location)
        return std::nullopt;
    auto share = RecordRows::read(call_, location->zone, location->shareRecordName);
    if (!share || !share->isShare())
        return std::nullopt;
    return FoundShare{location->zone, std::move(*share)};
}

ShareMetadata ShareService::metadata(const std::string& url) {
    auto found = find(url);
    const auto& prefix = call_.configuration.shareTokenPrefix;
    // Only the wording of the error is decided here. With the prefix "a-", an unresolved token
    // "b-17" gets this message, while "a-17" falls through to unknownShare; both carry
    // unknownItem. A token that resolves is accepted whatever its prefix.
    if (const auto token = ShareURL::token(call_.configuration, url);
        !found && token && !prefix.empty() && !token->starts_with(prefix))
        throw CloudError(CloudErrorCode::unknownItem,
                         "This share link belongs to another cloud server than the one this device uses.");
    if (!found)
        throw unknownShare();
    Record& share = found->share;
    ShareInfo& info = share.share();
    const auto ownerAccount = call_.store.user(found->zone.owner);
    auto participants = info.participants();
    const ShareParticipant* participant = participantNamed(participants, call_.user);

    ShareMetadata metadata{found->zone.container, share};
    // Someone neither listed nor admitted by a public permission gets a stub instead of an error.
    // It carries the record and zone names, the URL and whether access requests are allowed, but
    // no participants and no root record, and it is returned before any of the fuller metadata is
    // filled in.
    if (!participant && info.publicPermission() == ShareParticipantPermission::none) {
        Record stub(shareRecordType,
                    RecordID{share.recordID().recordName, ZoneID{share.recordID().zoneID.zoneName, ""}});
        ShareInfo stubInfo;
        stubInfo.setURL(info.url());
        stubInfo.setStoredAllowsAccessRequests(info.allowsAccessRequests());
        stub.setShareInfo(std::move(stubInfo));
        return ShareMetadata{"", std::move(stub)};
    }
    if (participant) {
        metadata.participantRole = participant->role;
        metadata.participantStatus = participant->acceptanceStatus;
        metadata.participantPermission = participant->permission;
    } else {
        // Nobody is added to the share by looking at it: these values describe what the caller
        // would get by accepting, which is when acceptOne stores a publicUser entry with this same
        // permission.
        metadata.participantRole = ShareParticipantRole::publicUser;
        metadata.participantStatus = ShareParticipantAcceptanceStatus::pending;
        metadata.participantPermission = info.publicPermission();
    }
    if (found->zone.owner != call_.user)
        metadata.share = RecordForms::visibleForm(call_, std::move(metadata.share));
    // Has to follow the step above, because that one replaces metadata.share; the hiding is
    // applied to the form that is really returned.
    if (!participant)
        hideFromOutsider(metadata.share.share());
    // Read from the stored share rather than from the form prepared for the caller.
    metadata.hierarchicalRootRecordID = info.rootRecordID();
    // The owner's contact details are removed for every caller, participants included. If the
    // account is not found, the identity is left as it was constructed.
    if (ownerAccount)
        metadata.ownerIdentity = withoutContact(identityOf(*ownerAccount));
    return metadata;
}

AcceptSharesResult ShareService::accept(const std::vector<ShareMetadata>& metadatas, const Fault* fault) {
    AcceptSharesResult result;
    result.overallError = eachItem(
        result.shareResults, metadatas, fault,
        [](const ShareMetadata& metadata) { return metadata.share.recordID(); },
        [&](const ShareMetadata& metadata) -> std::variant<Record, CloudError> {
            std::optional<Record> accepted;
            if (auto error = acceptOne(metadata, accepted))
                return *error;
            // Dereferencing is valid because acceptOne fills accepted on each path that returns no
            // error.
            return RecordForms::visibleForm(call_, std::move(*accepted));
        });
    return result;
}

std::optional<CloudError> ShareService::acceptOne(const ShareMetadata& metadata,
                                                  std::optional<Record>& accepted) {
    // Only the URL is used from the caller's metadata. Owner, participants and permissions are
    // read again from the store, so an outdated copy cannot decide who gets in.
    if (!metadata.share.isShare() || !metadata.share.share().url())
        return CloudError(CloudErrorCode::invalidArguments, "The metadata carries no share URL.");
    auto found = find(*metadata.share.share().url());
    if (!found)
        return unknownShare();
    if (found->zone.owner == call_.user)
        return CloudError(CloudErrorCode::invalidArguments, "The owner of a share cannot accept it.");
    Record share = found->share;
    auto participants = share.share().participants();
    ShareParticipant* participant = participantNamed(participants, call_.user);
    // Accepting twice succeeds with the stored share and causes no write, membership or push.
    if (participant && participant->acceptanceStatus == ShareParticipantAcceptanceStatus::accepted) {
        accepted = share;
        return std::nullopt;
    }
    // An invited participant keeps the role and permission already stored; only the status
    // changes. This is tested before the public permission, so an invited readOnly participant
    // stays readOnly even if the public permission is wider.
    if (participant) {
        participant->acceptanceStatus = ShareParticipantAcceptanceStatus::accepted;
    } else if (share.share().publicPermission() != ShareParticipantPermission::none) {
        const auto account = call_.store.user(call_.user);
        ShareParticipant joined;
        joined.role = ShareParticipantRole::publicUser;
        joined.acceptanceStatus = ShareParticipantAcceptanceStatus::accepted;
        joined.permission = share.share().publicPermission();
        joined.userIdentity = identityOf(*account);
        participants.push_back(std::move(joined));
    } else {
        return CloudError(CloudErrorCode::participantMayNeedVerification,
                          "This account has not been let into the share.");
    }
    // The participants were edited in a copy, so they must be put back before the write.
    share.share().setParticipants(std::move(participants));
    accepted = RecordRows::write(call_, found->zone, std::move(share));
    // The membership uses the record name of the share as written. The push comes last, after both
    // store changes, and its notice names the accepting user.
    call_.store.addMembership(call_.user, found->zone, accepted->recordID().recordName);
    PushDispatcher(call_).zoneChanged({found->zone, {}, {call_.user}});
    return std::nullopt;
}

ShareAccessRequestResult ShareService::requestAccess(const std::vector<std::string>& urls,
                                                     const Fault* fault) {
    // Throws for the whole call before any URL is looked at, so there are no per-item results;
    // later refusals are reported per URL.
    if (!call_.configuration.offersAccessRequests)
        throw CloudError(CloudErrorCode::invalidArguments,
                         "Access requests are not available on this system.");
    ShareAccessRequestResult result;
    result.overallError = eachItem(
        result.results, urls, fault, [](const std::string& url) { return url; },
        [&](const std::string& url) -> std::variant<Done, CloudError> {
            if (auto error = requestOne(url))
                return *error;
            return Done{};
        });
    return result;
}

std::optional<CloudError> ShareService::requestOne(const std::string& url) {
    auto found = find(url);
    if (!found)
        return unknownShare();
    if (found->zone.owner == call_.user)
        return CloudError(CloudErrorCode::invalidArguments, "The owner of a share cannot ask to join it.");
    Record share = found->share;
    ShareInfo& info = share.share();
    auto participants = info.participants();
    // Any listed participant counts as done, whatever the acceptance status. Checking this first
    // means a participant of a public share gets success rather than the refusal below.
    if (participantNamed(participants, call_.user))
        return std::nullopt;
    // A public share needs no request, since acceptOne lets anyone with the link join it. An unset
    // allowsAccessRequests counts as a refusal.
    if (info.publicPermission() != ShareParticipantPermission::none ||
        !info.allowsAccessRequests().value_or(false))
        return CloudError(CloudErrorCode::permissionFailure, "The share does not take access requests.");
    auto requesters = info.requesters();
    const bool waiting =
        std::any_of(requesters.begin(), requesters.end(), [&](const ShareAccessRequester& requester) {
            return requesterUserRecordName(requester) == call_.user;
        });
    // Asking again succeeds without a second entry, write or push, so each user waits at most once
    // through this path.
    if (waiting)
        return std::nullopt;
    const auto account = call_.store.user(call_.user);
    requesters.push_back(
        ShareAccessRequester{UserLookupInfo{std::nullopt, std::nullopt, call_.user}, identityOf(*account)});
    // Here info refers into share, so this changes the record that is written next.
    info.setRequesters(std::move(requesters));
    RecordRows::write(call_, found->zone, std::move(share));
    PushDispatcher(call_).zoneChanged({found->zone, {}, {}});
    return std::nullopt;
}

ShareParticipantsResult ShareService::lookUp(const std::vector<UserLookupInfo>& lookups, const Fault* fault) {
    ShareParticipantsResult result;
    result.overallError = eachItem(
        result.participants, lookups, fault, [](const UserLookupInfo& lookup) { return lookup; },
        [&](const UserLookupInfo& lookup) -> std::variant<ShareParticipant, CloudError> {
            const auto account = findUser(lookup);
            if (!account)
                return CloudError(CloudErrorCode::unknownItem, "No user matches the look-up.");
            // The participant is only built and returned; no share is changed. It starts as a
            // privateUser with readOnly permission and unknown status.
            ShareParticipant participant;
            participant.role = ShareParticipantRole::privateUser;
            participant.acceptanceStatus = ShareParticipantAcceptanceStatus::unknown;
            participant.permission = ShareParticipantPermission::readOnly;
            // The identity repeats the caller's own look-up instead of the account's contact
            // details: a search by email address does not reveal the phone number.
            participant.userIdentity = UserIdentity{account->userRecordName, lookup, account->nameComponents};
            return participant;
        });
    return result;
}

std::optional<UserAccount> ShareService::findUser(const UserLookupInfo& lookup) {
    // A record name decides alone: if it matches nobody, the email address and phone number are
    // not tried.
    if (lookup.userRecordName)
        return call_.store.user(*lookup.userRecordName);
    // Either field is enough, and one left unset in the look-up matches nobody. If the email
    // address belongs to one account and the phone number to another, the account listed first
    // wins.
    for (const auto& account : call_.store.users())
        if ((lookup.emailAddress && account.emailAddress == lookup.emailAddress) ||
            (lookup.phoneNumber && account.phoneNumber == lookup.phoneNumber))
            return account;
    return std::nullopt;
}

} // namespace platform::cloudkit
