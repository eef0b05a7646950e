#pragma once

#include "Platform/Persistence/ModelContainer.h"
#include "Platform/Persistence/Schema.h"

#include <memory>

namespace tandri {

// The store's schema, version 1.0.0: the six stored types with their fields.
// Built once per process on first use and shared by every later use.
const std::shared_ptr<const platform::persistence::Schema>& modelSchema();

// Opens the app's store (the default store file, or memory only) under
// modelSchema(). Throws the persistence error unchanged.
std::shared_ptr<platform::persistence::ModelContainer> makeModelContainer(bool inMemoryOnly);

} // namespace tandri
