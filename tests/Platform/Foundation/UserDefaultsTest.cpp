/*
 * Tests the typed key-value store against real files: values set on one instance are read back
 * through another on the same path, so what is checked came from disk and not from memory. The
 * fixture gives each test a fresh directory and captures the log, so a test can require silence or
 * an exact message. Some tests stage trouble by hand, with a half-written temporary file, a
 * directory in its place or corrupt content, then check what remains on disk and that later writes
 * work. The last one runs the store without a file.
 */
#include "Platform/Foundation/UserDefaults.h"

#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "Platform/Foundation/TemporaryDirectory.h"

#include <algorithm>
#include <bit>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <thread>

using platform::Data;
using platform::Date;
using platform::DefaultsValue;
using platform::UserDefaults;

namespace {

std::string readText(const std::filesystem::path& file) {
    // Binary mode, so that a copy can be compared with the original text byte for byte.
    std::ifstream stream(file, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

void writeText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// Exact equality, down to the bits of a double (NaN and -0.0 included).
bool sameValue(const DefaultsValue& a, const DefaultsValue& b) {
    // Past this check both hold the same alternative, so the std::get calls on b below cannot
    // throw.
    if (a.index() != b.index())
        return false;
    // Plain == would call NaN different from itself and 0.0 the same as -0.0, so the bits are
    // compared instead.
    if (const double* x = std::get_if<double>(&a))
        return std::bit_cast<std::uint64_t>(*x) == std::bit_cast<std::uint64_t>(std::get<double>(b));
    if (const Date* x = std::get_if<Date>(&a))
        return std::bit_cast<std::uint64_t>(x->secondsSinceReferenceDate) ==
               std::bit_cast<std::uint64_t>(std::get<Date>(b).secondsSinceReferenceDate);
    return a == b;
}

// All 256 byte values in order. Many of them are not valid UTF-8 on their own, so the file cannot
// simply hold them as text.
Data everyByte() {
    Data data;
    for (int byte = 0; byte < 256; ++byte)
        data.push_back(static_cast<std::uint8_t>(byte));
    return data;
}

// The order of the members matters: file is built from directory, and attachment from log. They
// are destroyed in reverse, so the attachment goes before the sink and the directory.
class UserDefaultsTest : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    std::filesystem::path file = directory / "defaults.json";
    std::shared_ptr<platform::CapturingLogSink> log = std::make_shared<platform::CapturingLogSink>();
    platform::LogSinkAttachment attachment{log};
};

} // namespace

TEST_F(UserDefaultsTest, EveryTypeRoundTripsExactlyThroughTheFile) {
    using limits = std::numeric_limits<double>;
    // The harder cases: 3.0 must come back as a double and not as an integer, and NaN and the
    // infinities need a form of their own because JSON has no numbers for them.
    const std::pair<std::string, DefaultsValue> cases[] = {
        {"true", true},
        {"false", false},
        {"zero", std::int64_t{0}},
        {"int64 min", std::numeric_limits<std::int64_t>::min()},
        {"int64 max", std::numeric_limits<std::int64_t>::max()},
        {"tenth", 0.1},
        {"third", 1.0 / 3.0},
        {"whole double", 3.0},
        {"negative zero", -0.0},
        {"max double", limits::max()},
        {"smallest subnormal", limits::denorm_min()},
        {"nan", limits::quiet_NaN()},
        {"infinity", limits::infinity()},
        {"minus infinity", -limits::infinity()},
        {"text", std::string("Ana \xe5\xae\x89\xe5\xa8\x9c \"quoted\"\n")},
        {"empty text", std::string()},
        {"date", Date{-0.25}},
        {"distant future", Date::distantFuture()},
        {"fractional date", Date{756864000.123456789}},
        {"data", everyByte()},
        {"empty data", Data{}},
        {"texts", std::vector<std::string>{"b", "", "a"}},
        {"no texts", std::vector<std::string>{}},
    };
    // The folder does not exist yet: the first write makes it.
    const auto nested = directory / "account/defaults.json";
    {
        UserDefaults defaults(nested);
        for (const auto& [key, value] : cases)
            ASSERT_TRUE(defaults.set(key, value)) << key;
    }
    // The first instance is gone by now, so these values can come just from the file.
    UserDefaults reloaded(nested);
    EXPECT_EQ(reloaded.keys().size(), std::size(cases));
    for (const auto& [key, value] : cases) {
        const auto stored = reloaded.objectForKey(key);
        ASSERT_TRUE(stored) << key;
        EXPECT_TRUE(sameValue(*stored, value)) << key;
    }
    // Neither creating the missing folder nor loading the file may log anything.
    EXPECT_TRUE(log->entries().empty());
}

TEST_F(UserDefaultsTest, ReadOfAnotherTypeGivesNothing) {
    const DefaultsValue values[] = {
        true, std::int64_t{1}, 1.0, std::string("1"), Date{1}, Data{1}, std::vector<std::string>{"1"}};
    // Stops compilation when DefaultsValue gains a type that has no sample value here.
    static_assert(std::size(values) == std::variant_size_v<DefaultsValue>);
    {
        UserDefaults defaults(file);
        for (const auto& value : values)
            defaults.set("key" + std::to_string(value.index()), value);
    }
    const UserDefaults reloaded(file);
    for (const auto& value : values) {
        const std::string key = "key" + std::to_string(value.index());
        // Listed in the order of the alternatives in DefaultsValue, because the loop below
        // compares the position with value.index(). A new type needs its reader at the matching
        // place.
        const bool found[] = {
            reloaded.boolForKey(key).has_value(),        reloaded.integerForKey(key).has_value(),
            reloaded.doubleForKey(key).has_value(),      reloaded.stringForKey(key).has_value(),
            reloaded.dateForKey(key).has_value(),        reloaded.dataForKey(key).has_value(),
            reloaded.stringArrayForKey(key).has_value(),
        };
        // Seven values read in seven ways: a read succeeds just where the types match, so the
        // integer 1 is not handed out as true or as 1.0.
        for (std::size_t type = 0; type < std::size(found); ++type)
            EXPECT_EQ(found[type], type == value.index()) << key << " read as type " << type;
    }
    EXPECT_FALSE(reloaded.boolForKey("missing"));
    EXPECT_FALSE(reloaded.hasKey("missing"));
}

TEST_F(UserDefaultsTest, RemovalsReachTheFile) {
    {
        UserDefaults defaults(file);
        defaults.set("a", true);
        defaults.set("b", std::string("x"));
        defaults.set("c", 2.5);
        EXPECT_TRUE(defaults.removeObject("b"));
        // Removing a key that was never set counts as success.
        EXPECT_TRUE(defaults.removeObject("never set"));
    }
    {
        UserDefaults defaults(file);
        EXPECT_EQ(defaults.keys(), (std::vector<std::string>{"a", "c"}));
        EXPECT_TRUE(defaults.removePersistentDomain());
        EXPECT_TRUE(defaults.keys().empty());
    }
    // Clearing the domain is written out as well, so a new instance on the same path finds
    // nothing.
    EXPECT_TRUE(UserDefaults(file).keys().empty());
}

TEST_F(UserDefaultsTest, WriteInterruptedBeforeItsRenameLeavesTheOldFileReadable) {
    UserDefaults(file).set("name", std::string("Ana"));
    // A crash after the temporary file was written, before the rename.
    writeText(UserDefaults::temporaryFileFor(file), "{\"name\":{\"type\":\"string\",\"value\":\"Bo");

    // The half-written JSON is under the temporary name, so loading neither reads it nor logs
    // about it.
    UserDefaults reloaded(file);
    EXPECT_EQ(reloaded.stringForKey("name"), "Ana");
    EXPECT_TRUE(log->entries().empty());
    // The stray temporary file does not get in the way of the next write.
    EXPECT_TRUE(reloaded.set("name", std::string("Bo")));
    EXPECT_EQ(UserDefaults(file).stringForKey("name"), "Bo");
    // The rename consumes the temporary file, so a successful write leaves none behind.
    EXPECT_FALSE(std::filesystem::exists(UserDefaults::temporaryFileFor(file)));
}

TEST_F(UserDefaultsTest, FailedWriteIsLoggedAndReportedAndKeepsTheOldFile) {
    UserDefaults defaults(file);
    defaults.set("count", std::int64_t{1});
    const auto temporary = UserDefaults::temporaryFileFor(file);
    std::filesystem::create_directory(temporary); // the write cannot create its temporary file

    // A failed write returns false but does not undo the change in memory: this instance reads 2
    // while the file still says 1.
    EXPECT_FALSE(defaults.set("count", std::int64_t{2}));
    EXPECT_EQ(defaults.integerForKey("count"), 2); // still in effect for this process
    // Taken before the removal below, which fails too, so the one entry expected belongs to the
    // set above.
    const auto entries = log->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].subsystem, platform::ProcessInfo::current().bundleIdentifier);
    EXPECT_EQ(entries[0].category, "UserDefaults");
    EXPECT_EQ(entries[0].level, platform::LogLevel::error);
    EXPECT_TRUE(entries[0].message.starts_with("could not write " + file.string() + ": "))
        << entries[0].message;
    // Clearing needs a write as well and fails for the same reason, so a new instance still reads
    // the 1 that was written first.
    EXPECT_FALSE(defaults.removePersistentDomain());
    EXPECT_EQ(UserDefaults(file).integerForKey("count"), 1);

    std::filesystem::remove(temporary);
    // A write carries the whole store and not just the changed key. "count" was already cleared in
    // memory, so it now disappears from the file.
    EXPECT_TRUE(defaults.set("other", true));
    const UserDefaults reloaded(file);
    EXPECT_EQ(reloaded.keys(), std::vector<std::string>{"other"}); // the cleared domain reached the file too
}

TEST_F(UserDefaultsTest, CorruptFileIsKeptAsideAndTheStoreStartsEmpty) {
    // One bad entry is enough to reject the whole file. 9223372036854775808 is one more than the
    // largest int64, and an empty file counts as corrupt, whereas a missing one is simply an empty
    // store.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"not JSON", "hello"},
        {"truncated", "{\"a\":{\"type\":\"bool\",\"value\":tr"},
        {"empty file", ""},
        {"not an object", "[1,2]"},
        {"entry without type", "{\"a\":{\"value\":true}}"},
        {"unknown type", "{\"a\":{\"type\":\"colour\",\"value\":1}}"},
        {"value of another type", "{\"a\":{\"type\":\"integer\",\"value\":1.5}}"},
        {"integer out of range", "{\"a\":{\"type\":\"integer\",\"value\":9223372036854775808}}"},
        {"bad Base64", "{\"a\":{\"type\":\"data\",\"value\":\"@@@@\"}}"},
        {"invalid UTF-8", "{\"a\":{\"type\":\"string\",\"value\":\"\xff\xfe\"}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, so that the listing below shows just what this case left behind.
        TemporaryDirectory folder;
        const auto corrupt = folder / "defaults.json";
        writeText(corrupt, c.text);
        // The sink is shared by all the cases, and the count below must cover this one alone.
        log->clear();

        UserDefaults defaults(corrupt);
        EXPECT_TRUE(defaults.keys().empty());
        std::vector<std::filesystem::path> asides;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            asides.push_back(entry.path());
        // A single entry means that the corrupt file was renamed and not copied: nothing is left
        // under its old name.
        ASSERT_EQ(asides.size(), 1u);
        EXPECT_TRUE(asides[0].filename().string().starts_with("defaults.json.corrupt-")) << asides[0];
        EXPECT_EQ(readText(asides[0]), c.text);
        const auto messages = log->messages("UserDefaults");
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].starts_with(corrupt.string() + " is corrupt (")) << messages[0];
        // The message names the copy, so that whoever reads the log can find the old content.
        EXPECT_TRUE(messages[0].ends_with("; kept as " + asides[0].string() + "; starting empty"))
            << messages[0];

        // The store is usable straight away: this write creates a new file under the original
        // name, and the reload accepts it.
        EXPECT_TRUE(defaults.set("a", true));
        EXPECT_EQ(UserDefaults(corrupt).boolForKey("a"), true);
    }
}

TEST_F(UserDefaultsTest, SecondCorruptFileDoesNotReplaceTheFirstCopy) {
    writeText(file, "first");
    // Constructing the store is enough to load the file and set it aside. The braces are needed,
    // because UserDefaults(file); would declare a variable called file instead.
    UserDefaults{file};
    writeText(file, "second");
    UserDefaults{file};
    std::vector<std::string> copies;
    for (const auto& entry : std::filesystem::directory_iterator(directory.path()))
        copies.push_back(readText(entry.path()));
    // A directory is listed in no particular order, so the contents are sorted before the
    // comparison.
    std::sort(copies.begin(), copies.end());
    // Exactly two files remain, so the second copy was given a name of its own and did not
    // overwrite the first.
    EXPECT_EQ(copies, (std::vector<std::string>{"first", "second"}));
}

TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing) {
    UserDefaults defaults(file);
    std::vector<std::thread> writers;
    // Four threads share one instance, and each sets five keys of its own, from "0.0" to "3.4".
    // The thread number is captured by value because the loop goes on changing it.
    for (int writer = 0; writer < 4; ++writer)
        writers.emplace_back([&defaults, writer] {
            for (int i = 0; i < 5; ++i)
                defaults.set(std::to_string(writer) + "." + std::to_string(i), std::int64_t{i});
        });
    for (auto& thread : writers)
        thread.join();
    // 4 times 5 keys makes 20. Counting them in the file also catches an older state written over
    // a newer one, which a look at memory would miss.
    EXPECT_EQ(UserDefaults(file).keys().size(), 20u);
}

TEST(UserDefaultsInMemoryTest, KeepsValuesWithoutAFile) {
    UserDefaults defaults;
    EXPECT_FALSE(defaults.file());
    // Without a file there is nothing that can fail to be written, so set and removal report
    // success and act on memory alone.
    EXPECT_TRUE(defaults.set("a", std::string("x")));
    EXPECT_EQ(defaults.stringForKey("a"), "x");
    EXPECT_TRUE(defaults.removePersistentDomain());
    EXPECT_FALSE(defaults.hasKey("a"));
}
