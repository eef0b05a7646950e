#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace tandri {

// Builds a list of shared pointers that mostly repeats an earlier one in its
// order: where the very object stands at the earlier list's next place, or a
// few places on, its pointer is moved over rather than copied. An object that
// stays then costs no count up now and no count down when the earlier list
// goes, and is not read at all. What is pushed is always the object given.
template <class T> class ReusedSharedList {
public:
    explicit ReusedSharedList(std::vector<std::shared_ptr<T>> earlier) : earlier_(std::move(earlier)) {}

    void push(std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& object) {
        // Past a few places the earlier list lost a run of objects; the ones after go by copy.
        constexpr std::size_t reach = 8;
        const std::size_t end = std::min(earlier_.size(), next_ + reach);
        for (std::size_t at = next_; at < end; ++at)
            if (earlier_[at].get() == object.get()) {
                list.push_back(std::move(earlier_[at]));
                next_ = at + 1;
                return;
            }
        list.push_back(object);
    }

private:
    std::vector<std::shared_ptr<T>> earlier_;
    std::size_t next_ = 0;
};

} // namespace tandri
