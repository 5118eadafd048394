#pragma once
// Resources of the running executable's own module (not of any library it loaded).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace plat {

constexpr std::uint16_t kResourceTypeBitmap = 2;

// The bytes of the named resource of that type, looked up without regard to letter case;
// nullopt when the module has none. The bytes live as long as the process.
[[nodiscard]] std::optional<std::span<const std::byte>> FindModuleResource(std::string_view name,
                                                                           std::uint16_t type);

}  // namespace plat
