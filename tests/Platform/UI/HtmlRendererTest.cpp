#include "Platform/UI/HtmlRenderer.h"

#include "Platform/UI/HeadlessDriver.h"
#include "Platform/UI/PictureStore.h"
#include "Platform/UI/Views.h"
#include "tests/Platform/UI/OnePixelPng.h"

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

std::string renderOnce(std::function<Node()> root) {
    platform::MainActor actor;
    actor.setManualMode(true);
    HeadlessDriver driver(actor, std::move(root));
    return HtmlRenderer::render(driver.runtime().layers());
}

TEST(HtmlRendererTest, EveryTextIsEscaped) {
    const std::string evil = "<script>alert(\"x\")</script> & 'quoted'";
    const std::string html = renderOnce([&] {
        return vstack({text(evil), button(evil, [] {}).accessibilityIdentifier(evil).accessibilityLabel(evil),
                       textField(evil, Binding<std::string>::constant(evil)),
                       picker(evil, Binding<std::string>::constant("a"), {{"a\"><b>", evil}})});
    });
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
    EXPECT_NE(html.find("--c-1e2233-e9eaf0:30 34 51;"), std::string::npos);
    EXPECT_NE(html.find("@media (prefers-color-scheme: dark){:root{--c-1e2233-e9eaf0:233 234 240;"),
              std::string::npos);
    EXPECT_NE(html.find("color:rgb(var(--c-1e2233-e9eaf0))"), std::string::npos);
    EXPECT_NE(html.find("background:rgb(31 122 132)"), std::string::npos);
    EXPECT_NE(html.find("class=\"h\""), std::string::npos);
}

TEST(HtmlRendererTest, ControlsCarryTheirNodeIdsAndSheetsTheirLayer) {
    bool shown = true;
    const std::string html = renderOnce([&] {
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
    const std::string html = renderOnce([&] { return vstack({image(picture), image(picture)}); });
    const std::string hash = contentHash(picture);
    const std::string element = "<img class=\"im\" data-picture=\"" + hash + "\" alt=\"\">";
    EXPECT_NE(html.find(element + element), std::string::npos) << html;
    EXPECT_EQ(PictureStore::shared().find(hash), (StoredPicture{picture, "image/png"}));
    EXPECT_NE(renderOnce([] {
                  return image(platform::dataFromString("not a picture"));
              }).find("<img class=\"im\" alt=\"\">"),
              std::string::npos)
        << "no name for what is no picture";
}

} // namespace
