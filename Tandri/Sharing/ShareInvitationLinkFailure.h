#pragma once

#include "Platform/CloudKit/CloudConfiguration.h"

#include <string>
#include <utility>

namespace tandri::ShareInvitationLinkPolicy {

// The two address prefixes of the share links an invite may carry: the
// global one and the one of the China region, on the hosts the cloud mints.
inline const std::string globalShareLinkPrefix =
    std::string("https://") + platform::cloudkit::defaultGlobalShareHost + "/share/";
inline const std::string chinaShareLinkPrefix =
    std::string("https://") + platform::cloudkit::defaultRegionShareHost + "/share/";

// Why an invitation link could not be opened. Only `other` carries a text, so
// two failures are equal when they are the same case with the same text.
class Failure {
public:
    enum class Kind { other, noLinkFound, ownLink, iCloudUnavailable, linkNoLongerValid, inviteOnly };

    static Failure other(std::string message) { return Failure(Kind::other, std::move(message)); }
    static Failure noLinkFound() { return Failure(Kind::noLinkFound); }
    static Failure ownLink() { return Failure(Kind::ownLink); }
    static Failure iCloudUnavailable() { return Failure(Kind::iCloudUnavailable); }
    static Failure linkNoLongerValid() { return Failure(Kind::linkNoLongerValid); }
    static Failure inviteOnly() { return Failure(Kind::inviteOnly); }

    Kind kind() const { return kind_; }
    // The text of `other`; empty for every other case.
    const std::string& message() const { return message_; }

    bool operator==(const Failure&) const = default;

private:
    explicit Failure(Kind kind, std::string message = {}) : kind_(kind), message_(std::move(message)) {}

    Kind kind_;
    std::string message_;
};

} // namespace tandri::ShareInvitationLinkPolicy
