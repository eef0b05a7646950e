#pragma once

#include "Platform/Persistence/ModelContext.h"

#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tandri {

// Each object written onto the first stored object of its id, or inserted
// when none has it, as inserted(object) makes it; the caller saves. One fetch
// into a map rather than one per object: every equality fetch refiles all the
// objects the run holds.
template <class T, class Write, class Inserted = std::identity>
void upsertByID(const std::vector<std::shared_ptr<T>>& objects, platform::persistence::ModelContext& context,
                Write write, Inserted inserted = {}) {
    // Views into the ids of the stored objects and of the given ones, which outlive the call.
    std::unordered_map<std::string_view, std::shared_ptr<T>> storedByID;
    for (auto& stored : context.fetch(platform::persistence::FetchDescriptor<T>()))
        storedByID.emplace(stored->id, std::move(stored));
    for (const auto& object : objects) {
        const auto [stored, absent] = storedByID.try_emplace(object->id);
        if (absent) {
            stored->second = inserted(object);
            context.insert(stored->second);
        } else {
            write(*stored->second, *object);
        }
    }
}

} // namespace tandri
