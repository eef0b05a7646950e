#pragma once

#include "Tandri/Calendar/CalendarFixtures.h"
#include "Tandri/Model/ModelSchema.h"

#include <memory>
#include <string>
#include <vector>

namespace tandri::test_support {

// A store holding, for each key, the mirror and the uploaded shadow a run
// plans for it again and the partner's differing copy of the key, and what
// a run hands the upload selection.
struct UploadCoupleStore {
    using Mirrors = std::vector<std::shared_ptr<EventMirror>>;
    using Shadows = std::vector<std::shared_ptr<LocalEventShadow>>;
    static constexpr double t = 1740000000;

    std::shared_ptr<platform::persistence::ModelContainer> container = makeModelContainer(true);
    platform::persistence::ModelContext& context = container->mainContext();
    Mirrors candidates;
    Shadows planned;
    std::string owner = "_owner";
    // What the store held, still held here so that a stale match would read it rather than freed memory.
    Mirrors storedMirrors;
    Shadows storedShadows;

    static std::shared_ptr<LocalEventShadow> uploadedShadow(const std::string& id,
                                                            const std::string& fingerprint) {
        auto made = shadow(id, "E-" + id, t, fingerprint);
        made->lastUploadedAt = unixDate(t);
        return made;
    }

    explicit UploadCoupleStore(const std::vector<std::string>& keys) {
        for (const auto& key : keys) {
            candidates.push_back(mirror(key, t));
            planned.push_back(shadow(key, "E-" + key, t, "fp-" + key));
            storedMirrors.push_back(mirror(key, t));
            storedShadows.push_back(uploadedShadow(key, "fp-" + key));
            context.insert(storedMirrors.back());
            context.insert(storedShadows.back());
            auto partners = mirror(key, t);
            partners->id = key + "-partner";
            partners->ownerMemberID = "_partner";
            partners->title = "Busy";
            context.insert(partners);
        }
        context.save();
    }

    // As a run reads them: the owner's stored mirrors and every stored shadow.
    // As a run reads them: handed out to read.
    std::vector<std::shared_ptr<const EventMirror>> readOwnMirrors() {
        return context.fetchToRead(platform::persistence::FetchDescriptor<EventMirror>().whereEqual(
            &EventMirror::ownerMemberID, owner));
    }
    std::vector<std::shared_ptr<const LocalEventShadow>> readShadows() {
        return context.fetchToRead(platform::persistence::FetchDescriptor<LocalEventShadow>());
    }
};

} // namespace tandri::test_support
