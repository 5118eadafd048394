// The hack's command line: settings clamped as on Windows, series by letter or mask, the
// window chosen from options and the daemon's variable, malformed input refused; and the
// settings program's description names only switches the program takes.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/HackOptions.h"
#include "engine/Catalogue.h"
#include "settings/Settings.h"

namespace {

struct OptionCase {
    const char* Name;
    std::vector<std::string> Args;
    std::int32_t Count;
    std::int32_t Speed;
    std::int32_t Mask;
};

// Series bits by letter: A=0 B=1 C=2 D=3 (E=4 has no trains) F=5 ... J=8 ... S=13 T=14 V=16.
const OptionCase kOptionCases[] = {
    {"defaults", {}, 1, 100, 0x1FFEF},
    {"in range", {"-speed", "250", "-count", "3"}, 3, 250, 0x1FFEF},
    {"two dashes", {"--speed", "20", "--count", "2"}, 2, 20, 0x1FFEF},
    {"below the limits", {"-speed", "9", "-count", "0"}, 1, 10, 0x1FFEF},
    {"above the limits", {"-speed", "301", "-count", "5"}, 4, 300, 0x1FFEF},
    {"negative", {"-speed", "-40", "-count", "-1"}, 1, 10, 0x1FFEF},
    {"beyond 32 bits", {"-speed", "99999999999", "-count", "-99999999999"}, 1, 300, 0x1FFEF},
    {"last one wins", {"-count", "2", "-count", "4"}, 4, 100, 0x1FFEF},
    {"series letters", {"-series", "ABCJ"}, 1, 100, 0x00107},
    {"letters in any case", {"-series", "tuv"}, 1, 100, 0x1C000},
    {"the settings file's mask", {"-series", "16384"}, 1, 100, 0x04000},
    {"a hex mask", {"-series", "$1FFEF"}, 1, 100, 0x1FFEF},
    {"mask 0 runs no train", {"-series", "0"}, 1, 100, 0},
    {"one check box off", {"-no-a"}, 1, 100, 0x1FFEE},
    {"check boxes off", {"--no-s", "-no-T", "-no-v"}, 1, 100, 0x09FEF},
    {"a switch wins over a later -series", {"-no-j", "-series", "AJ"}, 1, 100, 0x00001},
};

class HackOptionsTest : public testing::TestWithParam<OptionCase> {};

TEST_P(HackOptionsTest, GivesTheSettings) {
    const OptionCase& c = GetParam();
    const app::HackOptions o = app::ParseHackOptions(c.Args);
    EXPECT_EQ(o.Settings.Formation, c.Count);
    EXPECT_EQ(o.Settings.MaxSpeed, c.Speed);
    EXPECT_EQ(o.Settings.TrainMask, c.Mask);
}

std::string OptionCaseName(const testing::TestParamInfo<OptionCase>& i) {
    std::string name = i.param.Name;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, HackOptionsTest, testing::ValuesIn(kOptionCases), OptionCaseName);

TEST(HackOptions, RefusesWhatItDoesNotKnow) {
    const std::vector<std::vector<std::string>> bad = {
        {"-bogus"},
        {"root"},
        {"-"},
        {"-speed"},
        {"-speed", "fast"},
        {"-speed", "12px"},
        {"-count", ""},
        {"-count", "1.5"},
        {"-series", ""},
        {"-series", "AXZ"},
        {"-series", "E"},
        {"-no-e"},
        {"-no-"},
        {"-no-ab"},
        {"-window-id"},
        {"-window-id", "0"},
        {"-window-id", "0xZZ"},
        {"-window-id", "-5"},
        {"-display"},
    };
    for (const auto& args : bad) {
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        EXPECT_THROW((void)app::ParseHackOptions(args), app::UsageError) << joined;
    }
}

TEST(HackOptions, ChoosesTheWindow) {
    using app::HackWindow;
    struct Case {
        std::vector<std::string> Args;
        const char* DaemonWindow;
        app::WindowChoice Expected;
    } cases[] = {
        {{}, nullptr, {HackWindow::Own, 0}},
        {{"-root"}, nullptr, {HackWindow::Root, 0}},
        {{"-root"}, "0x2a00007", {HackWindow::Id, 0x2a00007}},
        {{}, "44040199", {HackWindow::Id, 44040199}},
        {{"-window-id", "0x400001"}, "0x2a00007", {HackWindow::Id, 0x400001}},
        {{"-window-id", "4194305"}, nullptr, {HackWindow::Id, 4194305}},
        {{"-window"}, "0x2a00007", {HackWindow::Own, 0}},
        {{"-window", "-root"}, nullptr, {HackWindow::Root, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::ChooseWindow(app::ParseHackOptions(c.Args), c.DaemonWindow), c.Expected)
            << (c.Args.empty() ? "" : c.Args[0]) << " / " << (c.DaemonWindow ? c.DaemonWindow : "-");
    }
    EXPECT_THROW((void)app::ChooseWindow(app::ParseHackOptions({"-root"}), "window"), app::UsageError);
}

TEST(HackOptions, UsageNamesEverySeriesWithTrains) {
    const std::string usage = app::HackUsage();
    EXPECT_NE(usage.find("ABCDFGHJLNPQSTUV"), std::string::npos) << usage;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The daemon's settings program builds a command line from the description: every switch it
// can add must be one the program takes and must do what its label says.
TEST(SettingsDescription, SwitchesAndLabelsMatchTheProgram) {
    const std::string xml = ReadFile(MARETO_SOURCE_DIR "/resources/linux/mareto.xml");
    ASSERT_FALSE(xml.empty());

    const std::regex number(
        R"re(<number id="(\w+)" type="(\w+)" arg="(-\w+) %"\s+_label="([^"]+)"[^>]*low="(\d+)" high="(\d+)" default="(\d+)")re");
    std::map<std::string, std::smatch> numbers;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), number); it != std::sregex_iterator(); ++it) {
        numbers[(*it)[1]] = *it;
    }
    ASSERT_EQ(numbers.size(), 2u);
    const auto& speed = numbers.at("speed");
    EXPECT_EQ(speed[4], "最高進行速度");
    EXPECT_EQ(std::stoi(speed[5]), settings::kMinAddition);
    EXPECT_EQ(std::stoi(speed[6]), settings::kMaxAddition);
    EXPECT_EQ(std::stoi(speed[7]), settings::kDefaultAddition);
    const auto& count = numbers.at("count");
    EXPECT_EQ(count[4], "走行編成数");
    EXPECT_EQ(std::stoi(count[5]), settings::kMinFormation);
    EXPECT_EQ(std::stoi(count[6]), settings::kMaxFormation);
    EXPECT_EQ(std::stoi(count[7]), settings::kDefaultFormation);
    for (const auto* n : {&speed, &count}) {
        for (const int v : {std::stoi((*n)[5]), std::stoi((*n)[6])}) {
            const auto o = app::ParseHackOptions({(*n)[3], std::to_string(v)});
            EXPECT_EQ((*n)[1] == "speed" ? o.Settings.MaxSpeed : o.Settings.Formation, v);
        }
    }

    const std::regex box(R"re(<boolean id="[\w-]+" _label="([^"]+)" arg-unset="([^"]+)"/>)re");
    std::int32_t seen = 0;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), box); it != std::sregex_iterator(); ++it) {
        const std::string label = (*it)[1];
        const std::string sw = (*it)[2];
        std::int32_t series = -1;
        for (std::int32_t k = 0; k < SeriesTotal; ++k) {
            if (SeriesCaptions[static_cast<std::size_t>(k)] == label) series = k;
        }
        ASSERT_GE(series, 0) << label;
        const auto o = app::ParseHackOptions({sw});
        EXPECT_EQ(o.Settings.TrainMask,
                  settings::kDefaultTrainMask & ~SeriesBits[static_cast<std::size_t>(series)])
            << label << " " << sw;
        seen |= SeriesBits[static_cast<std::size_t>(series)];
    }
    EXPECT_EQ(seen, settings::kDefaultTrainMask) << "one check box per series with trains";
}

}  // namespace
