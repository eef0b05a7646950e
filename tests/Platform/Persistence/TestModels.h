/*
 * Supplies two small models, the schema that describes them, and helpers that open a store of that
 * schema on disk or in memory. A test that opens a second container on the same path reads what
 * the file holds, apart from the first container's objects. NoteStoreFile ties a temporary
 * directory, a path, a container and its main context together for fixtures to inherit.
 */
#pragma once

#include "Platform/Foundation/TemporaryDirectory.h"
#include "Platform/Persistence/ModelContainer.h"
#include "Platform/Persistence/ModelState.h"
#include "Platform/Persistence/Schema.h"

#include <memory>
#include <optional>
#include <string>

// Two small model types that exercise every attribute type.
struct Note {
    std::string id{};
    std::string title{};
    std::optional<std::string> body{};
    platform::Date createdAt{};
    std::optional<platform::Date> archivedAt{};
    bool isPinned = false;

    platform::persistence::ModelState modelState{};
};

struct Tag {
    std::string id{};
    std::string name{};

    platform::persistence::ModelState modelState{};
};

// The major number only changes the schema's version: testSchema(2) has the same entities as
// testSchema(), under version 2.0.0.
inline std::shared_ptr<const platform::persistence::Schema> testSchema(int major = 1) {
    using namespace platform::persistence;
    std::vector<EntitySchema> entities;
    entities.push_back(entity<Note>("Note", attribute("id", &Note::id, Uniqueness::unique),
                                    attribute("title", &Note::title).indexed(),
                                    attribute("body", &Note::body), attribute("createdAt", &Note::createdAt),
                                    attribute("archivedAt", &Note::archivedAt).grouped(),
                                    attribute("isPinned", &Note::isPinned).defaultingTo(false)));
    entities.push_back(
        entity<Tag>("Tag", attribute("id", &Tag::id, Uniqueness::unique), attribute("name", &Tag::name)));
    return std::make_shared<const Schema>(SchemaVersion{major, 0, 0}, std::move(entities));
}

// The body and the archive date stay empty and the note unpinned until the caller sets them.
inline std::shared_ptr<Note> makeNote(std::string id, std::string title, double created = 0) {
    return std::make_shared<Note>(
        Note{.id = std::move(id), .title = std::move(title), .createdAt = platform::Date{created}});
}

inline std::unique_ptr<platform::persistence::ModelContainer>
openTestStore(const std::filesystem::path& file,
              std::shared_ptr<const platform::persistence::Schema> schema = testSchema()) {
    return std::make_unique<platform::persistence::ModelContainer>(
        std::move(schema), platform::persistence::ModelConfiguration{false, file});
}

inline std::unique_ptr<platform::persistence::ModelContainer> openMemoryStore() {
    return std::make_unique<platform::persistence::ModelContainer>(
        testSchema(), platform::persistence::ModelConfiguration{true, {}});
}

// A store file of the test schema in a fresh directory, open with its main context.
struct NoteStoreFile {
    // Each member below is built from the one before it, so their order matters. Destruction runs
    // in reverse, which closes the container before the directory holding its file goes.
    TemporaryDirectory directory;
    std::filesystem::path file = directory / "notes.store";
    std::unique_ptr<platform::persistence::ModelContainer> container = openTestStore(file);
    platform::persistence::ModelContext& context = container->mainContext();
};
