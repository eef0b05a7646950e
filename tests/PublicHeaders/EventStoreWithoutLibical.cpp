// The app opens and reads an event store through these headers alone; they
// must compile without libical's, which stay inside the store's reading.
#include "Platform/EventKit/CalendarAccessFile.h"
#include "Platform/EventKit/EventStore.h"
#include "Platform/EventKit/InMemoryEventStore.h"
#include "Platform/EventKit/VdirEventStore.h"

#include <filesystem>

namespace {

[[maybe_unused]] std::size_t calendarsOf(const std::filesystem::path& root) {
    platform::eventkit::CalendarAccessFile(root).write(platform::eventkit::AuthorizationStatus::fullAccess);
    const platform::eventkit::VdirEventStore folder(root);
    const platform::eventkit::InMemoryEventStore memory;
    const platform::eventkit::EventStore& store = folder;
    return store.calendars().size() + memory.calendars().size();
}

} // namespace
