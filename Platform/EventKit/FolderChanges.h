#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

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

private:
    void takeReports();

    // A watched folder and the changes reported of each of its files.
    struct Folder {
        int watch = -1;
        std::map<std::string, unsigned long, std::less<>> changesOfFile;
    };

    int descriptor_;
    std::mutex mutex_;
    std::map<int, std::string> folderOfWatch_;
    std::map<std::string, Folder, std::less<>> folders_;
    unsigned long lostReports_ = 0;
};

} // namespace platform::eventkit
