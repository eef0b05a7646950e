#pragma once

#include "Platform/Persistence/ModelContext.h"
#include "Platform/UI/ViewContext.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tandri {

// What tells one live query's results from another's: the store, the type,
// the descriptor's shape and its equality values.
struct LiveQueryKey {
    const platform::persistence::ModelContext* store = nullptr;
    std::string typeName;
    std::string shape;
    std::vector<platform::persistence::AttributeValue> equalValues;
    bool operator==(const LiveQueryKey&) const = default;
};

// The objects one fetch found, fetched again on the next read once stale.
struct LiveQueryResults {
    virtual ~LiveQueryResults() = default;
    bool isStale = true;
};

// The results under the key that some view still holds, else new ones from
// make, which the views asking alike then share. Results live only as long
// as a view holds them, and a view never outlives its store (its save
// observation would not either), so a store's address names it for as long
// as results of it are found.
std::shared_ptr<LiveQueryResults>
sharedLiveQueryResults(const LiveQueryKey& key,
                       const std::function<std::shared_ptr<LiveQueryResults>()>& make);

template <class T> using FetchedObjects = std::shared_ptr<const std::vector<std::shared_ptr<T>>>;

// Each fetch makes a new list, so a list's address tells one fetch from the next.
template <class T> struct LiveQueryObjects : LiveQueryResults { FetchedObjects<T> objects; };

// The objects a fetch finds, for a view that must follow the store: the view
// is drawn again after every save that changed the fetched type. They are
// kept until that save, or until the descriptor's equality values change
// (an anchor that moved with a setting), so a drawing for any other reason
// fetches nothing; a view therefore makes one live query per type, with the
// same sort and predicates at every drawing. Views of one store that ask for
// the same type with a descriptor built alike share one fetch; one with a
// predicate keeps its own.
template <class T>
FetchedObjects<T> sharedLiveQuery(platform::ui::ViewContext& view, platform::persistence::ModelContext& store,
                                  const platform::persistence::FetchDescriptor<T>& descriptor = {}) {
    struct Held {
        LiveQueryKey key;
        std::shared_ptr<LiveQueryResults> results;
    };
    const std::string& typeName = store.entityName<T>();
    const std::shared_ptr<Held> held =
        view.state<std::shared_ptr<Held>>("liveQuery:" + typeName, std::make_shared<Held>()).get();
    view.watchSource("liveQuery:" + typeName, [&store, typeName, held](std::function<void()> redraw) {
        // Saves made while no render read the query went unheard.
        if (held->results)
            held->results->isStale = true;
        return store.observeSaves(
            [typeName, held, redraw = std::move(redraw)](const std::set<std::string>& changed) {
                if (!changed.count(typeName))
                    return;
                if (held->results)
                    held->results->isStale = true;
                redraw();
            });
    });
    LiveQueryKey key{&store, typeName, descriptor.shape(), {}};
    for (const auto& equality : descriptor.equalities())
        key.equalValues.push_back(equality.value);
    if (!held->results || held->key != key) {
        const auto make = [] { return std::make_shared<LiveQueryObjects<T>>(); };
        held->results = descriptor.hasPredicates() ? make() : sharedLiveQueryResults(key, make);
        held->key = std::move(key);
    }
    auto& results = static_cast<LiveQueryObjects<T>&>(*held->results);
    if (results.isStale) {
        results.objects = std::make_shared<const std::vector<std::shared_ptr<T>>>(store.fetch(descriptor));
        results.isStale = false;
    }
    return results.objects;
}

// The same objects as a copy of the list, for a view that keeps nothing
// derived from them between drawings.
template <class T>
std::vector<std::shared_ptr<T>> liveQuery(platform::ui::ViewContext& view,
                                          platform::persistence::ModelContext& store,
                                          const platform::persistence::FetchDescriptor<T>& descriptor = {}) {
    return *sharedLiveQuery(view, store, descriptor);
}

} // namespace tandri
