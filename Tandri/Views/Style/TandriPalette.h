#pragma once

#include "Platform/UI/Color.h"

namespace tandri {

// The thirteen shared colours of every screen, each created once and shared.
namespace TandriPalette {

const platform::ui::Color& background();
const platform::ui::Color& surface();
const platform::ui::Color& mutedFill();
const platform::ui::Color& gridLine();
const platform::ui::Color& hairline();
const platform::ui::Color& primaryText();
const platform::ui::Color& secondaryText();
const platform::ui::Color& ink();
const platform::ui::Color& onInk();
const platform::ui::Color& joint();
const platform::ui::Color& onJoint();
const platform::ui::Color& onJointSecondary();
const platform::ui::Color& danger();

} // namespace TandriPalette
} // namespace tandri
