/*
 * Draws the comment thread of one event and wires its controls to EventCommentActions. Each build
 * queries the store by the anchor's key, drops deleted comments, and lays out the comment rows,
 * the banner of an edit under way, the composer and the last error, in that order. The controls
 * hold copies of the actions object, whose methods write the same state cells this body reads.
 * canSubmit decides whether the send button works, and submitComment decides what it does.
 */
#include "Tandri/Views/Event/EventCommentsSection.h"

#include "Platform/Foundation/TextRules.h"
#include "Platform/UI/Views.h"
#include "Tandri/Model/CommentChangeRules.h"
#include "Tandri/Views/Event/EventCommentActions.h"
#include "Tandri/Views/Event/EventCommentBubble.h"
#include "Tandri/Views/Event/EventSheetFrame.h"
#include "Tandri/Views/LiveQuery.h"
#include "Tandri/Views/ScreenEnvironment.h"
#include "Tandri/Views/Style/MemberAvatarView.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

#include <map>

namespace tandri {

using namespace platform::ui;
using platform::persistence::FetchDescriptor;

namespace {

using CommentPointer = std::shared_ptr<EventComment>;

// Compares the author with the current member ID at build time to tell own comments from the
// partner's.
Node commentRow(const CommentPointer& comment, const SettingsStore& settings, bool chinese,
                const EventCommentActions& actions, const Node& avatar) {
    const std::string memberID = settings.currentMemberID().get();
    std::optional<std::string> editedMark;
    if (comment->editedAt)
        editedMark = chinese ? "已编辑" : "Edited";
    std::vector<SwipeAction> swipes;
    // The same rule that saveEdit checks again before it writes. For a partner's comment the list
    // stays empty, so no swipe action is offered.
    if (isOwnLiveComment(*comment, memberID))
        swipes = {SwipeAction{chinese ? "删除" : "Delete", "trash", ButtonRole::destructive,
                              [actions, comment] { actions.deleteComment(comment); }},
                  SwipeAction{chinese ? "编辑" : "Edit", "pencil", ButtonRole::none,
                              [actions, comment] { actions.beginEditing(comment); }}};
    return view(EventCommentBubble{comment, comment->authorMemberID == memberID,
                                   EventCommentsSection::authorName(comment->authorMemberID, settings),
                                   editedMark, avatar})
        .padding(EdgeInsets{4, 16, 4, 16})
        .swipeActionsOn(std::move(swipes))
        .accessibilityIdentifier("comment-row");
}

// Shows the stored text in one line, not the text being typed: typing changes commentBody and
// leaves the comment alone until saveEdit. Its button drops the edit and empties the composer.
Node editingBanner(const EventComment& comment, bool chinese, const EventCommentActions& actions) {
    return hstack({symbolImage("pencil").fontStyle(Font::of(TextStyle::caption, FontWeight::semibold)),
                   vstack({text(chinese ? "编辑评论" : "Editing comment")
                               .fontStyle(Font::of(TextStyle::caption, FontWeight::semibold)),
                           text(comment.body).fontStyle(Font::of(TextStyle::caption)).lineLimitTo(1)},
                          HorizontalAlignment::leading, 2),
                   spacer(8),
                   button(symbolImage("xmark.circle.fill").fontStyle(Font::of(TextStyle::body)),
                          [actions] { actions.cancelEditing(); })
                       .buttonStyled(ButtonStyleKind::plain)
                       .accessibilityLabel(chinese ? "取消" : "Cancel")
                       .accessibilityIdentifier("comment-cancel-edit")},
                  VerticalAlignment::center, 8)
        .foregroundColor(TandriPalette::secondaryText())
        .padding(EdgeInsets{4, 20, 0, 20})
        .identified("editing");
}

// isEditing changes only the send button's symbol and label; a press calls submitComment in both
// modes, which reads the edit state itself. The field writes straight into commentBody, the cell
// canSubmit is given on the next build.
Node composer(bool chinese, bool isEditing, bool enabled, const EventCommentActions& actions) {
    const char* placeholder = chinese ? "添加评论" : "Add a comment";
    Node field = textField(placeholder, actions.commentBody.binding(), actions.isComposerFocused.binding())
                     .padding(EdgeInsets{11, 16, 11, 16})
                     .background(shape(Shape::roundedRectangle(22)
                                           .filled(TandriPalette::surface())
                                           .stroked(TandriPalette::hairline(), 1)))
                     .accessibilityIdentifier("comment-field");
    // While disabled the button is also dimmed to 0.35, so a blank or unchanged text shows that it
    // cannot be sent.
    Node send = button(symbolImage(isEditing ? "checkmark" : "arrow.up")
                           .fontStyle(Font::of(TextStyle::headline))
                           .foregroundColor(TandriPalette::onInk())
                           .frame(44, 44)
                           .background(shape(Shape::circle().filled(TandriPalette::ink()))),
                       [actions] { actions.submitComment(); })
                    .buttonStyled(ButtonStyleKind::plain)
                    .disabledIf(!enabled)
                    .opacity(enabled ? 1 : 0.35)
                    .accessibilityLabel(isEditing ? (chinese ? "保存" : "Save") : placeholder)
                    .accessibilityIdentifier("comment-send");
    return hstack({std::move(field), std::move(send)}, VerticalAlignment::center, 10)
        .padding(EdgeInsets{8, 16, 8, 16})
        .identified("composer");
}

} // namespace

// Deleted comments keep their records and the query does not filter on deletedAt, so this is where
// they leave the thread.
std::vector<CommentPointer> EventCommentsSection::visibleComments(const std::vector<CommentPointer>& comments,
                                                                  const std::string& key) {
    std::vector<CommentPointer> visible;
    for (const auto& comment : comments)
        if (comment->eventMirrorID == key && !comment->deletedAt)
            visible.push_back(comment);
    return visible;
}

// Any ID other than the current member's counts as the partner's; there is no third case. A
// display name made of spaces trims to nothing and gives "Me" or its Chinese form.
std::string EventCommentsSection::authorName(const std::string& memberID, const SettingsStore& settings) {
    if (memberID != settings.currentMemberID().get())
        return settings.partnerDisplayNameWithNote();
    const std::string name = platform::text::trimmed(settings.currentDisplayName().get());
    if (!name.empty())
        return name;
    return settings.appLanguage().get() == AppLanguage::chinese ? "我" : "Me";
}

// Uses the rule saveEdit applies, so the button and the save agree on what counts as an edit. With
// "See you at 8" stored and the composer unchanged, an edit cannot be sent, while the same text
// could be added as a new comment. Two spaces alone cannot be added.
bool EventCommentsSection::canSubmit(const std::optional<CommentPointer>& editingComment,
                                     const std::string& commentBody) {
    if (editingComment)
        return editedCommentBody((*editingComment)->body, commentBody).has_value();
    return !platform::text::trimmed(commentBody).empty();
}

Node EventCommentsSection::body(ViewContext& context) const {
    const auto settings = context.environment(settingsKey);
    auto& store = *context.environment(modelContextKey);
    const bool chinese = viewLanguage(context) == AppLanguage::chinese;

    // Sorted here by creation time; visibleComments keeps that order, so the rows need no further
    // sorting.
    const auto comments = liveQuery(context, store,
                                    FetchDescriptor<EventComment>()
                                        .whereEqual(&EventComment::eventMirrorID, anchor.key)
                                        .sortBy(&EventComment::createdAt));
    // The values given with the names are the starting ones: an empty composer, no error, no edit
    // and no focus.
    const EventCommentActions actions{anchor,
                                      ScreenServices::from(context),
                                      context.state<std::string>("commentBody", ""),
                                      context.state<std::optional<std::string>>("commentError", {}),
                                      context.state<std::optional<CommentPointer>>("editingComment", {}),
                                      context.state<bool>("isComposerFocused", false)};
    // Read once, so the banner, the symbol on the send button and canSubmit all go by the same
    // edit within one build.
    const auto editing = actions.editingComment.get();

    // Each author's avatar is drawn once for the thread: drawn in every bubble,
    // its picture would be checked again per bubble and per key typed.
    auto shown = visibleComments(comments, anchor.key);
    // Filled for every author in the list before any row is made, so the lookup with at() finds
    // its entry. The row builder shares ownership of the map because it can run after this method
    // has returned.
    auto avatars = std::make_shared<std::map<std::string, Node>>();
    for (const auto& comment : shown)
        if (!avatars->count(comment->authorMemberID))
            avatars->emplace(
                comment->authorMemberID,
                MemberAvatarForID{comment->authorMemberID, 28}.avatarView(context).body(context));
    // Rows are identified by the comment's ID, not its position, so a comment added or removed
    // does not change the identity of the others. The list is moved in here and must not be read
    // afterwards.
    std::vector<Node> rows = nodes(lazyForEach(
        std::move(shown), [](const CommentPointer& comment) { return comment->id; },
        [settings, chinese, actions, avatars = std::shared_ptr<const std::map<std::string, Node>>(avatars)](
            const CommentPointer& comment) {
            return commentRow(comment, *settings, chinese, actions, avatars->at(comment->authorMemberID));
        }));
    // The first star opens the optional, the second the shared pointer.
    if (editing)
        rows.push_back(editingBanner(**editing, chinese, actions));
    rows.push_back(
        composer(chinese, editing.has_value(), canSubmit(editing, actions.commentBody.get()), actions));
    // Saving and uploading report to the same cell, so one line shows the latest failure of either
    // until a save succeeds.
    if (const auto error = actions.commentError.get())
        rows.push_back(captionLine(*error, TandriPalette::danger())
                           .accessibilityIdentifier("comment-error")
                           .identified("error"));
    return section(chinese ? "评论" : "Comments", std::move(rows)).fontStyle(eventSectionHeaderFont());
}

} // namespace tandri
