// In-memory half: bitmaps come from files (InMemory.h), the source tree's sprites unless a
// test names another folder.
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/AsciiCase.h"
#include "platform/Resources.h"
#include "platform/memory/InMemory.h"

namespace plat {

namespace {

constexpr std::size_t kFileHeaderSize = 14;

struct ResourceStore {
    std::mutex mutex;
#ifdef MARETO_SPRITE_DIR
    std::filesystem::path directory = MARETO_SPRITE_DIR;
#else
    std::filesystem::path directory;
#endif
    // Keyed by file path; a map's nodes never move, so the spans we hand out stay valid.
    std::map<std::filesystem::path, std::vector<std::byte>> loaded;
};

ResourceStore& Store() {
    static ResourceStore store;
    return store;
}

bool IsPlainName(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::optional<std::span<const std::byte>> FindModuleResource(std::string_view name, std::uint16_t type) {
    // Only bitmaps have files; a name that could leave the directory names no resource.
    if (type != kResourceTypeBitmap || !IsPlainName(name)) return std::nullopt;
    ResourceStore& store = Store();
    const std::lock_guard lock(store.mutex);
    const std::filesystem::path file = store.directory / (UpperAscii(name) + ".bmp");
    if (const auto it = store.loaded.find(file); it != store.loaded.end()) {
        return std::span<const std::byte>(it->second);
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<char> raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::byte> bytes;
    // A file without its "BM" header yields empty data, which no decoder accepts.
    if (raw.size() >= kFileHeaderSize && raw[0] == 'B' && raw[1] == 'M') {
        bytes.resize(raw.size() - kFileHeaderSize);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::byte>(raw[i + kFileHeaderSize]);
        }
    }
    const auto [it, inserted] = store.loaded.emplace(file, std::move(bytes));
    return std::span<const std::byte>(it->second);
}

namespace mem {

void SetResourceDirectory(const std::filesystem::path& dir) {
    ResourceStore& store = Store();
    const std::lock_guard lock(store.mutex);
    store.directory = dir;
}

}  // namespace mem

}  // namespace plat
