#include "Platform/Persistence/ModelContainer.h"

#include "Platform/Persistence/PersistenceError.h"
#include "Platform/Persistence/StoreSql.h"
#include "Platform/Sqlite/Connection.h"
#include "Platform/Sqlite/SqliteError.h"
#include "Platform/Sqlite/StatementUse.h"
#include "Platform/Sqlite/Transaction.h"

#include <chrono>
#include <optional>
#include <system_error>
#include <tuple>

namespace platform::persistence {

namespace {

using sqlite::Connection;
using sqlite::StatementUse;

// What a store file is made of, as SQLite records it, plus its metadata rows.
struct StoreLayout {
    std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> objects; // type, name, sql
    std::vector<std::pair<std::string, std::string>> metadata;

    bool operator==(const StoreLayout&) const = default;
};

StoreLayout readLayout(Connection& connection) {
    StoreLayout layout;
    {
        StatementUse statement(
            connection.prepared("SELECT type, name, sql FROM sqlite_master ORDER BY type, name"));
        while (statement->step())
            layout.objects.emplace_back(statement->text(0), statement->text(1),
                                        statement->isNull(2) ? std::nullopt
                                                             : std::optional(statement->text(2)));
    }
    for (const auto& [type, name, sql] : layout.objects)
        if (type == "table" && name == StoreSql::metadataTable) {
            StatementUse statement(connection.prepared("SELECT \"key\", \"value\" FROM " +
                                                       StoreSql::quoted(StoreSql::metadataTable) +
                                                       " ORDER BY \"key\""));
            while (statement->step())
                layout.metadata.emplace_back(statement->text(0), statement->text(1));
        }
    return layout;
}

void createSchema(Connection& connection, const Schema& schema) {
    for (const auto& sql : StoreSql::createStatements(schema))
        connection.execute(sql);
    StatementUse insert(connection.prepared("INSERT INTO " + StoreSql::quoted(StoreSql::metadataTable) +
                                            " (\"key\", \"value\") VALUES (?1, ?2)"));
    const std::string version = schema.version().text();
    insert->bindText(1, "schemaVersion").bindText(2, version).step();
}

StoreLayout expectedLayout(const Schema& schema) {
    Connection reference(":memory:");
    createSchema(reference, schema);
    return readLayout(reference);
}

// The same schema stored with every value in its row takes the grouped
// attributes' tables, its rows keeping their rowids.
void groupValues(Connection& connection, const Schema& schema) {
    const StoreLayout previous = expectedLayout(schema.ungrouped());
    sqlite::Transaction transaction(connection, sqlite::Transaction::Lock::immediate);
    if (readLayout(connection) == previous) // another process may have been first
        for (const auto& entity : schema.entities())
            if (entity.hasGroupedAttributes())
                for (const auto& sql : StoreSql::groupingStatements(entity))
                    connection.execute(sql);
    transaction.commit();
}

// Creates the schema in an empty store and brings one stored before its
// attributes were grouped up to date; a store that holds anything else than
// exactly this schema is refused and left untouched.
void createOrVerify(Connection& connection, const Schema& schema) {
    if (readLayout(connection).objects.empty()) {
        sqlite::Transaction transaction(connection, sqlite::Transaction::Lock::immediate);
        if (readLayout(connection).objects.empty()) // another process may have been first
            createSchema(connection, schema);
        transaction.commit();
    }
    const StoreLayout expected = expectedLayout(schema);
    if (readLayout(connection) != expected && schema.hasGroupedAttributes() &&
        readLayout(connection) == expectedLayout(schema.ungrouped()))
        groupValues(connection, schema);
    const StoreLayout found = readLayout(connection);
    if (found != expected) {
        std::string version = "none";
        for (const auto& [key, value] : found.metadata)
            if (key == "schemaVersion")
                version = value;
        throw PersistenceError(PersistenceErrorCode::incompatibleStore,
                               "Expected schema " + schema.version().text() + ", the store holds version " +
                                   version + " with a different layout.");
    }
}

// A store's connection, and whether it writes ahead to a log.
struct OpenStore {
    std::shared_ptr<Connection> connection;
    bool isLogged = false;
};

OpenStore openStore(const Schema& schema, const ModelConfiguration& configuration) {
    if (configuration.isStoredInMemoryOnly) {
        auto connection = std::make_shared<Connection>(":memory:");
        createOrVerify(*connection, schema);
        return {connection};
    }
    const auto path = configuration.url.value_or(ModelConfiguration::defaultStoreURL());
    if (path.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        if (error)
            throw PersistenceError(PersistenceErrorCode::storeUnreadable,
                                   path.parent_path().string() + ": " + error.message());
    }
    auto connection = std::make_shared<Connection>(path.string());
    connection->setBusyTimeout(std::chrono::seconds(5));
    createOrVerify(*connection, schema);
    // Only a verified store is switched to write-ahead logging: it rewrites the file header.
    const bool isLogged = connection->useWriteAheadLog();
    return {connection, isLogged};
}

} // namespace

ModelContainer::ModelContainer(std::shared_ptr<const Schema> schema, ModelConfiguration configuration)
    : schema_(std::move(schema)), configuration_(std::move(configuration)) {
    OpenStore store;
    try {
        store = openStore(*schema_, configuration_);
    } catch (const sqlite::SqliteError& error) {
        throw PersistenceError(PersistenceErrorCode::storeUnreadable, error.what());
    }
    connection_ = store.connection;
    // Holding a read open would keep a writer of a file without the log waiting.
    mainContext_ = std::make_unique<ModelContext>(schema_, connection_,
                                                  store.isLogged ? ModelContext::Reads::sharedPerTurn
                                                                 : ModelContext::Reads::onePerFetch);
}

ModelContainer::~ModelContainer() = default;

} // namespace platform::persistence
