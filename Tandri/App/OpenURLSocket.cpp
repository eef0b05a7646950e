/*
 * Hands a link from a newly started process to one already running, over a Unix socket whose path
 * openURLSocketPath derives from the data folder. The constructor checks the folder, makes sure
 * nobody answers there, binds the socket and starts a thread; serve() waits on that thread and
 * answer() deals with one connection at a time. On the other side, send() writes the text, closes
 * its sending half and waits for the reply. Both ends compare the peer's user id with their own.
 * The destructor stops the thread through a pipe before it closes anything.
 */
#include "Tandri/App/OpenURLSocket.h"

#include "Platform/Foundation/Sha256.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

namespace tandri {

namespace {
// send() compares the whole reply, newline included, so both processes have to agree on this exact
// text.
constexpr const char* accepted = "ok\n";
constexpr const char* refused = "refused\n";

// Reads errno, so no other system call may come between the failure and this.
[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Strictly less, to leave room for the closing zero: with the 108 bytes Linux gives sun_path, a
// path may have 107.
bool fitsSocketAddress(const std::filesystem::path& path) {
    return path.string().size() < sizeof(sockaddr_un::sun_path);
}

sockaddr_un addressOf(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (!fitsSocketAddress(path))
        throw OpenURLSocketFolderError("socket path too long: " + text);
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

// A connection to the path, checked to end at a process of this user; -1 when none.
int connectToOwnProcess(const std::filesystem::path& path) {
    // addressOf throws on a path that is too long, so the callers check the length first.
    const sockaddr_un address = addressOf(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    ucred peer{};
    socklen_t length = sizeof peer;
    // For a connected Unix socket, SO_PEERCRED tells who was listening when the connection was
    // made, as the kernel recorded it and not as the peer claims.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a peer that has
        // gone away into an error return instead of a SIGPIPE, which would end the process.
        const ssize_t count = ::send(fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += static_cast<std::size_t>(count);
    }
    return true;
}

// Up to limit bytes until the peer stops sending; none when it sent more.
std::optional<std::string> readUpTo(int fd, std::size_t limit) {
    std::string text;
    char buffer[4096];
    while (true) {
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::nullopt;
        // The messages carry no length; the end is the peer closing its sending half, which recv
        // reports as 0.
        if (count == 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(count));
        // With a limit of 64, a text of 64 bytes passes and one of 65 gives none.
        if (text.size() > limit)
            return std::nullopt;
    }
}

void setReceiveTimeout(int fd, int seconds) {
    // Once the time is up, recv fails with EAGAIN and readUpTo gives none.
    timeval timeout{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}
} // namespace

// Resolving the path first gives a folder reached through a symlink the same name as the folder
// itself. The hash keeps the file name at 37 characters however deep the folder lies, which
// matters for the length limit of socket paths.
std::filesystem::path openURLSocketPath(const std::filesystem::path& dataDirectory) {
    const std::string name =
        platform::sha256Hex(std::filesystem::weakly_canonical(dataDirectory).string()).substr(0, 32) +
        ".sock";
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        return std::filesystem::path(runtime) / "tandri" / name;
    return std::filesystem::path("/tmp") / ("tandri-" + std::to_string(::getuid())) / name;
}

// Another user could stand in for the running process in a folder that is
// not the user's, or that others can write. A missing folder is no problem:
// the listening side makes it.
std::string OpenURLSocket::folderProblem(const std::filesystem::path& path) {
    if (!fitsSocketAddress(path))
        return "the socket path " + path.string() + " is too long for a socket";
    const auto folder = path.parent_path();
    // lstat doesn't follow links, so a symlink in the folder's place is reported as not a folder.
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0)
        return errno == ENOENT ? std::string() : folder.string() + ": " + std::strerror(errno);
    if (!S_ISDIR(status.st_mode))
        return folder.string() + " is not a folder";
    if (status.st_uid != ::getuid())
        return folder.string() + " belongs to another user";
    // 022 are the write bits of group and others: a folder of mode 0755 passes, one of 0775 is
    // refused.
    if ((status.st_mode & 022) != 0)
        return folder.string() + " can be written by other users";
    return {};
}

OpenURLSocket::OpenURLSocket(const std::filesystem::path& path, Handler handler)
    : path_(path), handler_(std::move(handler)) {
    if (const auto problem = folderProblem(path_); !problem.empty())
        throw OpenURLSocketFolderError(problem);
    std::filesystem::create_directories(path_.parent_path());
    // Checked again: the folder may have been made by another process meanwhile.
    if (const auto problem = folderProblem(path_); !problem.empty())
        throw OpenURLSocketFolderError(problem);
    if (::chmod(path_.parent_path().c_str(), 0700) != 0)
        throwErrno(path_.parent_path().string());
    // Has to come before the file is removed below, or a running process would lose its socket.
    // The probe closes without sending, which the other side takes as the empty message.
    if (const int live = connectToOwnProcess(path_); live >= 0) {
        ::close(live);
        throw OpenURLSocketInUseError("a running tandri answers at " + path_.string());
    }
    const sockaddr_un address = addressOf(path_);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        throwErrno("socket");
    // bind fails on an existing file, even one left by a process that has ended.
    std::filesystem::remove(path_);
    struct stat bound {};
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::lstat(path_.c_str(), &bound) != 0 || ::listen(listener_, 8) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0) {
        // close may overwrite errno, so the cause is saved first. The listener is closed by hand
        // because the destructor doesn't run when a constructor throws.
        const int error = errno;
        ::close(listener_);
        throw std::system_error(error, std::generic_category(), path_.string());
    }
    // Device and inode identify the file this object made, so that the destructor can tell it from
    // a later one at the same path.
    device_ = bound.st_dev;
    inode_ = bound.st_ino;
    // Started last, since serve() uses the listener and the pipe at once.
    thread_ = std::thread([this] { serve(); });
}

OpenURLSocket::~OpenURLSocket() {
    const char stop = 0;
    [[maybe_unused]] const auto written = ::write(wake_[1], &stop, 1);
    // The byte in the pipe wakes poll. The join has to come before the closes, as the thread still
    // uses these descriptors, and it waits for an answer in progress, handler included.
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    // Another process may have put its own socket at this path meanwhile; that one is left alone.
    struct stat current {};
    if (::lstat(path_.c_str(), &current) == 0 && current.st_dev == device_ && current.st_ino == inode_)
        ::unlink(path_.c_str());
}

void OpenURLSocket::serve() {
    while (true) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Looked at before the listener, so a stop wins over connections still waiting.
        if (fds[1].revents)
            return;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // Runs on this thread, so the next connection waits until the handler has returned.
        answer(connection);
        ::close(connection);
    }
}

void OpenURLSocket::answer(int connection) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
        writeAll(connection, refused);
        return;
    }
    // Keeps a client that connects and stays silent from holding up the others for good.
    setReceiveTimeout(connection, 2);
    auto text = readUpTo(connection, maxMessageBytes);
    // An empty message is another start only asking whether one runs here.
    if (!text || text->empty()) {
        writeAll(connection, refused);
        return;
    }
    // Called on the socket's thread, not the one that made the object. The reply follows only
    // after it returns, so an "ok" means the handler has had the text.
    handler_(std::move(*text));
    writeAll(connection, accepted);
}

bool OpenURLSocket::send(const std::filesystem::path& path, const std::string& text) {
    // Checked here so that a path too long gives false, where addressOf would throw.
    if (text.size() > maxMessageBytes || !fitsSocketAddress(path))
        return false;
    const int fd = connectToOwnProcess(path);
    if (fd < 0)
        return false;
    setReceiveTimeout(fd, 5);
    bool delivered = false;
    // Closing the sending half marks the end of the text, without which the other side would keep
    // reading; the receiving half stays open for the reply.
    if (writeAll(fd, text) && ::shutdown(fd, SHUT_WR) == 0) {
        const auto reply = readUpTo(fd, 64);
        // A timeout, a refusal or a cut-off reply all count as not delivered. So does an empty
        // text, which answer() refuses.
        delivered = reply && *reply == accepted;
    }
    ::close(fd);
    return delivered;
}

} // namespace tandri
