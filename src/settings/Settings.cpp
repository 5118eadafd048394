/*
 * Derives the settings path from the module path, chooses between the file beside the executable
 * and the user's copy, and carries three values between the file and its callers. Both read passes
 * share ReadCommon and differ only in the dialog's limit on Formation. Both saves end in
 * WriteDialogKeys, which loads the existing lines before it sets its keys.
 */
#include "settings/Settings.h"

#include "base/Errors.h"
#include "platform/FileIO.h"
#include "settings/IniFile.h"

namespace settings {
namespace {

template <class Char>
std::basic_string<Char> ReplaceExtension(std::basic_string_view<Char> path) {
    // Ends up just past the last separator, so that a dot in a folder name is not taken for an
    // extension. In "C:\a.b\saver" nameStart is 7 and the last dot is at 4, so the result is
    // "C:\a.b\saver.ini".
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

// The dialog's keys written over the lines of the file at from, saved at to.
void WriteDialogKeys(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::int32_t maxSpeed, std::int32_t formation, std::int32_t trainMask) {
    IniFile ini(from);
    ini.WriteInteger(kSectionMain, kKeyAddition, maxSpeed);
    ini.WriteInteger(kSectionMain, kKeyFormation, formation);
    // Clears the bits outside the mask: 0x1FFFF is stored as 0x1FFEF, without bit 4.
    ini.WriteInteger(kSectionMareto, kKeyTrain, trainMask & kWritableTrainMask);
    // UpdateFile writes to the path the object was loaded from, so a different target needs the
    // explicit write below.
    if (to == from) {
        ini.UpdateFile();
    } else {
        plat::ReplaceFileAtomically(to, ini.Serialise());
    }
}

Values ReadCommon(const std::filesystem::path& iniPath) {
    const IniFile ini(iniPath);
    Values v;
    // The default covers a missing or invalid number, the clamp one out of range: a stored 9
    // becomes 4. The train mask below is not limited on reading.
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

SettingsFiles SettingsFilesFor(const std::filesystem::path& modulePath,
                               const std::optional<std::filesystem::path>& userFolder) {
    SettingsFiles files{IniPathFor(modulePath), std::nullopt};
    if (userFolder) files.PerUser = *userFolder / files.Beside.filename();
    return files;
}

SettingsFiles CurrentSettingsFiles() {
    return SettingsFilesFor(plat::ModuleFileName(), plat::UserSettingsFolder());
}

std::filesystem::path ReadPathOf(const SettingsFiles& files) {
    return files.PerUser && plat::FileReachable(*files.PerUser) ? *files.PerUser : files.Beside;
}

std::filesystem::path SettingsPath() {
    return ReadPathOf(CurrentSettingsFiles());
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
    WriteDialogKeys(iniPath, iniPath, maxSpeed, formation, trainMask);
}

std::filesystem::path SaveDialogSettings(const SettingsFiles& files, std::int32_t maxSpeed,
                                         std::int32_t formation, std::int32_t trainMask) {
    const std::filesystem::path target = ReadPathOf(files);
    // Without a user's copy to fall back on, or with that copy already in use, there is one place
    // to write and its errors go to the caller.
    if (target != files.Beside || !files.PerUser) {
        WriteDialogSettings(target, maxSpeed, formation, trainMask);
        return target;
    }
    // Only a refused write leads on to the user's copy; other exceptions leave the function here.
    try {
        WriteDialogSettings(files.Beside, maxSpeed, formation, trainMask);
        return files.Beside;
    } catch (const plat::EFCreateRefused&) {
        // A protected folder, or the administrator's file in it: this user's copy takes over.
    }
    // Comes before the write because the new file needs its folder to exist.
    plat::CreateFolderIfMissing(files.PerUser->parent_path());
    WriteDialogKeys(files.Beside, *files.PerUser, maxSpeed, formation, trainMask);
    return *files.PerUser;
}

}  // namespace settings
