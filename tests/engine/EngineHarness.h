#pragma once
// Builds an engine the way the saver window does, without the window's creation handler: a
// saver window of a chosen client size, a settings file beside a pretend executable, sprites
// from files, and a random source with a fixed state.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../common/SpriteTable.h"
#include "../common/TempDir.h"
#include "../dib/DibFixture.h"
#include "engine/RandLib.h"
#include "engine/UthrScrSrv.h"
#include "platform/FileIO.h"
#include "platform/Resources.h"
#include "platform/RunMode.h"
#include "platform/Thread.h"
#include "platform/memory/InMemory.h"
#include "ui/UfrmScrSrv.h"

namespace enginetest {

struct SpriteFile {
    const char* Name;
    std::int32_t Width;
};

// Every sprite of the catalogue with its width.
inline const std::vector<SpriteFile>& Catalogue() {
    static const std::vector<SpriteFile> sprites = [] {
        std::vector<SpriteFile> all;
        for (const SpriteRow& row : kSpriteTable) all.push_back(SpriteFile{row.Name, row.Width});
        return all;
    }();
    return sprites;
}

inline constexpr std::int32_t kSpriteHeight = 52;

// A directory of its own, removed with the object.
class Scratch : public testutil::TempDir {
public:
    explicit Scratch(const std::string& what) : TempDir("engine-" + what) {}
    [[nodiscard]] const std::filesystem::path& Dir() const { return Path(); }
};

// Sprite files with a busy pattern, so that a pixel out of place shows.
inline void WriteSprites(const std::filesystem::path& dir, const std::vector<SpriteFile>& sprites) {
    for (const SpriteFile& sprite : sprites) {
        dibfixture::DibShape shape;
        shape.Width = sprite.Width;
        shape.Height = kSpriteHeight;
        const auto bytes = dibfixture::AsFile(dibfixture::Build(shape));
        std::ofstream out(dir / (std::string(sprite.Name) + ".bmp"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

// The checked-in sprites when all of them exist, otherwise generated ones of the same sizes.
inline std::filesystem::path CatalogueSpriteDir() {
    static Scratch generated("sprites");
    static const std::filesystem::path dir = [] {
        const std::filesystem::path real = std::filesystem::path(MARETO_SOURCE_DIR) / "resources" / "sprites";
        bool complete = true;
        for (const SpriteFile& sprite : Catalogue()) {
            if (!std::filesystem::exists(real / (std::string(sprite.Name) + ".bmp"))) complete = false;
        }
        if (complete) return real;
        WriteSprites(generated.Dir(), Catalogue());
        return generated.Dir();
    }();
    return dir;
}

struct Scene {
    std::int32_t ClientWidth = 1920;
    std::int32_t ClientHeight = 1080;
    bool TallScreen = true;
    bool Preview = false;
    // Settings keys; a missing one is left out of the file.
    std::optional<std::int32_t> Formation = 4;
    std::optional<std::int32_t> Addition;
    std::optional<std::int32_t> Train;
    std::uint32_t Seed = 0x2545F491u;
    // Sprite directory; empty: the whole catalogue.
    std::filesystem::path Sprites;
};

// Exposes the loop and watches the draws.
class TestEngine : public TthrScrSrv {
public:
    explicit TestEngine(TfrmScrSrv& window) : TthrScrSrv(window, settings::FileSource()) {}
    using TthrScrSrv::Execute;
    std::function<void()> BeforeDraw;
    void DrawFormation() override {
        if (BeforeDraw) BeforeDraw();
        TthrScrSrv::DrawFormation();
    }
};

inline std::optional<std::int64_t> NoCounter() {
    return std::int64_t{0};
}
inline std::uint32_t NoTicks() {
    return 0;
}

class EngineTest : public testing::Test {
protected:
    void SetUp() override {
        plat::MarkMainThread();
        savedClock_ = LfsrClock();
        // The reseed then mixes in 0, so a test's state alone decides every draw.
        LfsrClock() = LfsrClockSource{&NoCounter, &NoTicks};
    }

    void TearDown() override {
        engine_.reset();
        form_.reset();
        frmScrSrv = nullptr;
        IsPreview = false;
        LfsrClock() = savedClock_;
    }

    // Prepares the window and the settings file; the engine is made by Make or MakeEngine.
    void Prepare(const Scene& setup) {
        engine_.reset();
        form_.reset();
        std::string ini = "[Scrsrv_Main]\r\n";
        if (setup.Formation) ini += "Formation=" + std::to_string(*setup.Formation) + "\r\n";
        if (setup.Addition) ini += "Addition=" + std::to_string(*setup.Addition) + "\r\n";
        ini += "[Scrsrv_Mareto]\r\n";
        if (setup.Train) ini += "Train=" + std::to_string(*setup.Train) + "\r\n";
        {
            std::ofstream out(settingsDir_.Dir() / "Mareto.ini", std::ios::binary);
            out << ini;
        }
        plat::mem::SetModuleFileName(settingsDir_.Dir() / "Mareto.scr");
        plat::mem::SetResourceDirectory(setup.Sprites.empty() ? CatalogueSpriteDir() : setup.Sprites);

        form_ = std::make_unique<TfrmScrSrv>();
        form_->SetClientSize(setup.ClientWidth, setup.ClientHeight);
        form_->FTallScreen = setup.TallScreen;
        IsPreview = setup.Preview;
        LfsrState = setup.Seed;
    }

    TestEngine& Make(const Scene& setup) {
        Prepare(setup);
        engine_ = std::make_unique<TestEngine>(*form_);
        return *engine_;
    }

    [[nodiscard]] TfrmScrSrv& Form() { return *form_; }
    [[nodiscard]] TestEngine& Engine() { return *engine_; }
    [[nodiscard]] plat::Image& Strip(std::int32_t i) {
        return *Form().FStrips.at(static_cast<std::size_t>(i));
    }

private:
    LfsrClockSource savedClock_{};
    Scratch settingsDir_{"settings"};
    std::unique_ptr<TfrmScrSrv> form_;
    std::unique_ptr<TestEngine> engine_;
};

}  // namespace enginetest
