#include "Platform/EventKit/VdirEventStore.h"

#include "Platform/EventKit/CalendarAccessFile.h"
#include "Platform/EventKit/FolderChanges.h"
#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/AtomicFileError.h"
#include "Platform/Foundation/HexDigit.h"
#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/TextRules.h"
#include "Platform/Foundation/Uuid.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform::eventkit {

namespace {
const CalendarSource localSource{"local", SourceType::local, "Local"};
constexpr Color defaultColor{0x1B / 255.0, 0xAD / 255.0, 0xF8 / 255.0};
constexpr const char* displayNameFile = "displayname";
constexpr const char* colorFile = "color";

// Absent when the file cannot be opened; what could be read when reading fails.
// The status, when asked for, is the opened file's.
std::optional<std::string> readFile(const std::string& path, struct stat* opened = nullptr) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    struct stat status {};
    // One byte more than the size, so that one read usually finds the end: a
    // regular file reads short only there.
    const bool sized = ::fstat(descriptor, &status) == 0 && status.st_size > 0;
    const bool readsShortAtEnd = sized && S_ISREG(status.st_mode);
    if (opened)
        *opened = status;
    std::string contents(sized ? static_cast<std::size_t>(status.st_size) + 1 : 4096, '\0');
    std::size_t length = 0;
    for (;;) {
        if (length == contents.size())
            contents.resize(2 * length);
        const std::size_t wanted = contents.size() - length;
        const ssize_t count = ::read(descriptor, contents.data() + length, wanted);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        length += static_cast<std::size_t>(count);
        if (readsShortAtEnd && static_cast<std::size_t>(count) < wanted)
            break;
    }
    ::close(descriptor);
    contents.resize(length);
    return contents;
}

// Which file, at which size and modification: a file replaced, grown or
// touched reads as another version.
std::string versionOf(const struct stat& status) {
    // Asked of every item on every query, so written without streams.
    char text[128];
    const int length =
        std::snprintf(text, sizeof text, "%ju:%ju:%jd:%jd.%09ld", std::uintmax_t(status.st_dev),
                      std::uintmax_t(status.st_ino), std::intmax_t(status.st_size),
                      std::intmax_t(status.st_mtim.tv_sec), status.st_mtim.tv_nsec);
    return std::string(text, static_cast<std::size_t>(length));
}

// "#RRGGBB", or "#RRGGBBAA" as some servers give it (alpha is not kept).
std::optional<Color> parseColor(const std::string& text) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#')
        return std::nullopt;
    double components[3];
    for (int i = 0; i < 3; ++i) {
        const int high = hexDigitValue(text[1 + 2 * i]), low = hexDigitValue(text[2 + 2 * i]);
        if (high < 0 || low < 0)
            return std::nullopt;
        components[i] = (high * 16 + low) / 255.0;
    }
    if (text.size() == 9 && (hexDigitValue(text[7]) < 0 || hexDigitValue(text[8]) < 0))
        return std::nullopt;
    return Color{components[0], components[1], components[2]};
}

std::string colorText(const Color& color) {
    const auto component = [](double value) {
        return static_cast<unsigned>(std::clamp(std::lround(value * 255), 0L, 255L));
    };
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", component(color.red), component(color.green),
                  component(color.blue));
    return text;
}

// The store's errors for the files it changes.
template <class Change> void changeFiles(Change change) {
    try {
        change();
    } catch (const AtomicFileError& failure) {
        throw EventStoreError(failure);
    }
}

bool isVisibleName(const std::string& name) {
    return AtomicFile::isPlainName(name) && !name.starts_with(".");
}

bool isItemName(const std::string& name) {
    return isVisibleName(name) && name.ends_with(".ics");
}

// The names in the folder that the test accepts, of entries of that file type
// (S_IFREG, S_IFDIR; links followed), in byte order; none when it cannot be read.
std::vector<std::string> sortedEntryNames(const std::filesystem::path& folder, mode_t type,
                                          bool (*accepts)(const std::string&)) {
    std::vector<std::string> names;
    DIR* directory = ::opendir(folder.c_str());
    if (!directory)
        return names;
    while (const dirent* entry = ::readdir(directory)) {
        std::string name = entry->d_name;
        if (!accepts(name))
            continue;
        bool isOfType = false;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat status {};
            isOfType = ::fstatat(::dirfd(directory), entry->d_name, &status, 0) == 0 &&
                       (status.st_mode & S_IFMT) == type;
        } else {
            isOfType = static_cast<mode_t>(DTTOIF(entry->d_type)) == type;
        }
        if (isOfType)
            names.push_back(std::move(name));
    }
    ::closedir(directory);
    std::sort(names.begin(), names.end());
    return names;
}

class VdirStorage final : public CalendarStorage {
public:
    explicit VdirStorage(std::filesystem::path root)
        : root_(std::move(root)), rootPrefix_((root_ / "").native()), access_(root_),
          logger_("platform.eventkit", "EventStore") {}

    AuthorizationStatus authorizationStatus() const override { return access_.read(); }
    void setAuthorizationStatus(AuthorizationStatus status) override { access_.write(status); }
    // Nothing here can ask the user: a request grants, the command line revokes.
    bool userGrantsAccess() override { return true; }

    std::vector<CalendarSource> sources() const override { return {localSource}; }

    std::vector<EventCalendar> calendars() const override {
        std::vector<EventCalendar> calendars;
        for (const std::string& name : sortedEntryNames(root_, S_IFDIR, isVisibleName))
            calendars.push_back(describe(name));
        return calendars;
    }

    std::optional<std::string> defaultCalendarIdentifier() const override { return std::nullopt; }

    EventCalendar createCalendar(const EventCalendar& calendar) override {
        EventCalendar created = calendar;
        created.calendarIdentifier = makeUuidString();
        changeFiles([&] {
            AtomicFile::createFolder(
                root_, created.calendarIdentifier,
                {{displayNameFile, created.title}, {colorFile, colorText(created.color)}});
        });
        return created;
    }

    void updateCalendar(const EventCalendar& calendar) override {
        const auto folder = calendarFolder(calendar.calendarIdentifier);
        if (!folder)
            throw EventStoreError(EventStoreErrorCode::noCalendar);
        changeFiles([&] {
            AtomicFile::replace(*folder, displayNameFile, calendar.title);
            AtomicFile::replace(*folder, colorFile, colorText(calendar.color));
        });
    }

    Listing list(const std::string& calendarIdentifier) const override {
        const auto folder = calendarFolder(calendarIdentifier);
        if (folder)
            if (auto kept = keptListing(*folder))
                return std::move(*kept);
        Listing listing;
        DIR* directory = folder ? ::opendir(folder->c_str()) : nullptr;
        if (!directory) {
            const int error = folder ? errno : ENOTDIR;
            // Read as empty, the calendar would read as every event deleted.
            logOnce(folder.value_or(folderPath(calendarIdentifier)), "could not be opened (" +
                                                                         std::string(std::strerror(error)) +
                                                                         "), no event of it was read");
            listing.isComplete = false;
            return listing;
        }
        // Watched before it is read, so no change after the reading goes unreported.
        const bool watched = changes_.watch(*folder);
        const auto mark = watched ? changes_.mark(*folder) : std::nullopt;
        bool everyEntryReported = true;
        while (const dirent* entry = ::readdir(directory)) {
            const std::string name = entry->d_name;
            if (!isItemName(name))
                continue;
            // A watched folder reports its files' changes; links and file systems
            // that do not tell an entry's type take a look.
            if (watched && entry->d_type == DT_REG) {
                listing.entries.push_back({name, *changes_.version(*folder, name)});
                continue;
            }
            everyEntryReported = false;
            const std::string path = *folder + "/" + name;
            struct stat status {};
            if (::fstatat(::dirfd(directory), entry->d_name, &status, 0) != 0) {
                logOnce(path, "could not be read (" + std::string(std::strerror(errno)) + "), ignored");
                listing.isComplete = false;
            } else if (!S_ISREG(status.st_mode)) {
                logOnce(path, "not a file, ignored");
                listing.isComplete = false;
            } else {
                const std::string version =
                    watched && entry->d_type != DT_LNK ? *changes_.version(*folder, name) : versionOf(status);
                if (entry->d_type == DT_LNK) {
                    std::lock_guard lock(linksMutex_);
                    links_.insert(path);
                }
                listing.entries.push_back({name, version});
            }
        }
        ::closedir(directory);
        // Names with their positions sorted, then the entries taken in that
        // order: each moves once, not at every step of the sort, and the sort
        // compares the names' letters without going through their entries.
        // Names in a folder differ.
        std::vector<std::pair<std::string_view, std::size_t>> order;
        order.reserve(listing.entries.size());
        for (std::size_t position = 0; position < listing.entries.size(); ++position)
            order.emplace_back(listing.entries[position].name, position);
        std::sort(order.begin(), order.end());
        std::vector<Entry> sorted;
        sorted.reserve(order.size());
        for (const auto& [name, position] : order)
            sorted.push_back(std::move(listing.entries[position]));
        listing.entries = std::move(sorted);
        if (mark && everyEntryReported && listing.isComplete) {
            listing.mark = ListingMark{mark->watch, mark->reports};
            std::lock_guard lock(listingsMutex_);
            listings_.insert_or_assign(*folder, KeptListing{*mark, listing});
        }
        return listing;
    }

    std::optional<ListingChanges> listChanges(const std::string& calendarIdentifier,
                                              const ListingMark& mark) const override {
        const auto folder = calendarFolder(calendarIdentifier);
        if (!folder)
            return std::nullopt;
        return changesReportedSince(*folder, {mark.watch, mark.reports});
    }

    std::optional<Item> item(const std::string& calendarIdentifier, const std::string& name) const override {
        // Opening the file is the test that its folder is there.
        if (!isVisibleName(calendarIdentifier) || !isItemName(name))
            return std::nullopt;
        return readItem(folderPath(calendarIdentifier), name);
    }

    std::string itemName(const std::string& generatedIdentifier) const override {
        return generatedIdentifier + ".ics";
    }

    void writeItem(const std::string& calendarIdentifier, const std::string& name,
                   const std::string& text) override {
        const auto folder = calendarFolder(calendarIdentifier);
        if (!folder)
            throw EventStoreError(EventStoreErrorCode::noCalendar);
        if (!isItemName(name))
            throw EventStoreError(EventStoreErrorCode::eventNotFound, name);
        changeFiles([&] { AtomicFile::replace(*folder, name, text); });
    }

    void removeItem(const std::string& calendarIdentifier, const std::string& name) override {
        const auto folder = calendarFolder(calendarIdentifier);
        if (!folder || !isItemName(name))
            throw EventStoreError(EventStoreErrorCode::eventNotFound, name);
        changeFiles([&] { AtomicFile::remove(*folder, name); });
    }

private:
    // Paths are joined as text: a path object splits every one it is given.
    std::string folderPath(const std::string& identifier) const { return rootPrefix_ + identifier; }

    std::optional<std::string> calendarFolder(const std::string& identifier) const {
        if (!isVisibleName(identifier))
            return std::nullopt;
        std::error_code error;
        auto folder = folderPath(identifier);
        if (!std::filesystem::is_directory(folder, error))
            return std::nullopt;
        return folder;
    }

    EventCalendar describe(const std::string& name) const {
        const std::string folder = folderPath(name);
        EventCalendar calendar;
        calendar.calendarIdentifier = name;
        calendar.source = localSource;
        const std::string titlePath = folder + "/" + displayNameFile;
        const auto title = readFile(titlePath);
        const auto trimmedTitle =
            title ? platform::text::trimmedOrNil(platform::text::validUtf8(*title)) : std::nullopt;
        calendar.title = trimmedTitle.value_or(platform::text::validUtf8(name));
        if (!trimmedTitle)
            logOnce(titlePath, "no display name, titled after its folder");
        const std::string colorPath = folder + "/" + colorFile;
        const auto colorValue = readFile(colorPath);
        const auto color = colorValue ? parseColor(platform::text::trimmed(*colorValue)) : std::nullopt;
        if (colorValue && !color)
            logOnce(colorPath, "not a colour, read as the default colour");
        calendar.color = color.value_or(defaultColor);
        calendar.allowsContentModifications = ::access(folder.c_str(), W_OK) == 0;
        return calendar;
    }

    std::optional<Item> readItem(const std::string& folder, const std::string& name) const {
        const std::string path = folder + "/" + name;
        // What was reported before the reading is taken in, so that the
        // version is never newer than the text.
        changes_.watch(folder);
        struct stat status {};
        auto text = readFile(path, &status);
        if (!text) {
            if (errno != ENOENT && errno != ENOTDIR)
                logOnce(path, "could not be read (" + std::string(std::strerror(errno)) + "), ignored");
            return std::nullopt;
        }
        bool isLink = false;
        {
            std::lock_guard lock(linksMutex_);
            isLink = !links_.empty() && links_.contains(path);
        }
        auto version = isLink ? std::nullopt : changes_.version(folder, name);
        if (!version)
            version = versionOf(status);
        return Item{name, std::move(*text), path, std::move(*version)};
    }

    // The folder's last listing, brought up to date by the files reported
    // since, when it holds only files the reports cover; absent when it must
    // be read again.
    std::optional<Listing> keptListing(const std::string& folder) const {
        std::lock_guard lock(listingsMutex_);
        const auto kept = listings_.find(folder);
        if (kept == listings_.end())
            return std::nullopt;
        const auto changes = changesReportedSince(folder, kept->second.mark);
        if (!changes) {
            listings_.erase(kept);
            return std::nullopt;
        }
        auto& entries = kept->second.listing.entries;
        const auto at = [&](const std::string& name) {
            return std::lower_bound(
                entries.begin(), entries.end(), name,
                [](const Entry& entry, const std::string& wanted) { return entry.name < wanted; });
        };
        for (const std::string& name : changes->gone)
            if (const auto listed = at(name); listed != entries.end() && listed->name == name)
                entries.erase(listed);
        for (const Entry& entry : changes->listed)
            if (const auto listed = at(entry.name); listed != entries.end() && listed->name == entry.name)
                listed->version = entry.version;
            else
                entries.insert(listed, entry);
        kept->second.mark = {changes->upTo.watch, changes->upTo.reports};
        kept->second.listing.mark = changes->upTo;
        return kept->second.listing;
    }

    // Each item reported since the mark as the folder holds it now: gone, or
    // a file with its version. Absent for anything else, which a listing
    // tells about, and when the reports cannot tell: a folder no longer
    // watched, or watched anew, tells nothing since the mark.
    std::optional<ListingChanges> changesReportedSince(const std::string& folder,
                                                       const FolderChanges::ReportMark& mark) const {
        auto reported = changes_.namesReportedSince(folder, mark);
        if (!reported)
            return std::nullopt;
        auto& names = reported->names;
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        ListingChanges changes;
        for (std::string& name : names) {
            if (!isItemName(name))
                continue;
            struct stat status {};
            if (::lstat((folder + "/" + name).c_str(), &status) != 0) {
                if (errno != ENOENT)
                    return std::nullopt;
                changes.gone.push_back(std::move(name));
                continue;
            }
            if (!S_ISREG(status.st_mode))
                return std::nullopt;
            std::string version = *changes_.version(folder, name);
            changes.listed.push_back({std::move(name), std::move(version)});
        }
        changes.upTo = {reported->upTo.watch, reported->upTo.reports};
        return changes;
    }

    // Calendars are listed on every call; each fault of a file or folder is told once.
    void logOnce(const std::string& path, const std::string& problem) const {
        const std::string line = path + ": " + problem;
        std::lock_guard lock(loggedMutex_);
        if (logged_.insert(line).second)
            logger_.info(platform::escapedForLog(line));
    }

    std::filesystem::path root_;
    // The root with a separator after it, so that every calendar's folder is named one way.
    std::string rootPrefix_;
    CalendarAccessFile access_;
    platform::Logger logger_;
    mutable std::mutex loggedMutex_;
    mutable std::set<std::string> logged_;
    mutable FolderChanges changes_;
    // The listings of folders that hold only files the reports cover, with
    // the reports they are as of, by folder.
    struct KeptListing {
        FolderChanges::ReportMark mark;
        Listing listing;
    };
    mutable std::mutex listingsMutex_;
    mutable std::map<std::string, KeptListing> listings_;
    // Items that are links: what they point to changes unreported.
    mutable std::mutex linksMutex_;
    mutable std::set<std::string> links_;
};
} // namespace

VdirEventStore::VdirEventStore(std::filesystem::path root, EventStoreOptions options)
    : ICalendarEventStore(std::make_unique<VdirStorage>(std::move(root)), std::move(options)) {}

} // namespace platform::eventkit
