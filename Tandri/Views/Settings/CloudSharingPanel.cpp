/*
 * Shows a share as a form and carries out its two changes, adding a person and stopping the share.
 * The first render builds a session that later renders reuse. Button presses go through the
 * actions, which run one CloudKit call on the workers, then store the resulting record and tell
 * the coordinator. The record lives both in the session's panel, which the coordinator receives,
 * and in view state, which the form is drawn from, so the two have to change together.
 */
#include "Tandri/Views/Settings/CloudSharingPanel.h"

#include "Platform/CloudKit/CallResults.h"
#include "Platform/CloudKit/Container.h"
#include "Platform/Foundation/TextRules.h"
#include "Platform/UI/Views.h"
#include "Tandri/Sharing/CloudSharingController.h"
#include "Tandri/Sharing/PersonNameFormatting.h"
#include "Tandri/Views/CloudCallEnvironment.h"
#include "Tandri/Views/Pairing/TextPairs.h"
#include "Tandri/Views/ScreenEnvironment.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

#include <exception>
#include <memory>
#include <optional>

namespace tandri {

using namespace platform::ui;
namespace cloudkit = platform::cloudkit;

namespace {

using Acceptance = cloudkit::ShareParticipantAcceptanceStatus;
using Permission = cloudkit::ShareParticipantPermission;

// The controller's delegate and panel, made once per showing so the
// presentation is logged once, not on every render.
struct Session {
    std::shared_ptr<CloudSharingController::Coordinator> coordinator;
    CloudSharingController::Panel panel;
};

// The call's own failure, else the whole operation's.
template <class Key, class Value>
Value resultFor(const cloudkit::ItemResults<Key, Value>& results, const Key& key,
                const std::optional<cloudkit::CloudError>& overallError) {
    // A key without a result of its own means the operation failed as a whole, so the overall
    // error is thrown, or an internal error if there is none.
    const auto* result = results.find(key);
    if (!result)
        throw overallError.value_or(cloudkit::CloudError(cloudkit::CloudErrorCode::internalError));
    // An item's own error wins over the overall one, being the more specific of the two.
    if (const auto* error = std::get_if<cloudkit::CloudError>(result))
        throw *error;
    return std::get<Value>(*result);
}

// An @ anywhere makes the contact an e-mail address; anything else, such as 555 0100, is looked up
// as a phone number. The format is not checked here, so a mistyped contact shows up as a failed
// lookup.
cloudkit::UserLookupInfo lookupFor(const std::string& contact) {
    if (contact.find('@') != std::string::npos)
        return {.emailAddress = contact};
    return {.phoneNumber = contact};
}

// Looks the person up and saves the share with them in it, able to make changes.
cloudkit::Record savedWithParticipant(cloudkit::Container& container, cloudkit::Record share,
                                      const cloudkit::UserLookupInfo& lookup) {
    // One lookup is sent, and the same value then serves as the key to its result. A person who
    // cannot be found throws here, before the share is changed or saved.
    const auto found = container.fetchShareParticipants({lookup});
    auto participant = resultFor(found.participants, lookup, found.overallError);
    // Set before the participant is moved into the share; otherwise the person would join with
    // whatever permission the lookup returned.
    participant.permission = Permission::readWrite;
    share.share().addParticipant(std::move(participant));
    // Copied out first, because the record is moved into the save call and its ID is still needed
    // to find the result.
    const cloudkit::RecordID shareID = share.recordID();
    const auto saved = container.privateCloudDatabase().modifyRecords(
        {std::move(share)}, {}, cloudkit::SavePolicy::changedKeys, false);
    return resultFor(saved.saveResults, shareID, saved.overallError);
}

// Returning normally means the share no longer exists; any other outcome leaves as an exception,
// which the caller's completion reports as a failure.
void deleteShare(cloudkit::Container& container, const cloudkit::RecordID& shareID) {
    const auto deleted = container.privateCloudDatabase().modifyRecords(
        {}, {shareID}, cloudkit::SavePolicy::changedKeys, false);
    try {
        resultFor(deleted.deleteResults, shareID, deleted.overallError);
    } catch (const cloudkit::CloudError& error) {
        // Stopped on another device meanwhile: sharing has stopped all the same.
        if (error.code() != cloudkit::CloudErrorCode::unknownItem)
            throw;
    }
}

// The panel's two cloud calls, one at a time: each runs on the workers
// and its outcome reaches the delegate on the main actor.
struct Actions {
    // Shared, since copies of the actions sit in button closures and in running calls, and all of
    // them must reach the same coordinator and panel.
    std::shared_ptr<Session> session;
    State<std::optional<cloudkit::Record>> share;
    State<std::string> contact;
    State<bool> busy;
    // Not owned; it comes from the view's environment.
    CloudCallWorkers* workers;

    // Repeats the conditions that disable the button, so a press that arrives before the next
    // render cannot start a second call. A contact of blanks trims to empty and is ignored.
    void add() const {
        const std::string typed = platform::text::trimmed(contact.get());
        if (busy.get() || typed.empty() || !share.get())
            return;
        // The record and lookup are copied into the call, so the worker does not read view state,
        // and edits made to the contact field meanwhile do not affect the call.
        run([container = session->panel.container, record = *share.get(), lookup = lookupFor(typed)] {
            return savedWithParticipant(*container, record, lookup);
        });
    }

    void stop() const {
        if (busy.get() || !share.get())
            return;
        // Gives back an empty record once the deletion succeeds, which the completion takes as the
        // sign that sharing has stopped.
        run([container = session->panel.container, shareID = share.get()->recordID()] {
            deleteShare(*container, shareID);
            return std::optional<cloudkit::Record>{};
        });
    }

    // A call returning the share the panel holds afterwards: the saved one, or none once deleted.
    template <class Call> void run(Call call) const {
        // Raised before the call starts, so add and stop both refuse until the completion lowers
        // it again.
        busy.set(true);
        workers->start(
            [call = std::move(call)](const platform::CancellationToken&) -> std::optional<cloudkit::Record> {
                // Adding returns a record and stopping an empty optional; converting both to an
                // optional record lets one completion serve the two.
                return call();
            },
            [actions = *this](const CallResult<std::optional<cloudkit::Record>>& after) {
                // Lowered first and on both outcomes, so a failed call leaves the buttons usable.
                // A failure changes neither the share nor the typed contact, and the same attempt
                // can be repeated.
                actions.busy.set(false);
                if (after)
                    actions.finished(after.value());
                else
                    withException(after.error(), [&actions](const std::exception& error) {
                        actions.session->coordinator->failedToSaveShare(error);
                    });
            });
    }

    void finished(const std::optional<cloudkit::Record>& after) const {
        // The panel is updated before the coordinator is told, because it is the panel that gets
        // passed along and it must already hold the saved share. Setting the state then brings the
        // form up to date.
        session->panel.share = after;
        share.set(after);
        if (after) {
            // Emptied after a successful save and not before, so a contact that failed can be
            // corrected instead of typed again.
            contact.set({});
            session->coordinator->didSaveShare(session->panel);
        } else {
            session->coordinator->didStopSharing();
        }
    }
};

// Tries the person's name, then e-mail, then phone number, and ends with a generic word. A name
// that formats to blanks counts as missing, so the row does not come out empty.
std::string participantName(const cloudkit::ShareParticipant& participant, const TextPairs& t) {
    const auto& identity = participant.userIdentity;
    if (identity.nameComponents)
        if (auto name = platform::text::trimmedOrNil(formattedPersonName(*identity.nameComponents)))
            return *name;
    if (identity.lookupInfo.emailAddress)
        return *identity.lookupInfo.emailAddress;
    if (identity.lookupInfo.phoneNumber)
        return *identity.lookupInfo.phoneNumber;
    return t("Someone", "某人");
}

std::string statusText(const cloudkit::ShareParticipant& participant, const TextPairs& t) {
    // Tested ahead of the acceptance status, so an owner is labelled as such whatever that status
    // says.
    if (participant.role == cloudkit::ShareParticipantRole::owner)
        return t("Owner", "所有者");
    switch (participant.acceptanceStatus) {
    case Acceptance::pending:
        return t("Invited", "已邀请");
    case Acceptance::accepted:
        return t("Joined", "已加入");
    case Acceptance::removed:
        return t("Removed", "已移除");
    case Acceptance::unknown:
        // Leaves the switch for the shared fallback at the end, which also catches a value not
        // listed here.
        break;
    }
    return t("Unknown", "未知");
}

std::string permissionText(Permission permission, const TextPairs& t) {
    switch (permission) {
    case Permission::readWrite:
        return t("Can make changes", "可以修改");
    case Permission::readOnly:
        return t("View only", "仅查看");
    case Permission::none:
        return t("No access", "无权限");
    case Permission::unknown:
        break;
    }
    return t("Unknown", "未知");
}

// The second line joins status and permission, for example "Invited · Can make changes".
Node participantRow(const cloudkit::ShareParticipant& participant, const TextPairs& t) {
    return vstack({text(participantName(participant, t)).foregroundColor(TandriPalette::primaryText()),
                   text(statusText(participant, t) + " · " + permissionText(participant.permission, t))
                       .fontStyle(Font::of(TextStyle::footnote))
                       .foregroundColor(TandriPalette::secondaryText())},
                  HorizontalAlignment::leading, 2)
        .accessibilityIdentifier("cloud-sharing-participant");
}

} // namespace

Node CloudSharingPanel::body(ViewContext& context) const {
    const auto settings = context.environment(settingsKey);
    const TextPairs t{viewLanguage(context) == AppLanguage::chinese};
    const auto session = context.state("session", std::make_shared<Session>()).get();
    // An empty coordinator marks a session that has just been made. The pointer to the defaults
    // shares ownership with the settings object, so a coordinator that keeps it also keeps the
    // settings alive.
    if (!session->coordinator) {
        const CloudSharingController controller{preparedShare, onError, onSavedShare, onStoppedSharing};
        // The defaults live as long as the settings that hold them.
        session->coordinator = controller.makeCoordinator(
            std::shared_ptr<const platform::UserDefaults>(settings, &settings->defaults()),
            context.environment(preferredLanguagesKey));
        // Needs the coordinator from the step before, so the order is fixed.
        session->panel = controller.makeViewController(session->coordinator);
    }
    // The share state starts from the panel's record. The actions are a small value of handles,
    // copied into the button closures below, so those do not depend on this render's locals.
    const Actions actions{session, context.state("share", session->panel.share),
                          context.state("contact", std::string{}), context.state("busy", false),
                          context.environment(cloudCallWorkersKey)};

    std::vector<Node> sections;
    const auto& share = actions.share.get();
    // Once sharing has stopped there is no record, and the form is left with its title and no
    // sections.
    if (share) {
        // The link is optional: without one the text says so, and the copy control gets an empty
        // string but is disabled.
        const auto& url = share->share().url();
        sections.push_back(section(
            t("Link", "链接"),
            {url ? text(*url).textSelectable().accessibilityIdentifier("cloud-sharing-link")
                 : text(t("No link yet", "还没有链接")).foregroundColor(TandriPalette::secondaryText()),
             shareLink(label(t("Copy Link", "拷贝链接"), "link"), url.value_or(""))
                 .disabledIf(!url)
                 .accessibilityIdentifier("cloud-sharing-copy-link")}));

        std::vector<Node> people;
        for (const auto& participant : share->share().participants())
            people.push_back(participantRow(participant, t));
        // Adding by contact is offered when the prepared share allows private access; otherwise
        // the people are listed without the field and button.
        if (session->panel.availablePermissions.count(CloudSharingPermission::allowPrivate)) {
            people.push_back(textField(t("Email or phone number", "邮箱或手机号"), actions.contact.binding())
                                 .accessibilityIdentifier("cloud-sharing-contact"));
            // While a call runs the label becomes a progress indicator. A blank contact disables
            // the button too, matching the check made when it is pressed.
            people.push_back(
                button(actions.busy.get() ? progressView() : text(t("Add", "添加")),
                       [actions] { actions.add(); })
                    .disabledIf(actions.busy.get() || platform::text::trimmed(actions.contact.get()).empty())
                    .accessibilityIdentifier("cloud-sharing-add"));
        }
        sections.push_back(section(t("People", "成员"), std::move(people)));

        // Follows the same busy flag as adding, so the share cannot be deleted from here while a
        // save of it is under way.
        sections.push_back(section(
            {}, {button(
                     t("Stop Sharing", "停止共享"), [actions] { actions.stop(); }, ButtonRole::destructive)
                     .disabledIf(actions.busy.get())
                     .accessibilityIdentifier("cloud-sharing-stop")}));
    }
    return navigationStack(form(std::move(sections)).navigationTitled(session->coordinator->itemTitle()));
}

} // namespace tandri
