#pragma once

#include "Platform/Persistence/ModelContext.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tandri {

// Each object written onto the first stored object of its id, or inserted
// when none has it, as inserted(object) makes it; the caller saves. Given
// the stored objects by id, views into their ids and the given ones', which
// outlive the call; an object inserted takes the place for the later ones.
template <class T, class Write, class Inserted>
void upsertInto(std::unordered_map<std::string_view, std::shared_ptr<T>>& storedByID,
                const std::vector<std::shared_ptr<T>>& objects, platform::persistence::ModelContext& context,
                Write write, Inserted inserted) {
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

// Upserts as upsertInto does. One fetch into a map rather than one per
// object: every equality fetch refiles all the objects the run holds.
template <class T, class Write, class Inserted = std::identity>
void upsertByID(const std::vector<std::shared_ptr<T>>& objects, platform::persistence::ModelContext& context,
                Write write, Inserted inserted = {}) {
    std::unordered_map<std::string_view, std::shared_ptr<T>> storedByID;
    for (auto& stored : context.fetch(platform::persistence::FetchDescriptor<T>()))
        storedByID.emplace(stored->id, std::move(stored));
    upsertInto(storedByID, objects, context, write, inserted);
}

// The same, handing out only the stored objects of the ids given, in one
// fetch of each id: the save then compares those alone.
template <class T, class Write, class Inserted = std::identity>
void upsertEachByID(const std::vector<std::shared_ptr<T>>& objects,
                    platform::persistence::ModelContext& context, Write write, Inserted inserted = {}) {
    std::vector<std::string> ids;
    ids.reserve(objects.size());
    for (const auto& object : objects)
        ids.push_back(object->id);
    std::unordered_map<std::string_view, std::shared_ptr<T>> storedByID;
    auto found = context.fetchEach(&T::id, ids);
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (!found[i].empty())
            storedByID.try_emplace(objects[i]->id, std::move(found[i].front()));
    upsertInto(storedByID, objects, context, write, inserted);
}

} // namespace tandri
