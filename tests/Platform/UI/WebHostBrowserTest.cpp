/*
 * Serves small views from a WebHost, opens them in a real browser through node scripts and takes
 * the scripts' exit status as the verdict. The views print their state into texts, so a script can
 * act on the page and read back what the host made of it. The fixture runs the main actor on a
 * second thread, and the hosts belong to the test bodies, so they are gone before that actor
 * stops. One test stops its host halfway, agreeing on the moment through a file, and another
 * compares address parsers with no host at all.
 */
#include "Platform/Foundation/Json.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/UI/Color.h"
#include "Platform/UI/Pasteboard.h"
#include "Platform/UI/Views.h"
#include "Platform/UI/WebHost.h"
#include "tests/Platform/Foundation/WebAddressCases.h"
#include "tests/Platform/UI/RequireBrowserTools.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace platform::ui;

namespace {

struct Comment {
    std::string id;
    std::string text;

    bool operator==(const Comment&) const = default;
};

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const auto& text : texts)
        out += (out.empty() ? "" : "|") + text;
    return out;
}

// A comment thread with a draft field: the partner's comments arrive above
// the field, sending clears it, and every text the field's binding was given
// is shown, so the page can tell what reached the host.
struct CommentThread {
    Node body(ViewContext& context) const {
        auto comments = context.state("comments", std::vector<Comment>{});
        auto draft = context.state("draft", std::string());
        auto heard = context.state("heard", std::vector<std::string>{});
        auto focused = context.state("focused", false);
        // A hand-made binding takes the place of draft.binding() so that each write from the page
        // is logged as well. Send sets draft directly, which bypasses this setter.
        Binding<std::string> field([draft] { return draft.get(); },
                                   [draft, heard](std::string value) {
                                       auto all = heard.get();
                                       all.push_back(value);
                                       heard.set(all);
                                       draft.set(std::move(value));
                                   });
        std::vector<Node> rows = forEach(
            comments.get(), [](const Comment& comment) { return comment.id; },
            [](const Comment& comment) { return text(comment.text); });
        rows.push_back(textField("Comment", field, focused.binding()));
        rows.push_back(button("Send", [comments, draft] {
                           auto all = comments.get();
                           // The size before the append numbers the id: the first comment sent is
                           // own0, and after one from the partner the next is own2. Comments are
                           // never removed, so no number comes twice.
                           all.push_back({"own" + std::to_string(all.size()), draft.get()});
                           comments.set(all);
                           draft.set("");
                       }).accessibilityIdentifier("send"));
        rows.push_back(button("Partner", [comments] {
                           auto all = comments.get();
                           const std::string id = "partner" + std::to_string(all.size());
                           // Inserting at the front pushes the existing rows and the field down by
                           // one while their keys stay the same, which puts the field's typed text
                           // and focus to the test.
                           all.insert(all.begin(), {id, "from " + id});
                           comments.set(all);
                       }).accessibilityIdentifier("partner"));
        // Both buttons write the state behind the field's focus binding, so the focus can be moved
        // from the host without a click into the field.
        rows.push_back(button("Focus", [focused] { focused.set(true); }).accessibilityIdentifier("focus"));
        rows.push_back(
            button("Unfocus", [focused] { focused.set(false); }).accessibilityIdentifier("unfocus"));
        rows.push_back(text("draft=" + draft.get()).accessibilityIdentifier("draft"));
        rows.push_back(
            text(focused.get() ? "focused=true" : "focused=false").accessibilityIdentifier("focused"));
        rows.push_back(text("tinted")
                           .foregroundColor(Color::dynamic(0x00aa00, 0x00ff00))
                           .accessibilityIdentifier("tinted"));
        rows.push_back(text("heard=" + joined(heard.get())).accessibilityIdentifier("heard"));
        return vstack(rows, HorizontalAlignment::leading, 8).padding(16);
    }
};

// A page that changes in every way a render can at each step: rows come, go and move by key, texts,
// attributes, colours and icons change, a switch and a menu follow the host, a section comes and goes, and a
// field stays where it is throughout.
struct ChangingPage {
    Node body(ViewContext& context) const {
        auto step = context.state("step", 0);
        auto draft = context.state("draft", std::string("kept"));
        auto on = context.state("on", false);
        auto choice = context.state("choice", std::string("a"));
        const int n = step.get();
        std::vector<std::string> ids;
        // At n = 0 the filter drops i = 0 and 5, and the other six give d, g, b, e, c and f. At n
        // = 1 it drops 1 and 6, and the rest give only a and e, several times over. The first
        // click thus removes five rows, adds a and keeps e.
        for (int i = 0; i < 8; ++i)
            if ((n * 7 + i * 3) % 5 != 0)
                ids.push_back(std::string(1, char('a' + (i * (n + 3)) % 8)));
        std::sort(ids.begin(), ids.end());
        // The letters are the row keys, so repeats have to go; unique only drops equal neighbours
        // and needs the sort before it.
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        // Steps 1, 4, 7 and so on run backwards, so rows that are kept can also change places.
        if (n % 3 == 1)
            std::reverse(ids.begin(), ids.end());
        std::vector<Node> rows = forEach(
            ids, [](const std::string& id) { return id; },
            [n](const std::string& id) {
                // Odd steps add quotes, an ampersand and angle brackets, which would break a page
                // that took them as markup, and turn the icon. A kept row thus changes its
                // contents under the same key.
                return hstack(nodes(text("row " + id + (n % 2 ? " \"odd\" & <step>" : "")),
                                    symbolImage(n % 2 ? "chevron.left" : "chevron.right")))
                    .accessibilityIdentifier("row-" + id);
            });
        // The field sits in the middle: at index 3 of six rows for n = 0, between d and e, and at
        // index 1 of two for n = 1, between e and a.
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(rows.size() / 2),
                    textField("Draft", draft.binding()).accessibilityIdentifier("field"));
        rows.push_back(
            toggle("Switch", Binding<bool>([on] { return on.get(); }, [on](bool value) { on.set(value); }))
                .accessibilityIdentifier("switch"));
        rows.push_back(picker("Choice", choice.binding(), {{"a", "A"}, {"b", "B"}, {"c", "C"}}));
        // Steps 2, 6, 10 and so on have the section, so it comes with one click and goes with the
        // next.
        if (n % 4 == 2)
            rows.push_back(
                vstack(nodes(text("section"), button("Inside", [] {}))).accessibilityIdentifier("section"));
        rows.push_back(text("step=" + std::to_string(n))
                           .foregroundColor(n % 2 ? Color::dynamic(0x00aa00, 0x00ff00)
                                                  : Color::dynamic(0xaa0000, 0xff0000))
                           .accessibilityIdentifier("step"));
        // One click changes the step, the switch and the menu together, so the page must also
        // follow controls that the person did not touch.
        rows.push_back(button("Next",
                              [step, on, choice] {
                                  step.set(step.get() + 1);
                                  on.set(!on.get());
                                  choice.set(std::string(1, char('a' + (step.get() % 3))));
                              })
                           .disabledIf(false)
                           .accessibilityIdentifier("next"));
        return vstack(rows, HorizontalAlignment::leading, 8 + n % 2).padding(16);
    }
};

// A real page in the system's Chromium, driven by a script of web/tests,
// against a host on a main actor of its own.
class WebHostBrowserTest : public ::testing::Test {
protected:
    // A skip or fatal failure inside requireBrowserTools only returns from that helper, so the
    // outcome is checked here before a thread is started.
    void SetUp() override {
        browsertools::requireBrowserTools();
        if (IsSkipped() || HasFatalFailure())
            return;
        thread = std::thread([this] { actor.run(); });
    }
    // GoogleTest calls this even after SetUp skipped, when there is no thread to join. Otherwise
    // the actor is stopped first, because join waits until its run() returns.
    void TearDown() override {
        if (!thread.joinable())
            return;
        actor.stop();
        thread.join();
    }
    // A host that does not start fails the test before node is launched. A script that exits with
    // anything but 0 fails it with the script's output as the message.
    void runScript(WebHost& host, const std::string& script) {
        const bool started = host.start();
        EXPECT_TRUE(started);
        if (!started)
            return;
        const auto [status, output] = browsertools::runNode(browsertools::sourceRoot(), script, {host.url()});
        EXPECT_EQ(status, 0) << output;
    }

    platform::MainActor actor;
    std::thread thread;
};

TEST_F(WebHostBrowserTest, TextFieldsKeepWhatThePersonTypesAndFollowTheHost) {
    WebHost host(
        actor, [] { return view(CommentThread{}); }, EnvironmentValues{});
    runScript(host, "web/tests/text-fields.mjs");
}

TEST_F(WebHostBrowserTest, EachChangeLeavesThePageAsTheWholeTreeWouldAndKeepsTheElementsItKept) {
    WebHost host(
        actor, [] { return view(ChangingPage{}); }, EnvironmentValues{});
    runScript(host, "web/tests/tree-changes.mjs");
}

// Asks the page to open each address in turn, as an alert's button would.
struct OpenButton {
    std::vector<platform::Url> urls;
    Node body(ViewContext& context) const {
        // The opener and the addresses are copied into the closure, so a later click needs nothing
        // from this view object.
        return button("Open",
                      [open = context.environment(openURLKey), urls = urls] {
                          for (const auto& url : urls)
                              open(url);
                      })
            .accessibilityIdentifier("open");
    }
};

TEST_F(WebHostBrowserTest, ANoticeShowsAsTextAndAClickOrACloseReachesTheHost) {
    // The button needs the host, which does not exist yet while its own builder is being passed
    // in. The pointer is set below, before the host starts, and is read only on a click.
    WebHost* shown = nullptr;
    WebHost host(
        actor,
        [&shown] {
            return vstack({button("Notify",
                                  [&shown] {
                                      // The tags are there to be seen: a page that took the notice
                                      // as markup would show a bold word instead of the brackets.
                                      shown->showNotice({"comment-1", "Anna", "<b>Dinner?</b>"});
                                      shown->setDocumentTitle("(1) Tandri");
                                  })
                               .accessibilityIdentifier("notify"),
                           link(text("Site"), *platform::Url::parse("https://tandri.app/site")),
                           link(text("Plain"), *platform::Url::parse("http://tandri.app/plain")),
                           view(OpenButton{{*platform::Url::parse("http://tandri.app/plain"),
                                            *platform::Url::parse("https://tandri.app/download")}})});
        },
        EnvironmentValues{});
    shown = &host;
    // Each handler leaves its own title with the id it was given, such as "opened comment-1", so
    // the page shows which one ran and for which notice. Only the second removes the notice
    // itself.
    host.setNoticeHandlers({[&host](const std::string& id) {
                                host.setDocumentTitle("opened " + id);
                                return true;
                            },
                            [&host](const std::string& id) {
                                host.removeNotice(id);
                                host.setDocumentTitle("closed " + id);
                                return true;
                            }});
    runScript(host, "web/tests/notices.mjs");
}

// A wide button inside an area that drags after 20 points; the counts show
// what reached the host.
struct DragPad {
    Node body(ViewContext& context) const {
        auto taps = context.state("taps", 0);
        auto drags = context.state("drags", 0);
        auto moves = context.state("moves", 0);
        // At 300 by 80 the button is wide enough for a pointer to travel past the 20 points and
        // still be released over it, where a tap might otherwise count. moves and drags count the
        // calls of the gesture's two callbacks and ignore the sizes.
        return vstack({text("taps " + std::to_string(taps.get()) + " drags " + std::to_string(drags.get()) +
                            " moves " + std::to_string(moves.get())),
                       button(text("Pad").frame(300, 80), [taps] { taps.set(taps.get() + 1); })
                           .accessibilityIdentifier("pad")})
            .onDrag(DragGesture{[moves](Size) { moves.set(moves.get() + 1); },
                                [drags](Size) { drags.set(drags.get() + 1); }, 20});
    }
};

TEST_F(WebHostBrowserTest, APointerDragsOnlyPastTheMinimumDistanceAndThenTapsNothing) {
    WebHost host(
        actor, [] { return view(DragPad{}); }, EnvironmentValues{});
    runScript(host, "web/tests/drag.mjs");
}

// A text to share with the count of completed copies, and an editor with a
// paste button and the item count of every paste.
struct ClipboardPage {
    Node body(ViewContext& context) const {
        const ShareSheetAction share = context.environment(shareSheetKey);
        auto copies = context.state("copies", 0);
        auto draft = context.state("draft", std::string());
        auto pastes = context.state("pastes", std::vector<std::string>{});
        // Every paste is counted, an empty one too, but only one with items replaces the draft,
        // and then with the first item. A paste of two items and then an empty one show "pastes 2
        // 0" and leave the draft from the first.
        const auto onPaste = [draft, pastes](std::vector<std::string> items) {
            auto all = pastes.get();
            all.push_back(std::to_string(items.size()));
            pastes.set(all);
            if (!items.empty())
                draft.set(items.front());
        };
        std::string counts;
        for (const auto& count : pastes.get())
            counts += " " + count;
        // The offered text holds tags and an ampersand, and the report a line break and characters
        // outside ASCII, so wrong escaping or encoding would change what arrives on the clipboard.
        return vstack({button("Offer",
                              [share, copies] {
                                  share.present("<b>key</b> & letter",
                                                [copies] { copies.set(copies.get() + 1); });
                              })
                           .accessibilityIdentifier("offer"),
                       text("copies " + std::to_string(copies.get())).accessibilityIdentifier("copies"),
                       textEditor("Paste here", draft.binding()),
                       pasteButton(onPaste).accessibilityIdentifier("paste"),
                       text("pastes" + counts).accessibilityIdentifier("pastes"),
                       text("draft=" + draft.get()).accessibilityIdentifier("draft"),
                       button("Copy report",
                              [] { Pasteboard::general().setString("Tandri pairing report\n<b>x</b> · 日"); })
                           .accessibilityIdentifier("copy-report")},
                      HorizontalAlignment::leading, 8)
            .padding(16);
    }
};

TEST_F(WebHostBrowserTest, TheSharePanelAndThePasteButtonUseThePagesClipboardOrFallBackToTheField) {
    WebHost host(
        actor, [] { return view(ClipboardPage{}); }, EnvironmentValues{});
    // This script also takes a folder for screenshots, which runScript has no way to pass.
    ASSERT_TRUE(host.start());
    const auto screenshots = browsertools::screenshotsFolder();
    const auto [status, output] = browsertools::runNode(browsertools::sourceRoot(), "web/tests/clipboard.mjs",
                                                        {host.url(), screenshots.string()});
    EXPECT_EQ(status, 0) << output;
}

// Asks the page to open one address, and counts the asks.
struct AskingButton {
    platform::Url url;
    std::string identifier;
    Node body(ViewContext& context) const {
        auto asked = context.state("asked", 0);
        return vstack({button("Open " + identifier,
                              [open = context.environment(openURLKey), url = url, asked] {
                                  // The count rises whatever came of the call, so an address that
                                  // was not opened can be told from a click that never reached the
                                  // host.
                                  open(url);
                                  asked.set(asked.get() + 1);
                              })
                           .accessibilityIdentifier(identifier),
                       text("asked " + std::to_string(asked.get()))});
    }
};

// A backslash ends the host for a browser but not for a lenient parser,
// which reads github.com here.
TEST_F(WebHostBrowserTest, AnAddressReadWithAnotherHostIsNeitherLinkedNorOpened) {
    // The literal holds a single backslash. A lenient parser takes all that stands before the @ as
    // user information; a browser reads the backslash as a slash, so the host ends there.
    const auto hostile = *platform::Url::parse("https://evil.example\\@github.com/x.dmg");
    WebHost host(
        actor,
        [hostile] {
            // The second address is only spelled unusually: upper case and the default port 443
            // leave the host the same for both kinds of parser. It guards against a check that
            // refuses too much.
            return vstack(
                {link(text("Hostile"), hostile), view(AskingButton{hostile, "open-hostile"}),
                 view(AskingButton{*platform::Url::parse("HTTPS://GITHUB.COM:443/x.dmg"), "open-sound"})});
        },
        EnvironmentValues{});
    runScript(host, "web/tests/open-checked.mjs");
}

// Every address the web-address check takes is read by the browser's parser,
// and by node's, with the host the check read, in the form it hands on.
TEST(WebAddressBrowserTest, TheBrowserReadsEveryCheckedAddressWithTheCheckedHost) {
    browsertools::requireBrowserTools();
    if (IsSkipped() || HasFatalFailure())
        return;
    platform::json::Json taken = platform::json::Json::array();
    // Refused addresses are left out, since only an accepted one promises a host. For the others
    // the script gets the original text, the serialized form and the host to compare.
    for (const auto& c : webaddresscases::cases())
        if (const auto url = platform::Url::parseWebAddress(c.text))
            taken.push_back({{"text", c.text}, {"serialized", url->absoluteString}, {"host", url->host}});
    // Without this, a check that refused nearly everything would leave the script almost nothing
    // to compare and the test would still pass.
    ASSERT_GT(taken.size(), 10u);
    const auto [status, output] =
        browsertools::runNode(browsertools::sourceRoot(), "web/tests/url-reading.mjs", {taken.dump()});
    EXPECT_EQ(status, 0) << output;
}

// A tap counter and a field, in the given locale's language.
struct TapCounter {
    std::string locale;
    Node body(ViewContext& context) const {
        auto taps = context.state("taps", 0);
        auto draft = context.state("draft", std::string());
        return vstack({button("Tap", [taps] { taps.set(taps.get() + 1); }).accessibilityIdentifier("tap"),
                       text("taps " + std::to_string(taps.get())).accessibilityIdentifier("count"),
                       textField("Note", draft.binding())},
                      HorizontalAlignment::leading, 8)
            .padding(16)
            .environmentValue(localeKey, locale);
    }
};

class StoppedHostBrowserTest : public WebHostBrowserTest,
                               public ::testing::WithParamInterface<const char*> {};

TEST_P(StoppedHostBrowserTest, APageWhoseHostStoppedSaysSoOnceAndTakesNoMoreTaps) {
    const std::string language = GetParam();
    // Held by pointer so that the host can be destroyed while the script is still running.
    auto host = std::make_unique<WebHost>(
        actor, [language] { return view(TapCounter{language == "chinese" ? "zh_Hans" : "en_US"}); },
        EnvironmentValues{});
    ASSERT_TRUE(host->start());
    const auto screenshots = browsertools::screenshotsFolder();
    // The name carries the language, so the two runs do not share a file. One left by an earlier
    // run is removed, as it would end the wait below at once and stop the host too early.
    const auto ask = screenshots / ("stopped-" + language + ".ask");
    std::filesystem::remove(ask);
    // runNode returns only when the script has ended, so it gets a thread of its own while this
    // one waits to stop the host. The host's address is read before node starts, thus before the
    // script can ask for the stop.
    auto script = std::async(std::launch::async, [&] {
        return browsertools::runNode(browsertools::sourceRoot(), "web/tests/stopped.mjs",
                                     {host->url(), language, screenshots.string()});
    });
    // The page asks for the stop once it has been heard; a script that ended early asks nothing.
    while (!std::filesystem::exists(ask) &&
           script.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    }
    // Destroying the host is the stop under test. The actor runs on until TearDown, and get()
    // below waits for the script to finish with the page that is left.
    host.reset();
    std::filesystem::remove(ask);
    const auto [status, output] = script.get();
    EXPECT_EQ(status, 0) << output;
}

// The generator ends each test's name with its language instead of an index.
INSTANTIATE_TEST_SUITE_P(Languages, StoppedHostBrowserTest, ::testing::Values("english", "chinese"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace

TEST_F(WebHostBrowserTest, ALongListBuildsItsRowsAsThePageScrollsDownToTheLast) {
    // Each value is its own index, so a row's key and text tell its place: the last one is "row
    // 999".
    std::vector<int> rows(1000);
    for (int i = 0; i < 1000; ++i)
        rows[i] = i;
    WebHost host(
        actor,
        [rows] {
            return list(nodes(lazyForEach(
                            rows, [](int row) { return std::to_string(row); },
                            [](int row) { return text("row " + std::to_string(row)).padding(10); })))
                .accessibilityIdentifier("long-list");
        },
        EnvironmentValues{});
    runScript(host, "web/tests/long-list.mjs");
}
