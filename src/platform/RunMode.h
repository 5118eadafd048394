#pragma once
// The run mode, written once by the main body before any window exists and read by the
// saver window and the engine; declared here so that no include runs up the layers.
#include <string>

#include "platform/WindowApi.h"

extern std::string RunSwitch;
extern bool IsPreview;
extern plat::WindowHandle PreviewParent;
