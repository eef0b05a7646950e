/*
 * Lays out one person's row: a round avatar button beside a column with the name field and its
 * footnote. The row keeps no state of its own: the name goes through the binding and a tap on the
 * avatar through the callback.
 */
#include "Tandri/Views/Settings/ProfileIdentityRow.h"

#include "Platform/UI/Views.h"
#include "Tandri/Views/Style/MemberAvatarView.h"
#include "Tandri/Views/Style/TandriPalette.h"

namespace tandri {

using namespace platform::ui;

Node ProfileIdentityRow::body(ViewContext&) const {
    // The 44 by 44 frame sits inside the button's label, so it sets the button's size before the
    // circle clips it.
    Node avatarButton =
        button(view(MemberAvatarView{avatar, fallbackText, identity, 36}).frame(44, 44), onEditAvatar)
            .buttonStyled(ButtonStyleKind::plain)
            .clip(Shape::circle())
            .accessibilityLabel(avatarLabel)
            .accessibilityIdentifier(identifierPrefix + "-avatar");
    // Both identifiers grow from the prefix: "me" would give "me-avatar" and "me-name".
    Node nameField = textField(namePlaceholder, name)
                         .foregroundColor(TandriPalette::primaryText())
                         .accessibilityLabel(nameLabel)
                         .accessibilityIdentifier(identifierPrefix + "-name");
    return hstack({std::move(avatarButton),
                   vstack({std::move(nameField), text(footnote)
                                                     .fontStyle(Font::of(TextStyle::caption))
                                                     .foregroundColor(TandriPalette::secondaryText())},
                          HorizontalAlignment::leading, 2)},
                  VerticalAlignment::center, 12);
}

} // namespace tandri
