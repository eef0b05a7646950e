/*
 * Parses the launch options, then either performs a one-off action, hands over to the instance
 * already running on the data directory, or serves as that instance. The account lock decides
 * between the last two. Serving opens the store, cloud and identity, builds the app on them, and
 * runs the main actor on this thread until a signal or the app itself ends it. Links from the
 * command line and from later starts both reach the app through the main actor's queue.
 */
#include "Platform/CloudKit/LocalCloud.h"
#include "Platform/EventKit/CalendarAccessFile.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "Tandri/App/AccountIdentity.h"
#include "Tandri/App/AccountLock.h"
#include "Tandri/App/AccountStore.h"
#include "Tandri/App/LaunchOptions.h"
#include "Tandri/App/OpenURLSocket.h"
#include "Tandri/App/TandriApp.h"

#include <csignal>
#include <iostream>
#include <memory>
#include <pthread.h>
#include <stdexcept>
#include <thread>

namespace {

// SIGINT and SIGTERM, blocked in every thread and awaited by one of their own.
sigset_t shutdownSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

// Runs when another process holds the account lock. The result is 0 only if a link was delivered;
// a start without a link, or a failed send, ends in the "already running" message and 1.
int handOver(const tandri::LaunchOptions& options) {
    const auto socket = tandri::openURLSocketPath(options.dataDirectory);
    if (options.openURL) {
        // The folder is checked before sending, so a link is not written to a socket in a folder
        // that was refused.
        if (const auto problem = tandri::OpenURLSocket::folderProblem(socket); !problem.empty()) {
            std::cerr << "tandri: the running tandri of " << options.dataDirectory.string()
                      << " takes no links: " << problem << "\n";
            return 1;
        }
        if (tandri::OpenURLSocket::send(socket, *options.openURL)) {
            std::cout << "link handed to the running tandri of " << options.account << "\n";
            return 0;
        }
    }
    std::cerr << "tandri: account " << options.account << " is already running on "
              << options.dataDirectory.string() << "\n";
    return 1;
}

// None when the socket's folder cannot be trusted: the program then runs
// without taking links from later starts, and says so.
std::unique_ptr<tandri::OpenURLSocket> openURLSocket(const tandri::LaunchOptions& options,
                                                     tandri::OpenURLSocket::Handler handler) {
    try {
        return std::make_unique<tandri::OpenURLSocket>(tandri::openURLSocketPath(options.dataDirectory),
                                                       std::move(handler));
    } catch (const tandri::OpenURLSocketFolderError& error) {
        std::cerr << "tandri: starting without taking links from later starts: " << error.what() << "\n";
        return nullptr;
    } catch (const tandri::OpenURLSocketInUseError& error) {
        // Unlike a refused folder, a socket in use ends the start: the exception reaches main,
        // which prints it and returns 1.
        throw std::runtime_error("another tandri takes the links of " + options.dataDirectory.string() +
                                 ": " + error.what());
    }
}

int serve(const tandri::LaunchOptions& options) {
    const sigset_t signals = shutdownSignals();
    // New threads inherit this mask, so it must be set before any are started. Otherwise a signal
    // could hit one of them and end the process without app.stop().
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::shared_ptr<platform::persistence::ModelContainer> store;
    try {
        store = tandri::openAccountStore(options.storeFile());
    } catch (const std::exception& error) {
        std::cerr << "Unable to create Persistence container: " << error.what() << "\n";
        return 1;
    }
    auto cloud = platform::cloudkit::LocalCloud::overFile(options.cloudFile, options.cloudConfiguration());
    // The identity needs the cloud, so it is loaded before the cloud is moved into the app.
    const auto identity = tandri::loadOrCreateAccountIdentity(tandri::accountIdentityFile(options.account),
                                                              options.account, cloud);

    platform::MainActor& actor = platform::MainActor::shared();
    tandri::TandriApp app(options, std::move(store), std::move(cloud), identity);
    // The handler only posts, so the link is opened on the main actor. The socket is declared
    // after the app and therefore destroyed before it, as the handler refers to the app.
    const auto socket = openURLSocket(options, [&actor, &app](std::string text) {
        actor.post([&app, text = std::move(text)] { app.openURL(text); });
    });
    if (!app.start()) {
        std::cerr << "tandri: cannot serve on port " << options.port << "\n";
        return 1;
    }
    // Posted only after a successful start, and by the same route as links from the socket.
    if (options.openURL)
        actor.post([&app, link = *options.openURL] { app.openURL(link); });

    // The waiter refers to locals of this function, so it must be joined before they go. It takes
    // its copy of the shutdown token before the actor runs.
    std::thread waiter([&signals, &actor, token = app.shutdownToken()] {
        int signal = 0;
        sigwait(&signals, &signal);
        // The main actor may be inside a sync's cloud call: the token reaches it first.
        token.cancel();
        actor.stop();
    });
    actor.run();
    app.stop();
    // A run that quit by itself had no signal: the waiter gets one of its own.
    if (options.quitAfterProbes)
        pthread_kill(waiter.native_handle(), SIGTERM);
    // Joining also matters because destroying a joinable std::thread terminates the process.
    waiter.join();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const auto parsed = tandri::parseLaunchOptions(std::vector<std::string>(argv + 1, argv + argc));
    // Unusable options return 2, which tells them apart from the 1 of a failed run.
    if (const auto* error = std::get_if<tandri::LaunchOptionsError>(&parsed)) {
        std::cerr << "tandri: " << error->message << "\n" << tandri::launchOptionsUsage();
        return 2;
    }
    const auto& options = std::get<tandri::LaunchOptions>(parsed);
    for (const auto& unknown : options.unknownAppSwitches)
        std::cerr << "tandri: warning: the app reads no launch argument " << unknown
                  << "; passed on as given\n";
    if (options.showHelp) {
        std::cout << tandri::launchOptionsUsage();
        return 0;
    }
    try {
        // Handled before the lock is taken, so access can be revoked while another instance is
        // running.
        if (options.revokeCalendarAccess) {
            platform::eventkit::CalendarAccessFile(options.calendarsDirectory)
                .write(platform::eventkit::AuthorizationStatus::denied);
            std::cout << "calendar access revoked\n";
            return 0;
        }
        platform::ProcessInfo::current().arguments = options.appArguments;
        // The lock is held by this local until serve has returned, so a second start cannot open
        // the same store during shutdown.
        const auto lock = tandri::AccountLock::tryAcquire(options.dataDirectory);
        if (!lock)
            return handOver(options);
        return serve(options);
    } catch (const std::exception& error) {
        std::cerr << "tandri: " << error.what() << "\n";
        return 1;
    }
}
