#pragma once

#include <utility>
#include <variant>

namespace tolvane {

// The error side of an Expected, spelled `Unexpected(error)` at a return.
template <typename E>
struct Unexpected {
    E error;
    explicit Unexpected(E e) : error(std::move(e)) {}
};

// A value or an error: the result type of operations that can fail (GCC 12 has no std::expected).
template <typename T, typename E>
class Expected {
public:
    Expected(T value) : m_data(std::in_place_index<0>, std::move(value)) {}
    Expected(Unexpected<E> error) : m_data(std::in_place_index<1>, std::move(error.error)) {}

    bool hasValue() const { return m_data.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    T& value() & { return std::get<0>(m_data); }
    const T& value() const& { return std::get<0>(m_data); }
    T&& value() && { return std::get<0>(std::move(m_data)); }
    const E& error() const { return std::get<1>(m_data); }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    template <typename U>
    T valueOr(U&& fallback) const
    {
        return hasValue() ? value() : T(std::forward<U>(fallback));
    }

private:
    std::variant<T, E> m_data;
};

// Success without a value.
struct Ok {};

} // namespace tolvane
