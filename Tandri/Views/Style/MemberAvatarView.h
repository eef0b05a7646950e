#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Model/MemberAvatar.h"
#include "Tandri/Views/Style/TandriIdentity.h"

#include <optional>
#include <string>

namespace tandri {

// A round avatar `size` points across: the picture, else the letters on their
// background, else the fallback text, ringed in the identity's accent.
struct MemberAvatarView {
    std::optional<MemberAvatar> avatar;
    std::string fallbackText;
    TandriIdentity identity = TandriIdentity::me;
    double size = 40;

    platform::ui::Node body(platform::ui::ViewContext& context) const;

    struct Ring {
        double width;
        double inset;
        bool operator==(const Ring&) const = default;
    };
    static Ring ring(double size);
};

// The avatar of a member ID: the user's own for their ID, the partner's for any other.
struct MemberAvatarForID {
    std::string memberID;
    double size = 40;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
    // The avatar as this view would show it; the context follows every setting it is made of.
    MemberAvatarView avatarView(platform::ui::ViewContext& context) const;
};

} // namespace tandri
