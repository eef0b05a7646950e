#pragma once

#include "Platform/Persistence/ModelContext.h"
#include "Platform/UI/ViewContext.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tandri {

// The objects a fetch finds, for a view that must follow the store: the view
// is drawn again after every save that changed the fetched type. They are
// kept until that save, or until the descriptor's equality values change
// (an anchor that moved with a setting), so a drawing for any other reason
// fetches nothing; a view therefore makes one live query per type, with the
// same sort and predicates at every drawing.
template <class T>
std::vector<std::shared_ptr<T>> liveQuery(platform::ui::ViewContext& view,
                                          platform::persistence::ModelContext& store,
                                          const platform::persistence::FetchDescriptor<T>& descriptor = {}) {
    struct Kept {
        bool isStale = true;
        std::vector<platform::persistence::AttributeValue> equalValues;
        std::vector<std::shared_ptr<T>> objects;
    };
    const std::string& typeName = store.entityName<T>();
    const std::shared_ptr<Kept> cache =
        view.state<std::shared_ptr<Kept>>("liveQuery:" + typeName, std::make_shared<Kept>()).get();
    view.watchSource("liveQuery:" + typeName, [&store, typeName, cache](std::function<void()> redraw) {
        return store.observeSaves(
            [typeName, cache, redraw = std::move(redraw)](const std::set<std::string>& changed) {
                if (!changed.count(typeName))
                    return;
                cache->isStale = true;
                redraw();
            });
    });
    std::vector<platform::persistence::AttributeValue> equalValues;
    for (const auto& equality : descriptor.equalities())
        equalValues.push_back(equality.value);
    if (cache->isStale || cache->equalValues != equalValues) {
        cache->objects = store.fetch(descriptor);
        cache->equalValues = std::move(equalValues);
        cache->isStale = false;
    }
    return cache->objects;
}

} // namespace tandri
