// In-page time from a click on the date picker to the updated text, against a
// page on the same host whose click makes one fetch round trip and then sets
// the same text. Needs chromium and the npm packages (./test installs both).

#include "Platform/Foundation/Json.h"
#include "tests/Tandri/Views/Calendar/DatePickerPage.h"

#include <filesystem>
#include <iostream>

namespace {

// The index starts at 2 because the span already shows March, and the remainder takes December
// back to January. location.search passes the page's own token on to /ping. The body is read to
// its end before the text changes, so a click covers the full round trip.
const char* baselinePage = R"(<!doctype html><html><head><meta charset="utf-8"></head><body>
<button id="next">next</button><span id="month">March</span>
<script>
const months = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September',
                'October', 'November', 'December'];
let index = 2;
document.getElementById('next').addEventListener('click', async () => {
  const response = await fetch('/ping' + location.search, { method: 'POST', body: '{}' });
  await response.text();
  index = (index + 1) % 12;
  document.getElementById('month').textContent = months[index];
});
</script></body></html>)";

} // namespace

int main() {
    const std::filesystem::path root = TANDRI_SOURCE_DIR;
    if (const auto missing = datepickerpage::missingBrowserTools(root)) {
        std::cerr << "ui_click_update: " << *missing << "\n";
        return 1;
    }
    datepickerpage::ServedDatePicker served(tandri::AppLanguage::english, [](platform::ui::WebHost& host) {
        // The baseline comes from the same host as the date picker, so both pages pay the same
        // price for a request.
        host.addRoute("GET", "/baseline", "text/html; charset=utf-8",
                      [](const std::string&) { return baselinePage; });
        host.addRoute("POST", "/ping", "text/plain", [](const std::string&) { return "ok"; });
    });
    if (!served.started()) {
        std::cerr << "ui_click_update: the web host did not start\n";
        return 1;
    }
    // The token goes into the query string, where the page's script picks it up for its own
    // requests.
    const std::string baselineUrl = "http://127.0.0.1:" + std::to_string(served.host().port()) +
                                    "/baseline?token=" + served.host().token();
    const auto [status, output] = datepickerpage::runNode(root, "web/bench/ui-click-update.mjs",
                                                          {served.host().url(), baselineUrl, "50"});
    if (status != 0) {
        std::cerr << output;
        return 1;
    }
    // Whatever the script prints before its result is skipped by starting at the last opening
    // brace. The result must therefore be a flat object, as a nested one would be cut in half.
    // Output without a brace makes substr throw.
    const auto result = platform::json::parse(output.substr(output.rfind('{')));
    const double ui = result.at("ui").get<double>();
    const double baseline = result.at("baseline").get<double>();
    std::cout << "median click to text: date picker " << ui << " ms, fetch baseline " << baseline << " ms\n";
    std::cout << "ratio ui_click_update " << ui / baseline << " goal <=2" << std::endl;
    return 0;
}
