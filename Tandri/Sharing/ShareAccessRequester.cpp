/*
 * Turns a platform share requester into the app's own form with a name, a contact and an ID, and
 * finds the platform requester again from that ID. The ID is the user record name when there is
 * one, otherwise a digest of the identity facts. It can therefore be recomputed from a freshly
 * fetched share, and no mapping has to be stored.
 */
#include "Tandri/Sharing/ShareAccessRequester.h"

#include "Platform/CloudKit/ShareInfo.h"
#include "Platform/Foundation/Sha256.h"
#include "Platform/Foundation/TextRules.h"
#include "Tandri/Sharing/PersonNameFormatting.h"

namespace tandri {

namespace cloudkit = platform::cloudkit;

namespace {

constexpr std::size_t digestHexDigits = 16;

// Length-prefixed, so that no two different sets of facts read the same.
void appendFact(std::string& facts, const std::optional<std::string>& fact) {
    // "ab" becomes "+2:ab", an empty text "+0:" and an absent one "-". Without the lengths, "a"
    // then "bc" would read like "ab" then "c".
    facts += fact ? "+" + std::to_string(fact->size()) + ":" + *fact : "-";
}

void appendLookupInfo(std::string& facts, const cloudkit::UserLookupInfo& info) {
    appendFact(facts, info.emailAddress);
    appendFact(facts, info.phoneNumber);
    appendFact(facts, info.userRecordName);
}

// The order of the facts is part of the ID: moving, adding or dropping one changes the ID of
// requesters without a record name.
std::string digestID(const cloudkit::ShareAccessRequester& requester) {
    std::string facts;
    appendLookupInfo(facts, requester.participantLookupInfo);
    appendLookupInfo(facts, requester.userIdentity.lookupInfo);
    appendFact(facts, requester.userIdentity.userRecordName);
    const auto name = requester.userIdentity.nameComponents.value_or(cloudkit::PersonNameComponents{});
    // Keeps an absent name apart from one whose parts are all unset, since the four facts that
    // follow read the same for both.
    facts += requester.userIdentity.nameComponents ? "+" : "-";
    appendFact(facts, name.givenName);
    appendFact(facts, name.middleName);
    appendFact(facts, name.familyName);
    appendFact(facts, name.nickname);
    return "requester-" + platform::sha256Hex(facts).substr(0, digestHexDigits);
}

} // namespace

ShareAccessRequesterIdentityPresence identityPresenceOf(const cloudkit::ShareAccessRequester& requester) {
    const auto& lookup = requester.participantLookupInfo;
    const auto& identity = requester.userIdentity;
    return {
        identity.nameComponents.has_value(),
        lookup.emailAddress.has_value() || identity.lookupInfo.emailAddress.has_value(),
        lookup.phoneNumber.has_value() || identity.lookupInfo.phoneNumber.has_value(),
        lookup.userRecordName.has_value() || identity.userRecordName.has_value(),
    };
}

ShareAccessRequester makeShareAccessRequester(const cloudkit::ShareAccessRequester& requester) {
    ShareAccessRequester made;
    made.userRecordID = cloudkit::requesterUserRecordName(requester);
    if (const auto& name = requester.userIdentity.nameComponents)
        made.displayName = formattedPersonName(*name);
    // The participant's lookup info goes first, and within each source the email comes before the
    // phone number. A blank value falls through to the next.
    for (const auto* info : {&requester.participantLookupInfo, &requester.userIdentity.lookupInfo}) {
        made.contact = platform::text::trimmedOrNil(info->emailAddress);
        if (!made.contact)
            made.contact = platform::text::trimmedOrNil(info->phoneNumber);
        if (made.contact)
            break;
    }
    // Trimming only decides which kind of ID is used; a record name is kept exactly as it came.
    made.id = platform::text::trimmedOrNil(made.userRecordID) ? *made.userRecordID : digestID(requester);
    return made;
}

std::vector<std::pair<ShareAccessRequester, cloudkit::ShareAccessRequester>>
shareAccessRequesters(const cloudkit::Record& share) {
    std::vector<std::pair<ShareAccessRequester, cloudkit::ShareAccessRequester>> requesters;
    for (const auto& requester : share.share().requesters())
        requesters.emplace_back(makeShareAccessRequester(requester), requester);
    return requesters;
}

std::optional<cloudkit::ShareAccessRequester> findShareAccessRequester(const cloudkit::Record& share,
                                                                       const std::string& id) {
    // Each ID is built anew for the comparison. A match without any identity fact is passed over
    // and the search goes on.
    for (const auto& [made, requester] : shareAccessRequesters(share))
        if (made.id == id && identityPresenceOf(requester).hasAny())
            return requester;
    return std::nullopt;
}

} // namespace tandri
