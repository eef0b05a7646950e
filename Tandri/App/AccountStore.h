#pragma once

#include "Platform/Persistence/ModelContainer.h"

#include <filesystem>
#include <memory>

namespace tandri {

// Opens the account's store, making it readable by the user alone like the
// account's other data files; SQLite gives its journal files the store's
// mode. Throws when the store cannot open.
std::shared_ptr<platform::persistence::ModelContainer> openAccountStore(const std::filesystem::path& file);

} // namespace tandri
