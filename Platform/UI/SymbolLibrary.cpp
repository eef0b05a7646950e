/*
 * Looks up SVG text by symbol name in a table built from web assets on the first call and kept
 * from then on. A name that is not in the table gives an empty string.
 */
#include "Platform/UI/SymbolLibrary.h"

#include "Platform/UI/WebAssets.h"

#include <map>
#include <sstream>

namespace platform::ui {
namespace {

std::map<std::string, std::string, std::less<>> loadSymbols() {
    std::map<std::string, std::string, std::less<>> svgs;
    std::istringstream lines(std::string(webAsset("symbols.txt").value_or("")));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string name, icon;
        fields >> name >> icon;
        const auto svg = webAsset("icons/" + icon + ".svg");
        // An entry whose icon has no asset is left out, and so reads like an unmapped name.
        if (!svg)
            continue;
        std::string text(*svg);
        // Inline SVG must begin at its tag, so a prolog before it is cut off.
        if (const auto start = text.find("<svg"); start != std::string::npos)
            text.erase(0, start);
        // Of two lines with one name, the first wins.
        svgs.emplace(name, std::move(text));
    }
    return svgs;
}

} // namespace

std::string symbolSvg(std::string_view systemName) {
    static const auto symbols = loadSymbols();
    const auto found = symbols.find(systemName);
    return found == symbols.end() ? std::string() : found->second;
}

} // namespace platform::ui
