#pragma once

#include "Platform/UI/Binding.h"

#include <concepts>
#include <functional>
#include <memory>
#include <utility>

namespace platform::ui {

// A view's own value that lives across re-renders. Handles share one cell, so
// a task that outlives the view may still write it safely: the write then
// redraws nothing.
template <class T> class State {
public:
    struct Cell {
        T value;
        std::function<void()> invalidate;
    };

    State() = default;
    explicit State(std::shared_ptr<Cell> cell) : cell_(std::move(cell)) {}

    const T& get() const { return cell_->value; }
    void set(T value) const {
        if constexpr (std::equality_comparable<T>) {
            if (cell_->value == value)
                return;
        }
        cell_->value = std::move(value);
        if (cell_->invalidate)
            cell_->invalidate();
    }
    Binding<T> binding() const {
        return Binding<T>([cell = cell_] { return cell->value; },
                          [handle = *this](T value) { handle.set(std::move(value)); });
    }

private:
    std::shared_ptr<Cell> cell_;
};

// A cell of no view, whose writes redraw nothing; its type is the initial value's.
template <class T> State<T> detachedState(T initial) {
    return State<T>(
        std::make_shared<typename State<T>::Cell>(typename State<T>::Cell{std::move(initial), {}}));
}

} // namespace platform::ui
