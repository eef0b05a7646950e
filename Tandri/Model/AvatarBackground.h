/*
 * Names the avatar background colours and pairs each with its text form for code that works
 * through RawValueTable.
 */
#pragma once

#include "Tandri/Model/RawValueTable.h"

namespace tandri {

// The colour behind an avatar's letters.
enum class AvatarBackground { sand, teal, coral, sage, lavender, ink };

template <> struct RawValueTable<AvatarBackground> {
    static constexpr std::string_view typeName = "AvatarBackground";
    // The size has to grow with the rows: a seventh does not compile while it says 6.
    static constexpr std::array<std::pair<AvatarBackground, std::string_view>, 6> cases{{
        {AvatarBackground::sand, "sand"},
        {AvatarBackground::teal, "teal"},
        {AvatarBackground::coral, "coral"},
        {AvatarBackground::sage, "sage"},
        {AvatarBackground::lavender, "lavender"},
        {AvatarBackground::ink, "ink"},
    }};
};

} // namespace tandri
