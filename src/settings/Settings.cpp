#include "settings/Settings.h"

#include "platform/FileIO.h"
#include "settings/IniFile.h"

namespace settings {
namespace {

template <class Char>
std::basic_string<Char> ReplaceExtension(std::basic_string_view<Char> path) {
    std::size_t nameStart = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == Char('\\') || path[i] == Char('/') || path[i] == Char(':')) nameStart = i + 1;
    }
    const std::size_t dot = path.rfind(Char('.'));
    const bool hasExtension = dot != std::basic_string_view<Char>::npos && dot >= nameStart;
    std::basic_string<Char> result(hasExtension ? path.substr(0, dot) : path);
    for (const char c : std::string_view(".ini")) result += Char(c);
    return result;
}

Values ReadCommon(const std::filesystem::path& iniPath) {
    const IniFile ini(iniPath);
    Values v;
    v.Formation = ClampFormation(ini.ReadInteger(kSectionMain, kKeyFormation, kDefaultFormation));
    v.MaxSpeed = ClampAddition(ini.ReadInteger(kSectionMain, kKeyAddition, kDefaultAddition));
    v.TrainMask = ini.ReadInteger(kSectionMareto, kKeyTrain, kDefaultTrainMask);
    return v;
}

}  // namespace

std::string ChangeExtToIni(std::string_view modulePath) {
    return ReplaceExtension(modulePath);
}

std::wstring ChangeExtToIni(std::wstring_view modulePath) {
    return ReplaceExtension(modulePath);
}

std::filesystem::path IniPathFor(const std::filesystem::path& modulePath) {
    using Char = std::filesystem::path::value_type;
    return std::filesystem::path(ReplaceExtension(std::basic_string_view<Char>(modulePath.native())));
}

std::filesystem::path SettingsPath() {
    return IniPathFor(plat::ModuleFileName());
}

Values ReadEngineSettings(const std::filesystem::path& iniPath) {
    return ReadCommon(iniPath);
}

Values ReadDialogSettings(const std::filesystem::path& iniPath, bool tallScreen) {
    Values v = ReadCommon(iniPath);
    if (!tallScreen && v.Formation > kMaxFormationSmallScreen) v.Formation = kMaxFormationSmallScreen;
    return v;
}

void WriteDialogSettings(const std::filesystem::path& iniPath, std::int32_t maxSpeed, std::int32_t formation,
                         std::int32_t trainMask) {
    IniFile ini(iniPath);
    ini.WriteInteger(kSectionMain, kKeyAddition, maxSpeed);
    ini.WriteInteger(kSectionMain, kKeyFormation, formation);
    ini.WriteInteger(kSectionMareto, kKeyTrain, trainMask & kWritableTrainMask);
    ini.UpdateFile();
}

}  // namespace settings
