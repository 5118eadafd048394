#pragma once
#include "platform/Form.h"
#include "platform/WindowApi.h"

// Centres a form in the work area of the monitor its owner lies on (the primary monitor's for
// no owner), so that it opens where the user is looking, beside a taskbar on any side. A form
// larger than the work area overhangs both sides equally.
void CenterOnWorkArea(plat::Form& form, plat::WindowHandle owner);
