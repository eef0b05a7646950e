#pragma once

#include "Platform/Persistence/ModelContext.h"
#include "Platform/UI/ViewContext.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tandri {

// The objects a fetch finds, for a view that must follow the store: the view
// is drawn again after every save that changed the fetched type.
template <class T>
std::vector<std::shared_ptr<T>> liveQuery(platform::ui::ViewContext& view,
                                          platform::persistence::ModelContext& store,
                                          const platform::persistence::FetchDescriptor<T>& descriptor = {}) {
    const std::string& typeName = store.entityName<T>();
    view.watchSource("liveQuery:" + typeName, [&store, typeName](std::function<void()> redraw) {
        return store.observeSaves(
            [typeName, redraw = std::move(redraw)](const std::set<std::string>& changed) {
                if (changed.count(typeName))
                    redraw();
            });
    });
    return store.fetch(descriptor);
}

} // namespace tandri
