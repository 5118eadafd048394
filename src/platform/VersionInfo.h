#pragma once
// Strings of the executable's own version resource.
#include <map>
#include <string>
#include <string_view>

namespace plat {

enum class VersionLookup {
    Found,
    BlockUnreadable,  // the module has no version block, or it cannot be read
    Missing,          // the block has no such string
};

struct VersionString {
    VersionLookup Status = VersionLookup::BlockUnreadable;
    std::string Text;  // UTF-8, up to the string's terminating NUL
};

// The string "\StringFileInfo\041103A4\<name>" (Japanese, code page 932) of the running
// executable's version resource.
[[nodiscard]] VersionString ReadVersionString(std::string_view name);

}  // namespace plat
