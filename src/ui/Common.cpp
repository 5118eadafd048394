/*
 * Offers the signed comparison as a function; equal values give false.
 */
#include "ui/Common.h"

bool IsGreater(std::int32_t A, std::int32_t B) { return A > B; }
