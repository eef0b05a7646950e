#pragma once

#include <optional>
#include <string>

namespace platform::cloudkit {

// Raw values are the platform's.
enum class ShareParticipantRole : int { unknown = 0, owner = 1, privateUser = 3, publicUser = 4 };
enum class ShareParticipantAcceptanceStatus : int { unknown = 0, pending = 1, accepted = 2, removed = 3 };
enum class ShareParticipantPermission : int { unknown = 0, none = 1, readOnly = 2, readWrite = 3 };

struct PersonNameComponents {
    std::optional<std::string> givenName;
    std::optional<std::string> middleName;
    std::optional<std::string> familyName;
    std::optional<std::string> nickname;

    bool operator==(const PersonNameComponents&) const = default;
};

// How a person is looked up: any of e-mail address, phone number, user record name.
struct UserLookupInfo {
    std::optional<std::string> emailAddress;
    std::optional<std::string> phoneNumber;
    std::optional<std::string> userRecordName;

    bool operator==(const UserLookupInfo&) const = default;
};

struct UserIdentity {
    std::optional<std::string> userRecordName;
    UserLookupInfo lookupInfo;
    std::optional<PersonNameComponents> nameComponents;

    bool operator==(const UserIdentity&) const = default;
};

struct ShareParticipant {
    ShareParticipantRole role = ShareParticipantRole::privateUser;
    ShareParticipantAcceptanceStatus acceptanceStatus = ShareParticipantAcceptanceStatus::unknown;
    ShareParticipantPermission permission = ShareParticipantPermission::readOnly;
    UserIdentity userIdentity;
    // Joined through an approved access request.
    bool isApprovedRequester = false;

    bool operator==(const ShareParticipant&) const = default;
};

// Someone who asked to join an invite-only share; only its owner sees them.
struct ShareAccessRequester {
    UserLookupInfo participantLookupInfo;
    UserIdentity userIdentity;

    bool operator==(const ShareAccessRequester&) const = default;
};

} // namespace platform::cloudkit
