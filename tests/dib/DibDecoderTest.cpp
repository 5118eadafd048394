/*
 * Checks the DIB reader against bytes that dibfixture::Build assembles from a DibShape, whose
 * Index and Colour functions also serve as the expected answer. Valid shapes go through both
 * ParseDib and DecodeDib and are compared pixel by pixel, counted from the top whichever way the
 * rows are stored. Damaged input starts as one valid picture, is altered by a single mutation or
 * cut short, and must raise plat::Exception. DecodeDib is exercised in both forms, returning a new
 * bitmap and writing into an existing one, which must survive a failed decode.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "DibFixture.h"
#include "platform/DibDecoder.h"
#include "base/Errors.h"

namespace {

using dibfixture::Build;
using dibfixture::DibShape;

// Name becomes part of the gtest case name, so it must be unique in the suite and hold only
// letters, digits and underscores.
struct GoodCase {
    const char* Name;
    DibShape Dib;
};

class DibGood : public testing::TestWithParam<GoodCase> {};

TEST_P(DibGood, DecodesEveryPixelTopDown) {
    const DibShape& s = GetParam().Dib;
    const auto data = Build(s);
    const plat::DibInfo info = plat::ParseDib(data);
    const std::int32_t rows = s.Height < 0 ? -s.Height : s.Height;
    // ClrUsed 0 stands for a full table, so 8 bits per pixel expects 256 entries and 4 bits
    // expects 16.
    const std::uint32_t colours = s.ClrUsed == 0 ? (1u << s.BitCount) : s.ClrUsed;
    // The sizes are asserted, not merely expected, because the loop below indexes by them and
    // would read out of range after a mismatch.
    ASSERT_EQ(info.Palette.size(), colours);
    ASSERT_EQ(info.Indices.size(), static_cast<std::size_t>(s.Width) * static_cast<std::size_t>(rows));
    // ParseDib keeps the sign that tells the row order, while the decoded bitmaps below report the
    // plain row count: -52 here, 52 there.
    EXPECT_EQ(info.Height, s.Height);

    const plat::Bitmap bmp = plat::DecodeDib(data);
    // Decoded over a larger picture, in its memory: nothing of that picture may remain.
    plat::Bitmap reused(40, 30);
    reused.FillRect(plat::Rect{0, 0, 40, 30}, plat::kWhite);
    plat::DecodeDib(data, reused);
    ASSERT_EQ(bmp.Width(), s.Width);
    ASSERT_EQ(bmp.Height(), rows);
    ASSERT_EQ(reused.Width(), s.Width);
    ASSERT_EQ(reused.Height(), rows);
    for (std::int32_t y = 0; y < rows; ++y) {
        for (std::int32_t x = 0; x < s.Width; ++x) {
            const std::uint8_t index = s.Index(x, y);
            // Indices is packed top-down without row padding: at width 5, pixel (2, 1) is element
            // 7.
            ASSERT_EQ(info.Indices[static_cast<std::size_t>(y * s.Width + x)], index) << x << "," << y;
            ASSERT_EQ(bmp.At(x, y), s.Colour(index)) << x << "," << y;
            ASSERT_EQ(reused.At(x, y), s.Colour(index)) << x << "," << y;
        }
    }
}

// clrUsed is what the header claims and entries is how many colours are really written, so the two
// can be set apart. The index pattern is taken modulo entries, which must not be 0, so that every
// pixel names a written colour: with 32 entries, (4, 2) gives 12 + 10 = 22.
DibShape Make(std::int32_t w, std::int32_t h, std::uint16_t bpp, std::uint32_t clrUsed, std::uint32_t entries) {
    DibShape s;
    s.Width = w;
    s.Height = h;
    s.BitCount = bpp;
    s.ClrUsed = clrUsed;
    s.TableEntries = entries;
    const std::uint32_t n = entries;
    s.Index = [n](std::int32_t x, std::int32_t y) { return static_cast<std::uint8_t>((x * 3 + y * 5) % n); };
    return s;
}

// Widths 1..4 and 5 cover every amount of row padding for 8 bits per pixel.
INSTANTIATE_TEST_SUITE_P(
    Formats, DibGood,
    testing::Values(GoodCase{"w5_32colours_bottomup", Make(5, 3, 8, 32, 32)},
                    GoodCase{"w5_32colours_topdown", Make(5, -3, 8, 32, 32)},
                    GoodCase{"w1_pad3", Make(1, 4, 8, 32, 32)}, GoodCase{"w2_pad2", Make(2, 4, 8, 32, 32)},
                    GoodCase{"w3_pad1", Make(3, 4, 8, 32, 32)}, GoodCase{"w4_nopad", Make(4, 4, 8, 32, 32)},
                    GoodCase{"clrused0_256", Make(7, 52, 8, 0, 256)},
                    GoodCase{"clrused256", Make(9, -52, 8, 256, 256)},
                    GoodCase{"sprite_size", Make(325, 52, 8, 32, 32)},
                    GoodCase{"bpp4", Make(13, 3, 4, 0, 16)}, GoodCase{"bpp1", Make(37, -2, 1, 2, 2)}),
    [](const testing::TestParamInfo<GoodCase>& i) { return std::string(i.param.Name); });

TEST(DibDecoder, IndexBeyondShortColourTableIsBlack) {
    DibShape s = Make(4, 2, 8, 4, 4);
    // Entry 0 is deliberately not black, so the black expected at x = 3 cannot come from falling
    // back to the first entry.
    s.Colour = [](std::uint32_t c) { return 0x101010u * (c + 1); };
    // Column 3 holds index 200 while the table has only 4 entries; the other columns use their own
    // x as a valid index.
    s.Index = [](std::int32_t x, std::int32_t) { return static_cast<std::uint8_t>(x == 3 ? 200 : x); };
    const plat::Bitmap bmp = plat::DecodeDib(Build(s));
    EXPECT_EQ(bmp.At(0, 0), 0x101010u);
    EXPECT_EQ(bmp.At(2, 1), 0x303030u);
    EXPECT_EQ(bmp.At(3, 0), plat::kBlack);
}

TEST(DibDecoder, TrailingBytesAndLargerHeadersAreAccepted) {
    auto data = Build(Make(6, 2, 8, 32, 32));
    data.resize(data.size() + 17, std::byte{0x55});
    EXPECT_EQ(plat::DecodeDib(data).Width(), 6);

    // A 108-byte header: the colour table starts after it.
    auto v4 = Build(Make(6, 2, 8, 32, 32));
    // 40 + 68 = 108. The zeros go between the original fields and the colour table, so those
    // fields keep their offsets and only the table and the pixels move.
    v4.insert(v4.begin() + 40, 68, std::byte{0});
    dibfixture::Patch32(v4, dibfixture::kHeaderSize, 108);
    const plat::DibInfo info = plat::ParseDib(v4);
    // Entry 0 is black like the inserted zeros, so entry 1 is the one that shows whether the table
    // was found at the right place.
    EXPECT_EQ(info.Palette[1], 0x010203u);
    EXPECT_EQ(info.Indices[1], 3);
}

struct Mutation {
    const char* Name;
    // A plain function pointer suffices because the lambdas in the table capture nothing.
    void (*Apply)(std::vector<std::byte>&);
};

class DibBad : public testing::TestWithParam<Mutation> {};

TEST_P(DibBad, RaisesPlatformException) {
    // The undamaged base is 192 bytes: a 40-byte header, 32 colours of 4 bytes, and 3 rows of 5
    // pixels padded to 8 bytes.
    auto data = Build(Make(5, 3, 8, 32, 32));
    GetParam().Apply(data);
    EXPECT_THROW((void)plat::DecodeDib(data), plat::Exception);
    // A picture it was to replace stays as it was.
    plat::Bitmap kept(2, 1);
    // Size and colour both differ from the 5 by 3 source, so a partial overwrite would show in
    // either.
    kept.FillRect(plat::Rect{0, 0, 2, 1}, plat::kWhite);
    EXPECT_THROW(plat::DecodeDib(data, kept), plat::Exception);
    ASSERT_EQ(kept.Width(), 2);
    EXPECT_EQ(kept.At(1, 0), plat::kWhite);
}

using dibfixture::Patch16;
using dibfixture::Patch32;
// 0x80000000, the one height whose negation does not fit in 32 signed bits; kMin + 1 is the lowest
// that can be negated.
constexpr auto kMin = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::min());

// Several cases are wrong only against the 24 pixel bytes present: a fourth row needs 32, and
// width 9 pads each row to 12, needing 36. A claim of 256 colours needs a 1024-byte table.
// 0x40000001 colours times 4 wraps to 4 in 32-bit arithmetic, so a careless size check would let
// it through.
INSTANTIATE_TEST_SUITE_P(
    Mutations, DibBad,
    testing::Values(
        Mutation{"empty", [](auto& d) { d.clear(); }},
        Mutation{"core_header", [](auto& d) { Patch32(d, dibfixture::kHeaderSize, 12); }},
        Mutation{"header_size_huge", [](auto& d) { Patch32(d, dibfixture::kHeaderSize, 0xFFFFFFFF); }},
        Mutation{"v5_header_beyond_data",
                 [](auto& d) {
                     // The header claims 124 bytes, then the data is cut to 100, so it ends inside
                     // its own header.
                     Patch32(d, dibfixture::kHeaderSize, 124);
                     d.resize(100);
                 }},
        Mutation{"width_zero", [](auto& d) { Patch32(d, dibfixture::kWidth, 0); }},
        Mutation{"width_negative", [](auto& d) { Patch32(d, dibfixture::kWidth, 0xFFFFFFFB); }},
        Mutation{"width_huge", [](auto& d) { Patch32(d, dibfixture::kWidth, 0x7FFFFFFF); }},
        Mutation{"height_zero", [](auto& d) { Patch32(d, dibfixture::kHeight, 0); }},
        Mutation{"height_int_min", [](auto& d) { Patch32(d, dibfixture::kHeight, kMin); }},
        Mutation{"height_huge", [](auto& d) { Patch32(d, dibfixture::kHeight, 0x7FFFFFFF); }},
        Mutation{"height_huge_topdown", [](auto& d) { Patch32(d, dibfixture::kHeight, kMin + 1); }},
        Mutation{"one_more_row", [](auto& d) { Patch32(d, dibfixture::kHeight, 4); }},
        Mutation{"wider_than_rows", [](auto& d) { Patch32(d, dibfixture::kWidth, 9); }},
        Mutation{"planes_2", [](auto& d) { Patch16(d, dibfixture::kPlanes, 2); }},
        Mutation{"bpp_0", [](auto& d) { Patch16(d, dibfixture::kBitCount, 0); }},
        Mutation{"bpp_16", [](auto& d) { Patch16(d, dibfixture::kBitCount, 16); }},
        Mutation{"bpp_24", [](auto& d) { Patch16(d, dibfixture::kBitCount, 24); }},
        Mutation{"bpp_65535", [](auto& d) { Patch16(d, dibfixture::kBitCount, 0xFFFF); }},
        Mutation{"rle8", [](auto& d) { Patch32(d, dibfixture::kCompression, 1); }},
        Mutation{"bitfields", [](auto& d) { Patch32(d, dibfixture::kCompression, 3); }},
        Mutation{"clrused_257", [](auto& d) { Patch32(d, dibfixture::kClrUsed, 257); }},
        Mutation{"clrused_huge", [](auto& d) { Patch32(d, dibfixture::kClrUsed, 0x40000001); }},
        Mutation{"clrused_claims_256", [](auto& d) { Patch32(d, dibfixture::kClrUsed, 256); }},
        Mutation{"clrused_0_short_table", [](auto& d) { Patch32(d, dibfixture::kClrUsed, 0); }},
        Mutation{"last_byte_missing", [](auto& d) { d.pop_back(); }}),
    [](const testing::TestParamInfo<Mutation>& i) { return std::string(i.param.Name); });

TEST(DibDecoder, EveryTruncationRaises) {
    // The shapes cover both row orders, a table size taken from the bit depth, and packed 4-bit
    // pixels.
    for (const DibShape& s : {Make(5, 3, 8, 32, 32), Make(3, -2, 8, 0, 256), Make(11, 2, 4, 0, 16)}) {
        const auto data = Build(s);
        // Build ends exactly at the last padded row, so each shorter length must fail, even one
        // that loses only padding bytes.
        for (std::size_t n = 0; n < data.size(); ++n) {
            const std::vector<std::byte> cut(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
            EXPECT_THROW((void)plat::ParseDib(cut), plat::Exception) << "length " << n;
        }
        // The control: without it, a reader that rejected everything would pass the loop above.
        EXPECT_NO_THROW((void)plat::ParseDib(data));
    }
}

}  // namespace
