/*
 * Describes to the persistence layer how six C++ types are stored, and opens containers under that
 * description. buildSchema pairs each text name with a pointer to the member that holds the value,
 * one entity per type. modelSchema builds the result on its first call and hands out the same
 * object afterwards, and makeModelContainer passes it to each container it makes. The text names
 * are separate from the C++ names: renaming a member leaves the schema as it is, while changing a
 * text changes the schema.
 */
#include "Tandri/Model/ModelSchema.h"

#include "Tandri/Model/CalendarAccessRequest.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Model/LocalEventShadow.h"
#include "Tandri/Model/MemberProfile.h"

namespace tandri {

using platform::persistence::attribute;
using platform::persistence::entity;
using platform::persistence::Uniqueness;

namespace {

// In each entity id is the only unique attribute. References between types are plain ID texts such
// as eventMirrorID, with no relationship declared, so code that deletes an object has to find its
// dependents itself, as purgeLocalMemberData does for the comments on a mirror.
std::shared_ptr<const platform::persistence::Schema> buildSchema() {
    using M = MemberProfile;
    using E = EventMirror;
    using S = LocalEventShadow;
    using I = EventInvitation;
    using R = CalendarAccessRequest;
    using C = EventComment;
    std::vector<platform::persistence::EntitySchema> entities;
    entities.push_back(entity<M>("MemberProfile",                             //
                                 attribute("id", &M::id, Uniqueness::unique), //
                                 attribute("displayName", &M::displayName),
                                 attribute("avatarColorHex", &M::avatarColorHex),
                                 attribute("iCloudUserRecordName", &M::iCloudUserRecordName),
                                 attribute("lastSeenAt", &M::lastSeenAt)));
    // ownerMemberID and mirrorKey are indexed but not unique: the schema accepts many mirrors of
    // one owner and also two mirrors with the same mirrorKey. A mirror with deletedAt set is still
    // a stored object, so readers must test that field, as overlappingMirrors does.
    entities.push_back(entity<E>(
        "EventMirror",                               //
        attribute("id", &E::id, Uniqueness::unique), //
        attribute("ownerMemberID", &E::ownerMemberID).indexed(),
        attribute("mirrorKey", &E::mirrorKey).indexed(), attribute("sourceCalendarID", &E::sourceCalendarID),
        attribute("sourceCalendarTitle", &E::sourceCalendarTitle),
        attribute("occurrenceStartDate", &E::occurrenceStartDate), attribute("startDate", &E::startDate),
        attribute("endDate", &E::endDate), attribute("isAllDay", &E::isAllDay),
        attribute("timeZoneIdentifier", &E::timeZoneIdentifier), attribute("title", &E::title),
        attribute("location", &E::location), attribute("notes", &E::notes),
        attribute("urlString", &E::urlString), attribute("calendarColorHex", &E::calendarColorHex),
        attribute("visibilityRawValue", &E::visibilityRawValue), attribute("deletedAt", &E::deletedAt),
        attribute("cloudKitRecordName", &E::cloudKitRecordName), attribute("stableKey", &E::stableKey)));
    // A shadow holds no member ID, so a purge by member ID has nothing to match it on.
    entities.push_back(entity<S>("LocalEventShadow",                          //
                                 attribute("id", &S::id, Uniqueness::unique), //
                                 attribute("localEventIdentifier", &S::localEventIdentifier),
                                 attribute("calendarIdentifier", &S::calendarIdentifier),
                                 attribute("occurrenceStartDate", &S::occurrenceStartDate),
                                 attribute("fingerprint", &S::fingerprint),
                                 attribute("cloudKitRecordName", &S::cloudKitRecordName),
                                 attribute("lastUploadedAt", &S::lastUploadedAt).grouped(),
                                 attribute("isTombstone", &S::isTombstone)));
    // needsCloudKitUpload is the one attribute in this schema that declares a default value.
    entities.push_back(entity<I>(
        "EventInvitation",                           //
        attribute("id", &I::id, Uniqueness::unique), //
        attribute("creatorMemberID", &I::creatorMemberID), attribute("inviteeMemberID", &I::inviteeMemberID),
        attribute("title", &I::title), attribute("startDate", &I::startDate),
        attribute("endDate", &I::endDate), attribute("isAllDay", &I::isAllDay),
        attribute("location", &I::location), attribute("notes", &I::notes),
        attribute("statusRawValue", &I::statusRawValue), attribute("createdAt", &I::createdAt),
        attribute("updatedAt", &I::updatedAt), attribute("createdLocalEventID", &I::createdLocalEventID),
        attribute("cloudKitRecordName", &I::cloudKitRecordName).indexed(),
        attribute("archivedAt", &I::archivedAt),
        attribute("needsCloudKitUpload", &I::needsCloudKitUpload).defaultingTo(false)));
    // statusRawValue holds the case name as text, and sharingWindows compares it with the raw
    // value of approved. After renaming that case, requests stored earlier would no longer match
    // and their windows would drop out.
    entities.push_back(entity<R>(
        "CalendarAccessRequest",                     //
        attribute("id", &R::id, Uniqueness::unique), //
        attribute("requesterMemberID", &R::requesterMemberID), attribute("ownerMemberID", &R::ownerMemberID),
        attribute("requestedStartDate", &R::requestedStartDate),
        attribute("requestedEndDate", &R::requestedEndDate), attribute("statusRawValue", &R::statusRawValue),
        attribute("createdAt", &R::createdAt), attribute("updatedAt", &R::updatedAt),
        attribute("cloudKitRecordName", &R::cloudKitRecordName),
        attribute("sourceRawValue", &R::sourceRawValue)));
    // eventMirrorID holds the id of the mirror whose thread the comment belongs to.
    entities.push_back(entity<C>("EventComment",                              //
                                 attribute("id", &C::id, Uniqueness::unique), //
                                 attribute("eventMirrorID", &C::eventMirrorID).indexed(),
                                 attribute("authorMemberID", &C::authorMemberID), attribute("body", &C::body),
                                 attribute("createdAt", &C::createdAt), attribute("editedAt", &C::editedAt),
                                 attribute("deletedAt", &C::deletedAt), attribute("isRead", &C::isRead),
                                 attribute("cloudKitRecordName", &C::cloudKitRecordName).indexed()));
    // The list is moved in because it is not used again; the schema is const because the
    // containers share this one object.
    return std::make_shared<const platform::persistence::Schema>(
        platform::persistence::SchemaVersion{1, 0, 0}, std::move(entities));
}

} // namespace

const std::shared_ptr<const platform::persistence::Schema>& modelSchema() {
    // A function-local static is initialised once even when several threads make the first call
    // together. If buildSchema throws, nothing is kept and the next call tries again.
    static const std::shared_ptr<const platform::persistence::Schema> schema = buildSchema();
    return schema;
}

// Each call makes a new container; only the schema is shared between them.
std::shared_ptr<platform::persistence::ModelContainer> makeModelContainer(bool inMemoryOnly) {
    return std::make_shared<platform::persistence::ModelContainer>(
        modelSchema(), platform::persistence::ModelConfiguration{inMemoryOnly, std::nullopt});
}

} // namespace tandri
