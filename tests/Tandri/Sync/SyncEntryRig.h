#pragma once

#include "Tandri/App/AppServices.h"
#include "Tandri/Sync/SyncEnvironment.h"
#include "Tandri/Sync/SyncGate.h"
#include "tests/Tandri/Sync/SyncRunFixture.h"

#include <algorithm>
#include <string>

namespace tandri::test_support {

// The sync rig as the entries see it: the app's services over Alice's cloud,
// with no cloud service made yet, and the one gate. Alice's member ID is
// known, so a run off the cloud makes no cloud call.
struct SyncEntryRig : SyncRig {
    SyncEntryRig() { settings.setCurrentMemberID("_alice"); }

    // How many runs began.
    long runsBegun() const {
        const auto lines = journal->lines();
        return std::count(lines.begin(), lines.end(), "foregroundSync begin");
    }

    AppServices services{calendarAccess,
                         defaultCloudServiceFactory(cloud.connection(), {"_alice", "alice-phone"},
                                                    directory.path() / "Caches", clock, timer,
                                                    std::make_shared<CloudKitZoneReadiness>()),
                         clock};
    SyncGate gate;
    SyncEnvironment environment{services, notifications, SyncDevice{clock, calendar, {"en-US"}, process},
                                gate};
};

} // namespace tandri::test_support
