/*
 * Checks a selection of rows that is kept from one list to the next and is told which keys
 * changed. Each case starts from the same six mirrors and applies its steps in turn to one kept
 * selection. After each step a new selection works from the same list without any knowledge, and
 * its picks and its rows per key are the expected answer.
 */
#include "Tandri/Calendar/KeptRowSelection.h"

#include "tests/Tandri/Calendar/CalendarFixtures.h"

#include <functional>
#include <gtest/gtest.h>

namespace tandri::test_support {
namespace {

using Rows = KeptRowSelection<EventMirror>::Rows;
using Mirrors = std::vector<std::shared_ptr<EventMirror>>;

// The test's own list keeps owning the mirrors, so steps can go on editing them after the rows
// have been handed over.
Rows rowsOf(const Mirrors& mirrors) {
    return Rows(mirrors.begin(), mirrors.end());
}

// Copies the keys out of plain pointers, which are valid just as long as the list still owns the
// mirrors.
std::vector<std::string> keysOf(const std::vector<const EventMirror*>& picked) {
    std::vector<std::string> keys;
    for (const EventMirror* mirror : picked)
        keys.push_back(mirror->mirrorKey);
    return keys;
}

// Every step edits the list or its rows and tells the keys it changed; after
// each, the kept selection picks what a fresh one picks and files each key's
// rows as it does, wherever the edit falls: in the start the lists share,
// where they part, or after.
TEST(KeptRowSelectionTest, AKeptSelectionPicksAfterEachStepWhatAFreshOnePicks) {
    const auto late = [](const EventMirror& mirror) {
        return mirror.occurrenceStartDate > unixDate(10 * oneDay);
    };
    // Edits the row in place, so its pointer stays the same and the returned key is what tells the
    // selection about the change.
    const auto move = [](Mirrors& rows, std::size_t at, double day) {
        rows[at]->occurrenceStartDate = unixDate(day * oneDay);
        return std::vector<std::string>{rows[at]->mirrorKey};
    };
    using Step = std::function<std::optional<std::vector<std::string>>(Mirrors&)>;
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases{
        {"a row moved inside the shared start",
         {[&](Mirrors& rows) { return move(rows, 1, 2); }, [&](Mirrors& rows) { return move(rows, 4, 20); }}},
        {"a row removed, then one after it moved",
         {[](Mirrors& rows) {
              rows.erase(rows.begin() + 2);
              return std::vector<std::string>{};
          },
          [&](Mirrors& rows) { return move(rows, 3, 30); }}},
        {"a row removed and one after it moved at once", {[&](Mirrors& rows) {
             // Removing m12 shifts the rest, so index 2 is now m14. Moved to day 1, it is no
             // longer picked and m16 remains alone.
             rows.erase(rows.begin() + 1);
             return move(rows, 2, 1);
         }}},
        {"a row added at the end and one moved before it", {[&](Mirrors& rows) {
             rows.push_back(mirror("new", 15 * oneDay));
             return move(rows, 0, 25);
         }}},
        {"the first row replaced by a new object of its key", {[](Mirrors& rows) {
             // No key is told: the selection has to notice the new object by itself and pick m1,
             // now on day 40.
             rows[0] = mirror(rows[0]->mirrorKey, 40 * oneDay);
             return std::vector<std::string>{};
         }}},
        {"two rows swapped", {[](Mirrors& rows) {
             // The picks stay m12, m14, m16, as m14 still comes between the other two.
             std::swap(rows[2], rows[3]);
             return std::vector<std::string>{};
         }}},
        {"every row gone, then one back",
         {[](Mirrors& rows) {
              rows.clear();
              return std::vector<std::string>{};
          },
          [](Mirrors& rows) {
              rows.push_back(mirror("back", 12 * oneDay));
              return std::vector<std::string>{};
          }}},
        {"a move not told as a key, with no keys to tell", {[&](Mirrors& rows) {
             // The key from move is dropped. An absent list, unlike an empty one, says that the
             // changes are unknown, so m3 on day 22 must still be found.
             move(rows, 2, 22);
             return std::nullopt;
         }}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mirrors rows;
        for (int day : {1, 12, 3, 14, 5, 16})
            rows.push_back(mirror("m" + std::to_string(day), day * oneDay));
        KeptRowSelection<EventMirror> kept{&EventMirror::mirrorKey};
        // Fills the kept selection before the first step; no keys can be told yet.
        kept.picked(rowsOf(rows), std::nullopt, late);
        for (std::size_t step = 0; step < c.steps.size(); ++step) {
            SCOPED_TRACE(step);
            const auto changed = c.steps[step](rows);
            KeptRowSelection<EventMirror> fresh{&EventMirror::mirrorKey};
            const auto expected = keysOf(fresh.picked(rowsOf(rows), std::nullopt, late));
            EXPECT_EQ(keysOf(kept.picked(rowsOf(rows), changed, late)), expected);
            for (const auto& row : rows) {
                const auto filed = kept.filedUnder(row->mirrorKey);
                const auto freshFiled = fresh.filedUnder(row->mirrorKey);
                // The round brackets matter: with braces this would build vectors of two iterators
                // instead of copying the rows.
                EXPECT_EQ(std::vector(filed.begin(), filed.end()),
                          std::vector(freshFiled.begin(), freshFiled.end()))
                    << row->mirrorKey;
            }
        }
    }
}

} // namespace
} // namespace tandri::test_support
