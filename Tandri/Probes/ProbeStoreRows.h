#pragma once

#include "Platform/Persistence/FetchDescriptor.h"
#include "Platform/Persistence/ModelContext.h"

#include <exception>
#include <memory>
#include <vector>

namespace tandri {

// Every stored row of the type, in the store's order; a fetch that fails counts as none.
template <class T>
std::vector<std::shared_ptr<T>> everyStoredRow(platform::persistence::ModelContext& context) {
    try {
        return context.fetch(platform::persistence::FetchDescriptor<T>());
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace tandri
