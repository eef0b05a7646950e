/*
 * Splits the head of an HTTP request into method, target and headers, and answers lookups on the
 * result. completeLength tells how many bytes parse needs, and parse gives up the whole head at
 * the first malformed line. Header names are stored in lower case and compared exactly, so lookups
 * must pass lower case too. Query names and values stay as sent, with no percent-decoding.
 */
#include "Platform/UI/HttpRequestHead.h"

#include <algorithm>
#include <cctype>

namespace platform::ui {
namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool isToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    });
}

} // namespace

std::string HttpRequestHead::path() const {
    return target.substr(0, target.find('?'));
}

// The first matching parameter wins. With the target "/a?x&y=2", "x" gives an empty string, since
// it is present without a value, "y" gives "2" and "z" gives nothing.
std::optional<std::string> HttpRequestHead::queryValue(std::string_view name) const {
    const auto question = target.find('?');
    if (question == std::string::npos)
        return std::nullopt;
    std::string_view rest = std::string_view(target).substr(question + 1);
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        const auto equals = pair.find('=');
        if (pair.substr(0, equals) == name)
            return std::string(equals == std::string_view::npos ? std::string_view()
                                                                : pair.substr(equals + 1));
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    }
    return std::nullopt;
}

// A repeated header reads as absent here, so no caller acts on one of two conflicting values;
// hasHeader still reports it.
std::optional<std::string> HttpRequestHead::header(std::string_view lowerCaseName) const {
    std::optional<std::string> found;
    for (const auto& [name, value] : headers)
        if (name == lowerCaseName) {
            if (found)
                return std::nullopt;
            found = value;
        }
    return found;
}

bool HttpRequestHead::hasHeader(std::string_view lowerCaseName) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return header.first == lowerCaseName; });
}

std::optional<std::size_t> HttpRequestHead::completeLength(std::string_view buffer) {
    const auto end = buffer.find("\r\n\r\n");
    // The 4 takes in the blank line: "GET / HTTP/1.1" has 14 characters, so the match is at 14 and
    // the length is 18.
    return end == std::string_view::npos ? std::nullopt : std::optional<std::size_t>(end + 4);
}

std::optional<HttpRequestHead> HttpRequestHead::parse(std::string_view head) {
    HttpRequestHead result;
    std::size_t lineStart = 0;
    bool first = true;
    while (lineStart < head.size()) {
        const auto lineEnd = head.find("\r\n", lineStart);
        if (lineEnd == std::string_view::npos)
            return std::nullopt;
        const std::string_view line = head.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        if (line.empty())
            break;
        // Lines are split at CR LF pairs, so a lone CR or LF would stay inside one. The explicit
        // length 3 keeps the leading NUL in the searched set.
        if (line.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos)
            return std::nullopt;
        if (first) {
            first = false;
            const auto space = line.find(' ');
            // Exactly two spaces are allowed. In "GET /a?b=1 HTTP/1.1" they lie at 3 and 10, so
            // the target is the 6 characters from 4.
            const auto second = line.find(' ', space + 1);
            if (space == std::string_view::npos || second == std::string_view::npos ||
                line.find(' ', second + 1) != std::string_view::npos)
                return std::nullopt;
            result.method = line.substr(0, space);
            result.target = line.substr(space + 1, second - space - 1);
            const std::string_view version = line.substr(second + 1);
            if (!isToken(result.method) || result.target.empty() || result.target.front() != '/' ||
                (version != "HTTP/1.1" && version != "HTTP/1.0"))
                return std::nullopt;
            continue;
        }
        const auto colon = line.find(':');
        // A space is no token character, so a name with a space before its colon and a
        // continuation line that starts with a space are both refused.
        if (colon == std::string_view::npos || !isToken(line.substr(0, colon)))
            return std::nullopt;
        std::string name(line.substr(0, colon));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        result.headers.emplace_back(std::move(name), std::string(trimmed(line.substr(colon + 1))));
    }
    // Still set when the head is empty or opens with a blank line: there was no request line.
    if (first)
        return std::nullopt;
    return result;
}

} // namespace platform::ui
