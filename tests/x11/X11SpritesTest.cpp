// The sprites built into the X11 program are the files the Windows resource script names,
// byte for byte, found without regard to case, and the engine's loader decodes every one.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../common/SpriteTable.h"
#include "engine/Catalogue.h"
#include "platform/Bitmap.h"
#include "platform/DibDecoder.h"
#include "platform/Resources.h"

namespace {

// Checks one table row per test case: reads the bitmap file, fetches the embedded resource of the
// same name, compares the two, then lets the engine load and parse it. A separate test probes
// names and a type that must not be found.
class EmbeddedSprite : public testing::TestWithParam<SpriteRow> {};

TEST_P(EmbeddedSprite, IsTheFileAndDecodes) {
    const SpriteRow& row = GetParam();
    std::ifstream in(std::string(MARETO_SOURCE_DIR "/resources/sprites/") + row.Name + ".bmp",
                     std::ios::binary);
    const std::vector<char> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A missing file reads as empty and stops here, before size() - 14 could wrap around.
    ASSERT_GT(file.size(), 14u);

    std::string lower = row.Name;
    // One letter in the other case is enough, as the lookup must ignore case.
    lower[0] = 'm';
    const auto bytes = plat::FindModuleResource(lower, plat::kResourceTypeBitmap);
    ASSERT_TRUE(bytes.has_value());
    // The resource lacks the 14-byte file header of a .bmp, so the comparison starts after it.
    ASSERT_EQ(bytes->size(), file.size() - 14);
    EXPECT_EQ(std::memcmp(bytes->data(), file.data() + 14, bytes->size()), 0);

    plat::Bitmap sprite;
    sprite.LoadFromResourceName(lower);
    EXPECT_EQ(sprite.Width(), row.Width);
    EXPECT_EQ(sprite.Height(), 52);
    EXPECT_EQ(plat::ParseDib(*bytes).ClrUsed, row.ClrUsed);
}

std::string SpriteName(const testing::TestParamInfo<SpriteRow>& i) {
    return i.param.Name;
}

INSTANTIATE_TEST_SUITE_P(All35, EmbeddedSprite, testing::ValuesIn(kSpriteTable), SpriteName);

TEST(EmbeddedSprites, NoOtherNames) {
    for (const char* name : {"M04_00", "M00_02", "MAINICON", "", "M00_00.bmp"}) {
        EXPECT_FALSE(plat::FindModuleResource(name, plat::kResourceTypeBitmap).has_value()) << name;
    }
    // An existing name under another resource type must miss too.
    EXPECT_FALSE(plat::FindModuleResource("M00_00", 3).has_value());
}

}  // namespace
