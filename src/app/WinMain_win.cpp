// The process entry point: splits the command line by the system's rules and runs the
// main body. Nothing escapes as an exception.
#include "app/Mareto.h"
#include "platform/Application.h"
#include "platform/win32/Win32Util.h"

#include <shellapi.h>

#include <string>
#include <vector>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::vector<std::string> args;
    int argc = 0;
    if (LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc)) {
        for (int i = 1; i < argc; ++i) args.push_back(plat::win::Narrow(argv[i]));
        LocalFree(argv);
    }
    int code = 1;
    plat::Guarded([&] { code = MaretoMain(args); });
    return code;
}
