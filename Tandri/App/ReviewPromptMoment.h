#pragma once

#include "Tandri/Model/RawValueTable.h"

namespace tandri {

// A moment at which the app may ask for a review; stored by its case name.
enum class ReviewPromptMoment { pairingDay7, firstPartnerComment };

template <> struct RawValueTable<ReviewPromptMoment> {
    static constexpr std::string_view typeName = "ReviewPromptMoment";
    static constexpr std::array<std::pair<ReviewPromptMoment, std::string_view>, 2> cases{{
        {ReviewPromptMoment::pairingDay7, "pairingDay7"},
        {ReviewPromptMoment::firstPartnerComment, "firstPartnerComment"},
    }};
};

} // namespace tandri
