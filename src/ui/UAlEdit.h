#pragma once
// A single-line edit whose text is right-aligned.
#include "platform/Controls.h"

class TAlEdit : public plat::Edit {
public:
    using plat::Edit::Edit;

protected:
    void CreateParams(plat::ControlParams& params) override;
};
