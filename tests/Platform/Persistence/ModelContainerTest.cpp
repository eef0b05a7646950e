/*
 * Checks which files a model store may be opened on, where the default store file lies and which
 * names a schema accepts. The first test builds one unsuitable file per table row, tries to open
 * it and compares the error code and the file's bytes before and after. The location test changes
 * the process environment, the process name and the default store URL, so the order of its steps
 * matters. The last test expects the Schema constructor itself to throw.
 */
#include "Platform/Foundation/ProcessInfo.h"
#include "Platform/Foundation/TemporaryDirectory.h"
#include "Platform/Persistence/PersistenceError.h"
#include "TestModels.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <sqlite3.h>

using namespace platform::persistence;

namespace {

// Reads raw bytes with no text conversion. A file that can't be opened gives an empty string, not
// an error.
std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

// Changes a file through SQLite directly, behind the persistence layer. A failed open ends only
// this helper, because ASSERT_EQ returns from the function it stands in; the calling test goes on.
void runSql(const std::filesystem::path& file, const char* sql) {
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &database), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(database, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(database);
    sqlite3_close(database);
}

// Leaves out isPinned, so a file saved with this schema has a Note table one field short.
std::shared_ptr<const Schema> schemaWithoutPinnedField() {
    std::vector<EntitySchema> entities;
    entities.push_back(entity<Note>("Note", attribute("id", &Note::id, Uniqueness::unique),
                                    attribute("title", &Note::title), attribute("body", &Note::body),
                                    attribute("createdAt", &Note::createdAt),
                                    attribute("archivedAt", &Note::archivedAt)));
    entities.push_back(
        entity<Tag>("Tag", attribute("id", &Tag::id, Uniqueness::unique), attribute("name", &Tag::name)));
    return std::make_shared<const Schema>(SchemaVersion{1, 0, 0}, std::move(entities));
}

// The container is released on return, so SQL run on the file and the byte snapshot come after the
// store is done with it.
void saveOneNote(const std::filesystem::path& file, std::shared_ptr<const Schema> schema) {
    auto container = openTestStore(file, std::move(schema));
    container->mainContext().insert(makeNote("a", "A"));
    container->mainContext().save();
}

} // namespace

TEST(ModelContainerTest, IncompatibleOrUnreadableStoreIsReportedAndLeftAsItWas) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        PersistenceErrorCode code;
    } cases[] = {
        {"not a database",
         [](const auto& file) { std::ofstream(file, std::ios::binary) << std::string(4096, 'x'); },
         PersistenceErrorCode::storeUnreadable},
        {"another application's database",
         [](const auto& file) {
             // A readable SQLite database with a foreign table: the expected code is
             // incompatibleStore, while the 4096 bytes of 'x' above give storeUnreadable.
             runSql(file, "CREATE TABLE people (name TEXT); INSERT INTO people VALUES ('ann');");
         },
         PersistenceErrorCode::incompatibleStore},
        {"another schema version", [](const auto& file) { saveOneNote(file, testSchema(2)); },
         PersistenceErrorCode::incompatibleStore},
        {"a field less", [](const auto& file) { saveOneNote(file, schemaWithoutPinnedField()); },
         PersistenceErrorCode::incompatibleStore},
        {"an extra table beside the right ones",
         [](const auto& file) {
             saveOneNote(file, testSchema());
             runSql(file, "CREATE TABLE Extra (x TEXT)");
         },
         PersistenceErrorCode::incompatibleStore},
        {"a declared index missing",
         [](const auto& file) {
             saveOneNote(file, testSchema());
             // The index name contains a dot, so it needs the double quotes; without them SQLite
             // would read Note as a database name.
             runSql(file, "DROP INDEX \"Note.title\"");
         },
         PersistenceErrorCode::incompatibleStore},
        {"an index added",
         [](const auto& file) {
             saveOneNote(file, testSchema());
             runSql(file, "CREATE INDEX byTitle ON Note (title)");
         },
         PersistenceErrorCode::incompatibleStore},
    };
    for (const auto& c : cases) {
        TemporaryDirectory directory;
        const auto file = directory / "default.store";
        c.make(file);
        // Must be taken after the case has built its file and before the open, or a change made by
        // the refused open would go unnoticed.
        const std::string before = bytesOf(file);
        try {
            openTestStore(file);
            // Does not leave the loop, so the byte comparison and the remaining cases still run.
            ADD_FAILURE() << c.name << ": opened";
        } catch (const PersistenceError& error) {
            EXPECT_EQ(error.code(), c.code) << c.name << ": " << error.localizedDescription();
        }
        EXPECT_EQ(bytesOf(file), before) << c.name;
    }
}

TEST(ModelContainerTest, EmptyFileBecomesAStoreAndDefaultLocationIsUsed) {
    TemporaryDirectory directory;
    {
        // Before the app sets a default: the data home under the app's name.
        const char* outer = std::getenv("XDG_DATA_HOME");
        // Copied because setenv may invalidate the text getenv points to, and the old value is
        // needed at the end of the block.
        const std::optional<std::string> previous = outer ? std::optional<std::string>(outer) : std::nullopt;
        const std::string dataHome = (directory / "data").string();
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        auto& process = platform::ProcessInfo::current();
        const std::string name = process.name;
        // The folder is the process name in lower case with its space kept: "Other App" gives
        // "other app".
        process.name = "Other App";
        EXPECT_EQ(ModelConfiguration::defaultStoreURL(), directory / "data" / "other app" / "default.store");
        process.name = name;
        EXPECT_EQ(ModelConfiguration::defaultStoreURL(), directory / "data" / "tandri" / "default.store");
        previous ? setenv("XDG_DATA_HOME", previous->c_str(), 1) : unsetenv("XDG_DATA_HOME");
    }
    // A file of zero bytes exists but holds no database; opening it must not throw.
    std::ofstream(directory / "empty.store").close();
    openTestStore(directory / "empty.store")->mainContext().insert(makeNote("a", "A"));

    // Neither folder exists yet, so opening the container has to create both.
    const auto file = directory / "nested" / "folder" / "default.store";
    // Comes after the environment checks because an explicit default takes the place of the
    // computed one.
    ModelConfiguration::setDefaultStoreURL(file);
    EXPECT_EQ(ModelConfiguration::defaultStoreURL(), file);
    {
        ModelContainer container(testSchema(), ModelConfiguration{});
        container.mainContext().insert(makeNote("a", "A"));
        container.mainContext().save();
    }
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(openTestStore(file)->mainContext().fetch<Note>().size(), 1u);
}

TEST(ModelContainerTest, SchemaRefusesNamesThatAreNotPlainIdentifiers) {
    // The names fail for a space, a quote, no characters, a leading digit, SQLite's reserved
    // sqlite_ prefix and ModelStoreMetadata, which is refused although it is spelled like an
    // identifier.
    for (const char* name : {"No te", "Note\"; DROP", "", "1Note", "sqlite_master", "ModelStoreMetadata"}) {
        std::vector<EntitySchema> entities;
        entities.push_back(entity<Tag>(name, attribute("id", &Tag::id, Uniqueness::unique)));
        EXPECT_THROW(Schema(SchemaVersion{1, 0, 0}, std::move(entities)), PersistenceError) << name;
    }
    std::vector<EntitySchema> entities;
    // Two different members under one attribute name: the clash is in the name, not in the member.
    entities.push_back(entity<Tag>("Tag", attribute("id", &Tag::id), attribute("id", &Tag::name)));
    EXPECT_THROW(Schema(SchemaVersion{1, 0, 0}, std::move(entities)), PersistenceError);
}
