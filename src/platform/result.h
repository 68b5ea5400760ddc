#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <variant>

namespace platform {

// What an operation hands back to a screen: its value, or the Portuguese text
// to show the user in its place.
template <class T>
class Result {
public:
    Result(T value) : m_data(std::in_place_index<0>, std::move(value)) {}
    static Result failure(QString text) { return Result(std::in_place_index<1>, std::move(text)); }

    bool ok() const { return m_data.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T &value() const { return std::get<0>(m_data); }
    T &value() { return std::get<0>(m_data); }
    QString error() const { return ok() ? QString() : std::get<1>(m_data); }

private:
    template <std::size_t I, class A>
    Result(std::in_place_index_t<I> tag, A &&arg) : m_data(tag, std::forward<A>(arg)) {}
    std::variant<T, QString> m_data;
};

} // namespace platform
