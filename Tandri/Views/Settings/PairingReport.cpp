/*
 * Offers a diagnostic report after a failed pairing share and collects it on request. The shared
 * report state ties the two halves together: it picks the button's title, disables the button
 * while a collection runs, and turns a second collection away. The text is built in a worker task,
 * whose completion then fills the pasteboard and moves the state to copied.
 */
#include "Tandri/Views/Settings/PairingReport.h"

#include "Platform/UI/Pasteboard.h"
#include "Platform/UI/Views.h"
#include "Tandri/Views/Pairing/TextPairs.h"

#include <stdexcept>

namespace tandri::PairingReport {

using namespace platform::ui;

namespace {

// The report takes the failure as an exception; one of no known type is named so.
std::string reportText(CloudKitCoupleSpaceService& service, const std::exception_ptr& failure,
                       const PairingShareFailureReport::Device& device) {
    try {
        // Rethrowing a null exception_ptr is undefined, so without a failure the try block ends
        // quietly and the fallback below reports "unknown failure", as it does for a thrown value
        // not derived from std::exception.
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return pairingShareFailureReport(service, error, device).text();
    } catch (...) {
    }
    return pairingShareFailureReport(service, std::runtime_error("unknown failure"), device).text();
}

} // namespace

std::string pairingReportButtonTitle(PairingReportState state, AppLanguage language) {
    const TextPairs t{language == AppLanguage::chinese};
    switch (state) {
    case PairingReportState::idle:
        return t("Copy diagnostic report", "复制诊断信息");
    case PairingReportState::collecting:
        return t("Collecting… (about 10 seconds)", "正在收集…（约 10 秒）");
    case PairingReportState::copied:
        return t("Copied. Paste it to the developer.", "已复制，请粘贴发给开发者。");
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return {};
}

std::optional<Node> pairingReportButton(const SettingsTabPairingState& state, AppLanguage language,
                                        std::function<void()> collect) {
    const auto failure = state.pairingShareFailure.get();
    // A later error from another action changes the message on screen, and the button then goes
    // away although the failure is still recorded.
    if (!failure || state.errorMessage.get() != failure->message)
        return std::nullopt;
    const PairingReportState reportState = state.pairingReportState.get();
    return button(text(pairingReportButtonTitle(reportState, language))
                      .fontStyle(Font::of(TextStyle::footnote, FontWeight::medium)),
                  std::move(collect))
        .buttonStyled(ButtonStyleKind::borderless)
        .disabledIf(reportState == PairingReportState::collecting)
        .accessibilityIdentifier("settings-pairing-report");
}

void collectPairingReport(const SettingsTabPairingState& state,
                          const SettingsTabPairingEnvironment& environment, std::exception_ptr failure,
                          const PairingShareFailureReport::Device& device) {
    // Made first, so the rest of the app uses the same service afterwards.
    auto service = environment.cloudService();
    if (state.pairingReportState.get() == PairingReportState::collecting)
        return;
    // Set before the task starts, so a second call made while it runs returns at the check above.
    state.pairingReportState.set(PairingReportState::collecting);
    // The task holds its own copies of the service handle, the exception pointer and the device,
    // since the caller's may be gone by the time it runs.
    environment.workers.start(
        [service, failure, device](const platform::CancellationToken&) {
            return reportText(*service, failure, device);
        },
        [state](const std::string& text) {
            Pasteboard::general().setString(text);
            state.pairingReportState.set(PairingReportState::copied);
        });
}

} // namespace tandri::PairingReport
