#include "Tandri/Calendar/DeletedMirrorKeys.h"

#include "Tandri/Model/EventMirror.h"

#include <vector>

namespace tandri {

namespace {

using platform::persistence::FetchDescriptor;
using platform::persistence::ModelContext;

bool isDeletedOf(const EventMirror& mirror, const std::string& memberID) {
    return mirror.ownerMemberID == memberID && mirror.deletedAt.has_value();
}

std::set<std::string> readWhole(const std::string& memberID, ModelContext& context) {
    std::set<std::string> keys;
    for (const auto& mirror : context.fetchToRead(
             FetchDescriptor<EventMirror>().whereEqual(&EventMirror::ownerMemberID, memberID)))
        if (mirror->deletedAt)
            keys.insert(mirror->mirrorKey);
    return keys;
}

} // namespace

const std::set<std::string>& DeletedMirrorKeys::keysOf(const std::string& memberID, ModelContext& context) {
    if (context.hasChanges<EventMirror>()) {
        kept_.reset();
        unkept_ = readWhole(memberID, context);
        return unkept_;
    }
    if (!kept_ || kept_->memberID != memberID || !patch(*kept_, context)) {
        const auto mark = context.writeMark<EventMirror>();
        kept_ = Kept{memberID, mark, readWhole(memberID, context)};
    }
    return kept_->keys;
}

// Each key a written row of the member held, before or after, is looked up again.
bool DeletedMirrorKeys::patch(Kept& kept, ModelContext& context) {
    const auto rows = context.rowsWrittenSince<EventMirror>(kept.mark);
    if (!rows)
        return false;
    kept.mark = context.writeMark<EventMirror>();
    std::set<std::string> touched;
    for (const auto& row : *rows)
        if (row.ownerMemberID == kept.memberID)
            touched.insert(row.mirrorKey);
    const std::vector<std::string> keys(touched.begin(), touched.end());
    const auto holders = context.fetchEach(&EventMirror::mirrorKey, keys);
    for (std::size_t at = 0; at < keys.size(); ++at) {
        bool deleted = false;
        for (const auto& holder : holders[at])
            deleted = deleted || isDeletedOf(*holder, kept.memberID);
        if (deleted)
            kept.keys.insert(keys[at]);
        else
            kept.keys.erase(keys[at]);
    }
    return true;
}

} // namespace tandri
