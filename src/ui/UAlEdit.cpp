/*
 * Right-aligns the edit through its window creation style.
 */
#include "ui/UAlEdit.h"

void TAlEdit::CreateParams(plat::ControlParams& params) {
    plat::Edit::CreateParams(params);
    // OR-ed in after the base call, keeping its style bits.
    params.Style |= plat::cs::kEsRight;
}
