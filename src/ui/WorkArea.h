#pragma once
#include "platform/Form.h"

// Centres a form on the primary monitor's work area, measured from the screen's origin: the
// work area's own left and top are not added, and a form larger than the work area gets a
// negative position (overhanging both sides equally).
void CenterOnWorkArea(plat::Form& form);
