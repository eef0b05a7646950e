/*
 * Lists the people in a pairing conflict and converts the conflict to and from JSON. The JSON
 * object has one member whose key names the case and whose value holds the lists of that case.
 * Writing and reading share the case key constants, while the names of the lists inside are
 * spelled out in both directions and have to be changed together.
 */
#include "Tandri/Sharing/TwoPersonPairingConflict.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tandri {

using platform::json::Json;
using platform::json::JsonDecodingError;
using platform::json::OrderedJson;

namespace {

constexpr std::string_view outgoingIncomingMismatchKey = "outgoingIncomingMismatch";
constexpr std::string_view multipleIncomingSharesKey = "multipleIncomingShares";
constexpr std::string_view multipleOutgoingParticipantsKey = "multipleOutgoingParticipants";
// fromJson counts these keys to decide whether the input is valid, so a new case has to be entered
// here too.
constexpr std::array caseKeys{outgoingIncomingMismatchKey, multipleIncomingSharesKey,
                              multipleOutgoingParticipantsKey};

// Checks each element before converting, so a wrong type ends in a JsonDecodingError naming the
// key. An empty array passes and gives an empty list.
std::vector<std::string> stringList(const Json& object, std::string_view key) {
    const Json& member = platform::json::requiredMember(object, key);
    const bool isStringArray = member.is_array() && std::all_of(member.begin(), member.end(),
                                                                [](const Json& e) { return e.is_string(); });
    if (!isStringArray)
        throw JsonDecodingError("\"" + std::string(key) + "\": expected an array of texts");
    return member.get<std::vector<std::string>>();
}

} // namespace

std::vector<std::string> TwoPersonPairingConflict::involvedMemberIDs() const {
    if (const auto* mismatch = std::get_if<OutgoingIncomingMismatch>(&value)) {
        std::vector<std::string> ids;
        // Outgoing "a", "b" and incoming "b", "c" give "a", "b", "c". The other two cases return
        // their list as stored, repeated IDs included.
        for (const auto* list : {&mismatch->outgoingIDs, &mismatch->incomingOwnerIDs})
            for (const auto& id : *list)
                if (std::find(ids.begin(), ids.end(), id) == ids.end())
                    ids.push_back(id);
        return ids;
    }
    if (const auto* incoming = std::get_if<MultipleIncomingShares>(&value))
        return incoming->ownerIDs;
    // Only the third alternative is left at this point; with a fourth in the variant, std::get
    // would throw for it.
    return std::get<MultipleOutgoingParticipants>(value).participantIDs;
}

OrderedJson TwoPersonPairingConflict::toJson() const {
    OrderedJson body = OrderedJson::object();
    std::string_view key;
    if (const auto* mismatch = std::get_if<OutgoingIncomingMismatch>(&value)) {
        key = outgoingIncomingMismatchKey;
        body["outgoingIDs"] = mismatch->outgoingIDs;
        body["incomingOwnerIDs"] = mismatch->incomingOwnerIDs;
    } else if (const auto* incoming = std::get_if<MultipleIncomingShares>(&value)) {
        key = multipleIncomingSharesKey;
        body["ownerIDs"] = incoming->ownerIDs;
    } else {
        key = multipleOutgoingParticipantsKey;
        body["participantIDs"] = std::get<MultipleOutgoingParticipants>(value).participantIDs;
    }
    OrderedJson json = OrderedJson::object();
    json[std::string(key)] = std::move(body);
    return json;
}

TwoPersonPairingConflict TwoPersonPairingConflict::fromJson(const Json& json) {
    const auto present = [&](std::string_view key) { return json.is_object() && json.contains(key); };
    // Only known case keys are counted, so an unknown extra member is ignored, while two cases at
    // once are refused. Input that is not an object counts as zero and is refused too.
    if (std::count_if(caseKeys.begin(), caseKeys.end(), present) != 1)
        throw JsonDecodingError("Invalid number of keys found, expected one.");
    if (present(outgoingIncomingMismatchKey)) {
        const Json& body = json.at(outgoingIncomingMismatchKey);
        return {
            OutgoingIncomingMismatch{stringList(body, "outgoingIDs"), stringList(body, "incomingOwnerIDs")}};
    }
    if (present(multipleIncomingSharesKey))
        return {MultipleIncomingShares{stringList(json.at(multipleIncomingSharesKey), "ownerIDs")}};
    return {
        MultipleOutgoingParticipants{stringList(json.at(multipleOutgoingParticipantsKey), "participantIDs")}};
}

} // namespace tandri
