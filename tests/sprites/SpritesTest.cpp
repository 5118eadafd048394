// The committed train sprites: byte-for-byte what the generator writes, and in the format the
// saver's resources need (parsed here by hand, independently of the program's decoder).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../common/SpriteTable.h"
#include "../common/TempDir.h"
#include "Train.h"

namespace {

namespace fs = std::filesystem;

using Expected = SpriteRow;
// A reference, so the parameterised test and the folder checks share one table without a copy.
constexpr const auto& kSprites = kSpriteTable;

const fs::path kCommitted = fs::path(MARETO_SOURCE_DIR) / "resources" / "sprites";

// A file that cannot be opened gives an empty vector and no error. Callers need their own check
// for emptiness, or two missing files would compare as equal.
std::vector<std::uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads four bytes in little-endian order. at() throws on a truncated file, which fails the test
// instead of reading past the end.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b.at(at)) | static_cast<std::uint32_t>(b.at(at + 1)) << 8 |
           static_cast<std::uint32_t>(b.at(at + 2)) << 16 | static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}

// Bytes are promoted to int before the shift and the OR, hence the cast back to 16 bits.
std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

class SpriteFormat : public ::testing::TestWithParam<Expected> {};

TEST_P(SpriteFormat, FileHeaderDibAndPictureRules) {
    const Expected e = GetParam();
    const auto b = ReadAll(kCommitted / (std::string(e.Name) + ".bmp"));
    // 54 is the 14-byte file header plus the 40-byte info header. The check must stop the test,
    // because the unchecked indexing below relies on it.
    ASSERT_GT(b.size(), 54u) << e.Name;

    // A picture that declares 32 colours stores just those; otherwise the table has the full 256
    // entries an 8-bit picture can address.
    const std::size_t entries = e.ClrUsed == 32 ? 32 : 256;
    // BMP rows are padded to a multiple of four bytes, so a width of 101 would take 104.
    const std::size_t stride = (static_cast<std::size_t>(e.Width) + 3) / 4 * 4;
    // Offset of the pixels: 54 + 4 * 32 = 182 with the short colour table, 54 + 4 * 256 = 1078
    // with the full one.
    const std::size_t bits = 14 + 40 + 4 * entries;
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(U32(b, 2), b.size());
    EXPECT_EQ(U32(b, 6), 0u);
    EXPECT_EQ(U32(b, 10), bits);
    // Fatal on mismatch, since the loops below compute offsets into all 52 rows from these
    // numbers.
    ASSERT_EQ(b.size(), bits + stride * 52) << e.Name;

    // The DIB as the resource keeps it once the file header is gone.
    EXPECT_EQ(U32(b, 14), 40u);
    EXPECT_EQ(static_cast<std::int32_t>(U32(b, 18)), e.Width);
    // A positive height means that the rows are stored from the bottom up; a top-down picture
    // would have a negative one.
    EXPECT_EQ(static_cast<std::int32_t>(U32(b, 22)), 52);
    EXPECT_EQ(U16(b, 26), 1);
    EXPECT_EQ(U16(b, 28), 8);
    EXPECT_EQ(U32(b, 30), 0u);
    EXPECT_EQ(U32(b, 34), stride * 52);
    EXPECT_EQ(U32(b, 38), 0u);
    EXPECT_EQ(U32(b, 42), 0u);
    EXPECT_EQ(U32(b, 46), e.ClrUsed);
    EXPECT_EQ(U32(b, 50), 0u);

    EXPECT_EQ(U32(b, 54), 0u) << "colour 0 must be black";
    // Each colour takes four bytes, blue, green, red and a reserved one that must be zero.
    for (std::size_t i = 0; i < entries; ++i) EXPECT_EQ(b[54 + 4 * i + 3], 0) << "entry " << i;

    // Rows are stored bottom-up; collect them top-down.
    std::vector<std::vector<std::uint8_t>> rows(52);
    for (std::size_t stored = 0; stored < 52; ++stored) {
        const std::size_t at = bits + stored * stride;
        // Stored row 0 becomes rows[51] and stored row 51 becomes rows[0].
        auto& row = rows[51 - stored];
        row.assign(b.begin() + static_cast<std::ptrdiff_t>(at),
                   b.begin() + static_cast<std::ptrdiff_t>(at) + e.Width);
        for (std::size_t pad = static_cast<std::size_t>(e.Width); pad < stride; ++pad)
            EXPECT_EQ(b[at + pad], 0) << e.Name << " padding of stored row " << stored;
    }
    for (int y = 0; y < 52; ++y) {
        const auto& row = rows[static_cast<std::size_t>(y)];
        // Two columns on either side must stay colour 0. The wheel count below also depends on the
        // first of them being empty.
        for (int x : {0, 1, e.Width - 2, e.Width - 1})
            EXPECT_EQ(row[static_cast<std::size_t>(x)], 0) << e.Name << " margin at " << x << "," << y;
        // Bites for the 32-colour pictures; with 256 entries a byte cannot exceed the table.
        for (std::uint8_t index : row) ASSERT_LT(index, entries) << e.Name << " row " << y;
    }
    // The wheels reach the bottom row: two bogies of two wheels under every car.
    int wheels = 0;
    const auto& bottom = rows[51];
    // Adds one for each step from colour 0 to another colour, which counts runs of pixels and not
    // the pixels themselves. Starting at 1 misses nothing, because column 0 was checked to be
    // empty.
    for (std::size_t x = 1; x < bottom.size(); ++x) wheels += bottom[x] != 0 && bottom[x - 1] == 0;
    // Four runs per car, so a picture two cars wide must show 8.
    EXPECT_EQ(wheels, 4 * art::CarsForWidth(e.Width)) << e.Name;
}

INSTANTIATE_TEST_SUITE_P(Committed, SpriteFormat, ::testing::ValuesIn(kSprites),
                         [](const auto& param) { return std::string(param.param.Name); });

TEST(Sprites, CommittedFolderHoldsExactlyTheCatalogue) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kCommitted))
        if (entry.path().extension() == ".bmp") names.push_back(entry.path().stem().string());
    // Directory iteration has no defined order. The comparison by index below also requires the
    // table itself to be sorted by name.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), kSprites.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], kSprites[i].Name);

    const auto rc = ReadAll(kCommitted / "sprites.rc");
    const std::string script(rc.begin(), rc.end());
    EXPECT_NE(script.find("LANGUAGE LANG_NEUTRAL, SUBLANG_NEUTRAL"), std::string::npos);
    for (const Expected& e : kSprites) {
        // The whole line with its newline is searched for, so a changed path or trailing text
        // would be noticed.
        const std::string line = std::string(e.Name) + " BITMAP \"sprites/" + e.Name + ".bmp\"\n";
        EXPECT_NE(script.find(line), std::string::npos) << line;
    }
}

TEST(Sprites, RegeneratingGivesTheCommittedFilesByteForByte) {
    const testutil::TempDir dir("sprites");
    const fs::path out = dir.Path() / "sprites";
    // Both paths are quoted so that blanks in them survive the shell.
    const std::string command = std::string("\"") + SPRITEGEN_PATH + "\" \"" + out.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::vector<std::string> files{"sprites.rc"};
    for (const Expected& e : kSprites) files.push_back(std::string(e.Name) + ".bmp");
    // The count catches files that the generator writes beyond the expected ones, which the loop
    // over known names would miss.
    std::size_t generated = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out)) ++generated;
    EXPECT_EQ(generated, files.size());
    for (const std::string& f : files) {
        const auto fresh = ReadAll(out / f);
        ASSERT_FALSE(fresh.empty()) << f;
        EXPECT_TRUE(fresh == ReadAll(kCommitted / f)) << f << " differs from the committed file";
    }
}

TEST(Icon, RegeneratingGivesTheCommittedIconWithAnImageForEverySizeWindowsAsks) {
    const fs::path committed = fs::path(MARETO_SOURCE_DIR) / "resources" / "icon" / "Mareto.ico";
    const testutil::TempDir dir("icon");
    const fs::path out = dir.Path() / "Mareto.ico";
    const std::string command = std::string("\"") + ICONGEN_PATH + "\" \"" + out.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const auto b = ReadAll(committed);
    EXPECT_TRUE(ReadAll(out) == b) << "the committed icon differs from the generator's";

    // 256 as a PNG (its directory entry says 0); the rest as 32-bit DIBs with their mask.
    const std::array<std::uint32_t, 9> sizes{256, 96, 64, 48, 40, 32, 24, 20, 16};
    // A 6-byte header and 16 bytes per entry, so 150 bytes for nine images.
    ASSERT_GE(b.size(), 6u + sizes.size() * 16);
    EXPECT_EQ(U16(b, 0), 0);
    EXPECT_EQ(U16(b, 2), 1);
    ASSERT_EQ(U16(b, 4), sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::size_t entry = 6 + 16 * i;
        const std::uint32_t size = sizes[i];
        // Width and height have one byte each, so 256 & 0xFF gives the 0 that stands for 256.
        EXPECT_EQ(b[entry], size & 0xFF);
        EXPECT_EQ(b[entry + 1], size & 0xFF);
        EXPECT_EQ(U16(b, entry + 6), 32);
        const std::uint32_t bytes = U32(b, entry + 8), at = U32(b, entry + 12);
        // Must hold before the image data is indexed, as operator[] does not check bounds.
        ASSERT_LE(std::size_t{at} + bytes, b.size());
        if (size == 256) {
            static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
            // 8 bytes of signature and 25 for the IHDR chunk: length 4, type 4, data 13, checksum
            // 4.
            ASSERT_GE(bytes, 8u + 25u);
            EXPECT_TRUE(std::equal(std::begin(kPng), std::end(kPng), b.begin() + at));
            // IHDR: 256 × 256, 8 bits per channel, RGBA.
            EXPECT_EQ(b[at + 16 + 2], 1);
            // PNG numbers are big-endian: 256 is stored as 00 00 01 00, so the 1 is in the third
            // byte.
            EXPECT_EQ(b[at + 20 + 2], 1);
            EXPECT_EQ(b[at + 24], 8);
            EXPECT_EQ(b[at + 25], 6);
            continue;
        }
        // Header, 32-bit pixels, then a one-bit mask whose rows are padded to four bytes. For size
        // 16 that is 40 + 1024 + 64 = 1128.
        EXPECT_EQ(bytes, 40 + size * size * 4 + (size + 31) / 32 * 4 * size);
        EXPECT_EQ(U32(b, at), 40u);
        EXPECT_EQ(U32(b, at + 4), size);
        // In an icon the stated height covers the colour image and the mask together, hence twice
        // the size.
        EXPECT_EQ(U32(b, at + 8), 2 * size);
        EXPECT_EQ(U16(b, at + 14), 32);
    }
}

}  // namespace
