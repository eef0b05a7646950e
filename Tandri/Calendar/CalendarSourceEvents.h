#pragma once

#include "Tandri/Calendar/CalendarSourceEvent.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

namespace tandri {

// Occurrences in order, each shared rather than owned: a read hands on the
// ones it kept from the last read, so an unchanged occurrence is neither made
// nor copied again, and the same object stands for it in both reads. Copies
// share the list itself until one of them is changed: a batch is handed on
// whole, to every book that keeps the last one, far more often than changed.
class CalendarSourceEvents {
public:
    using Shared = std::shared_ptr<const CalendarSourceEvent>;
    using value_type = CalendarSourceEvent;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = CalendarSourceEvent;
        using difference_type = std::ptrdiff_t;
        using pointer = const CalendarSourceEvent*;
        using reference = const CalendarSourceEvent&;

        const_iterator() = default;
        explicit const_iterator(std::vector<Shared>::const_iterator at) : at_(at) {}

        reference operator*() const { return **at_; }
        pointer operator->() const { return at_->get(); }
        reference operator[](difference_type n) const { return *at_[n]; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) { return const_iterator(at_++); }
        const_iterator& operator--() {
            --at_;
            return *this;
        }
        const_iterator operator--(int) { return const_iterator(at_--); }
        const_iterator& operator+=(difference_type n) {
            at_ += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            at_ -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return a.at_ - b.at_;
        }
        friend bool operator==(const const_iterator&, const const_iterator&) = default;
        friend auto operator<=>(const const_iterator&, const const_iterator&) = default;

    private:
        std::vector<Shared>::const_iterator at_;
    };
    using iterator = const_iterator;

    CalendarSourceEvents() = default;
    explicit CalendarSourceEvents(std::vector<Shared> events)
        : events_(std::make_shared<std::vector<Shared>>(std::move(events))) {}
    CalendarSourceEvents(std::initializer_list<CalendarSourceEvent> events) {
        reserve(events.size());
        for (const CalendarSourceEvent& event : events)
            push_back(event);
    }

    std::size_t size() const { return list().size(); }
    bool empty() const { return list().empty(); }
    void reserve(std::size_t count) { own().reserve(count); }
    void clear() { events_.reset(); }
    // The shared events in order, leaving this empty: the list itself while
    // no other copy holds it, for its only holder to change in place.
    std::vector<Shared> release() {
        std::vector<Shared> events = std::move(own());
        clear();
        return events;
    }

    const CalendarSourceEvent& operator[](std::size_t position) const { return *list()[position]; }
    const CalendarSourceEvent& front() const { return *list().front(); }
    const CalendarSourceEvent& back() const { return *list().back(); }
    const Shared& shared(std::size_t position) const { return list()[position]; }
    // The shared events in order, for a walk that takes each one's pointer.
    std::span<const Shared> sharedInOrder() const { return list(); }

    const_iterator begin() const { return const_iterator(list().begin()); }
    const_iterator end() const { return const_iterator(list().end()); }

    void push_back(Shared event) { own().push_back(std::move(event)); }
    void push_back(CalendarSourceEvent event) {
        own().push_back(std::make_shared<const CalendarSourceEvent>(std::move(event)));
    }

    bool operator==(const CalendarSourceEvents& other) const {
        return std::equal(begin(), end(), other.begin(), other.end());
    }

    template <class Predicate> friend std::size_t erase_if(CalendarSourceEvents& events, Predicate drops) {
        return std::erase_if(events.own(), [&](const Shared& event) { return drops(*event); });
    }

private:
    const std::vector<Shared>& list() const {
        static const std::vector<Shared> none;
        return events_ ? *events_ : none;
    }
    // The list to change, copied first while another copy shares it.
    std::vector<Shared>& own() {
        if (!events_)
            events_ = std::make_shared<std::vector<Shared>>();
        else if (events_.use_count() > 1)
            events_ = std::make_shared<std::vector<Shared>>(*events_);
        else
            // What the copies let go of read the list before this changes it.
            std::atomic_thread_fence(std::memory_order_acquire);
        return *events_;
    }

    // Null while empty; changed in place only while no other copy holds it.
    std::shared_ptr<std::vector<Shared>> events_;
};

} // namespace tandri
