#pragma once

#include "Platform/Persistence/EntitySchema.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::sqlite {
class Connection;
}

namespace platform::persistence {

// One row of a grouped attribute's table of values, as a context knows it.
struct ValueGroup {
    std::int64_t rowID = 0;
    std::size_t members = 0; // tracked rows that point at it
    // What one setting found of it, while it plans.
    std::size_t named = 0;
    std::size_t leaving = 0; // members a deletion or a change of the field takes out
    bool moves = false;      // whole, its one row taking the value
};

// The group one tracked row points at for each grouped attribute of its
// entity, none for no value. The first few sit in place, so that a walk over
// the rows of a setting reads each one's without a further step through memory.
class RowGroups {
public:
    void assign(std::size_t count) {
        inPlace_.fill(nullptr);
        beyond_.assign(count > inPlace_.size() ? count - inPlace_.size() : 0, nullptr);
    }
    ValueGroup*& operator[](std::size_t k) {
        return k < inPlace_.size() ? inPlace_[k] : beyond_[k - inPlace_.size()];
    }
    ValueGroup* operator[](std::size_t k) const {
        return k < inPlace_.size() ? inPlace_[k] : beyond_[k - inPlace_.size()];
    }

private:
    std::array<ValueGroup*, 2> inPlace_{};
    std::vector<ValueGroup*> beyond_;
};

// The value groups of one grouped attribute of an entity: those the rows a
// context tracks point at, and the statements of a save that find, make, move
// and drop them. A group stays put in memory while any tracked row points at
// it, so a row can hold its address.
class ValueGroups {
public:
    ValueGroups(const EntitySchema& entity, std::size_t attribute);

    std::size_t attribute() const { return attribute_; }
    // The group of the row id, none for 0, with one member more, the given one one less.
    ValueGroup* join(ValueGroup* from, std::int64_t rowID);
    void leave(ValueGroup* group);

    // Within a save's transaction. Values are found through what this save
    // found or made before, so the look-ups begin afresh with each save; a
    // group holding the value, 0 for none.
    void beginSave() { found_.clear(); }
    std::int64_t holding(sqlite::Connection& connection, const AttributeValue& value);
    std::int64_t make(sqlite::Connection& connection, const AttributeValue& value);
    void move(sqlite::Connection& connection, std::int64_t group, const AttributeValue& value);
    void dropUnused(sqlite::Connection& connection);

private:
    std::size_t attribute_;
    std::unordered_map<std::int64_t, ValueGroup> groups_;
    std::vector<std::pair<AttributeValue, std::int64_t>> found_;
    std::string findSql_, insertSql_, moveSql_, dropSql_;
};

} // namespace platform::persistence
