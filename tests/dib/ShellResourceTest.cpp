// What Explorer and the Screen Saver Settings read from both shipped files: the saver's name
// as string 1, and an icon image for every size they ask for, up to the 256-pixel PNG.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace {

// Path is UTF-8 and is widened before it reaches Windows; Name labels the test case.
struct File {
    const char* Name;
    std::string Path;
};

// gtest finds this by argument-dependent lookup when it prints a parameter.
void PrintTo(const File& f, std::ostream* os) {
    *os << f.Name;
}

// With a length of -1 the API counts the terminator too, so "abc" needs 4 characters. The buffer
// holds all 4 for the second call, and the last is then dropped.
std::wstring Widen(const std::string& s) {
    std::wstring w(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0)),
                   L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, w.data(), static_cast<int>(w.size()));
    w.resize(w.size() - 1);
    return w;
}

#pragma pack(push, 2)
// Packing to 2 bytes keeps this at 14 bytes, as stored in the resource; natural alignment would
// pad it to 16 and shift each entry after the first.
struct GroupIconEntry {
    BYTE Width, Height, Colours, Reserved;
    WORD Planes, BitCount;
    DWORD Bytes;
    WORD Id;
};
#pragma pack(pop)

class ShellResources : public testing::TestWithParam<File> {
protected:
    // A skip or a fatal failure here keeps the test body from running, so the tests can rely on a
    // loaded module_.
    void SetUp() override {
        const std::wstring path = Widen(GetParam().Path);
        // The shipped files are built before the Windows tests run; a developer's build may
        // not have made them.
        if (!std::filesystem::exists(path)) GTEST_SKIP() << GetParam().Path << " is not built";
        // Mapping the file as data runs none of its code, so one test process can read both the
        // 32-bit and the 64-bit file.
        module_ =
            LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr) << "cannot load " << GetParam().Path;
    }
    // Runs after a skipped SetUp as well, when module_ is still null.
    void TearDown() override {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    // Returns null if the resource is absent, leaving size untouched. The pointer leads into the
    // mapped module: it is not to be freed and is valid only until TearDown.
    const BYTE* Resource(LPCWSTR name, LPCWSTR type, DWORD& size) const {
        HRSRC info = FindResourceW(module_, name, type);
        if (info == nullptr) return nullptr;
        size = SizeofResource(module_, info);
        HGLOBAL loaded = LoadResource(module_, info);
        return loaded != nullptr ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    }
    HMODULE module_ = nullptr;
};

TEST_P(ShellResources, NameIsStringOne) {
    wchar_t name[64] = {};
    ASSERT_GT(LoadStringW(module_, 1, name, 64), 0);
    EXPECT_STREQ(name, L"Mareto");
}

TEST_P(ShellResources, IconHasAnImageForEverySizeExplorerAsks) {
    DWORD size = 0;
    const BYTE* group = Resource(L"MAINICON", RT_GROUP_ICON, size);
    ASSERT_NE(group, nullptr);
    ASSERT_GE(size, 6u);
    WORD count = 0;
    std::memcpy(&count, group + 4, 2);
    // The exact match keeps the reads below inside the group: nine entries make 6 + 9 * 14 = 132
    // bytes.
    ASSERT_EQ(size, 6u + count * sizeof(GroupIconEntry));
    std::set<int> sizes;
    for (WORD i = 0; i < count; ++i) {
        GroupIconEntry e{};
        std::memcpy(&e, group + 6 + i * sizeof(GroupIconEntry), sizeof(e));
        // The width is a single byte, so 256 is stored as 0.
        const int side = e.Width == 0 ? 256 : e.Width;
        sizes.insert(side);
        DWORD bytes = 0;
        const BYTE* image = Resource(MAKEINTRESOURCEW(e.Id), RT_ICON, bytes);
        ASSERT_NE(image, nullptr) << side;
        ASSERT_EQ(bytes, e.Bytes) << side;
        if (side == 256) {
            // Windows keeps the largest image as a PNG.
            ASSERT_GE(bytes, 24u);
            EXPECT_EQ(std::memcmp(image, "\x89PNG\r\n\x1a\n", 8), 0);
            // PNG stores its width big-endian at offset 16, so 256 is 00 00 01 00 and the third
            // byte is 1; the height follows at 20.
            EXPECT_EQ(image[16 + 2], 1) << "width 256";
            EXPECT_EQ(image[20 + 2], 1) << "height 256";
        } else {
            LONG width = 0;
            // The other images begin with a bitmap header, whose width is at offset 4. Its height
            // would not equal side, since an icon counts the mask rows too.
            std::memcpy(&width, image + 4, 4);
            EXPECT_EQ(width, side);
        }
    }
    // 100 % to 250 % of the small (16) and large (32) icon, and the 256-pixel view.
    EXPECT_EQ(sizes, (std::set<int>{16, 20, 24, 32, 40, 48, 64, 96, 256}));

    // The system takes each size from its own image, the PNG included.
    for (const int side : {20, 24, 40, 256}) {
        HANDLE icon = LoadImageW(module_, L"MAINICON", IMAGE_ICON, side, side, LR_DEFAULTCOLOR);
        ASSERT_NE(icon, nullptr) << side;
        ICONINFO info{};
        // GetIconInfo hands out new bitmaps that the caller must delete, separately from the icon.
        ASSERT_TRUE(GetIconInfo(static_cast<HICON>(icon), &info)) << side;
        BITMAP bm{};
        // A monochrome icon has no colour bitmap; its mask has the same width.
        GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof(bm), &bm);
        EXPECT_EQ(bm.bmWidth, side);
        if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(static_cast<HICON>(icon));
    }
}

INSTANTIATE_TEST_SUITE_P(BothFiles, ShellResources,
                         testing::Values(File{"under_test", MARETO_SCR_PATH},
                                         File{"dist_32", MARETO_SOURCE_DIR "/dist/Mareto.scr"},
                                         File{"dist_64", MARETO_SOURCE_DIR "/dist/Mareto64.scr"}),
                         [](const testing::TestParamInfo<File>& row) { return std::string(row.param.Name); });

}  // namespace
