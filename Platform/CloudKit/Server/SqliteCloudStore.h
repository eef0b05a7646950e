#pragma once

#include "Platform/CloudKit/Server/CloudStore.h"
#include "Platform/CloudKit/Server/SqliteCloudFile.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace platform::cloudkit {

// The cloud in a SQLite file that several processes share: two app processes
// of two users on one machine pair and sync through it. Every operation is
// one transaction (writes take the file's write lock up front, so two
// processes' conflicting writes are serialised and exactly one wins); a
// process killed mid-operation loses nothing that was committed. Change
// tokens, shares, memberships and push queues all live in the file.
class SqliteCloudStore final : public CloudStore {
public:
    // Throws CloudFileError for a file that is not a healthy cloud file; such a
    // file is never replaced.
    explicit SqliteCloudStore(const std::filesystem::path& path);

    void read(const std::function<void(CloudStoreTransaction&)>& work) override;
    void write(const std::function<void(CloudStoreTransaction&)>& work) override;
    // A busy file is waited out, never tried again.
    bool runsWorkOnce() const override { return true; }
    // Heard in this process only: another process's pushes wait for the next look.
    PushSignal& pushSignal() override { return pushSignal_; }

private:
    void run(bool writes, const std::function<void(CloudStoreTransaction&)>& work);

    std::mutex mutex_;
    SqliteCloudFile file_;
    PushSignal pushSignal_;
};

} // namespace platform::cloudkit
