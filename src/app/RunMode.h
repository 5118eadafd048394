#pragma once
// The run mode, written once by the main body before any window exists.
#include "platform/WindowApi.h"

#include <string>

extern std::string RunSwitch;
extern bool IsPreview;
extern plat::WindowHandle PreviewParent;
