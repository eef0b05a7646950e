#pragma once

#include "Platform/Foundation/Clock.h"
#include "Tandri/Model/EventComment.h"

#include <memory>
#include <string>

namespace tandri {

// Creates and edits comments; the caller inserts, saves and uploads them.
class CommentService {
public:
    explicit CommentService(std::shared_ptr<const platform::Clock> clock = platform::Clock::system());

    // A new unread comment with a new UUID, the body trimmed, not in any context.
    // The thread key and author are taken as given.
    std::shared_ptr<EventComment> makeComment(const std::string& threadKey, const std::string& authorMemberID,
                                              const std::string& body) const;
    // Stores the trimmed body and the edit time, whatever the comment's state.
    void editComment(EventComment& comment, const std::string& newBody) const;

private:
    std::shared_ptr<const platform::Clock> clock_;
};

} // namespace tandri
