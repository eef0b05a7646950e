#include "Platform/UI/HtmlRenderer.h"

#include "Platform/UI/HtmlElement.h"
#include "Platform/UI/HtmlNodeWriter.h"
#include "Platform/UI/HtmlSharePanel.h"

namespace platform::ui {
namespace {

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
    // Runs without a special character, most of any text, go over whole.
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t special = text.find_first_of("&<>\"'", start);
        out.append(text.substr(start, special == std::string_view::npos ? special : special - start));
        if (special == std::string_view::npos)
            break;
        switch (text[special]) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += "&#39;";
        }
        start = special + 1;
    }
    return out;
}

std::string HtmlRenderer::render(const std::vector<PresentedLayer>& layers) {
    HtmlNodeWriter writer;
    std::string body;
    for (const auto& layer : layers) {
        const std::string id = layer.id();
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
    return "<div id=\"app\">" + writer.tokens().styleElement() + body + "</div>";
}

} // namespace platform::ui
