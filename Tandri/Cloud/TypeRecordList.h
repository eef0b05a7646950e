#pragma once

#include "Platform/CloudKit/Record.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tandri {

// One record type's records of a zone, ascending by name. A download that
// edits the type hands on the last list with its changes pending and the
// records are listed at the first read, or at once when the changes pending
// grow past a small share of the list, so that a chain of pending lists and
// the changes it holds stay short. A list read by several threads is listed
// once and never changes after.
class TypeRecordList {
public:
    using SharedRecord = std::shared_ptr<const platform::cloudkit::Record>;
    using Records = std::vector<SharedRecord>;
    // By name, each changed record of the type; null where the name left the type.
    using Changes = std::map<std::string, SharedRecord>;
    // Changes may pend up to one in this many records of the last list made.
    static constexpr std::size_t pendingShare = 16;

    static std::shared_ptr<const TypeRecordList> listed(Records records);
    // The list after the changes; from an empty list when there is no last one.
    static std::shared_ptr<const TypeRecordList> after(std::shared_ptr<const TypeRecordList> last,
                                                       Changes changes);

    const Records& records() const;

private:
    // Holds the list's own lock; takes the locks of the lists before it one at a time.
    void listLocked() const;

    mutable std::mutex mutex_;
    // The list the changes apply to; null once the records are listed.
    mutable std::shared_ptr<const TypeRecordList> base_;
    mutable Changes changes_;
    mutable Records records_;
    std::size_t pending_ = 0;    // changes since the last list made, repeats counted
    std::size_t listedSize_ = 0; // the size of that list
};

} // namespace tandri
