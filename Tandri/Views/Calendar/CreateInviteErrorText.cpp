/*
 * Picks the message for a failed send by the error's dynamic type. Validation errors get wording
 * in the app's language, calendar and persistence errors their localized description, and the rest
 * fall through to what().
 */
#include "Tandri/Views/Calendar/CreateInviteErrorText.h"

#include "Platform/EventKit/EventStoreError.h"
#include "Platform/Persistence/PersistenceError.h"
#include "Tandri/Model/CreateInviteValidationError.h"

namespace tandri {

namespace {

std::string validationText(CreateInviteValidationErrorCode code, bool chinese) {
    switch (code) {
    case CreateInviteValidationErrorCode::emptyTitle:
        return chinese ? "请输入标题。" : "Title is required.";
    case CreateInviteValidationErrorCode::invalidDateRange:
        return chinese ? "结束时间必须晚于开始时间。" : "End time must be after start time.";
    // Leaves the switch for the shared return below, so the function also returns a text for a
    // code outside the listed ones.
    case CreateInviteValidationErrorCode::alreadyEnded:
        break;
    }
    return chinese ? "只能为尚未结束的日程发出邀请。"
                   : "Invitations can only be sent for events that haven't ended.";
}

} // namespace

std::string createInviteErrorText(const std::exception& error, AppLanguage language) {
    // The pointer form of dynamic_cast gives null on a mismatch instead of throwing, so the types
    // can be tried one after another.
    if (const auto* validation = dynamic_cast<const CreateInviteValidationError*>(&error))
        return validationText(validation->code(), language == AppLanguage::chinese);
    // what() of these adds details (paths, the system's reason) the user need not read.
    if (const auto* store = dynamic_cast<const platform::eventkit::EventStoreError*>(&error))
        return store->localizedDescription();
    if (const auto* persistence = dynamic_cast<const platform::persistence::PersistenceError*>(&error))
        return persistence->localizedDescription();
    return error.what();
}

} // namespace tandri
