#pragma once
// The settings file beside the executable: its location, its keys, and the three passes over
// it (the engine's read, the dialog's read and the dialog's write on OK).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace settings {

inline constexpr std::string_view kSectionMain = "Scrsrv_Main";
inline constexpr std::string_view kSectionMareto = "Scrsrv_Mareto";
inline constexpr std::string_view kKeyFormation = "Formation";
inline constexpr std::string_view kKeyAddition = "Addition";
inline constexpr std::string_view kKeyTrain = "Train";

inline constexpr std::int32_t kDefaultFormation = 1;
inline constexpr std::int32_t kMinFormation = 1;
inline constexpr std::int32_t kMaxFormation = 4;
// The dialog's limit on a screen not taller than kSmallScreenHeight.
inline constexpr std::int32_t kMaxFormationSmallScreen = 2;
inline constexpr std::int32_t kSmallScreenHeight = 600;

inline constexpr std::int32_t kDefaultAddition = 100;
inline constexpr std::int32_t kMinAddition = 10;
inline constexpr std::int32_t kMaxAddition = 300;

// Every series that has sprites: 0..16 but series 4.
inline constexpr std::int32_t kDefaultTrainMask = 0x1FFEF;
// Bits the writer keeps: the series that can run, so the same bits as the default.
inline constexpr std::int32_t kWritableTrainMask = kDefaultTrainMask;

[[nodiscard]] constexpr std::int32_t ClampFormation(std::int32_t v) noexcept {
    return v < kMinFormation ? kMinFormation : v > kMaxFormation ? kMaxFormation : v;
}
[[nodiscard]] constexpr std::int32_t ClampAddition(std::int32_t v) noexcept {
    return v < kMinAddition ? kMinAddition : v > kMaxAddition ? kMaxAddition : v;
}

// The module path with its extension replaced by ".ini". The extension starts at the last "."
// after the last "\", "/" or drive ":"; a name without one gets ".ini" appended.
[[nodiscard]] std::string ChangeExtToIni(std::string_view modulePath);
[[nodiscard]] std::wstring ChangeExtToIni(std::wstring_view modulePath);
[[nodiscard]] std::filesystem::path IniPathFor(const std::filesystem::path& modulePath);

// Where one executable's settings live: the file beside it, and the user's own copy, which
// bears the same name in the user's settings folder (none where the system names no folder).
// The file beside the executable is the settings file wherever the user may write it; the
// user's copy exists only once a save there was refused, and from then on it is the one read.
struct SettingsFiles {
    std::filesystem::path Beside;
    std::optional<std::filesystem::path> PerUser;
};

[[nodiscard]] SettingsFiles SettingsFilesFor(const std::filesystem::path& modulePath,
                                             const std::optional<std::filesystem::path>& userFolder);

// The running executable's settings files.
[[nodiscard]] SettingsFiles CurrentSettingsFiles();

// The file every reader takes: the user's copy when it exists and can be read, the file beside
// otherwise (an administrator's file is then every user's default). A copy that is there but
// out of reach (a redirected folder offline, its rights taken away) is passed over silently.
[[nodiscard]] std::filesystem::path ReadPathOf(const SettingsFiles& files);

// The file the running executable's readers take.
[[nodiscard]] std::filesystem::path SettingsPath();

struct Values {
    std::int32_t Formation = kDefaultFormation;
    std::int32_t MaxSpeed = kDefaultAddition;
    std::int32_t TrainMask = kDefaultTrainMask;
};

// The engine's read pass: Formation in 1..4 (the engine applies its screen and preview rules
// itself), MaxSpeed in 10..300, TrainMask as stored. Raises plat::EFOpenError when the file
// exists but cannot be read.
[[nodiscard]] Values ReadEngineSettings(const std::filesystem::path& iniPath);

// The dialog's read pass: as the engine's, and a Formation above 2 becomes 2 unless the screen
// is taller than 600 pixels.
[[nodiscard]] Values ReadDialogSettings(const std::filesystem::path& iniPath, bool tallScreen);

// The dialog's write pass on OK: reopens the file so that whatever is on disk now is kept,
// writes Addition, Formation and Train (masked with kWritableTrainMask) in that order and
// saves. Raises plat::EFOpenError or plat::EFCreateError; the file is then unchanged.
void WriteDialogSettings(const std::filesystem::path& iniPath, std::int32_t maxSpeed, std::int32_t formation,
                         std::int32_t trainMask);

// The dialog's save on OK: into the file the readers take; where the system refuses the file
// beside the executable, into the user's copy, which starts from the file beside so that its
// other lines are kept. Returns the file written. Raises as WriteDialogSettings, with the
// user's copy's error when both places fail.
std::filesystem::path SaveDialogSettings(const SettingsFiles& files, std::int32_t maxSpeed,
                                         std::int32_t formation, std::int32_t trainMask);

}  // namespace settings
