/*
 * Keeps a grouped attribute's groups in two places: groups_ counts in memory how many tracked rows
 * point at each, while the store's own table is read and changed through cached statements. join
 * and leave touch only the counts. holding, make and move work on the store and share found_, the
 * value and rowid pairs of the current save, which beginSave empties.
 */
#include "Platform/Persistence/ValueGroups.h"

#include "Platform/Persistence/AttributeBinding.h"
#include "Platform/Persistence/StoreSql.h"
#include "Platform/Sqlite/Connection.h"
#include "Platform/Sqlite/StatementUse.h"

#include <algorithm>

namespace platform::persistence {

using sqlite::StatementUse;

ValueGroups::ValueGroups(const EntitySchema& entity, std::size_t attribute)
    : attribute_(attribute), findSql_(StoreSql::findGroup(entity, attribute)),
      insertSql_(StoreSql::insertGroup(entity, attribute)), moveSql_(StoreSql::moveGroup(entity, attribute)),
      dropSql_(StoreSql::dropUnusedGroups(entity, attribute)) {}

ValueGroup* ValueGroups::join(ValueGroup* from, std::int64_t rowID) {
    // Leaving first would erase a group with one member and make it anew, losing its address and
    // its planning fields.
    if (from && from->rowID == rowID)
        return from;
    leave(from);
    if (rowID == 0)
        return nullptr;
    // The first join creates the entry with no members. An unordered_map keeps its elements in
    // place when it grows, so the returned address holds until leave erases the group.
    ValueGroup& group = groups_[rowID];
    group.rowID = rowID;
    ++group.members;
    return &group;
}

void ValueGroups::leave(ValueGroup* group) {
    // The last member takes the group with it, so pointers to it end here.
    if (group && --group->members == 0)
        groups_.erase(group->rowID);
}

std::int64_t ValueGroups::holding(sqlite::Connection& connection, const AttributeValue& value) {
    if (std::holds_alternative<std::monostate>(value))
        return 0;
    const auto known =
        std::find_if(found_.begin(), found_.end(), [&](const auto& one) { return one.first == value; });
    if (known != found_.end())
        return known->second;
    std::int64_t group = 0;
    {
        StatementUse find(connection.prepared(findSql_));
        AttributeBinding::bind(*find, 1, value);
        if (find->step())
            group = find->integer(0);
    }
    // Here 0 means that the store has no such group. The look-up's statement was already reset by
    // the end of its scope.
    if (group == 0)
        return make(connection, value);
    found_.emplace_back(value, group);
    return group;
}

std::int64_t ValueGroups::make(sqlite::Connection& connection, const AttributeValue& value) {
    StatementUse insert(connection.prepared(insertSql_));
    AttributeBinding::bind(*insert, 1, value);
    insert->step();
    const std::int64_t group = connection.lastInsertRowID();
    found_.emplace_back(value, group);
    return group;
}

void ValueGroups::move(sqlite::Connection& connection, std::int64_t group, const AttributeValue& value) {
    StatementUse update(connection.prepared(moveSql_));
    AttributeBinding::bind(*update, 1, value);
    update->bindInteger(2, group).step();
    // What this save found of the value before may hold another value now.
    std::erase_if(found_, [&](const auto& one) { return one.second == group; });
}

void ValueGroups::dropUnused(sqlite::Connection& connection) {
    StatementUse drop(connection.prepared(dropSql_));
    drop->step();
}

} // namespace platform::persistence
