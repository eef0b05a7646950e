#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::eventkit {

// Counts the changes the kernel reports (inotify) of the files in watched
// folders, so that telling whether a file changed takes no look at it.
class FolderChanges {
public:
    FolderChanges();
    FolderChanges(const FolderChanges&) = delete;
    FolderChanges& operator=(const FolderChanges&) = delete;
    ~FolderChanges();

    // Watches the folder from now on and takes in what was reported; false
    // when it cannot be watched.
    bool watch(const std::string& folder);
    // Changes with every change of the folder's file reported by the last
    // watch() since the folder was first watched (the file itself, not what a
    // link in it points to), and with every report lost; absent when the
    // folder is not watched.
    std::optional<std::string> version(const std::string& folder, const std::string& name);

    // A point in the reports of one watch of a folder.
    struct ReportMark {
        std::uint64_t watch = 0;
        std::uint64_t reports = 0;
    };
    // Where the folder's reports stand, with what was reported taken in;
    // absent when the folder is not watched.
    std::optional<ReportMark> mark(const std::string& folder);
    // The names of the folder's files reported since the mark, in no order,
    // and where that leaves the reports. Absent when that cannot be told: the
    // mark is of another watch, reports were lost or the folder itself was
    // reported since, or the names kept no longer reach back so far.
    struct ReportedNames {
        std::vector<std::string> names;
        ReportMark upTo;
    };
    std::optional<ReportedNames> namesReportedSince(const std::string& folder, const ReportMark& mark);

private:
    void takeReports();

    // A watched folder, the changes reported of each of its files, and the
    // latest names reported, oldest first.
    struct Folder {
        int watch = -1;
        std::uint64_t serial = 0;
        std::map<std::string, unsigned long, std::less<>> changesOfFile;
        std::deque<std::string> reportedNames;
        std::uint64_t namesDropped = 0;
        // Reports before this one cannot be told by their names.
        std::uint64_t toldFrom = 0;

        std::uint64_t reports() const { return namesDropped + reportedNames.size(); }
        void addName(std::string_view name);
    };
    static constexpr std::size_t namesKept = 4096;
    // What was reported before now can no longer be told by names.
    static void untold(Folder& folder);

    int descriptor_;
    std::mutex mutex_;
    std::map<int, std::string> folderOfWatch_;
    std::map<std::string, Folder, std::less<>> folders_;
    unsigned long lostReports_ = 0;
    std::uint64_t nextSerial_ = 1;
};

} // namespace platform::eventkit
