/*
 * Writes the share panel as one string, escaping the shared text, the hint and both button titles.
 * The buttons carry the layer's id under different attributes, which is how the page tells copy
 * from cancel.
 */
#include "Platform/UI/HtmlSharePanel.h"

#include "Platform/UI/HtmlElement.h"
#include "Platform/UI/HtmlRenderer.h"

namespace platform::ui {

std::string sharePanelHtml(const PresentedLayer& layer) {
    const std::string id = layer.id();
    const auto& buttons = layer.request.alertButtons;
    // Button 0 is the copy title and button 1 the cancel title; a shorter list leaves the button
    // in place with an empty label.
    const auto title = [&buttons](std::size_t index) {
        return index < buttons.size() ? HtmlRenderer::escape(buttons[index].title) : std::string();
    };
    return "<div class=\"modal share\" id=\"" + id +
           "\"><div class=\"backdrop\"></div><div class=\"share-panel\" role=\"dialog\"><textarea "
           "class=\"share-text\" readonly" +
           htmlAttribute("data-share-text", id) + ">" + HtmlRenderer::escape(layer.request.sharedText) +
           "</textarea><p class=\"share-hint\" hidden>" + HtmlRenderer::escape(layer.request.alertMessage) +
           "</p><div class=\"abs\"><button class=\"b ab\"" + htmlAttribute("data-share-copy", id) + ">" +
           title(0) + "</button><button class=\"b ab\"" + htmlAttribute("data-share-cancel", id) + ">" +
           title(1) + "</button></div></div></div>";
}

} // namespace platform::ui
