/*
 * Chooses the wording of a notification from its kind and the app's language. std::visit hands the
 * kind's value to the matching overload of Texts, so a kind added to the variant without an
 * overload here doesn't compile. Fixed phrases go through pick, while event titles and comment
 * bodies are used unchanged in both languages.
 */
#include "Tandri/App/LocalNotificationContent.h"

namespace tandri {

namespace {

using Kind = LocalNotificationKind;

struct Texts {
    bool chinese;

    // The parameter chinese hides the member of the same name, so the flag has to be read through
    // this.
    const char* pick(const char* english, const char* chinese) const {
        return this->chinese ? chinese : english;
    }

    // A title "Dinner" and a comment "At seven?" give the body "Dinner: At seven?".
    LocalNotificationTexts operator()(const Kind::PartnerCommentedOnMyEvent& kind) const {
        return {pick("New comment", "新评论"), kind.eventTitle + ": " + kind.commentBody};
    }
    LocalNotificationTexts operator()(const Kind::InvitationReceived& kind) const {
        return {pick("New invitation", "新邀请"), kind.title};
    }
    LocalNotificationTexts operator()(const Kind::InvitationAccepted& kind) const {
        return {pick("Invitation accepted", "邀请已接受"), kind.title};
    }
    LocalNotificationTexts operator()(const Kind::InvitationDeclined& kind) const {
        return {pick("Invitation declined", "邀请被拒绝"), kind.title};
    }
    LocalNotificationTexts operator()(const Kind::AccessRequestAnswered& kind) const {
        return {kind.approved ? pick("History access approved", "历史访问已通过")
                              : pick("History access declined", "历史访问被拒绝"),
                pick("Your history access request was answered.", "你的历史访问申请有了回应。")};
    }
    LocalNotificationTexts operator()(const Kind::AccessRequestReceived&) const {
        return {pick("History access request", "历史访问请求"),
                pick("Your partner asked to see more of your history.", "对方申请查看你更多的历史日程。")};
    }
};

} // namespace

// Any language other than chinese gets the English texts.
LocalNotificationTexts localNotificationContent(const LocalNotificationKind& kind, AppLanguage language) {
    return std::visit(Texts{language == AppLanguage::chinese}, kind.value);
}

} // namespace tandri
