// The sprites as the built saver carries them: every resource decodes and keeps the format
// the engine and the strips rely on.
#include <gtest/gtest.h>

#include "../common/SpriteTable.h"
#include <windows.h>

#include <cstdio>
#include <span>
#include <string>

#include "engine/Catalogue.h"
#include "platform/DibDecoder.h"

namespace {

using SpriteCase = SpriteRow;
constexpr const auto& kSprites = kSpriteTable;

// Passing -1 makes the conversion count the terminating null as well, so "abc" gives n = 4. The
// second call fills all four characters and the resize drops the null, which would otherwise stay
// inside the string's length.
std::wstring Widen(const char* s) {
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
    w.resize(static_cast<std::size_t>(n - 1));
    return w;
}

// The module is loaded once for the suite and shared by the tests through a static handle. The
// spans that Find returns point into that mapping, so they must not be used after
// TearDownTestSuite frees it.
class SaverResources : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Mapped as data, the saver runs none of its code here, yet the resource functions still
        // accept the handle.
        module_ = ::LoadLibraryExW(Widen(MARETO_SCR_PATH).c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    }
    static void TearDownTestSuite() {
        if (module_ != nullptr) ::FreeLibrary(module_);
        module_ = nullptr;
    }
    void SetUp() override { ASSERT_NE(module_, nullptr) << "cannot load " << MARETO_SCR_PATH; }

    // Type 2 is RT_BITMAP, whose data has no file header and starts straight at the 40-byte info
    // header. A failure at any step gives nullopt, so a missing sprite is an ordinary result that
    // NoSpriteBeyondTheCatalogue can test for.
    static std::optional<std::span<const std::byte>> Find(const std::string& name) {
        HRSRC info = ::FindResourceW(module_, Widen(name.c_str()).c_str(), MAKEINTRESOURCEW(2));
        if (info == nullptr) return std::nullopt;
        HGLOBAL handle = ::LoadResource(module_, info);
        if (handle == nullptr) return std::nullopt;
        const void* bytes = ::LockResource(handle);
        if (bytes == nullptr) return std::nullopt;
        return std::span<const std::byte>(static_cast<const std::byte*>(bytes),
                                          ::SizeofResource(module_, info));
    }

    static inline HMODULE module_ = nullptr;
};

TEST_F(SaverResources, LowerCaseNamesOfTheDrawFindTheirSprites) {
    struct Case {
        std::int32_t Series, Variant, Width;
    };
    // Neither width is a multiple of 4: rows of 1511 pad to 1512 and rows of 685 to 688. A decoder
    // reporting the padded row length as the width would fail.
    for (const Case c : {Case{6, 2, 1511}, Case{16, 0, 685}}) {
        const std::string name = SpriteName(c.Series, c.Variant);
        const auto bytes = Find(name);
        ASSERT_TRUE(bytes) << name;
        const plat::Bitmap bmp = plat::DecodeDib(*bytes);
        EXPECT_EQ(bmp.Width(), c.Width) << name;
        EXPECT_EQ(bmp.Height(), 52) << name;
    }
}

TEST_F(SaverResources, EverySpriteKeepsTheFormat) {
    int count = 0;
    for (const SpriteCase& s : kSprites) {
        SCOPED_TRACE(s.Name);
        const auto bytes = Find(s.Name);
        ASSERT_TRUE(bytes);
        const plat::DibInfo info = plat::ParseDib(*bytes);
        // DIB rows are padded to 4 bytes; at 8 bits a pixel, width 685 gives 688 / 4 * 4 = 688.
        const std::uint32_t stride = (static_cast<std::uint32_t>(s.Width) + 3) / 4 * 4;
        // A ClrUsed of 0 stands for the full 256 entries at 8 bits, so the field alone does not
        // give the table's length.
        const std::uint32_t tableEntries = s.ClrUsed == 32 ? 32 : 256;
        EXPECT_EQ(info.HeaderSize, 40u);
        EXPECT_EQ(info.Width, s.Width);
        EXPECT_EQ(info.Height, 52);
        EXPECT_EQ(info.Planes, 1);
        EXPECT_EQ(info.BitCount, 8);
        EXPECT_EQ(info.Compression, 0u);
        EXPECT_EQ(info.SizeImage, stride * 52);
        EXPECT_EQ(info.XPelsPerMeter, 0);
        EXPECT_EQ(info.YPelsPerMeter, 0);
        EXPECT_EQ(info.ClrUsed, s.ClrUsed);
        EXPECT_EQ(info.ClrImportant, 0u);
        // The exact sum rules out trailing bytes: width 685 with 256 colours needs 40 + 1024 +
        // 35776 = 36840.
        EXPECT_EQ(bytes->size(), 40 + tableEntries * 4 + stride * 52);
        ASSERT_EQ(info.Palette.size(), tableEntries);
        EXPECT_EQ(info.Palette[0], plat::kBlack);

        const auto w = static_cast<std::size_t>(s.Width);
        bool margins = true;
        for (std::size_t y = 0; y < 52; ++y) {
            // Rows are stepped by w, not stride, so the test expects Indices without padding, and
            // with the top row first, since row 51 is taken as the bottom.
            const std::uint8_t* row = info.Indices.data() + y * w;
            margins = margins && row[0] == 0 && row[1] == 0 && row[w - 2] == 0 && row[w - 1] == 0;
        }
        EXPECT_TRUE(margins) << "outer two columns must be background";
        const std::uint8_t* bottom = info.Indices.data() + 51 * w;
        bool wheels = false;
        for (std::size_t x = 0; x < w; ++x) wheels = wheels || bottom[x] != 0;
        EXPECT_TRUE(wheels) << "the wheels reach the bottom row";
        ++count;
    }
    // Without this, an emptied or shortened table would pass unnoticed.
    EXPECT_EQ(count, 35);
}

TEST_F(SaverResources, NoSpriteBeyondTheCatalogue) {
    for (std::int32_t k = 0; k < SeriesTotal; ++k) {
        const std::int32_t variants = SeriesVariants[static_cast<std::size_t>(k)];
        for (std::int32_t v = 0; v < variants; ++v) EXPECT_TRUE(Find(SpriteName(k, v))) << k << " " << v;
        // Variants count from 0, so the index equal to the count is the first one past the end.
        EXPECT_FALSE(Find(SpriteName(k, variants))) << "series " << k << " has an extra sprite";
    }
}

}  // namespace
