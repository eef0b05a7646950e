#pragma once

// The date picker served in a real page, for the browser tests and the click
// benchmark: a host that shows the picked date and a comment-like text.

#include "Platform/Foundation/MainActor.h"
#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/Views.h"
#include "Platform/UI/WebHost.h"
#include "Tandri/Calendar/DateFormatterCache.h"
#include "Tandri/Views/Calendar/HierarchicalDatePickerSheet.h"
#include "Tandri/Views/Style/ViewEnvironment.h"
#include "tests/Platform/UI/BrowserTools.h"
#include "tests/Tandri/Views/Style/ViewSettingsFixture.h"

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
        // The shared formatter, as the app's views take theirs: making one costs more than the click.
        const auto& day = tandri::lookUpFormatDateFormatter("yyyy-MM-dd", "en_US", *calendar);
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

using browsertools::missingBrowserTools;
using browsertools::runNode;

} // namespace datepickerpage
