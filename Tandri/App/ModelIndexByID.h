#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tandri {

// The stored models by id; of two with the same id the first in the list is kept.
template <class Model>
std::unordered_map<std::string, const Model*> indexByID(const std::vector<std::shared_ptr<Model>>& models) {
    std::unordered_map<std::string, const Model*> index;
    index.reserve(models.size());
    for (const auto& model : models)
        index.try_emplace(model->id, model.get());
    return index;
}

} // namespace tandri
