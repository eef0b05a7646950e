#pragma once

namespace tandri {

// Every fixed text of the pairing screens is a pair: the Chinese literal under
// a Chinese app language, else the English one.
struct TextPairs {
    bool chinese = false;

    const char* operator()(const char* english, const char* chineseText) const {
        return chinese ? chineseText : english;
    }
};

} // namespace tandri
