#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace platform::persistence {

class ModelContext;
struct TrackedObject;

// What a model object carries of its place in a store. A copy of an object is
// a new, detached object with the same fields, so copying never duplicates an
// identity; assigning one object to another keeps the target's identity.
class ModelState {
public:
    ModelState() = default;
    ModelState(const ModelState&) noexcept {}
    ModelState& operator=(const ModelState&) noexcept { return *this; }

    // Deleted through a context (saved or not), or replaced in the store by a
    // later object with the same unique id. The memory stays valid.
    bool isDeleted() const { return deleted_; }
    // Inserted into or fetched through a context and still tracked by it.
    bool hasContext() const { return tracked_ != nullptr; }
    using InsertCount = std::atomic<std::uint64_t>;
    // From now on every insert of this object into a context adds one to
    // the count: as long as it stands, a holder of detached objects that all
    // add to its count knows them all still detached without reading any.
    // A copy adds to no count.
    void countInserts(std::shared_ptr<InsertCount> count) { insertCount_ = std::move(count); }

private:
    friend class ModelContext;
    TrackedObject* tracked_ = nullptr;
    bool deleted_ = false;
    std::shared_ptr<InsertCount> insertCount_;
};

} // namespace platform::persistence
