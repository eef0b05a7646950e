#pragma once

#include "Platform/UI/Environment.h"

#include <functional>
#include <thread>

namespace tandri {

// Runs a screen's blocking cloud call away from the main actor, so the screen
// stays live while it runs; the call posts its continuation back to the main
// actor itself. Tests hand in a runner they drive by hand.
using CloudCallRunner = std::function<void(std::function<void()> call)>;

inline const platform::ui::EnvironmentKey<CloudCallRunner> cloudCallRunnerKey{
    "tandri.cloudCallRunner", [](std::function<void()> call) { std::thread(std::move(call)).detach(); }};

} // namespace tandri
