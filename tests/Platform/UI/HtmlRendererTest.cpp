/*
 * Checks the HTML written for view trees. A headless driver builds layers from a tree function, L0
 * for the root and L1 onwards for what is shown above it, and the renderer turns the layers into
 * one string. The large table compares whole strings, so the order of classes and attributes
 * counts; later tests look for the pieces that matter to them. Ids in the data attributes extend
 * the layer's id by child index, as in L0.1, and name the node that a control belongs to.
 */
#include "Platform/UI/HtmlRenderer.h"

#include "Platform/UI/HeadlessDriver.h"
#include "Platform/UI/PictureStore.h"
#include "Platform/UI/SymbolLibrary.h"
#include "Platform/UI/Views.h"
#include "tests/Platform/UI/OnePixelPng.h"

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

// Makes a new actor and driver for each call, so no state passes from one tree to the next. The
// actor is declared first and therefore outlives the driver, and the layers are rendered while the
// driver still exists.
std::string renderOnce(std::function<Node()> root) {
    platform::MainActor actor;
    actor.setManualMode(true);
    HeadlessDriver driver(actor, std::move(root));
    return HtmlRenderer::render(driver.runtime().layers());
}

// The whole page of a tree drawn in fixed colours only, so with no colour tokens.
std::string page(const std::string& rootLayer) {
    // Both :root blocks, the light and the dark one, are empty. A Color::dynamic anywhere in a
    // tree would fill them and break the comparison for its row.
    return R"html(<div id="app"><style id="tokens">:root{}@media (prefers-color-scheme: dark){:root{}}</style>)html"
           R"html(<div class="root-layer" id="L0">)html" +
           rootLayer + "</div></div>";
}

// A date picker's pieces: a field the page steps, the text between fields, the stepper.
std::string segment(const std::string& unit, const std::string& text, bool enabled = true) {
    // A disabled field loses just its tabindex and stays a spinbutton. The text is written twice,
    // as the spoken value and as the content. Nothing is escaped here, so callers must pass plain
    // text.
    return R"html(<span class="dps" role="spinbutton")html" +
           std::string(enabled ? R"html( tabindex="0")html" : "") + R"html( data-unit=")html" + unit +
           R"html(" aria-valuetext=")html" + text + R"html(">)html" + text + "</span>";
}
std::string literal(const std::string& text) {
    return R"html(<span class="dpl">)html" + text + "</span>";
}
// The argument is raw attribute text put into both buttons: empty, or " disabled" with its leading
// space. Up steps by 1 and down by -1. The buttons are hidden from accessibility and left out of
// the tab order, as the fields themselves take the focus.
std::string stepper(const std::string& disabled) {
    return R"html(<span class="dpk" aria-hidden="true"><button class="b" tabindex="-1" data-step="1")html" +
           disabled + R"html(><span class="sy">)html" + symbolSvg("chevron.up") +
           R"html(</span></button><button class="b" tabindex="-1" data-step="-1")html" + disabled +
           R"html(><span class="sy">)html" + symbolSvg("chevron.down") + "</span></button></span>";
}

// Each row: a small tree and the HTML it must give, texts and attribute values
// escaped; a wrong class, style or attribute changes what the browser shows.
TEST(HtmlRendererTest, EachNodeKindAndModifierGivesItsExactHtml) {
    struct Case {
        const char* name;
        std::function<Node()> tree;
        std::string rootLayer;
    };
    // A fixed zone keeps the expected dates and times the same on a machine in any other zone.
    const platform::Calendar calendar(platform::TimeZone::gmt());
    // Seconds are counted from the start of 2001 in GMT: 31 days make 2678400, nine hours 32400
    // and five minutes 300, so 2711100 in all.
    const platform::Date morning{31 * 86400 + 9 * 3600 + 5 * 60}; // 2001-02-01 09:05 GMT
    const Color ink = Color::fixed(Rgb{1, 2, 3});
    // Holds each of the five characters that have to be escaped. It goes in as a title, a value, a
    // placeholder, an identifier and more, so a place that forgets to escape fails its row.
    const std::string evil = "<i>\"Tom\" & 'Jerry'</i>";
    // The trees may capture the locals above by reference because they are run in the loop at the
    // end of this test. Icons in the expected text come from symbolSvg, so a redrawn symbol does
    // not change these rows.
    const Case cases[] = {
        // node kinds
        {"vstack",
         [] {
             // Leading alignment turns into flex-start across the stack, and the spacing of 4 into
             // its gap.
             return vstack({text("a"), text("b")}, HorizontalAlignment::leading, 4);
         },
         R"html(<div class="v" style="gap:4px;align-items:flex-start;"><span class="t">a</span>)html"
         R"html(<span class="t">b</span></div>)html"},
        {"hstack taking the width for its spacer",
         [] {
             // The spacer makes the stack itself take the width, shown by gw. With no spacing
             // given the gap is 8px. The spacer's 10 goes out as a custom property, while a spacer
             // without a length, in a later row, has no style at all.
             return hstack({text("a"), spacer(10)}, VerticalAlignment::bottom);
         },
         R"html(<div class="h gw" style="gap:8px;align-items:flex-end;"><span class="t">a</span>)html"
         R"html(<div class="sp" style="--sp:10px;"></div></div>)html"},
        {"zstack", [] { return zstack({text("a")}, Alignment::topLeading()); },
         R"html(<div class="z" style="justify-items:flex-start;align-items:flex-start;">)html"
         R"html(<span class="t">a</span></div>)html"},
        {"a zstack holding a shape takes its frame's whole size, which asks nothing of the stack around it; "
         "a "
         "line leaves the size to the rest",
         [] {
             // The circle gives the first zstack gw and fill-h. Its frame has a fixed size, so
             // neither the frame nor the outer stack is marked as holding something greedy. The
             // line in the second zstack adds no such class.
             return vstack({zstack({shape(Shape::circle()), text("A")}).frame(56, 56),
                            zstack({shape(Shape::line()), text("B")})});
         },
         R"html(<div class="v" style="gap:8px;align-items:center;">)html"
         R"html(<div class="f" style="width:56px;flex:none;height:56px;">)html"
         R"html(<div class="z gw fill-h" style="justify-items:center;align-items:center;">)html"
         R"html(<div class="shape" style="border-radius:50%;background:currentColor;"></div>)html"
         R"html(<span class="t">A</span></div></div>)html"
         R"html(<div class="z" style="justify-items:center;align-items:center;">)html"
         R"html(<div class="shape line"></div><span class="t">B</span></div></div>)html"},
        {"texts",
         [&] {
             // A limit of one line is a class of its own, while three lines become a line clamp in
             // the style. Selectable text adds a further class.
             return vstack({text(evil).lineLimitTo(1).textSelectable(), text("b").lineLimitTo(3)});
         },
         R"html(<div class="v" style="gap:8px;align-items:center;">)html"
         R"html(<span class="t one sel">&lt;i&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/i&gt;</span>)html"
         R"html(<span class="t" style="-webkit-line-clamp:3;">b</span></div>)html"},
        {"a text that may shrink to fit", [] { return text("Week").lineLimitTo(1).minimumScale(0.75); },
         R"html(<span class="t one" data-min-scale="0.75">Week</span>)html"},
        {"label", [&] { return label(evil, "chevron.left"); },
         R"html(<span class="lb"><span class="sy">)html" + symbolSvg("chevron.left") +
             R"html(</span>)html"
             R"html(<span class="t">&lt;i&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/i&gt;</span></span>)html"},
        {"symbol", [] { return symbolImage("chevron.left"); },
         R"html(<span class="sy" data-symbol="chevron.left">)html" + symbolSvg("chevron.left") +
             R"html(</span>)html"},
        {"shapes",
         [&] {
             // CornerRadii{1, 2, 3, 4} comes out as 1px 4px 3px 2px. CSS goes clockwise from the
             // top left, so the struct's order is top left, bottom left, bottom right, top right.
             // A stroke is drawn as an inset shadow, which takes no room in the layout, but on a
             // line it is the top border. The dash pattern only turns that border from solid to
             // dashed; its lengths are not written. A shape without a fill takes the text colour.
             return vstack(
                 {shape(Shape::roundedRectangle(CornerRadii{1, 2, 3, 4}).filled(ink).stroked(ink, 2)),
                  shape(Shape::roundedRectangle(6)), shape(Shape::circle()), shape(Shape::capsule()),
                  shape(Shape::line().stroked(ink, 1, {2, 2})), shape(Shape::line().stroked(ink, 0.5))});
         },
         R"html(<div class="v" style="gap:8px;align-items:center;">)html"
         R"html(<div class="shape" style="border-radius:1px 4px 3px 2px;background:rgb(1 2 3);box-shadow:inset 0 0 0 2px rgb(1 2 3);"></div>)html"
         R"html(<div class="shape" style="border-radius:6px;background:currentColor;"></div>)html"
         R"html(<div class="shape" style="border-radius:50%;background:currentColor;"></div>)html"
         R"html(<div class="shape" style="border-radius:9999px;background:currentColor;"></div>)html"
         R"html(<div class="shape line" style="border-top:1px dashed rgb(1 2 3);"></div>)html"
         R"html(<div class="shape line" style="border-top:0.5px solid rgb(1 2 3);"></div></div>)html"},
        {"buttons",
         [&] {
             // The stack's children get the ids L0.0 and L0.1. A disabled button still carries its
             // data-tap, with the disabled attribute after it. The role adds a class next to the
             // one for the style.
             return vstack({button(
                                evil, [] {}, ButtonRole::destructive)
                                .buttonStyled(ButtonStyleKind::bordered)
                                .disabledIf(true),
                            button("b", [] {}).buttonStyled(ButtonStyleKind::borderedProminent)});
         },
         R"html(<div class="v" style="gap:8px;align-items:center;">)html"
         R"html(<button class="b b-bordered destructive" data-tap="L0.0" disabled>)html"
         R"html(<span class="t">&lt;i&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/i&gt;</span></button>)html"
         R"html(<button class="b b-prominent" data-tap="L0.1"><span class="t">b</span></button></div>)html"},
        {"toggle", [&] { return toggle(evil, Binding<bool>::constant(true)).disabledIf(true); },
         R"html(<label class="tg">)html"
         R"html(<span class="t">&lt;i&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/i&gt;</span>)html"
         R"html(<input type="checkbox" data-toggle="L0" checked disabled></label>)html"},
        {"text field and editor",
         [&] {
             // The focus binding is given to the field alone, so the editor has no data-focus. The
             // field's text is an attribute and the editor's is element content, and both have to
             // be escaped. Each control takes the width itself (gw), which the stack around them
             // reports as hg.
             return vstack(
                 {textField(evil, Binding<std::string>::constant(evil), Binding<bool>::constant(true)),
                  textEditor("note", Binding<std::string>::constant(evil)).disabledIf(true)});
         },
         R"html(<div class="v hg" style="gap:8px;align-items:center;">)html"
         R"html(<input class="tf gw" type="text" data-input="L0.0" placeholder="&lt;i&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/i&gt;" data-focus="L0.0" value="&lt;i&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/i&gt;">)html"
         R"html(<textarea class="te gw" data-input="L0.1" placeholder="note" disabled>&lt;i&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/i&gt;</textarea></div>)html"},
        {"segmented picker",
         [&] {
             // The options share the picker's id L0 and are told apart by data-value. The bound
             // "b" matches the second, so that one is checked, and the first says "false" outright
             // rather than leaving the attribute out. The quote inside the first value must not
             // end its attribute.
             return picker(evil, Binding<std::string>::constant("b"), {{"a\"", evil}, {"b", "B"}},
                           PickerStyle::segmented);
         },
         R"html(<div class="seg" role="radiogroup" aria-label="&lt;i&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/i&gt;">)html"
         R"html(<button class="b seg-o" data-select="L0" data-value="a&quot;" aria-checked="false">&lt;i&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/i&gt;</button>)html"
         R"html(<button class="b seg-o" data-select="L0" data-value="b" aria-checked="true">B</button></div>)html"},
        {"links: https opens, as a browser writes it, in a tab that learns nothing of the page; any other "
         "scheme, and an address a browser could read with another host, is inert",
         [] {
             // The first address is normalised: scheme and host in lower case, the default port
             // 443 dropped, and its & escaped. The others become a div without href. In the fifth
             // a browser reads the backslash as a slash, so the host would be evil.example and not
             // github.com. Each address must still parse, since the result is dereferenced at
             // once.
             return vstack({link(text("a"), *platform::Url::parse("HTTPS://GitHub.com:443/a?x=1&y=2")),
                            link(text("b"), *platform::Url::parse("http://github.com/b")),
                            link(text("c"), *platform::Url::parse("ftp://github.com/c")),
                            link(text("d"), *platform::Url::parse("https://github.com/d")).disabledIf(true),
                            link(text("e"), *platform::Url::parse("https://evil.example\\@github.com/e")),
                            link(text("f"), *platform::Url::parse("https://github.com/f?y=\"2\""))});
         },
         R"html(<div class="v" style="gap:8px;align-items:center;">)html"
         R"html(<a class="ln" href="https://github.com/a?x=1&amp;y=2" target="_blank" rel="noopener noreferrer">)html"
         R"html(<span class="t">a</span></a>)html"
         R"html(<div class="ln"><span class="t">b</span></div><div class="ln"><span class="t">c</span></div>)html"
         R"html(<div class="ln"><span class="t">d</span></div><div class="ln"><span class="t">e</span></div>)html"
         R"html(<div class="ln"><span class="t">f</span></div></div>)html"},
        {"menu picker",
         [&] {
             // With no style given a picker is a native select inside its label. Disabling sits on
             // the select, and "b" is marked as selected.
             return picker(evil, Binding<std::string>::constant("b"), {{"a\"", evil}, {"b", "B"}})
                 .disabledIf(true);
         },
         R"html(<label class="pk">)html"
         R"html(<span class="t">&lt;i&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/i&gt;</span>)html"
         R"html(<select data-select="L0" disabled>)html"
         R"html(<option value="a&quot;">&lt;i&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/i&gt;</option>)html"
         R"html(<option value="b" selected>B</option></select></label>)html"},
        {"date pickers",
         [&] {
             return vstack({datePicker(evil, Binding<platform::Date>::constant(morning),
                                       DatePickerComponents::date, calendar),
                            datePicker("t", Binding<platform::Date>::constant(morning),
                                       DatePickerComponents::hourAndMinute, calendar),
                            datePicker("dt", Binding<platform::Date>::constant(morning),
                                       DatePickerComponents::dateAndHourMinute, calendar)
                                .disabledIf(true)});
         },
         R"html(<div class="v" style="gap:8px;align-items:center;"><div class="dp">)html"
         R"html(<span class="t">&lt;i&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/i&gt;</span>)html"
         R"html(<span class="dpf" role="group" aria-label="&lt;i&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/i&gt;")html"
         R"html( data-date="L0.0" data-value="2001-02-01">)html" +
             segment("month", "Feb") + literal(" ") + segment("day", "1") + literal(", ") +
             segment("year", "2001") + stepper("") +
             R"html(</span></div><div class="dp"><span class="t">t</span>)html"
             R"html(<span class="dpf" role="group" aria-label="t" data-date="L0.1" data-value="09:05">)html" +
             segment("hour12", "9") + literal(":") + segment("minute", "05") + literal("\u202F") +
             segment("dayPeriod", "AM") + stepper("") +
             R"html(</span></div><div class="dp"><span class="t">dt</span>)html"
             R"html(<span class="dpf" role="group" aria-label="dt" data-date="L0.2" data-value="2001-02-01T09:05")html"
             R"html( aria-disabled="true">)html" +
             segment("month", "Feb", false) + literal(" ") + segment("day", "1", false) + literal(", ") +
             segment("year", "2001", false) + literal(", ") + segment("hour12", "9", false) + literal(":") +
             segment("minute", "05", false) + literal("\u202F") + segment("dayPeriod", "AM", false) +
             stepper(" disabled") + "</span></div></div>"},
        {"progress",
         [] {
             // A known share is a progress element with a maximum of 1. Without a value there is
             // no such element, just a div with the spin class.
             return vstack({progressView(0.25), progressView()});
         },
         R"html(<div class="v" style="gap:8px;align-items:center;"><div class="pr">)html"
         R"html(<progress max="1" value="0.25"></progress></div><div class="pr spin"></div></div>)html"},
        {"scroll views",
         [&] {
             // The target's identifier, serial and anchor become three attributes, the top anchor
             // being written as "start". The second view has no target and so none of them. The
             // stack gets hg because the scrollers take the width, and hs because they can shrink.
             return vstack({scrollView(text("a")).scrolledTo(ScrollTarget{evil, Alignment::top(), 3}),
                            scrollView(text("b"), Axis::horizontal)});
         },
         R"html(<div class="v hg hs" style="gap:8px;align-items:center;">)html"
         R"html(<div class="sc sc-v gw" data-scroll-to="&lt;i&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/i&gt;" data-scroll-serial="3" data-scroll-anchor="start">)html"
         R"html(<span class="t">a</span></div><div class="sc sc-h gw"><span class="t">b</span></div></div>)html"},
        {"grid",
         [] {
             // Each item is a minmax track, and a maximum that is infinite or left out becomes
             // 1fr. The first item's spacing of 6 is the column gap and the 12 is the row gap. A
             // space follows each track, which is why one stands before the semicolon.
             return lazyVGrid({GridItem{40, infinity, 6}, GridItem{50}}, {text("a")}, 12);
         },
         R"html(<div class="g gw" style="grid-template-columns:minmax(40px,1fr) minmax(50px,1fr) ;column-gap:6px;row-gap:12px;">)html"
         R"html(<span class="t">a</span></div>)html"},
        {"list, form and section",
         [&] {
             // Refreshing adds a button ahead of the list's rows. A form is drawn as a list with
             // one more class, fm. A section with an empty title has no heading element, yet keeps
             // its body even when that is empty too.
             return vstack(
                 {list({text("a")}).refreshable([] {}), form({section(evil, {text("b")}), section("", {})})});
         },
         R"html(<div class="v ht hs" style="gap:8px;align-items:center;"><div class="ls">)html"
         R"html(<button class="b refresh" data-refresh="L0.0" aria-label="Refresh">)html" +
             symbolSvg("arrow.clockwise") +
             R"html(</button><span class="t">a</span></div><div class="ls fm"><section class="sec">)html"
             R"html(<h3 class="sech">&lt;i&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/i&gt;</h3>)html"
             R"html(<div class="secb"><span class="t">b</span></div></section><section class="sec">)html"
             R"html(<div class="secb"></div></section></div></div>)html"},
        {"inset grouped list",
         [] { return list({section("", {text("a")})}).listStyled(ListStyle::insetGrouped); },
         R"html(<div class="ls fm ig"><section class="sec"><div class="secb"><span class="t">a</span></div></section></div>)html"},
        {"list row styles",
         [] {
             // The row insets 8, 0, 4, 1 are top, leading, bottom and trailing, and CSS wants top,
             // right, bottom, left, hence 8px 1px 4px 0px. They sit on a wrapper, so the text's
             // own padding of 2 is kept inside. The two flags add lrc and lrs; the second row has
             // no insets, so it needs no wrapper.
             return list({section("", {text("a")
                                           .padding(EdgeInsets::all(2))
                                           .listRowStyled({EdgeInsets{8, 0, 4, 1}, true, true}),
                                       text("b").listRowStyled({std::nullopt, false, true})})})
                 .listStyled(ListStyle::insetGrouped);
         },
         R"html(<div class="ls fm ig"><section class="sec"><div class="secb">)html"
         R"html(<div class="w lrc lrs" style="padding:8px 1px 4px 0px;"><span class="t" style="padding:2px 2px 2px 2px;">a</span></div>)html"
         R"html(<span class="t lrs">b</span></div></section></div>)html"},
        {"content unavailable", [&] { return contentUnavailable(evil, "chevron.left", "none"); },
         R"html(<div class="cu"><span class="sy">)html" + symbolSvg("chevron.left") +
             R"html(</span><h2 class="cut">&lt;i&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/i&gt;</h2>)html"
             R"html(<span class="t">none</span></div>)html"},
        {"tabs",
         [&] {
             // Only the selected tab's content is drawn, so "first" does not appear. A child
             // without a tab item gets neither a button nor a place in the output. The badge is
             // written just where one is given, and aria-selected just on the chosen button,
             // unlike the segmented picker's aria-checked.
             return tabView(Binding<std::string>::constant("b"),
                            {text("first").tab(TabItem{evil, "chevron.left", "a", evil}),
                             text("second").tab(TabItem{"B", "chevron.left", "b", std::nullopt}),
                             text("untabbed")});
         },
         R"html(<div class="tabs"><div class="tabc"><span class="t">second</span></div>)html"
         R"html(<nav class="tabbar"><button class="b tab" data-select="L0" data-value="a">)html"
         R"html(<span class="sy">)html" +
             symbolSvg("chevron.left") +
             R"html(</span><span class="t">&lt;i&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/i&gt;</span>)html"
             R"html(<span class="badge">&lt;i&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/i&gt;</span></button>)html"
             R"html(<button class="b tab" data-select="L0" data-value="b" aria-selected="true">)html"
             R"html(<span class="sy">)html" +
             symbolSvg("chevron.left") + R"html(</span><span class="t">B</span></button></nav></div>)html"},
        {"navigation stack",
         [&] {
             // Each placement has its own container: leading and trailing items stand on either
             // side of the title in the header, and the bottom item gets a footer after the
             // content. The title is large unless told otherwise.
             return navigationStack(text("body")
                                        .navigationTitled(evil)
                                        .toolbarItem(ToolbarPlacement::topBarLeading, text("l"))
                                        .toolbarItem(ToolbarPlacement::topBarTrailing, text("r"))
                                        .toolbarItem(ToolbarPlacement::bottomBar, text("bottom")));
         },
         R"html(<div class="nav"><header class="navbar"><div class="nl"><span class="t">l</span></div>)html"
         R"html(<h1 class="nt large">&lt;i&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/i&gt;</h1>)html"
         R"html(<div class="nr"><span class="t">r</span></div></header><div class="navc">)html"
         R"html(<span class="t">body</span></div><footer class="navb">)html"
         R"html(<span class="t">bottom</span></footer></div>)html"},
        {"navigation stack with an inline principal",
         [] {
             // The principal item replaces the title's text inside the h1, so "t" is not written,
             // and the inline mode drops the large class. The two side containers are there even
             // when empty, but without a bottom item there is no footer.
             return navigationStack(text("body")
                                        .navigationTitled("t", TitleDisplayMode::inlineTitle)
                                        .toolbarItem(ToolbarPlacement::principal, text("p")));
         },
         R"html(<div class="nav"><header class="navbar"><div class="nl"></div><h1 class="nt">)html"
         R"html(<span class="t">p</span></h1><div class="nr"></div></header><div class="navc">)html"
         R"html(<span class="t">body</span></div></div>)html"},
        {"navigation stack with its bar hidden",
         [] { return navigationStack(text("body").navigationTitled("t").navigationBarHiddenIf()); },
         R"html(<div class="nav"><div class="navc"><span class="t">body</span></div></div>)html"},
        {"navigation stack with nothing for its bar", [] { return navigationStack(text("body")); },
         R"html(<div class="nav"><div class="navc"><span class="t">body</span></div></div>)html"},
        // modifiers
        {"padding",
         [] {
             // Insets are given as top, leading, bottom, trailing and written in the order of CSS,
             // so 1, 2, 3, 4 becomes 1 4 3 2.
             return text("a").padding(EdgeInsets{1, 2, 3, 4});
         },
         R"html(<span class="t" style="padding:1px 4px 3px 2px;">a</span>)html"},
        {"frame",
         [] {
             // The fields are width, height, then least and greatest width, least and greatest
             // height, and the alignment. An infinite maximum becomes a fill class instead of a
             // length. A fixed width also writes flex:none, so that a stack does not stretch or
             // shrink it. Trailing alignment is centred vertically, and that part is left out of
             // the style. The outer stack reports both fills as hg and ht.
             return vstack({text("a").frame(Frame{10, 20, 1, infinity, 2, 30, Alignment::topLeading()}),
                            text("b").frame(Frame{{}, {}, {}, 40, {}, infinity, Alignment::trailing()})});
         },
         R"html(<div class="v hg ht" style="gap:8px;align-items:center;">)html"
         R"html(<div class="f fill-w" style="justify-content:flex-start;align-items:flex-start;width:10px;flex:none;height:20px;min-width:1px;min-height:2px;max-height:30px;">)html"
         R"html(<span class="t">a</span></div>)html"
         R"html(<div class="f fill-h" style="justify-content:flex-end;max-width:40px;">)html"
         R"html(<span class="t">b</span></div></div>)html"},
        {"what holds greedy content through stacks, wrappers and layers says so; what holds none does not",
         [] {
             // The spacer makes the hstack greedy itself (gw), and hg then marks each element
             // around it: the padding's wrapper and both vstacks. A greedy background marks its
             // text in the same way, though it is only a layer. The last text holds nothing greedy
             // and gets no mark.
             return vstack({vstack({hstack({text("a"), spacer()}).opacity(0.5).padding(1)}),
                            text("b").background(text("c").frame(Frame{{}, {}, {}, infinity})),
                            text("d").padding(2)});
         },
         R"html(<div class="v hg" style="gap:8px;align-items:center;">)html"
         R"html(<div class="v hg" style="gap:8px;align-items:center;">)html"
         R"html(<div class="w hg" style="padding:1px 1px 1px 1px;">)html"
         R"html(<div class="h gw" style="gap:8px;align-items:center;opacity:0.5;">)html"
         R"html(<span class="t">a</span><div class="sp"></div></div></div></div>)html"
         R"html(<span class="t rel hg"><div class="layer bg"><div class="f fill-w"><span class="t">c</span></div></div>)html"
         R"html(b</span><span class="t" style="padding:2px 2px 2px 2px;">d</span></div>)html"},
        // A block's card fills the button it labels only if the button and the wrappers between them say that
        // something inside fills the height; a timeline scrolls itself only if what holds it says it may
        // shrink.
        {"a full frame in a button, a scroller in a full frame: what holds them says so",
         [] {
             // The overlay goes into a wrapper around the clipped frame; placed inside the frame,
             // overflow:hidden would cut it too. From there the wrapper and the button carry hg
             // and ht. In the second child the scroller's hs passes through the inner stack and
             // the frame up to the outer stack.
             return vstack(
                 {button(text("a")
                             .frame(Frame{{}, {}, {}, infinity, {}, infinity})
                             .clip(Shape::rectangle())
                             .overlay(text("o")),
                         [] {}),
                  vstack({text("t"), scrollView(text("s"))}).frame(Frame{{}, {}, {}, {}, {}, infinity})});
         },
         R"html(<div class="v hg ht hs" style="gap:8px;align-items:center;">)html"
         R"html(<button class="b b-auto hg ht" data-tap="L0.0"><div class="w rel hg ht">)html"
         R"html(<div class="f fill-w fill-h" style="overflow:hidden;border-radius:0;"><span class="t">a</span></div>)html"
         R"html(<div class="layer ov"><span class="t">o</span></div></div></button>)html"
         R"html(<div class="f fill-h hg hs"><div class="v hg hs" style="gap:8px;align-items:center;">)html"
         R"html(<span class="t">t</span><div class="sc sc-v gw"><span class="t">s</span></div></div></div></div>)html"},
        {"a padding around a frame wraps it, a second padding too",
         [] { return text("a").padding(1).frame(5, 5).padding(2).padding(3); },
         R"html(<div class="w" style="padding:3px 3px 3px 3px;">)html"
         R"html(<div class="w" style="padding:2px 2px 2px 2px;">)html"
         R"html(<div class="f" style="width:5px;flex:none;height:5px;">)html"
         R"html(<span class="t" style="padding:1px 1px 1px 1px;">a</span></div></div></div>)html"},
        {"layers",
         [&] {
             // The background layer stands before the text and the overlays after it in the order
             // of the calls, so a later one lies on top. A background colour is drawn as a filled
             // rectangle. A background shape with neither fill nor stroke gives no layer, so "b"
             // does not even get the rel class. Centred layers need no style.
             return vstack({text("a").background(ink).overlay(text("o"), Alignment::topLeading()),
                            text("b").background(shape(Shape::rectangle())),
                            text("c").overlay(text("p")).overlay(text("q"))});
         },
         R"html(<div class="v" style="gap:8px;align-items:center;"><span class="t rel">)html"
         R"html(<div class="layer bg">)html"
         R"html(<div class="shape" style="border-radius:0;background:rgb(1 2 3);"></div></div>a)html"
         R"html(<div class="layer ov" style="justify-content:flex-start;align-items:flex-start;">)html"
         R"html(<span class="t">o</span></div></span><span class="t">b</span><span class="t rel">c)html"
         R"html(<div class="layer ov"><span class="t">p</span></div><div class="layer ov">)html"
         R"html(<span class="t">q</span></div></span></div>)html"},
        {"clip, shadow, opacity and offset in their order",
         [&] { return text("a").clip(Shape::capsule()).shadow(ink, 3, 1, 2).opacity(0.5).offset(4, 5); },
         R"html(<span class="t" style="overflow:hidden;border-radius:9999px;filter:drop-shadow(1px 2px 3px rgb(1 2 3));opacity:0.5;transform:translate(4px,5px);">a</span>)html"},
        {"each out of order wraps",
         [&] {
             // The row above applies clip, shadow, opacity and offset in that order, and they
             // share one element. Here they come the other way round, so each call after the
             // offset needs a wrapper of its own: four around the span, with the last call
             // outermost. A circle is clipped by clip-path, where the capsule above uses its
             // corner radius.
             return text("a").offset(1, 1).opacity(0.5).shadow(ink, 1, 0, 0).clip(Shape::circle()).padding(1);
         },
         R"html(<div class="w" style="padding:1px 1px 1px 1px;">)html"
         R"html(<div class="w" style="overflow:hidden;clip-path:circle(closest-side);">)html"
         R"html(<div class="w" style="filter:drop-shadow(0px 0px 1px rgb(1 2 3));">)html"
         R"html(<div class="w" style="opacity:0.5;">)html"
         R"html(<span class="t" style="transform:translate(1px,1px);">a</span></div></div></div></div>)html"},
        {"an image takes no layer, font or identifier itself",
         [] {
             // An img element cannot have children, so the overlay needs a wrapper to stand in,
             // and the identifier goes on a wrapper as well. Bytes that are no picture still give
             // an img, but without a data-picture name.
             return vstack({image(platform::dataFromString("not a picture")).overlay(text("o")),
                            image(platform::dataFromString("not a picture")).accessibilityIdentifier("pic")});
         },
         R"html(<div class="v" style="gap:8px;align-items:center;"><div class="w rel">)html"
         R"html(<img class="im" alt=""><div class="layer ov"><span class="t">o</span></div></div>)html"
         R"html(<div class="w" data-ax="pic"><img class="im" alt=""></div></div>)html"},
        // attributes
        {"fonts and colours",
         [&] {
             // The named weights become numbers: medium 500, semibold 600 and bold 700. The
             // monospaced and rounded designs name a system font first and a fallback after it.
             // Turning off hit testing is a style too, not an attribute.
             return vstack({text("a").fontStyle(Font::system(12, FontWeight::bold, FontDesign::serif)),
                            text("b")
                                .fontStyle(Font::system(13, FontWeight::medium, FontDesign::monospaced))
                                .foregroundColor(ink),
                            text("c")
                                .fontStyle(Font::system(14, FontWeight::semibold, FontDesign::rounded))
                                .hitTesting(false)});
         },
         R"html(<div class="v" style="gap:8px;align-items:center;">)html"
         R"html(<span class="t" style="font-size:12px;font-weight:700;font-family:var(--serif);">a</span>)html"
         R"html(<span class="t" style="font-size:13px;font-weight:500;font-family:ui-monospace,monospace;color:rgb(1 2 3);">b</span>)html"
         R"html(<span class="t" style="font-size:14px;font-weight:600;font-family:ui-rounded,var(--sans);pointer-events:none;">c</span></div>)html"},
        {"accessibility",
         [&] {
             // The same selected flag is written as aria-pressed on a button and as aria-selected
             // on a text, as the two roles need different attributes. A hidden text keeps its
             // identifier and its label.
             return vstack(
                 {text("a").accessibilityIdentifier(evil).accessibilityLabel(evil).accessibilityHidden(),
                  button("b", [] {}).accessibilitySelected(true),
                  text("c").accessibilitySelected(true).accessibilityHeader()});
         },
         R"html(<div class="v" style="gap:8px;align-items:center;">)html"
         R"html(<span class="t" data-ax="&lt;i&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/i&gt;" aria-label="&lt;i&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/i&gt;" aria-hidden="true">a</span>)html"
         R"html(<button class="b b-auto" data-tap="L0.1" aria-pressed="true">)html"
         R"html(<span class="t">b</span></button>)html"
         R"html(<span class="t" aria-selected="true" role="heading">c</span></div>)html"},
        {"identity and gestures",
         [&] {
             // An explicit identity takes the place of the child index in the id. It follows "k",
             // and characters outside letters are written as ~ and two hex digits, so < becomes
             // ~3C and a space ~20. The siblings still count by position, as L0.1 and L0.2. Swipe
             // actions share their row's id and are told apart by data-index.
             return vstack(
                 {text("a").identified(evil).onGeometryChangeDo([](Size) {}),
                  text("b").onTap([] {}).onDrag(DragGesture{{}, {}, 20}),
                  text("c").swipeActionsOn({SwipeAction{evil, "trash"}, SwipeAction{"Pin", "pin"}})});
         },
         R"html(<div class="v" style="gap:8px;align-items:center;">)html"
         R"html(<span class="t" data-key="&lt;i&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/i&gt;" data-geometry="L0.k~3Ci~3E~22Tom~22~20~26~20~27Jerry~27~3C~2Fi~3E">a</span>)html"
         R"html(<span class="t" data-tap="L0.1" data-drag="L0.1" data-drag-min="20">b</span><span class="t">c<div class="sw">)html"
         R"html(<button class="b swa" data-swipe="L0.2" data-index="0">&lt;i&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/i&gt;</button>)html"
         R"html(<button class="b swa" data-swipe="L0.2" data-index="1">Pin</button></div></span></div>)html"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(renderOnce(c.tree), page(c.rootLayer)) << c.name;
}

// A date picker writes its text in the locale where it is shown and in its calendar's zone, never the
// browser's: in Chinese on Shanghai time, 23:30 GMT on 1 February is the 2nd at 07:30.
TEST(HtmlRendererTest, ADatePickerWritesItsTextInTheLocaleShownAndItsCalendarsZone) {
    const platform::Calendar shanghai(*platform::TimeZone::named("Asia/Shanghai"));
    const platform::Date lateEvening{31 * 86400 + 23 * 3600 + 30 * 60}; // 2001-02-01 23:30 GMT
    // Draws a date picker and a time picker and returns just the text a reader would see, without
    // the markup.
    const auto segments = [&](const std::string& locale) {
        const std::string html = renderOnce([&] {
            // The locale is set on the stack, so it has to reach both pickers through the
            // environment.
            return vstack({datePicker("d", Binding<platform::Date>::constant(lateEvening),
                                      DatePickerComponents::date, shanghai),
                           datePicker("t", Binding<platform::Date>::constant(lateEvening),
                                      DatePickerComponents::hourAndMinute, shanghai)})
                .environmentValue(localeKey, locale);
        });
        std::string shown;
        // This prefix finds the fields (dps) and the text between them (dpl), but also the group
        // (dpf) and the stepper (dpk) around them.
        for (std::size_t at = html.find("<span class=\"dp"); at != std::string::npos;
             at = html.find("<span class=\"dp", at + 1)) {
            const std::size_t open = html.find('>', at) + 1;
            // The compared text is 17 characters long, closing quote included. The group and the
            // stepper are skipped because they hold further elements and not text.
            if (html.compare(at, 17, "<span class=\"dpf\"") == 0 ||
                html.compare(at, 17, "<span class=\"dpk\"") == 0)
                continue;
            // The pieces hold plain text, so it ends at the next tag.
            shown += html.substr(open, html.find('<', open) - open);
        }
        return shown;
    };
    // The texts of the two pickers follow each other without a gap, so the time begins right after
    // the date: "Feb 2, 2001" and "7:30" give "20017:30". Chinese uses the 24-hour form and has no
    // AM.
    EXPECT_EQ(segments("zh_Hans"), "2001年2月2日07:30");
    EXPECT_EQ(segments("en_US"), "Feb 2, 20017:30\u202FAM");
}

TEST(HtmlRendererTest, SheetsAndAlertsAreLayersAboveTheRootAndColourTokensComeFirst) {
    const std::string evil = "<i>\"Tom\" & 'Jerry'</i>";
    const Color token = Color::dynamic(0x102030, 0xA0B0C0);
    const std::string html = renderOnce([&] {
        // The alert is presented from inside the sheet and still becomes a layer of its own, L2,
        // after the sheet's L1. The same colour is used twice, once at half opacity, to show that
        // both uses share one variable.
        return text("a").foregroundColor(token).present(sheet(Binding<bool>::constant(true), [&] {
            return text("s")
                .foregroundColor(token.withOpacity(0.5))
                .present(alert(evil, Binding<bool>::constant(true),
                               {AlertButton{"Delete", ButtonRole::destructive}, AlertButton{evil}}, evil));
        }));
    });
    // The variable holds bare channels, 0x102030 being 16 32 48, so each use can add its own
    // opacity after a slash. The style element stands before the layers that use it. The sheet's
    // backdrop carries data-dismiss and the alert's does not, so an alert offers just its buttons.
    EXPECT_EQ(
        html,
        R"html(<div id="app"><style id="tokens">:root{--c-102030-a0b0c0:16 32 48;})html"
        R"html(@media (prefers-color-scheme: dark){:root{--c-102030-a0b0c0:160 176 192;}}</style>)html"
        R"html(<div class="root-layer" id="L0"><span class="t" style="color:rgb(var(--c-102030-a0b0c0));">a</span></div>)html"
        R"html(<div class="modal" id="L1"><div class="backdrop" data-dismiss="L1"></div>)html"
        R"html(<div class="sheet"><span class="t" style="color:rgb(var(--c-102030-a0b0c0) / 0.5);">s</span></div></div>)html"
        R"html(<div class="modal alert" id="L2"><div class="backdrop"></div><div class="dialog" role="alertdialog">)html"
        R"html(<h2>&lt;i&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/i&gt;</h2><p>&lt;i&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/i&gt;</p>)html"
        R"html(<div class="abs"><button class="b ab destructive" data-alert="L2" data-index="0">Delete</button>)html"
        R"html(<button class="b ab" data-alert="L2" data-index="1">&lt;i&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/i&gt;</button>)html"
        R"html(</div></div></div></div>)html");
}

TEST(HtmlRendererTest, APushedPageCoversThePageUnderItWithItsBackButtonInTheBar) {
    platform::MainActor actor;
    actor.setManualMode(true);
    HeadlessDriver driver(actor, [] {
        return navigationLink(text("More"), [] { return text("p").navigationTitled("Page"); });
    });
    // The page is built and pushed by the tap, so the layers have to be rendered after it.
    driver.tap(*driver.findText("More"));
    const std::string html = HtmlRenderer::render(driver.runtime().layers());
    EXPECT_NE(html.find(R"html(<div class="modal pushed" id="L1" data-back="L1"><div class="page">)html"),
              std::string::npos)
        << html;
    const auto bar = html.find(R"html(<header class="navbar"><div class="nl"><button)html");
    ASSERT_NE(bar, std::string::npos) << html;
    // Searching from the bar's start compares places within this page. A missing back button would
    // give npos, the largest value, and fail the check.
    EXPECT_LT(html.find("‹ Back", bar), html.find("Page</h1>", bar));
}

TEST(HtmlRendererTest, EveryTextIsEscaped) {
    const std::string evil = "<script>alert(\"x\")</script> & 'quoted'";
    const std::string html = renderOnce([&] {
        // The same text goes through element content, an identifier, a label, a placeholder, a
        // field's value and a picker's title and option. The option's value would close its
        // attribute and open a tag if its quote were kept.
        return vstack({text(evil), button(evil, [] {}).accessibilityIdentifier(evil).accessibilityLabel(evil),
                       textField(evil, Binding<std::string>::constant(evil)),
                       picker(evil, Binding<std::string>::constant("a"), {{"a\"><b>", evil}})});
    });
    // The renderer writes no script element itself, so a single match would come from unescaped
    // text.
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("\"><b>"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &#39;quoted&#39;"),
              std::string::npos);
}

TEST(HtmlRendererTest, ColourTokensBecomeVariablesWithADarkVariantAndFixedColoursStayFixed) {
    const std::string html = renderOnce([] {
        return hstack({text("a").foregroundColor(Color::dynamic(0x1E2233, 0xE9EAF0)),
                       shape(Shape::circle().filled(Color::fixed(Rgb{31, 122, 132}))).frame(5, 5)});
    });
    // Each pair of hex digits becomes a decimal channel: 1E, 22, 33 are 30, 34, 51. The light
    // value stands in the plain :root and the dark one, 233 234 240, in the media query under the
    // same name.
    EXPECT_NE(html.find("--c-1e2233-e9eaf0:30 34 51;"), std::string::npos);
    EXPECT_NE(html.find("@media (prefers-color-scheme: dark){:root{--c-1e2233-e9eaf0:233 234 240;"),
              std::string::npos);
    EXPECT_NE(html.find("color:rgb(var(--c-1e2233-e9eaf0))"), std::string::npos);
    EXPECT_NE(html.find("background:rgb(31 122 132)"), std::string::npos);
    // The shape has a fixed frame of 5 by 5, so the stack holds nothing greedy and has no further
    // class.
    EXPECT_NE(html.find("class=\"h\""), std::string::npos);
    // Channels below 16, such as 00, 0A and 0F, need a leading zero in the name. Without it
    // different colours could end up with the same variable.
    const std::string small =
        renderOnce([] { return text("b").foregroundColor(Color::dynamic(0x000A0F, 0xF0FF05)); });
    EXPECT_NE(small.find("color:rgb(var(--c-000a0f-f0ff05))"), std::string::npos) << "two digits a channel";
}

TEST(HtmlRendererTest, ControlsCarryTheirNodeIdsAndSheetsTheirLayer) {
    bool shown = true;
    const std::string html = renderOnce([&] {
        // The button is the root of its layer, so its id is L0 with no index after it. The sheet
        // is shown because its binding reads true, and becomes L1.
        return button("Go", [] {})
            .disabledIf(true)
            .present(sheet(Binding<bool>([&] { return shown; }, [&](bool v) { shown = v; }),
                           [] { return symbolImage("chevron.left"); }));
    });
    EXPECT_NE(html.find("data-tap=\"L0\" disabled"), std::string::npos);
    EXPECT_NE(html.find("data-dismiss=\"L1\""), std::string::npos);
    EXPECT_NE(html.find("<svg"), std::string::npos) << "symbols are inline SVG";
}

TEST(HtmlRendererTest, APictureIsNamedByItsContentAndKeptInTheSharedStore) {
    const platform::Data picture = onePixelPng();
    // Both images have the same content, so they must carry the same name.
    const std::string html = renderOnce([&] { return vstack({image(picture), image(picture)}); });
    const std::string hash = contentHash(picture);
    const std::string element = "<img class=\"im\" data-picture=\"" + hash + "\" alt=\"\">";
    // Two equal elements side by side show that neither image got an attribute or a wrapper that
    // the other lacks.
    EXPECT_NE(html.find(element + element), std::string::npos) << html;
    // Rendering has put the picture into the store, which is shared by the whole process, and its
    // type was found from the bytes, as the tree never names one.
    EXPECT_EQ(PictureStore::shared().find(hash), (StoredPicture{picture, "image/png"}));
    EXPECT_NE(renderOnce([] {
                  return image(platform::dataFromString("not a picture"));
              }).find("<img class=\"im\" alt=\"\">"),
              std::string::npos)
        << "no name for what is no picture";
}

} // namespace

TEST(HtmlRendererTest, EscapingReplacesEachSpecialCharacterWhereverItStands) {
    // In steps of eight bytes, "&2345678" has its special character first and "1234567&" last in a
    // step, while "12345678<" has it in the rest after one full step. The text of exactly 24
    // characters is three full steps with nothing to replace. The accented text has bytes above
    // 0x7F, which must pass through unchanged and not be taken for special characters.
    const struct {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"<", "&lt;"},
        {"a&", "a&amp;"},
        {"&&b", "&amp;&amp;b"},
        {"\"'>", "&quot;&#39;&gt;"},
        {"x<y>z", "x&lt;y&gt;z"},
        // Longer texts go over eight bytes a step: a special character at either end of a step.
        {"&2345678", "&amp;2345678"},
        {"1234567&", "1234567&amp;"},
        {"12345678<", "12345678&lt;"},
        {"0123456789abcdef'", "0123456789abcdef&#39;"},
        {"a text of twenty-four ch", "a text of twenty-four ch"},
        {"résumé «quoted» & more", "résumé «quoted» &amp; more"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HtmlRenderer::escape(c.text), c.escaped) << c.text;
}
