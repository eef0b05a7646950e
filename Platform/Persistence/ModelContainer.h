#pragma once

#include "Platform/Persistence/ModelConfiguration.h"
#include "Platform/Persistence/ModelContext.h"
#include "Platform/Persistence/Schema.h"

#include <memory>

namespace platform::persistence {

// One store opened under one schema, and its main context. Opening checks
// that a stored file holds exactly this schema; a file that does not is
// reported and left as it was. The main context is meant to be the file's
// only writer; its fetches share a read transaction per main actor turn.
class ModelContainer {
public:
    // Throws PersistenceError (storeUnreadable, incompatibleStore).
    ModelContainer(std::shared_ptr<const Schema> schema, ModelConfiguration configuration);
    ~ModelContainer();
    ModelContainer(const ModelContainer&) = delete;
    ModelContainer& operator=(const ModelContainer&) = delete;

    const std::shared_ptr<const Schema>& schema() const { return schema_; }
    const ModelConfiguration& configuration() const { return configuration_; }
    ModelContext& mainContext() { return *mainContext_; }

private:
    std::shared_ptr<const Schema> schema_;
    ModelConfiguration configuration_;
    std::shared_ptr<sqlite::Connection> connection_;
    std::unique_ptr<ModelContext> mainContext_;
};

} // namespace platform::persistence
