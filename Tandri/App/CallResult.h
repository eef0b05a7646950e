#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace tandri {

// What every call's result says: whether the work failed, and with what.
class CallOutcome {
public:
    explicit operator bool() const { return !error_; }
    const std::exception_ptr& error() const { return error_; }

protected:
    CallOutcome() = default;
    explicit CallOutcome(std::exception_ptr error) : error_(std::move(error)) {}
    void rethrowIfFailed() const {
        if (error_)
            std::rethrow_exception(error_);
    }

private:
    std::exception_ptr error_;
};

// What a cloud call's work gave: its value, or the error it threw.
template <class T> class CallResult : public CallOutcome {
public:
    static CallResult succeeded(T value) {
        CallResult result;
        result.value_.emplace(std::move(value));
        return result;
    }
    static CallResult failed(std::exception_ptr error) { return CallResult(std::move(error)); }

    // The value; throws the work's error.
    T& value() {
        rethrowIfFailed();
        return *value_;
    }
    const T& value() const {
        rethrowIfFailed();
        return *value_;
    }

private:
    CallResult() = default;
    explicit CallResult(std::exception_ptr error) : CallOutcome(std::move(error)) {}

    std::optional<T> value_;
};

template <> class CallResult<void> : public CallOutcome {
public:
    static CallResult succeeded() { return CallResult(); }
    static CallResult failed(std::exception_ptr error) { return CallResult(std::move(error)); }

    // Throws the work's error.
    void value() const { rethrowIfFailed(); }

private:
    CallResult() = default;
    explicit CallResult(std::exception_ptr error) : CallOutcome(std::move(error)) {}
};

// Runs the work and keeps what it gave or threw.
template <class Work, class... Args> auto callResultOf(Work& work, Args&&... args) {
    using Value = std::invoke_result_t<Work&, Args...>;
    try {
        if constexpr (std::is_void_v<Value>) {
            work(std::forward<Args>(args)...);
            return CallResult<void>::succeeded();
        } else {
            return CallResult<Value>::succeeded(work(std::forward<Args>(args)...));
        }
    } catch (...) {
        return CallResult<Value>::failed(std::current_exception());
    }
}

// Hands an error to `handle` as the std::exception it is, for a reply that
// words it; anything else thrown reaches it as an unknown error.
template <class Handle> decltype(auto) withException(const std::exception_ptr& error, Handle&& handle) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return handle(thrown);
    } catch (...) {
        return handle(std::runtime_error("unknown error"));
    }
}

} // namespace tandri
