#pragma once
#include <cstdint>

// A > B as signed integers.
[[nodiscard]] bool IsGreater(std::int32_t A, std::int32_t B);
