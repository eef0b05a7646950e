#include "Platform/EventKit/FolderChanges.h"

#include <sys/inotify.h>
#include <unistd.h>

namespace platform::eventkit {

namespace {
constexpr std::uint32_t reported = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;
}

FolderChanges::FolderChanges() : descriptor_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FolderChanges::~FolderChanges() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

bool FolderChanges::watch(const std::string& folder) {
    std::lock_guard lock(mutex_);
    takeReports();
    if (descriptor_ < 0)
        return false;
    if (watchOfFolder_.contains(folder))
        return true;
    const int watch = ::inotify_add_watch(descriptor_, folder.c_str(), reported);
    if (watch < 0)
        return false;
    folderOfWatch_[watch] = folder;
    watchOfFolder_[folder] = watch;
    return true;
}

std::optional<std::string> FolderChanges::version(const std::string& folder, const std::string& name) {
    std::lock_guard lock(mutex_);
    if (!watchOfFolder_.contains(folder))
        return std::nullopt;
    // Asked of every file a listing holds, most of which never changed.
    unsigned long changeCount = 0;
    if (!changesOfFile_.empty()) {
        std::string path;
        path.reserve(folder.size() + 1 + name.size());
        path.append(folder).append("/").append(name);
        const auto changes = changesOfFile_.find(path);
        changeCount = changes == changesOfFile_.end() ? 0 : changes->second;
    }
    return std::to_string(lostReports_) + ":" + std::to_string(changeCount);
}

void FolderChanges::takeReports() {
    if (descriptor_ < 0)
        return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t length = ::read(descriptor_, buffer, sizeof buffer);
        if (length <= 0)
            return;
        for (ssize_t at = 0; at < length;) {
            const auto* report = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + report->len);
            if (report->mask & IN_Q_OVERFLOW) {
                ++lostReports_;
                continue;
            }
            const auto folder = folderOfWatch_.find(report->wd);
            if (folder == folderOfWatch_.end())
                continue;
            if (report->mask & IN_IGNORED) {
                // The folder went away: watched again, it starts over, as if reports were lost.
                watchOfFolder_.erase(folder->second);
                folderOfWatch_.erase(folder);
                ++lostReports_;
            } else if (report->len > 0) {
                ++changesOfFile_[folder->second + "/" + report->name];
            }
        }
    }
}

} // namespace platform::eventkit
