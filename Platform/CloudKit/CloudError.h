#pragma once

#include "Platform/CloudKit/CloudErrorCode.h"
#include "Platform/CloudKit/RecordID.h"

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform::cloudkit {

// What a per-item error is about: a record, a zone, or another key (a share
// URL, a subscription identifier, a user look-up).
using ItemID = std::variant<RecordID, ZoneID, std::string>;
std::string description(const ItemID& item);

using HttpHeaders = std::map<std::string, std::string>;
using UserInfoValue = std::variant<std::string, std::int64_t, HttpHeaders>;

// User-info keys, as the platform spells them.
namespace UserInfoKey {
inline constexpr const char* localizedDescription = "NSLocalizedDescription";
inline constexpr const char* serverErrorDescription = "ServerErrorDescription";
inline constexpr const char* httpHeaders = "CKDHTTPHeaders";
inline constexpr const char* partialErrorsByItemID = "CKPartialErrorsByItemIDKey";
} // namespace UserInfoKey
// The header under httpHeaders that carries the server's request identifier.
inline constexpr const char* requestIdentifierHeader = "x-apple-request-uuid";

struct ItemError;

// An error of the local cloud, domain CKErrorDomain. Its user info always
// holds the localized description; errors the server answers with also carry
// the HTTP headers entry, with the request identifier present. A partial
// failure (code 2) lists its per-item errors; they are kept apart from the
// user-info map (where the platform files them under partialErrorsByItemID).
class CloudError : public std::exception {
public:
    static constexpr const char* domain = "CKErrorDomain";

    explicit CloudError(CloudErrorCode code, std::string localizedDescription = {});
    static CloudError partialFailure(std::vector<ItemError> itemErrors);

    CloudErrorCode code() const { return code_; }
    int rawCode() const { return rawValue(code_); }
    const std::string& localizedDescription() const;
    const std::map<std::string, UserInfoValue>& userInfo() const { return userInfo_; }
    std::optional<std::string> serverErrorDescription() const;
    // Absent without the HTTP headers entry; inside, the identifier may be missing.
    std::optional<std::optional<std::string>> requestIdentifier() const;
    const std::vector<ItemError>& partialErrors() const { return partialErrors_; }

    CloudError& setUserInfo(const std::string& key, UserInfoValue value);
    CloudError& setServerErrorDescription(std::string text);
    CloudError& setRequestIdentifier(std::optional<std::string> identifier);

    // The full description, in the platform's shape: code, name, localized
    // text, then `server message = "..."`, `uuid = ...` and the per-item
    // errors when present.
    std::string description() const;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    void refreshWhat();

    CloudErrorCode code_;
    std::map<std::string, UserInfoValue> userInfo_;
    std::vector<ItemError> partialErrors_;
    std::string what_;
};

struct ItemError {
    ItemID item;
    CloudError error;
};

} // namespace platform::cloudkit
