/*
 * Answers which keys of a member belong to deleted mirrors, reading all the member's mirrors only
 * when it must. keysOf keeps one member's set with a write mark, and the next call has patch look
 * up just the keys of rows written since. Another member, unsaved changes or a history that cannot
 * be told leads to a whole read. The returned reference points into the object's own state, so a
 * later call can change what it shows.
 */
#include "Tandri/Calendar/DeletedMirrorKeys.h"

#include "Tandri/Model/EventMirror.h"

#include <algorithm>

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
        // The mark is taken before the read, so a row written in between is looked up again rather
        // than missed.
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
    for (const std::string& key : touched) {
        // Fetched by key alone, as several rows can hold one key; it stays in the set while one of
        // them is a tombstone of the member. For a row that went from key K1 to K2, both are
        // looked up.
        const auto holders =
            context.fetchToRead(FetchDescriptor<EventMirror>().whereEqual(&EventMirror::mirrorKey, key));
        if (std::ranges::any_of(holders,
                                [&](const auto& holder) { return isDeletedOf(*holder, kept.memberID); }))
            kept.keys.insert(key);
        else
            kept.keys.erase(key);
    }
    return true;
}

} // namespace tandri
