// In-memory version resource: whatever a test put there.
#include <utility>

#include "platform/memory/InMemory.h"
#include "platform/VersionInfo.h"

namespace plat {

namespace {
struct VersionBlock {
    // What a lookup finds until SetVersionStrings replaces it.
    std::map<std::string, std::string> Strings{
        {"FileVersion", "1.0.0.0"}, {"LegalCopyright", "Copyright (C) Mareto"}, {"ProductName", "Mareto"}};
    bool Readable = true;
};
VersionBlock& Block() {
    static VersionBlock block;
    return block;
}
}  // namespace

VersionString ReadVersionString(std::string_view name) {
    const VersionBlock& b = Block();
    // Comes before the lookup, so an unreadable block hides strings that are stored; the result is
    // then a default VersionString, not an explicit Missing.
    if (!b.Readable) return {};
    const auto it = b.Strings.find(std::string(name));
    if (it == b.Strings.end()) return {VersionLookup::Missing, {}};
    return {VersionLookup::Found, it->second};
}

namespace mem {
// Replaces the whole map, no merge: after a call with only ProductName, FileVersion reads as
// Missing.
void SetVersionStrings(std::map<std::string, std::string> strings, bool readable) {
    Block().Strings = std::move(strings);
    Block().Readable = readable;
}
}  // namespace mem

}  // namespace plat
