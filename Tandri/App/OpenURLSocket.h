#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <thread>

namespace tandri {

// FOLDER/HASH.sock, FOLDER being $XDG_RUNTIME_DIR/tandri or else
// /tmp/tandri-UID, HASH the first 32 hex digits of the SHA-256 of the data
// folder's canonical path: one socket per data folder, as one lock is, and a
// path that fits a socket address whatever the data folder is called.
std::filesystem::path openURLSocketPath(const std::filesystem::path& dataDirectory);

// No hand-off can be made in the socket's folder: it is not a folder of the
// user's that no one else can write, or the path is too long for a socket.
struct OpenURLSocketFolderError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A live process of the user already answers on the socket's path.
struct OpenURLSocketInUseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Where a second start on the same data folder hands its link to the running
// one. The folder is the user's alone (0700), a peer of another user is
// refused either way, and so is a message over 8 KB.
class OpenURLSocket {
public:
    static constexpr std::size_t maxMessageBytes = 8 * 1024;
    // Called on the socket's thread with the text as sent.
    using Handler = std::function<void(std::string text)>;

    // Listens at the path, in place of a socket file an ended process left;
    // the caller holds the data folder's lock. Throws OpenURLSocketFolderError,
    // OpenURLSocketInUseError, or std::system_error.
    OpenURLSocket(const std::filesystem::path& path, Handler handler);
    // Stops listening and removes the socket file, unless another process
    // has listened at the path since.
    ~OpenURLSocket();
    OpenURLSocket(const OpenURLSocket&) = delete;
    OpenURLSocket& operator=(const OpenURLSocket&) = delete;

    // Hands the text over; true once a running process of the user took it.
    static bool send(const std::filesystem::path& path, const std::string& text);
    // Why no process can listen at the path, or empty when one can; changes nothing.
    static std::string folderProblem(const std::filesystem::path& path);

private:
    void serve();
    void answer(int connection);

    std::filesystem::path path_;
    Handler handler_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::thread thread_;
};

} // namespace tandri
