/*
 * Builds both sources as lambdas: one finds the path anew at each call, the other holds a clamped
 * copy.
 */
#include "settings/SettingsSource.h"

namespace settings {

Source FileSource() {
    return [] { return ReadEngineSettings(SettingsPath()); };
}

Source FixedSource(const Values& values) {
    const Values clamped{ClampFormation(values.Formation), ClampAddition(values.MaxSpeed), values.TrainMask};
    return [clamped] { return clamped; };
}

}  // namespace settings
