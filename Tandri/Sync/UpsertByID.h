#pragma once

#include "Platform/Persistence/ModelContext.h"

#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tandri {

// Each object written onto the first stored object of its id, or inserted
// when none has it; the caller saves. One fetch into a map rather than one
// per object: every equality fetch refiles all the objects the run holds.
template <class T, class Write>
void upsertByID(const std::vector<std::shared_ptr<T>>& objects, platform::persistence::ModelContext& context,
                Write write) {
    // Views into the ids of the objects the map holds.
    std::unordered_map<std::string_view, std::shared_ptr<T>> storedByID;
    for (auto& stored : context.fetch(platform::persistence::FetchDescriptor<T>()))
        storedByID.emplace(stored->id, std::move(stored));
    for (const auto& object : objects) {
        const auto [stored, absent] = storedByID.emplace(object->id, object);
        if (absent)
            context.insert(object);
        else
            write(*stored->second, *object);
    }
}

} // namespace tandri
