/*
 * Drains inotify reports into per-file counters and a bounded list of names for each folder, and
 * answers from those. All public calls share one mutex; watch, mark and namesReportedSince first
 * take in what is pending, while version answers from what was already taken in. A folder has to
 * be watched before the other calls tell anything of it. A mark pairs the serial of a watch with
 * its running total of reports, which shows later whether the names since then are still at hand.
 */
#include "Platform/EventKit/FolderChanges.h"

#include <algorithm>
#include <string_view>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform::eventkit {

namespace {
constexpr std::uint32_t reported = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;
}

// Non-blocking, because takeReports reads until nothing is left and would otherwise hang with the
// mutex held.
FolderChanges::FolderChanges() : descriptor_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FolderChanges::~FolderChanges() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

bool FolderChanges::watch(const std::string& folder) {
    std::lock_guard lock(mutex_);
    // Comes before the lookup: a pending IN_IGNORED removes a folder that went away, which lets it
    // be watched anew below.
    takeReports();
    if (descriptor_ < 0)
        return false;
    if (folders_.contains(folder))
        return true;
    const int watch = ::inotify_add_watch(descriptor_, folder.c_str(), reported);
    if (watch < 0)
        return false;
    folderOfWatch_[watch] = folder;
    Folder& watched = folders_[folder];
    watched.watch = watch;
    // Serials start at 1 and are not reused, so a default mark, or one from an earlier watch of
    // the same path, matches no folder.
    watched.serial = nextSerial_++;
    return true;
}

std::optional<FolderChanges::ReportMark> FolderChanges::mark(const std::string& folder) {
    std::lock_guard lock(mutex_);
    takeReports();
    const auto watched = folders_.find(folder);
    if (watched == folders_.end())
        return std::nullopt;
    return ReportMark{watched->second.serial, watched->second.reports()};
}

std::optional<FolderChanges::ReportedNames> FolderChanges::namesReportedSince(const std::string& folder,
                                                                              const ReportMark& mark) {
    std::lock_guard lock(mutex_);
    takeReports();
    const auto watched = folders_.find(folder);
    if (watched == folders_.end())
        return std::nullopt;
    const Folder& reported = watched->second;
    if (mark.watch != reported.serial || mark.reports < std::max(reported.namesDropped, reported.toldFrom) ||
        mark.reports > reported.reports())
        return std::nullopt;
    // With 10 names dropped and 5 kept the total is 15; a mark at 12 skips 2 kept names and
    // returns the last 3. A file reported twice since the mark is listed twice.
    ReportedNames since{{}, {reported.serial, reported.reports()}};
    const auto first =
        reported.reportedNames.begin() + static_cast<std::ptrdiff_t>(mark.reports - reported.namesDropped);
    since.names.assign(first, reported.reportedNames.end());
    return since;
}

std::optional<std::string> FolderChanges::version(const std::string& folder, const std::string& name) {
    std::lock_guard lock(mutex_);
    const auto watched = folders_.find(folder);
    if (watched == folders_.end())
        return std::nullopt;
    // Asked of every file a listing holds, most of which never changed.
    const auto& changes = watched->second.changesOfFile;
    const auto changed = changes.find(name);
    const unsigned long changeCount = changed == changes.end() ? 0 : changed->second;
    // Two lost reports and five changes give "2:5". The first number is shared by all folders, so
    // one loss changes the version of every file.
    return std::to_string(lostReports_) + ":" + std::to_string(changeCount);
}

void FolderChanges::Folder::addName(std::string_view name) {
    // Dropping and counting go together, so reports() grows by exactly one for each name even when
    // the list is full.
    if (reportedNames.size() == namesKept) {
        reportedNames.pop_front();
        ++namesDropped;
    }
    reportedNames.emplace_back(name);
}

void FolderChanges::untold(Folder& folder) {
    // A report of its own, so that no mark taken before it reaches past it.
    folder.addName({});
    folder.toldFrom = folder.reports();
}

// The caller must hold the mutex.
void FolderChanges::takeReports() {
    if (descriptor_ < 0)
        return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t length = ::read(descriptor_, buffer, sizeof buffer);
        // An empty queue ends the loop here with an error result, as does any other failed read.
        if (length <= 0)
            return;
        for (ssize_t at = 0; at < length;) {
            const auto* report = reinterpret_cast<const inotify_event*>(buffer + at);
            // Reports vary in size, as len counts the name and its padding. The step is taken
            // before the branches so that continue cannot skip it.
            at += static_cast<ssize_t>(sizeof(inotify_event) + report->len);
            // An overflow names no folder, so each one must count as having missed something.
            if (report->mask & IN_Q_OVERFLOW) {
                ++lostReports_;
                for (auto& [name, watched] : folders_)
                    untold(watched);
                continue;
            }
            const auto folder = folderOfWatch_.find(report->wd);
            if (folder == folderOfWatch_.end())
                continue;
            if (report->mask & IN_IGNORED) {
                // The folder went away: watched again, it starts over, as if reports were lost.
                folders_.erase(folder->second);
                folderOfWatch_.erase(folder);
                ++lostReports_;
            } else if (report->len > 0) {
                Folder& watched = folders_[folder->second];
                auto& changes = watched.changesOfFile;
                const std::string_view name(report->name);
                if (const auto changed = changes.find(name); changed != changes.end())
                    ++changed->second;
                else
                    changes.emplace(name, 1);
                watched.addName(name);
            } else {
                // A report without a name concerns the folder itself.
                untold(folders_[folder->second]);
            }
        }
    }
}

} // namespace platform::eventkit
