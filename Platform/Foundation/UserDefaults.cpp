/*
 * Keeps typed values in a map and mirrors them to one JSON file. The constructor that takes a path
 * loads the file once, and reads are answered from the map after that. Each change updates the map
 * and then rewrites the whole file through persistLocked, with the mutex held across both steps.
 * encodeValue and decodeValue are the two directions of one format, so a change to one needs the
 * matching change in the other.
 */
#include "Platform/Foundation/UserDefaults.h"

#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/AtomicFileError.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Json.h"
#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/ProcessInfo.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace platform {

namespace {

using json::Json;
using json::JsonDecodingError;

// Each value is stored with its type, so a read of another type finds nothing
// and an integer never comes back as a double.
constexpr const char* typeNames[] = {"bool", "integer", "double", "string", "date", "data", "stringArray"};
// Only the count is checked here. The names must also stand in the order of the variant's
// alternatives, because encodeValue picks them by index: a std::int64_t has index 1 and is stored
// as "integer".
static_assert(std::size(typeNames) == std::variant_size_v<DefaultsValue>);

Logger defaultsLogger() {
    return Logger(ProcessInfo::current().bundleIdentifier, "UserDefaults");
}

// Reads errno, so call it before anything else that may change errno.
std::string errnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// JSON has no NaN or infinities; they travel as text so every double survives.
Json encodeNumber(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    return value;
}

// Any JSON number is accepted, so a double written as 3 reads back as 3.0. The three texts are the
// ones encodeNumber writes; other content throws and names the key.
double decodeNumber(const Json& value, const std::string& key) {
    if (value.is_number())
        return value.get<double>();
    if (value == "nan")
        return std::numeric_limits<double>::quiet_NaN();
    if (value == "inf")
        return std::numeric_limits<double>::infinity();
    if (value == "-inf")
        return -std::numeric_limits<double>::infinity();
    throw JsonDecodingError("\"" + key + "\": expected a number");
}

// The constexpr branches pick the encoding by the exact alternative. Doubles and dates go through
// encodeNumber because either may hold NaN or an infinity; bools, integers, strings and string
// arrays convert to JSON directly.
Json encodeValue(const DefaultsValue& value) {
    Json encoded = std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, double>)
                return encodeNumber(v);
            else if constexpr (std::is_same_v<T, Date>)
                return encodeNumber(v.secondsSinceReferenceDate);
            else if constexpr (std::is_same_v<T, Data>)
                return json::encodeData(v);
            else
                return v;
        },
        value);
    return Json{{"type", typeNames[value.index()]}, {"value", std::move(encoded)}};
}

// Checks the shape before each conversion and throws JsonDecodingError on a mismatch or an unknown
// type name, which load treats as a corrupt file.
DefaultsValue decodeValue(const Json& entry, const std::string& key) {
    const std::string type = json::requiredString(entry, "type");
    const Json& value = json::requiredMember(entry, "value");
    const auto wrongShape = [&] { return JsonDecodingError("\"" + key + "\": not a valid " + type); };
    if (type == "bool") {
        if (!value.is_boolean())
            throw wrongShape();
        return value.get<bool>();
    }
    if (type == "integer") {
        // Unsigned numbers count as integers too, so the range needs its own test:
        // 9223372036854775808 is one above the largest std::int64_t and is refused rather than
        // converted to a negative number.
        if (!value.is_number_integer() ||
            (value.is_number_unsigned() &&
             value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())))
            throw wrongShape();
        return value.get<std::int64_t>();
    }
    if (type == "double")
        return decodeNumber(value, key);
    if (type == "string") {
        if (!value.is_string())
            throw wrongShape();
        return value.get<std::string>();
    }
    if (type == "date")
        return Date{decodeNumber(value, key)};
    if (type == "data")
        return json::decodeData(value, key);
    if (type == "stringArray") {
        if (!value.is_array())
            throw wrongShape();
        std::vector<std::string> texts;
        for (const Json& item : value) {
            if (!item.is_string())
                throw wrongShape();
            texts.push_back(item.get<std::string>());
        }
        return texts;
    }
    throw JsonDecodingError("\"" + key + "\": unknown type \"" + type + "\"");
}

// All or nothing: one entry that fails to decode throws away the whole result, so the caller never
// sees part of a file.
std::map<std::string, DefaultsValue> decodeFile(const std::string& text) {
    const Json root = json::parse(text); // rejects invalid UTF-8 too
    if (!root.is_object())
        throw JsonDecodingError("expected an object of keys");
    std::map<std::string, DefaultsValue> values;
    for (const auto& [key, entry] : root.items())
        values.emplace(key, decodeValue(entry, key));
    return values;
}

// The whole file, or nothing when it does not exist; throws on a read error.
std::optional<std::string> readFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is the normal first start, so it is told apart from errors such as denied
        // access, which throw.
        if (errno == ENOENT)
            return std::nullopt;
        throw std::runtime_error(errnoText("open " + file.string()));
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any data arrived; trying again loses nothing.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            // The message is built before close, which may overwrite errno.
            const std::string error = errnoText("read " + file.string());
            ::close(fd);
            throw std::runtime_error(error);
        }
        // A count of 0 is the end of the file. Shorter reads than the buffer are normal and just
        // append what came.
        if (count == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return text;
}

// Writes the file, creating its folder first. Returns the error, or nothing on success.
std::optional<std::string> writeDefaultsFile(const std::filesystem::path& file, const std::string& text) {
    std::error_code error;
    // A bare file name has no parent path, and create_directories needs a folder to work on, so
    // "." stands in.
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    std::filesystem::create_directories(folder, error);
    if (error)
        return "create " + folder.string() + ": " + error.message();
    try {
        // The staging name comes from temporaryFileFor, so callers of that public function see the
        // same path that is used here.
        AtomicFile::write(file, text, UserDefaults::temporaryFileFor(file));
    } catch (const AtomicFileError& failure) {
        return failure.what();
    }
    return std::nullopt;
}

// A name beside the file that no earlier copy holds.
std::filesystem::path corruptCopyPath(const std::filesystem::path& file) {
    const std::string base = file.string() + ".corrupt-" + epochText(Clock::system()->now());
    std::filesystem::path candidate = base;
    // If the stamped name is taken, "-1" is tried, then "-2" and so on, so the rename in load
    // doesn't replace an earlier corrupt copy.
    for (int n = 1; std::filesystem::exists(candidate); ++n)
        candidate = base + "-" + std::to_string(n);
    return candidate;
}

} // namespace

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    load();
}

// Leaves file_ empty, which makes persistLocked report success without writing.
UserDefaults::UserDefaults() = default;

std::filesystem::path UserDefaults::temporaryFileFor(const std::filesystem::path& file) {
    return file.string() + ".tmp";
}

// Called only from the constructor, before another thread can hold the object, so it takes no
// lock.
void UserDefaults::load() {
    const Logger log = defaultsLogger();
    std::optional<std::string> text;
    try {
        text = readFile(*file_);
    } catch (const std::runtime_error& error) {
        log.error("could not read " + file_->string() + " (" + error.what() + "); starting empty");
        return;
    }
    if (!text)
        return;
    try {
        // The assignment happens only when the whole file has decoded; if decodeFile throws,
        // values_ stays empty.
        values_ = decodeFile(*text);
    } catch (const JsonDecodingError& error) {
        const auto aside = corruptCopyPath(*file_);
        std::error_code renameError;
        // The error_code form reports failure instead of throwing, so construction goes on with an
        // empty store even when the file can't be moved.
        std::filesystem::rename(*file_, aside, renameError);
        if (renameError)
            log.error(file_->string() + " is corrupt (" + error.what() + ") and could not be moved aside (" +
                      renameError.message() + "); starting empty");
        else
            log.error(file_->string() + " is corrupt (" + error.what() + "); kept as " + aside.string() +
                      "; starting empty");
    }
}

// get_if matches the exact alternative and converts nothing: after set stores an integer 3,
// integerForKey gives 3 and doubleForKey gives nothing. The value is copied out while the lock is
// held, so the caller's result doesn't change with later writes.
template <class T> std::optional<T> UserDefaults::valueForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto found = values_.find(key);
    if (found == values_.end())
        return std::nullopt;
    if (const T* value = std::get_if<T>(&found->second))
        return *value;
    return std::nullopt;
}

std::optional<bool> UserDefaults::boolForKey(const std::string& key) const {
    return valueForKey<bool>(key);
}

std::optional<std::int64_t> UserDefaults::integerForKey(const std::string& key) const {
    return valueForKey<std::int64_t>(key);
}

std::optional<double> UserDefaults::doubleForKey(const std::string& key) const {
    return valueForKey<double>(key);
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    return valueForKey<std::string>(key);
}

std::optional<Date> UserDefaults::dateForKey(const std::string& key) const {
    return valueForKey<Date>(key);
}

std::optional<Data> UserDefaults::dataForKey(const std::string& key) const {
    return valueForKey<Data>(key);
}

std::optional<std::vector<std::string>> UserDefaults::stringArrayForKey(const std::string& key) const {
    return valueForKey<std::vector<std::string>>(key);
}

// Returns the variant whatever type it holds, so a caller can tell a missing key from one of
// another type.
std::optional<DefaultsValue> UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto found = values_.find(key);
    if (found == values_.end())
        return std::nullopt;
    return found->second;
}

bool UserDefaults::hasKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return values_.contains(key);
}

// The order is that of the map: sorted by key, not by time of insertion.
std::vector<std::string> UserDefaults::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    for (const auto& [key, value] : values_)
        result.push_back(key);
    return result;
}

// Replaces an existing value even when the new one has another type.
bool UserDefaults::set(const std::string& key, DefaultsValue value) {
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(key, std::move(value));
    return persistLocked();
}

// The file is rewritten even when the key was absent, so a change that an earlier failed write
// left in memory gets another chance to be saved.
bool UserDefaults::removeObject(const std::string& key) {
    std::lock_guard lock(mutex_);
    values_.erase(key);
    return persistLocked();
}

// The file itself stays and is rewritten as an empty object.
bool UserDefaults::removePersistentDomain() {
    std::lock_guard lock(mutex_);
    values_.clear();
    return persistLocked();
}

// The caller must hold mutex_. It stays held through the write, so two changes can't use the same
// temporary file at once, and the file ends up with the later change.
bool UserDefaults::persistLocked() {
    if (!file_)
        return true;
    // Starts as an object so that an empty map is written as {}, which decodeFile accepts.
    Json root = Json::object();
    for (const auto& [key, value] : values_)
        root[key] = encodeValue(value);
    // Texts that are not valid UTF-8 are stored with replacement characters.
    const auto failure = writeDefaultsFile(*file_, json::serialize(root));
    if (!failure)
        return true;
    defaultsLogger().error("could not write " + file_->string() + ": " + *failure);
    return false;
}

} // namespace platform
