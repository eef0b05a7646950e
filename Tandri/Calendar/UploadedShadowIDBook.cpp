#include "Tandri/Calendar/UploadedShadowIDBook.h"

#include <cstddef>

namespace tandri {

UploadedShadowIDBook::IDs
UploadedShadowIDBook::ids(const std::vector<std::shared_ptr<const LocalEventShadow>>& shadows,
                          platform::persistence::ModelContext& context, bool unsaved) {
    // Changes not saved show in the shadows but not among the rows written, and may yet be rolled back.
    const bool saved = !unsaved;
    // Only whether a shadow was uploaded matters, not when.
    const auto written =
        saved && mark_ ? context.rowsWrittenSince<LocalEventShadow>(*mark_, &LocalEventShadow::lastUploadedAt)
                       : std::nullopt;
    std::shared_ptr<KeySet> touched;
    if (!written) {
        uploaded_ = std::make_shared<KeySet>();
        tombstones_ = std::make_shared<KeySet>();
        collect(shadows);
    } else {
        touched = std::make_shared<KeySet>();
        for (const auto& row : *written)
            touched->insert(row.id);
    }
    if (touched && !touched->empty()) {
        unshare(uploaded_);
        unshare(tombstones_);
        // Each ID is one stored shadow's at most: the context finds it, so no other shadow is walked.
        std::vector<std::shared_ptr<LocalEventShadow>> holders;
        holders.reserve(touched->size());
        for (const auto& id : *touched) {
            uploaded_->erase(id);
            tombstones_->erase(id);
            holders.push_back(std::make_shared<LocalEventShadow>());
            holders.back()->id = id;
        }
        context.readEach(&LocalEventShadow::id, holders, [&](std::size_t, const LocalEventShadow* shadow) {
            if (!shadow || !shadow->lastUploadedAt)
                return;
            uploaded_->insert(shadow->id);
            if (shadow->isTombstone)
                tombstones_->insert(shadow->id);
        });
    }
    if (saved)
        mark_ = context.writeMark<LocalEventShadow>();
    else
        mark_.reset();
    return {uploaded_, tombstones_, ++calls_, std::move(touched)};
}

void UploadedShadowIDBook::collect(const std::vector<std::shared_ptr<const LocalEventShadow>>& shadows) {
    for (const auto& shadow : shadows) {
        if (!shadow->lastUploadedAt)
            continue;
        uploaded_->insert(shadow->id);
        if (shadow->isTombstone)
            tombstones_->insert(shadow->id);
    }
    // An ID a live shadow holds is no tombstone's, whatever else holds it.
    if (tombstones_->empty())
        return;
    for (const auto& shadow : shadows)
        if (shadow->lastUploadedAt && !shadow->isTombstone)
            tombstones_->erase(shadow->id);
}

void UploadedShadowIDBook::unshare(std::shared_ptr<KeySet>& set) {
    if (set.use_count() > 1)
        set = std::make_shared<KeySet>(*set);
}

} // namespace tandri
