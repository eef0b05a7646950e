#include "Tandri/Calendar/CurrentKeyBook.h"

#include "Tandri/Calendar/CalendarFixtures.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace tandri {
namespace {

using Mirrors = CurrentKeyBook::Mirrors;
using Keys = CurrentKeyBook::Keys;

Keys keysOf(const Mirrors& mirrors, const Keys& held) {
    Keys keys = held;
    for (const auto& mirror : mirrors)
        keys.insert(mirror->mirrorKey);
    return keys;
}

Mirrors mirrorsNamed(const std::string& prefix, int count) {
    Mirrors mirrors;
    for (int i = 0; i < count; ++i)
        mirrors.push_back(test_support::mirror(prefix + std::to_string(i), 1740000000 + i));
    return mirrors;
}

// Each case turns the last call's mirrors (the very objects, mostly) into
// the next call's; the book must answer what a set made afresh holds, and a
// set nothing changed is the one handed out last time.
TEST(CurrentKeyBookTest, PatchedKeysAreTheKeysMadeAfreshHoweverTheMirrorsMoved) {
    using Change = std::function<void(Mirrors&, Keys&)>;
    struct Case {
        const char* name;
        Change change;
    };
    const auto edit = [](std::size_t at) {
        return [at](Mirrors& m, Keys&) { m[at] = std::make_shared<EventMirror>(*m[at]); };
    };
    const Case cases[] = {
        {"nothing", [](Mirrors&, Keys&) {}},
        {"one made again with its key", edit(5)},
        {"one under another key", [](Mirrors& m, Keys&) { m[3] = test_support::mirror("other", 1); }},
        {"one added in front",
         [](Mirrors& m, Keys&) { m.insert(m.begin(), test_support::mirror("new", 1)); }},
        {"one removed", [](Mirrors& m, Keys&) { m.erase(m.begin() + 7); }},
        {"the last removed", [](Mirrors& m, Keys&) { m.pop_back(); }},
        {"one moved to the end", [](Mirrors& m, Keys&) { std::rotate(m.begin(), m.begin() + 1, m.end()); }},
        {"more added in front than are looked ahead",
         [](Mirrors& m, Keys&) {
             const Mirrors added = mirrorsNamed("front", 12);
             m.insert(m.begin(), added.begin(), added.end());
         }},
        {"most of them new", [](Mirrors& m, Keys&) { m = mirrorsNamed("m", 30); }},
        {"two of one key", [](Mirrors& m, Keys&) { m.push_back(test_support::mirror(m[0]->mirrorKey, 1)); }},
        {"a held key", [](Mirrors&, Keys& held) { held.insert("held"); }},
        {"a mirror taking a held key's place",
         [](Mirrors& m, Keys& held) {
             held.insert(m[2]->mirrorKey);
             m.erase(m.begin() + 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentKeyBook book;
        Mirrors mirrors = mirrorsNamed("m", 20);
        Keys held;
        const auto first = book.keys(mirrors, held);
        c.change(mirrors, held);
        const auto second = book.keys(mirrors, held);
        EXPECT_EQ(*second, keysOf(mirrors, held));
        // The book kept this call's very list: the same again is no change.
        if (second->size() == held.size() + mirrors.size()) {
            EXPECT_EQ(book.keys(mirrors, held), second);
        }
        // And once more from there, as the next run would.
        mirrors.erase(mirrors.begin());
        EXPECT_EQ(*book.keys(mirrors, held), keysOf(mirrors, held));
        if (std::string(c.name) == "nothing") {
            EXPECT_EQ(second, first);
        }
    }
}

} // namespace
} // namespace tandri
