#include "ui/WorkArea.h"

#include "platform/Checked.h"
#include "platform/WindowApi.h"

void CenterOnWorkArea(plat::Form& form) {
    using plat::checked::Sub;
    const plat::Rect area = plat::WorkArea();
    const std::int32_t width = Sub(area.Right, area.Left);
    const std::int32_t height = Sub(area.Bottom, area.Top);
    // Integer division truncates towards zero, dropping any remainder.
    form.SetBounds(Sub(width, form.Width()) / 2, Sub(height, form.Height()) / 2, form.Width(), form.Height());
}
