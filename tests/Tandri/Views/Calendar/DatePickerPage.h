#pragma once

// The date picker served in a real page, for the browser tests and the click
// benchmark: a host that shows the picked date and a comment-like text.

#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/Views.h"
#include "Platform/UI/WebHost.h"
#include "Tandri/Views/Calendar/HierarchicalDatePickerSheet.h"
#include "Tandri/Views/Style/ViewEnvironment.h"
#include "tests/Tandri/Views/Style/ViewSettingsFixture.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace datepickerpage {

using namespace platform::ui;

struct DatePickerHost {
    Node body(ViewContext& context) const {
        const auto calendar = tandri::viewCalendar(context);
        platform::DateComponents start;
        start.year = 2026;
        start.month = 3;
        start.day = 15;
        auto selected = context.state("selected", *calendar->date(start));
        auto mode = context.state("mode", tandri::CalendarMode::week);
        auto isPresented = context.state("isPresented", true);
        const auto day =
            platform::DateFormatter::withPattern("yyyy-MM-dd", "en_US", *calendar, calendar->timeZone());
        return vstack(
                   {text("Selected " + day.string(selected.get()) + " " + std::string(rawValue(mode.get()))),
                    text("<script>alert(\"pwned\")</script> & <b>bold</b>"),
                    button("Open picker", [isPresented] { isPresented.set(true); })},
                   HorizontalAlignment::leading, 12)
            .padding(20)
            .present(sheet(isPresented.binding(), [selected, mode] {
                return view(tandri::HierarchicalDatePickerSheet{selected.binding(), mode.binding()});
            }));
    }
};

inline EnvironmentValues environmentFor(tandri::AppLanguage language) {
    EnvironmentValues values;
    values.set(calendarKey, std::shared_ptr<const platform::Calendar>(std::make_shared<platform::Calendar>(
                                *platform::TimeZone::named("Europe/Berlin"), 2)));
    values.set(localeKey, std::string(language == tandri::AppLanguage::chinese ? "zh_Hans" : "en_US"));
    values.set(tandri::settingsKey, makeViewSettings(language));
    return values;
}

// A main actor on its own thread serving the host page.
class ServedDatePicker {
public:
    // The configuration adds routes before the host starts.
    explicit ServedDatePicker(tandri::AppLanguage language,
                              const std::function<void(WebHost&)>& configure = {}) {
        thread_ = std::thread([this] { actor_.run(); });
        host_ = std::make_unique<WebHost>(
            actor_, [] { return view(DatePickerHost{}); }, environmentFor(language));
        if (configure)
            configure(*host_);
        started_ = host_->start();
    }
    ~ServedDatePicker() {
        host_.reset();
        actor_.stop();
        thread_.join();
    }
    bool started() const { return started_; }
    WebHost& host() { return *host_; }

private:
    platform::MainActor actor_;
    std::thread thread_;
    std::unique_ptr<WebHost> host_;
    bool started_ = false;
};

inline bool onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string dir = rest.substr(0, colon);
        if (!dir.empty() && std::filesystem::exists(std::filesystem::path(dir) / name))
            return true;
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    }
    return false;
}

// Why the browser cannot be driven here, if it cannot.
inline std::optional<std::string> missingBrowserTools(const std::filesystem::path& root) {
    if (!onPath("chromium") && !onPath("chromium-browser"))
        return "chromium is not on PATH";
    if (!onPath("node"))
        return "node is not on PATH";
    if (!std::filesystem::exists(root / "node_modules/playwright-core"))
        return "playwright-core is not installed (npm ci)";
    return std::nullopt;
}

inline std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a node script of web/ with the arguments; its exit status and output.
inline std::pair<int, std::string> runNode(const std::filesystem::path& root, const std::string& script,
                                           const std::vector<std::string>& arguments) {
    std::string command = "node " + quoted((root / script).string());
    for (const auto& argument : arguments)
        command += " " + quoted(argument);
    command += " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {-1, "could not start node"};
    std::array<char, 4096> buffer;
    while (const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), read);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

} // namespace datepickerpage
