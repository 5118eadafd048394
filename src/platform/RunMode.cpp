/*
 * Defines the process-wide run mode variables, which start as no preview.
 */
#include "platform/RunMode.h"

std::string RunSwitch;
bool IsPreview = false;
plat::WindowHandle PreviewParent = 0;
