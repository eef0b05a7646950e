#pragma once

#include "Platform/CloudKit/CloudError.h"
#include "Platform/CloudKit/ShareParticipant.h"

#include <optional>
#include <string>

namespace platform::cloudkit {

// Raw values are the platform's.
enum class AccountStatus : int {
    couldNotDetermine = 0,
    available = 1,
    restricted = 2,
    noAccount = 3,
    temporarilyUnavailable = 4
};

// A user of the local cloud. The record name begins with "_"; e-mail address
// and phone number let others find the user as a share participant.
struct UserAccount {
    std::string userRecordName;
    AccountStatus accountStatus = AccountStatus::available;
    // Reported together with the status, when set.
    std::optional<CloudError> accountStatusError;
    std::optional<PersonNameComponents> nameComponents;
    std::optional<std::string> emailAddress;
    std::optional<std::string> phoneNumber;
};

struct AccountStatusAnswer {
    AccountStatus status = AccountStatus::couldNotDetermine;
    std::optional<CloudError> error;
};

// A new user record name: "_" and 32 random lower-case hexadecimal digits.
std::string makeUserRecordName();

} // namespace platform::cloudkit
