#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace tandri {

// $XDG_RUNTIME_DIR/tandri/NAME.sock, else /tmp/tandri-UID/NAME.sock.
std::filesystem::path openURLSocketPath(const std::string& account);

// Where a second start of the same account hands its link to the running
// one. The folder is the user's alone (0700), a peer of another user is
// refused, and so is a message over 8 KB.
class OpenURLSocket {
public:
    static constexpr std::size_t maxMessageBytes = 8 * 1024;
    // Called on the socket's thread with the text as sent.
    using Handler = std::function<void(std::string text)>;

    // Listens at the path, in place of a socket file an ended process left;
    // the caller holds the account's lock. Throws std::system_error, or
    // std::runtime_error for a folder that is not the user's alone.
    OpenURLSocket(const std::filesystem::path& path, Handler handler);
    // Stops listening and removes the socket file.
    ~OpenURLSocket();
    OpenURLSocket(const OpenURLSocket&) = delete;
    OpenURLSocket& operator=(const OpenURLSocket&) = delete;

    // Hands the text over; true once the running process took it.
    static bool send(const std::filesystem::path& path, const std::string& text);

private:
    void serve();
    void answer(int connection);

    std::filesystem::path path_;
    Handler handler_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

} // namespace tandri
