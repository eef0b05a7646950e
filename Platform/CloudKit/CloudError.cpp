/*
 * Builds cloud errors and renders them as text. The user-info map holds the texts and headers,
 * while per-item errors sit in their own list. The constructor, partialFailure and setUserInfo
 * each finish by rebuilding the cached what_ text, so what() only has to return a pointer; new
 * code that changes an error's state must do the same. The two other setters go through
 * setUserInfo and get this for free.
 */
#include "Platform/CloudKit/CloudError.h"

namespace platform::cloudkit {

std::string description(const ItemID& item) {
    return std::visit(
        [](const auto& key) -> std::string {
            // A string is returned as it is: passed to description() it could convert back into an
            // ItemID and recurse without end.
            if constexpr (std::is_same_v<std::decay_t<decltype(key)>, std::string>)
                return key;
            else
                return description(key);
        },
        item);
}

CloudError::CloudError(CloudErrorCode code, std::string localizedDescription) : code_(code) {
    // An empty text counts as not given, so unknownItem alone yields "The item does not exist."
    if (localizedDescription.empty())
        localizedDescription = std::string(defaultDescription(code));
    userInfo_[UserInfoKey::localizedDescription] = std::move(localizedDescription);
    // Must follow the map entry above, because the text is built through localizedDescription(),
    // which looks that entry up with at().
    refreshWhat();
}

CloudError CloudError::partialFailure(std::vector<ItemError> itemErrors) {
    CloudError error(CloudErrorCode::partialFailure);
    error.partialErrors_ = std::move(itemErrors);
    // The constructor cached its text while the list was still empty.
    error.refreshWhat();
    return error;
}

const std::string& CloudError::localizedDescription() const {
    return std::get<std::string>(userInfo_.at(UserInfoKey::localizedDescription));
}

std::optional<std::string> CloudError::serverErrorDescription() const {
    const auto found = userInfo_.find(UserInfoKey::serverErrorDescription);
    // setUserInfo takes any value type under any key, so the type is checked before std::get.
    if (found == userInfo_.end() || !std::holds_alternative<std::string>(found->second))
        return std::nullopt;
    return std::get<std::string>(found->second);
}

std::optional<std::optional<std::string>> CloudError::requestIdentifier() const {
    const auto found = userInfo_.find(UserInfoKey::httpHeaders);
    if (found == userInfo_.end() || !std::holds_alternative<HttpHeaders>(found->second))
        return std::nullopt;
    const auto& headers = std::get<HttpHeaders>(found->second);
    const auto header = headers.find(requestIdentifierHeader);
    // The explicit type fills the outer optional with an empty inner one. A plain nullopt would
    // instead report that there is no headers entry.
    if (header == headers.end())
        return std::optional<std::string>{};
    return std::optional<std::string>{header->second};
}

CloudError& CloudError::setUserInfo(const std::string& key, UserInfoValue value) {
    userInfo_[key] = std::move(value);
    refreshWhat();
    return *this;
}

CloudError& CloudError::setServerErrorDescription(std::string text) {
    return setUserInfo(UserInfoKey::serverErrorDescription, std::move(text));
}

// Replaces the whole headers entry, dropping other headers in it. Without an identifier an empty
// map is stored, which requestIdentifier() still reports as present.
CloudError& CloudError::setRequestIdentifier(std::optional<std::string> identifier) {
    HttpHeaders headers;
    if (identifier)
        headers[requestIdentifierHeader] = std::move(*identifier);
    return setUserInfo(UserInfoKey::httpHeaders, std::move(headers));
}

std::string CloudError::description() const {
    std::string text = "<CKError " + std::to_string(rawCode()) + " (" + std::string(name(code_)) + "): \"" +
                       localizedDescription() + "\"";
    if (const auto server = serverErrorDescription())
        text += "; server message = \"" + *server + "\"";
    if (const auto identifier = requestIdentifier(); identifier && *identifier)
        text += "; uuid = " + **identifier;
    if (!partialErrors_.empty()) {
        text += "; partial errors: {";
        for (std::size_t i = 0; i < partialErrors_.size(); ++i) {
            if (i > 0)
                text += ", ";
            // The namespace is spelled out because the member description() hides the free
            // function. Each item's error renders itself in full, so a partial failure reads like
            // <CKError 2 (partialFailure): "Some items failed."; partial errors: {key = <CKError
            // 11 (unknownItem): "The item does not exist.">}>.
            text +=
                cloudkit::description(partialErrors_[i].item) + " = " + partialErrors_[i].error.description();
        }
        text += "}";
    }
    return text + ">";
}

void CloudError::refreshWhat() {
    what_ = description();
}

} // namespace platform::cloudkit
