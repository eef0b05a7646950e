#pragma once

#include <filesystem>
#include <memory>

namespace tandri {

// One running process per account: an exclusive lock on DATA/.lock, held
// until the lock goes or the process ends.
class AccountLock {
public:
    // None while another process holds it; throws std::system_error when the file cannot be opened.
    static std::unique_ptr<AccountLock> tryAcquire(const std::filesystem::path& dataDirectory);
    ~AccountLock();
    AccountLock(const AccountLock&) = delete;
    AccountLock& operator=(const AccountLock&) = delete;

private:
    explicit AccountLock(int fd) : fd_(fd) {}
    int fd_;
};

} // namespace tandri
