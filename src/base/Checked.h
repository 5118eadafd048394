#pragma once
// Checked arithmetic and indexing: our own arithmetic never wraps and never reads past an
// array; a fault raises EIntOverflow or ERangeError instead.
#include "base/Errors.h"

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace plat::checked {

template <std::integral T>
[[nodiscard]] constexpr T Add(T a, T b) {
    T r{};
    if (__builtin_add_overflow(a, b, &r)) throw EIntOverflow();
    return r;
}

template <std::integral T>
[[nodiscard]] constexpr T Sub(T a, T b) {
    T r{};
    if (__builtin_sub_overflow(a, b, &r)) throw EIntOverflow();
    return r;
}

template <std::integral T>
[[nodiscard]] constexpr T Mul(T a, T b) {
    T r{};
    if (__builtin_mul_overflow(a, b, &r)) throw EIntOverflow();
    return r;
}

template <std::signed_integral T>
[[nodiscard]] constexpr T Neg(T a) {
    return Sub(T{0}, a);
}

// Converts between integer types, raising ERangeError when the value does not fit.
template <std::integral To, std::integral From>
[[nodiscard]] constexpr To Narrow(From v) {
    if (!std::in_range<To>(v)) throw ERangeError();
    return static_cast<To>(v);
}

template <std::integral I>
constexpr std::size_t Index(I i, std::size_t size) {
    if (!std::in_range<std::size_t>(i) || static_cast<std::size_t>(i) >= size) throw ERangeError();
    return static_cast<std::size_t>(i);
}

template <class T, std::size_t N, std::integral I>
[[nodiscard]] constexpr T& At(std::array<T, N>& a, I i) {
    return a[Index(i, N)];
}

template <class T, std::size_t N, std::integral I>
[[nodiscard]] constexpr const T& At(const std::array<T, N>& a, I i) {
    return a[Index(i, N)];
}

template <class T, class A, std::integral I>
[[nodiscard]] T& At(std::vector<T, A>& v, I i) {
    return v[Index(i, v.size())];
}

template <class T, class A, std::integral I>
[[nodiscard]] const T& At(const std::vector<T, A>& v, I i) {
    return v[Index(i, v.size())];
}

} // namespace plat::checked
