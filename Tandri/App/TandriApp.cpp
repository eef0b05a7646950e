/*
 * Builds the app's long-lived objects, connects them and runs them from launch to shutdown. The
 * constructor joins services, sync environment, triggers, start-up prompts, root view and host;
 * start() then attaches the listeners and either serves the view or, for a probe run, renders it
 * without a server. The first showing of the root view leads back into runStartUpTask, which runs
 * the probes and sets up notifications. The syncs and the pairing and recovery answers share one
 * gate, and one cancellation token is handed to the long calls so that stop() can end them.
 */
#include "Tandri/App/TandriApp.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "Platform/UI/Views.h"
#include "Tandri/App/ApplicationStartUp.h"
#include "Tandri/App/OpenedLink.h"
#include "Tandri/Probes/LaunchArgumentProbes.h"
#include "Tandri/Sharing/ExistingICloudDataRecovery.h"
#include "Tandri/Sharing/PendingReplacementShare.h"
#include "Tandri/Sync/KovaltBackgroundSyncRunner.h"
#include "Tandri/Update/DirectDistributionUpdateViews.h"
#include "Tandri/Views/CloudCallEnvironment.h"
#include "Tandri/Views/ScreenEnvironment.h"
#include "Tandri/Views/Settings/SettingsTabPairingSources.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

namespace notifications = platform::notifications;
namespace ui = platform::ui;

namespace {
// The workers and the updater go in as plain addresses, so both must outlive every view that reads
// this environment.
ui::EnvironmentValues rootEnvironment(const std::shared_ptr<SettingsStore>& settings,
                                      const platform::DeviceEnvironment& device,
                                      DirectDistributionUpdater& updater, CloudCallWorkers& workers,
                                      std::shared_ptr<const SettingsTabPairingSources> pairingSources) {
    ui::EnvironmentValues environment;
    environment.set(settingsKey, settings);
    // The screens' cloud calls on the shell's workers, so quitting cancels and joins them.
    environment.set(cloudCallWorkersKey, &workers);
    environment.set(directDistributionUpdaterKey, &updater);
    environment.set(settingsTabPairingSourcesKey, std::move(pairingSources));
    environment.set(ui::calendarKey, std::make_shared<const platform::Calendar>(device.timeZone));
    environment.set(ui::localeKey, device.localeIdentifier);
    // The same locale under a second key: a view that overrides localeKey for its children leaves
    // this value alone.
    environment.set(deviceLocaleKey, device.localeIdentifier);
    return environment;
}

// The process's one updater, with the account's defaults and the launch's
// feed addresses, set up before the page that shows it.
DirectDistributionUpdater& setUpUpdater(std::shared_ptr<platform::UserDefaults> defaults,
                                        const LaunchOptions& options,
                                        const platform::DeviceEnvironment& device,
                                        platform::MainActor& actor) {
    DirectDistributionUpdaterSettings settings;
    settings.feedURLs = options.updateFeedURLs;
    settings.clock = device.clock;
    settings.mainActor = &actor;
    // Has to come before shared(), which returns the instance that is set up here.
    DirectDistributionUpdater::setUpShared(std::move(defaults), std::move(settings));
    return DirectDistributionUpdater::shared();
}

} // namespace

// Members are initialised in the order the class declares them, whatever the order written here,
// so each must be declared after those it reads. The comma expression for settings_ resets the
// defaults, if asked to, before the settings store is created on them. Many members keep
// references to others or lambdas that capture this, so the object has to stay where it was built.
TandriApp::TandriApp(const LaunchOptions& options,
                     std::shared_ptr<platform::persistence::ModelContainer> modelContainer,
                     std::shared_ptr<platform::cloudkit::CloudConnection> cloud,
                     const AccountIdentity& identity)
    : actor_(platform::MainActor::shared()), options_(options),
      device_(platform::DeviceEnvironment::system()), modelContainer_(std::move(modelContainer)),
      defaults_(std::make_shared<platform::UserDefaults>(options.userDefaultsFile())),
      settings_((resetUserDefaultsIfAsked(options.appArguments, *defaults_),
                 std::make_shared<SettingsStore>(defaults_, device_))),
      eventStore_(std::make_shared<platform::eventkit::VdirEventStore>(
          options.calendarsDirectory,
          platform::eventkit::EventStoreOptions{
              .clock = device_.clock,
              .timeZone = device_.timeZone,
              .accessPromptCovers =
                  [this](bool covers) { actor_.post([this, covers] { coverSceneWithPrompt(covers); }); }})),
      services_(std::make_shared<CalendarAccessService>(eventStore_, device_),
                defaultCloudServiceFactory(std::move(cloud), identity.session(),
                                           options.zoneChangesDirectory(), device_.clock,
                                           platform::TimerThread::shared()),
                device_.clock),
      center_(std::make_shared<notifications::UserNotificationCenter>(actor_, options.dataDirectory,
                                                                      device_.clock)),
      notificationScheduler_(*center_), notificationDelivery_(notificationScheduler_),
      syncEnvironment_{services_, notificationDelivery_,
                       SyncDevice{device_.clock, platform::Calendar(device_.timeZone),
                                  device_.preferredLanguages, platform::ProcessInfo::current()},
                       gate_},
      appDelegate_(std::make_shared<KovaltAppDelegate>(
          actor_, KovaltBackgroundSyncRunner::shared(), platform::NotificationCenter::defaultCenter(),
          [this]() -> IncomingShareEnvironment& { return incomingShares(); }, shutdown_)),
      triggers_(RootViewSyncContext{syncEnvironment_, *settings_, *defaults_, modelContainer_->mainContext(),
                                    platform::NotificationCenter::defaultCenter(), actor_, workers_, prewarm_,
                                    shutdown_}),
      pairingResolution_(services_, *settings_, modelContainer_->mainContext(), gate_, *defaults_,
                         platform::NotificationCenter::defaultCenter(), workers_, device_.clock,
                         [this](bool acceptedNewShare) {
                             // A newly accepted share is synced by consuming its pending flag, and
                             // nothing runs if that flag is already gone. Any other answer forces
                             // an ordinary sync.
                             if (acceptedNewShare)
                                 triggers_.syncPendingAcceptedShareIfNeeded();
                             else
                                 triggers_.runForegroundSync(false, true);
                         }),
      existingICloudData_(services_, *settings_, modelContainer_->mainContext(), gate_, prewarm_, workers_,
                          platform::Calendar(device_.timeZone),
                          [this] { return triggers_.runForegroundSync(false, true); }),
      startUpSequence_(*settings_, defaults_, options.appArguments, startUpSteps()),
      rootView_([dependencies = std::make_shared<const RootViewDependencies>(RootViewDependencies{
                     modelContainer_->mainContext(), triggers_, *center_, scenePhase_, countRootBadges,
                     [this] { runStartUpTask(); }, &pairingResolution_, &startUpSequence_,
                     &existingICloudData_, &settingsFocus_})] { return ui::view(RootView{dependencies}); }),
      rootEnvironment_(rootEnvironment(
          settings_, device_, setUpUpdater(defaults_, options, device_, actor_), workers_,
          std::make_shared<const SettingsTabPairingSources>(SettingsTabPairingSources{
              prewarm_, *defaults_, [this]() -> IncomingShareEnvironment& { return incomingShares(); }}))),
      host_(actor_, rootView_, rootEnvironment_, ui::WebHostOptions{options.port}),
      scene_(*center_, notifications::BackgroundTaskScheduler::shared()) {
    seedProfileIfAsked(options.appArguments, *settings_);
    notifications::UserNotificationCenter::setCurrent(center_);
    // Set before start(), so the app delegate and the pages meet the denied status from the
    // beginning.
    if (options.denyNotifications)
        center_->setAuthorizationStatus(notifications::NotificationAuthorizationStatus::denied);
    // The app delegate was given this same runner, so it is configured before start() reports the
    // launch to the delegate.
    KovaltBackgroundSyncRunner::shared().configure(modelContainer_, *settings_, syncEnvironment_);
}

TandriApp::~TandriApp() {
    stop();
}

// Built on the first call and then kept, so the app delegate, the scene delegate, the settings tab
// and the probes all share one environment. Its work runs on the workers but is not passed their
// cancellation token.
IncomingShareEnvironment& TandriApp::incomingShares() {
    if (!incomingShares_)
        incomingShares_.emplace(IncomingShareEnvironment{
            *services_.cloudKitService(), *defaults_, platform::NotificationCenter::defaultCenter(),
            device_.preferredLanguages, [this](std::function<void()> work) {
                workers_.start([work = std::move(work)](const platform::CancellationToken&) { work(); });
            }});
    return *incomingShares_;
}

// Created by whichever comes first, an opened link or the scene entering the background.
KovaltSceneDelegate& TandriApp::sceneDelegate() {
    if (!sceneDelegate_)
        sceneDelegate_.emplace(incomingShares());
    return *sceneDelegate_;
}

bool TandriApp::start() {
    appDelegate_->didFinishLaunching(*center_);
    // Listening starts before the host does, so a notice caused by the first page is not missed.
    triggers_.listen();
    host_.setScenePhaseHandler([this](ui::ScenePhase phase) { setScenePhase(phase); });
    scene_.setDidEnterBackground([this] { sceneDelegate().sceneDidEnterBackground(); });
    page_ = notifications::PageNotifications::attach(host_, *center_);
    desktop_ = notifications::DesktopNotifications::attach(*center_);
    // In an ordinary run the result is the host's own. A probe run starts no host and reports
    // true.
    if (!options_.quitAfterProbes)
        return host_.start();
    // Rendering the root view stands in for a page that shows it: that is what sets off the
    // start-up task, and with it the probes and the later quit. The runtime is kept in a member so
    // that the view lives on after this job, until stop().
    actor_.post([this] {
        unservedRuntime_ = std::make_unique<ui::ViewRuntime>(actor_, rootView_, rootEnvironment_);
        unservedRuntime_->render();
    });
    return true;
}

// The scene and the value the root view observes must change together, so every phase change goes
// through here.
void TandriApp::setScenePhase(ui::ScenePhase phase) {
    scene_.setPhase(phase);
    scenePhase_.set(phase);
}

void TandriApp::coverSceneWithPrompt(bool covers) {
    // A page hidden meanwhile leaves the scene in the background.
    const ui::ScenePhase from = covers ? ui::ScenePhase::active : ui::ScenePhase::inactive;
    // Covering applies only to an active scene and uncovering only to an inactive one. A repeated
    // cover finds the scene inactive already and changes nothing.
    if (scenePhase_.get() == from)
        setScenePhase(covers ? ui::ScenePhase::inactive : ui::ScenePhase::active);
}

// Called while the constructor is still initialising members, so the body itself must read none of
// them. Each step that needs one captures this and looks it up when it runs; the sequence being
// built here is itself used by one of the steps.
RootStartUpSequenceSteps TandriApp::startUpSteps() {
    return {
        .pairingStatus = [this] { return rootPairingStatus(*settings_); },
        .pendingReplacementOwnerID = []() -> std::optional<std::string> {
            if (const auto& held = pendingReplacementShare().peek())
                return held->ownerID;
            return std::nullopt;
        },
        .deleteLegacyLocalData = [this] { deleteAllLocalRecords(modelContainer_->mainContext()); },
        .restoreProfileFromICloud =
            [this](std::function<void()> restored) {
                // The service and the member ID are captured by value before the worker starts, so
                // the look-up does not touch the settings from another thread.
                workers_.start(
                    [service = services_.cloudKitService(), memberID = settings_->currentMemberID().get()](
                        const platform::CancellationToken& cancellation) {
                        return lookUpExistingICloudIdentity(*service, memberID, cancellation);
                    },
                    // A look-up that failed restores nothing; the start-up goes on without it.
                    [this, restored = std::move(restored)](const CallResult<ExistingICloudLookUp>& found) {
                        applyExistingICloudProfile(found ? found.value() : ExistingICloudLookUp{},
                                                   *settings_);
                        // Called after the profile has been applied, so whatever continues from
                        // here sees the restored settings. It is called after a failed look-up
                        // too, or the start-up would stop at this step.
                        restored();
                    });
            },
        .syncPendingAcceptedShareIfNeeded = [this] { triggers_.syncPendingAcceptedShareIfNeeded(); },
        .evaluateExistingICloudData =
            [this](std::function<void()> evaluated) {
                // Whether a root sheet is already up is read when the step runs. The recovery
                // sheet is presented through the same sequence, which thus knows of both.
                existingICloudData_.evaluate(
                    startUpSequence_.activeRootSheet().get().has_value(),
                    [this] { startUpSequence_.presentSheet(RootSheet::existingICloudDataRecovery); },
                    std::move(evaluated));
            },
        .showShareBackInSettings = [this] { settingsFocus_.set(SettingsFocusTarget::shareBack); },
        .drawProfileNumber = drawProfileNumberFromSystem,
    };
}

namespace {
// A cloud server out of reach leaves the pushes waiting there: the next take
// gets them, so a network fault is no failure to register. Shutdown ends the
// take in flight.
std::vector<platform::json::Json> takePushes(CloudKitCoupleSpaceService& cloud,
                                             const platform::CancellationToken& shutdown) {
    using platform::cloudkit::CloudErrorCode;
    try {
        return cloud.container().takePushNotifications(shutdown);
    } catch (const platform::cloudkit::CloudError& error) {
        // A cancelled take is listed with the network faults because shutdown ends it that way.
        // These codes give an empty batch, and any other code is thrown on to the caller.
        switch (error.code()) {
        case CloudErrorCode::networkUnavailable:
        case CloudErrorCode::networkFailure:
        case CloudErrorCode::serviceUnavailable:
        case CloudErrorCode::requestRateLimited:
        case CloudErrorCode::operationCancelled:
            return {};
        default:
            throw;
        }
    }
}
} // namespace

// The order matters to a probe run: the probes come first, then the notification steps, which may
// hand work to the workers, and only then is the idle check posted, so it finds that work and
// waits for it.
void TandriApp::runStartUpTask() {
    runLaunchArgumentProbes({syncEnvironment_, *settings_, modelContainer_->mainContext(), *defaults_,
                             platform::NotificationCenter::defaultCenter(),
                             [this]() -> IncomingShareEnvironment& { return incomingShares(); }},
                            platform::ProcessInfo::current().arguments);
    const auto registerForRemoteNotifications = [this] {
        // A run that quits after its probes ends before any push could reach it.
        if (pushes_ || options_.quitAfterProbes)
            return;
        // Stored before registering, so a further call finds pushes_ set and keeps the one source.
        // The take captures copies of the service and the token instead of this, and so reads no
        // member while it waits.
        pushes_ = std::make_unique<notifications::RemoteNotificationSource>(
            actor_, *center_,
            [cloud = services_.cloudKitService(), shutdown = shutdown_] {
                return takePushes(*cloud, shutdown);
            },
            appDelegate_);
        pushes_->registerForRemoteNotifications();
    };
    configureNotificationsAndSubscriptions(
        services_, *settings_,
        {*center_, registerForRemoteNotifications,
         [this](std::function<void()> steps) {
             workers_.start([steps = std::move(steps)](const platform::CancellationToken&) { steps(); });
         },
         shutdown_});
    // Posted, not called, so the rendering that led here can finish before the actor is stopped.
    if (options_.quitAfterProbes)
        actor_.post([this] { stopWhenIdle(); });
}

void TandriApp::stopWhenIdle() {
    // Timers do not count: a sync scheduled for later is not waited for. Work
    // away from the main actor does: a share prepared after an acceptance
    // must reach the cloud.
    constexpr double recheckSeconds = 0.02;
    // Both tests are needed: a worker may be done while its result still waits on the main actor,
    // and handling that result can start more work. If either finds something, the check is
    // repeated after 0.02 seconds, about 50 times a second while the process is busy.
    if (workers_.pendingWork().isIdle() && !actor_.hasReadyWork()) {
        actor_.stop();
        return;
    }
    actor_.postAfter(recheckSeconds, [this] { stopWhenIdle(); });
}

// The first link opened may be what creates the scene delegate. The shutdown token goes along so
// that quitting can end the cloud calls made for the link.
void TandriApp::openURL(const std::string& text) {
    openLink(text, *services_.cloudKitService(), sceneDelegate(), shutdown_);
}

// The destructor calls this too, so it must bear running a second time after an explicit call. The
// token is cancelled first, so that calls under it are already ending when the workers are joined;
// otherwise quitting could wait for a slow cloud call. The push source goes next, its take ended
// by the same token, then the unserved view, and the host last.
void TandriApp::stop() {
    shutdown_.cancel();
    workers_.stop();
    pushes_.reset();
    unservedRuntime_.reset();
    host_.stop();
}

} // namespace tandri
