/*
 * Checks that LoadRandomSprite draws a sprite from the shared random state, loads its bitmap, and
 * reports a failure according to where it arises. The tests write sprite files into a scratch
 * directory, set LfsrState, and pass a list from BuildSeriesList or one built by hand. LfsrState
 * is global, so it must be set before a load whose draws are to be repeatable. A failed load
 * surfaces as a plain plat::Exception, while a failed draw keeps its type, plat::EDivByZero.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "../common/TempDir.h"
#include "../dib/DibFixture.h"
#include "engine/Catalogue.h"
#include "engine/RandLib.h"
#include "base/Errors.h"
#include "platform/Resources.h"
#include "platform/memory/InMemory.h"

namespace {

// Sprite files in a scratch directory, found by the in-memory resource lookup.
class LoadRandomSpriteTest : public testing::Test {
protected:
    void SetUp() override { plat::mem::SetResourceDirectory(dir_.Path()); }

    void Write(const std::string& file, const std::vector<std::byte>& bytes) {
        // Binary mode keeps newline translation from altering the bytes, and the stream closes on
        // return, so the file is complete before a load reads it.
        std::ofstream out(dir_.Path() / file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    testutil::TempDir dir_;
};

using ::testing::AllOf;
using ::testing::Property;
using ::testing::StrEq;
using ::testing::Throws;

// Throws<plat::Exception> also accepts derived types, so the dynamic type is compared for exact
// equality.
MATCHER(IsThePlainException, "is the program's plain exception, not one of its kinds") {
    return typeid(arg) == typeid(plat::Exception);
}

// The state after two draws from s.
std::uint32_t AfterTwoDraws(std::uint32_t s) {
    LfsrState = s;
    (void)LfsrRandom(1);
    (void)LfsrRandom(1);
    return LfsrState;
}

std::vector<std::byte> Sprite(std::int32_t width) {
    dibfixture::DibShape s;
    s.Width = width;
    s.Height = 52;
    return dibfixture::AsFile(dibfixture::Build(s));
}

TEST_F(LoadRandomSpriteTest, LoadsTheDrawnSpriteByItsLowerCaseName) {
    Write("M14_00.bmp", Sprite(325));
    // 0x04000 has only bit 14 set, which leaves series 14, the one whose file was just written.
    const auto list = BuildSeriesList(0x04000);
    plat::Bitmap bmp;
    for (const std::uint32_t seed : {1u, 0xFFFFFFFFu, 0x0BADF00Du}) {
        const std::uint32_t expected = AfterTwoDraws(seed);
        LfsrState = seed;
        LoadRandomSprite(list, 1, bmp);
        EXPECT_EQ(bmp.Width(), 325);
        EXPECT_EQ(bmp.Height(), 52);
        EXPECT_EQ(LfsrState, expected) << "two draws, then the load";
    }
}

TEST_F(LoadRandomSpriteTest, LoadFailureBecomesTheProgramsMessageAndKeepsTheImage) {
    // 0x42 is 'B', so the file starts with "BB" and just the second letter of the signature is
    // wrong.
    Write("M15_00.bmp", std::vector<std::byte>(100, std::byte{0x42}));                  // no "BM" header
    Write("M16_00.bmp", dibfixture::AsFile(std::vector<std::byte>(30, std::byte{0})));  // truncated DIB
    plat::Bitmap bmp(7, 3);
    for (const std::int32_t mask : {0x02000 /* no file */, 0x08000, 0x10000}) {
        LfsrState = 0x2468ACE1u;
        EXPECT_THAT([&] { LoadRandomSprite(BuildSeriesList(mask), 1, bmp); },
                    Throws<plat::Exception>(AllOf(
                        IsThePlainException(), Property(&std::exception::what, StrEq(MissingImageMessage)))))
            << "mask " << mask;
        EXPECT_EQ(bmp.Width(), 7);
        EXPECT_EQ(bmp.Height(), 3);
    }
}

TEST_F(LoadRandomSpriteTest, DrawFailurePassesUnchangedBeforeAnyLookup) {
    Write("M14_00.bmp", Sprite(325));
    // The list builder never lists series 4; a list given by hand still fails in the draw.
    const std::vector<SeriesEntry> list = {{4, 0}, {14, 1}};
    plat::Bitmap bmp(7, 3);
    int divByZero = 0;
    int loaded = 0;
    LfsrState = 0x2468ACE1u;
    // The fixed seed makes the split repeatable. About 100 of the 200 are expected each way, so a
    // bound of 60 leaves a wide margin.
    for (int i = 0; i < 200; ++i) {
        try {
            LoadRandomSprite(list, 2, bmp);
            ++loaded;
        } catch (const plat::EDivByZero&) {
            ++divByZero;
        }
    }
    // Series 4 comes up about half the time and fails in the draw itself.
    EXPECT_GT(divByZero, 60);
    EXPECT_GT(loaded, 60);
    EXPECT_THROW(LoadRandomSprite(BuildSeriesList(0x20000), 0, bmp), plat::EDivByZero);
}

}  // namespace
