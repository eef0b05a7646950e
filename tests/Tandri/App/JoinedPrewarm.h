#pragma once

#include "Platform/Foundation/MainActor.h"
#include "Tandri/App/CloudCallWorkers.h"
#include "Tandri/Cloud/KovaltPrewarm.h"

namespace tandri::test_support {

// A prewarm slot whose preparations start at once on workers of its own,
// which its end cancels and joins.
template <class T> class JoinedPrewarm : public KovaltPrewarm<T> {
public:
    JoinedPrewarm()
        : KovaltPrewarm<T>([this](std::function<void(const platform::CancellationToken&)> preparation) {
              workers_.start(std::move(preparation));
          }) {}

private:
    platform::MainActor actor_; // no reply is posted to it
    CloudCallWorkers workers_{actor_};
};

} // namespace tandri::test_support
