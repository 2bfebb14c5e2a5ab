#pragma once

#include <string>
#include <utility>
#include <variant>

namespace framework {

// A failure text on its way into a Result of any type.
struct Error {
    std::string text;
};

inline Error fail(std::string text) {
    return Error{std::move(text)};
}

// A value or a failure text. Errors are values: nothing in the framework throws across its
// boundary, so every operation that can fail returns one of these.
template <typename T>
class Result {
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(m_state); }
    const T& value() const { return std::get<0>(m_state); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const std::string& error() const { return std::get<1>(m_state).text; }

private:
    std::variant<T, Error> m_state;
};

// Success without a value.
struct Unit {};
using Status = Result<Unit>;

inline Status success() {
    return Status(Unit{});
}

}  // namespace framework
