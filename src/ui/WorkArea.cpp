/*
 * Places a form by halving the space left over on each axis and adding the work area's origin; 400
 * wide less 481 gives -81 / 2 = -40.
 */
#include "ui/WorkArea.h"

#include "base/Checked.h"

void CenterOnWorkArea(plat::Form& form, plat::WindowHandle owner) {
    using plat::checked::Add;
    using plat::checked::Sub;
    const plat::Rect area = plat::WorkAreaOf(owner);
    const std::int32_t width = Sub(area.Right, area.Left);
    const std::int32_t height = Sub(area.Bottom, area.Top);
    // Integer division truncates towards zero, dropping any remainder.
    form.SetBounds(Add(area.Left, Sub(width, form.Width()) / 2), Add(area.Top, Sub(height, form.Height()) / 2),
                   form.Width(), form.Height());
}
