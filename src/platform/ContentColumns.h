#pragma once
// Where a strip holds anything but black: the Linux halves send only those columns, so a
// moving train costs its own width per step and a train beyond the screen's edge nothing.
#include <cstdint>

#include "platform/Bitmap.h"

namespace plat {

struct ColumnSpan {
    std::int32_t Left = 0;
    std::int32_t Right = 0;  // exclusive
    [[nodiscard]] bool Empty() const { return Right <= Left; }
    friend bool operator==(const ColumnSpan&, const ColumnSpan&) = default;
};

// The columns of the top-left width x height part of a picture that hold anything but black
// (an empty span when none does).
[[nodiscard]] ColumnSpan ContentColumns(const Bitmap& picture, std::int32_t width, std::int32_t height);

}  // namespace plat
