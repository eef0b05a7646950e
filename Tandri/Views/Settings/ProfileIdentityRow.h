#pragma once

#include "Platform/UI/Binding.h"
#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Model/MemberAvatar.h"
#include "Tandri/Views/Style/TandriIdentity.h"

#include <functional>
#include <optional>
#include <string>

namespace tandri {

// A person of the couple in the profile section: the avatar, which opens its
// editor, and the name field that writes on every keystroke.
struct ProfileIdentityRow {
    std::optional<MemberAvatar> avatar;
    std::string fallbackText;
    TandriIdentity identity = TandriIdentity::me;
    std::string avatarLabel;
    std::string namePlaceholder;
    std::string nameLabel;
    platform::ui::Binding<std::string> name;
    std::string footnote;
    std::function<void()> onEditAvatar;
    // Tells the two rows apart.
    std::string identifierPrefix;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
