/*
 * Builds the page by string concatenation: render walks the layers in the order given, wraps them
 * in the markup their kind calls for and lets one shared HtmlNodeWriter write the trees. That
 * writer gathers colour tokens as it goes, so the style element can be made only after the last
 * layer, though it stands first in the page. Alert texts pass through escape, a thin wrapper
 * around appendEscaped, which copies ordinary text in long runs.
 */
#include "Platform/UI/HtmlRenderer.h"

#include "Platform/UI/HtmlElement.h"
#include "Platform/UI/HtmlNodeWriter.h"
#include "Platform/UI/HtmlSharePanel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace platform::ui {
namespace {

// The backdrop has no data-dismiss, unlike a swipeable sheet's. A button is known by the layer's
// id and its position in alertButtons, so the index holds only against that same list in that same
// order.
std::string alertLayer(const PresentedLayer& layer, const std::string& id) {
    std::string buttons;
    const auto& alertButtons = layer.request.alertButtons;
    for (std::size_t i = 0; i < alertButtons.size(); ++i)
        buttons += "<button class=\"b ab" +
                   std::string(alertButtons[i].role == ButtonRole::destructive ? " destructive" : "") + "\"" +
                   htmlAttribute("data-alert", id) + htmlAttribute("data-index", std::to_string(i)) + ">" +
                   HtmlRenderer::escape(alertButtons[i].title) + "</button>";
    return "<div class=\"modal alert\" id=\"" + id +
           "\"><div class=\"backdrop\"></div><div class=\"dialog\" role=\"alertdialog\"><h2>" +
           HtmlRenderer::escape(layer.request.alertTitle) + "</h2><p>" +
           HtmlRenderer::escape(layer.request.alertMessage) + "</p><div class=\"abs\">" + buttons +
           "</div></div></div>";
}

} // namespace

std::string HtmlRenderer::escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

// text must not view into out, since appending may move out's buffer.
void HtmlRenderer::appendEscaped(std::string& out, std::string_view text) {
    const auto entity = [](char c) -> const char* {
        switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        case '\'':
            return "&#39;";
        default:
            return nullptr;
        }
    };
    // Whether any of the eight bytes is one of the five: a byte equal to c
    // turns to zero under the xor, and (x - 1) & ~x sets its high bit.
    const auto holdsSpecial = [](std::uint64_t word) {
        constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
        std::uint64_t found = 0;
        for (const unsigned char c : {'&', '<', '>', '"', '\''}) {
            const std::uint64_t x = word ^ (ones * c);
            // The subtraction can borrow from a zero byte and so mark the byte above it too, but
            // that takes a true match first, so the yes-or-no answer stays exact.
            found |= (x - ones) & ~x & highs;
        }
        return found != 0;
    };
    // Runs without a special character, most of any page, go over whole, eight bytes a step.
    std::size_t start = 0;
    // start is the first byte not yet copied, at the next one to look at. For "a<b" the match at 1
    // copies "a", adds "&lt;" and sets start to 2; the last append brings "b".
    std::size_t at = 0;
    while (at < text.size()) {
        if (std::uint64_t word = 0; at + 8 <= text.size()) {
            std::memcpy(&word, text.data() + at, 8);
            if (!holdsSpecial(word)) {
                at += 8;
                continue;
            }
        }
        for (const std::size_t end = std::min(at + 8, text.size()); at < end; ++at)
            if (const char* replacement = entity(text[at])) {
                out.append(text.substr(start, at - start));
                out += replacement;
                start = at + 1;
            }
    }
    out.append(text.substr(start));
}

std::string HtmlRenderer::render(const std::vector<PresentedLayer>& layers) {
    HtmlNodeWriter writer;
    HtmlFragment body;
    for (const auto& layer : layers) {
        const std::string id = layer.id();
        // Instance 0 is tested before the kind, so it makes a root layer whatever its kind says.
        // The final else takes every kind not named above it as an alert.
        if (layer.instance == 0)
            body += "<div class=\"root-layer\" id=\"" + id + "\">" + writer.node(layer.tree) + "</div>";
        else if (layer.kind == Presentation::Kind::sheet)
            body += "<div class=\"modal\" id=\"" + id + "\"><div class=\"backdrop\"" +
                    (layer.allowsSwipeDismiss ? htmlAttribute("data-dismiss", id) : "") +
                    "></div><div class=\"sheet\">" + writer.node(layer.tree) + "</div></div>";
        else if (layer.kind == Presentation::Kind::push)
            body += "<div class=\"modal pushed\" id=\"" + id + "\"" + htmlAttribute("data-back", id) +
                    "><div class=\"page\">" + writer.node(layer.tree) + "</div></div>";
        else if (layer.kind == Presentation::Kind::sharePanel)
            body += sharePanelHtml(layer);
        else
            body += alertLayer(layer, id);
    }
    return ("<div id=\"app\">" + writer.tokens().styleElement() + std::move(body) + "</div>").text();
}

} // namespace platform::ui
