// The accept-invite sheet after a pasted 1 MB chat export with the letter
// near its end: 50 edits, each an input event carrying the whole text as the
// page sends it, then a render and the page's HTML. Against, in the same run,
// the work an edit cannot avoid: the text assigned, one look for the link and
// the HTML of a hand-built layer with the same editor, status and button.
#include "Platform/Foundation/MainActor.h"
#include "Platform/UI/HeadlessDriver.h"
#include "Platform/UI/HtmlRenderer.h"
#include "Platform/UI/Views.h"
#include "SecondsTaken.h"
#include "Tandri/Sharing/ShareInvitationLinkPolicy.h"
#include "Tandri/Views/Pairing/AcceptInviteLinkSheet.h"
#include "Tandri/Views/Style/ViewEnvironment.h"
#include "tests/Tandri/Views/Style/ViewSettingsFixture.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

using namespace platform::ui;

namespace {

constexpr int editCount = 50;
constexpr std::size_t exportBytes = 1024 * 1024;

std::string chatExport() {
    const char* lines[] = {
        "[2026-12-01 09:14] Mia: Did you see the photos? https://example.com/album/%d\n",
        "[2026-12-01 09:15] Leo: 看到了！周末一起去爬山吧 https://example.cn/trail/%d\n",
        "[2026-12-01 09:16] Mia: Sure, see the map https://maps.example.org/route?id=%d\n",
        "[2026-12-01 09:17] Leo: 好的，我来订票。\n",
    };
    std::string text;
    text.reserve(exportBytes + 512);
    for (int i = 0; text.size() < exportBytes - 400; ++i) {
        char line[160];
        std::snprintf(line, sizeof line, lines[i % 4], i);
        text += line;
    }
    text +=
        "[2026-12-02 20:00] Mia: Let's share our calendars with Tandri.\n1. Install it and open it once: "
        "https://apps.apple.com/cn/app/id6740251193\n2. Copy this link and paste it on the Us tab in Tandri "
        "(or tap it on your iPhone): https://www.icloud.com/share/0Ab_bench#CoupleSpace\n3. After accepting, "
        "tap Send Invite Back and send it to me.\n[2026-12-02 20:01] Leo: 收到！\n";
    return text;
}

// The text of edit i: typing one letter at the end, then taking it back.
std::string edited(const std::string& text, int edit) {
    return edit % 2 ? text + "x" : text;
}

tandri::AcceptInviteLinkSheet sheet() {
    return {[](const std::string&, const platform::CancellationToken&) {
                return tandri::AcceptInviteLinkSheet::LookupResult{
                    tandri::ShareInvitationLinkPolicy::Failure::other("")};
            },
            [](const std::string&) { return std::optional<std::string>{}; },
            [](const platform::CancellationToken&) { return std::vector<std::string>{}; },
            [](const platform::cloudkit::ShareMetadata&) {}};
}

// The editor, the status row and the button, as the sheet draws them, without the sheet.
PresentedLayer handBuiltLayer(std::string& text) {
    using namespace tandri::ShareInvitationLinkPolicy;
    const InputState state = inputState(text);
    const bool found = state.kind() == InputState::Kind::found;
    PresentedLayer layer;
    layer.tree =
        vstack({textEditor("", Binding<std::string>([&text] { return text; }, [](std::string) {})),
                hstack({symbolImage(found ? "checkmark.circle.fill" : "exclamationmark.circle.fill"),
                        platform::ui::text(found ? "Invite link found\n" + state.url() : "No invite link")}),
                button(label("Open Invite", "envelope.open"), [] {}).disabledIf(!found)});
    return layer;
}

} // namespace

int main() {
    const std::string pasted = chatExport();
    platform::MainActor actor;
    actor.setManualMode(true);
    EnvironmentValues values;
    values.set(tandri::settingsKey, makeViewSettings(tandri::AppLanguage::english));
    HeadlessDriver driver(
        actor, [] { return view(sheet()); }, values);
    const std::string editor = *driver.find("accept-invite-input");
    driver.runtime().dispatch(UiEvent{editor, UiEventKind::input, pasted});
    driver.runUntilIdle();
    if (driver.readText(*driver.find("accept-invite-status")).rfind("Invite link found", 0) != 0) {
        std::fprintf(stderr, "the sheet did not find the letter's link\n");
        return 1;
    }

    std::size_t oursBytes = 0;
    std::size_t baselineBytes = 0;
    double ours = 0;
    double baseline = 0;
    for (int edit = 0; edit < editCount; ++edit) {
        // Both sides get the text as the page sends it: a new string per event.
        std::string sentToOurs = edited(pasted, edit);
        std::string sentToBaseline = edited(pasted, edit);
        inTurn(
            edit,
            [&] {
                ours += secondsTaken([&] {
                    driver.runtime().dispatch(UiEvent{editor, UiEventKind::input, std::move(sentToOurs)});
                    actor.runUntilIdle();
                    oursBytes += HtmlRenderer::render(driver.runtime().layers()).size();
                });
            },
            [&] {
                baseline += secondsTaken([&] {
                    std::string text = std::move(sentToBaseline);
                    baselineBytes += HtmlRenderer::render({handBuiltLayer(text)}).size();
                });
            });
    }
    benchmark::DoNotOptimize(oursBytes);
    benchmark::DoNotOptimize(baselineBytes);
    std::printf("%d edits of a %zu-byte paste: sheet %.3f s, editor, status and button alone %.3f s\n",
                editCount, pasted.size(), ours, baseline);
    std::printf("ratio accept_invite_typing %.2f goal <=1.5\n", ours / baseline);
    return 0;
}
