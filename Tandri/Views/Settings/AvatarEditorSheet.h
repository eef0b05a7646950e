#pragma once

#include "Platform/Foundation/Data.h"
#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Model/MemberAvatar.h"
#include "Tandri/Views/Style/TandriIdentity.h"

#include <cstdint>
#include <optional>

namespace tandri {

struct AvatarEditorSheet {
    static constexpr std::uint32_t avatarImageSide = 256;

    // Any picked image as the stored avatar form: its centre square, turned as
    // it is shown, as a 256 × 256 JPEG at the quality (0-1); none when the data
    // is no complete PNG or JPEG.
    static std::optional<platform::Data> makeAvatarImageData(const platform::Data& data, double quality);
};

} // namespace tandri
