#pragma once
// Where the engine's settings come from: the settings file beside the executable (Windows), or
// values the program has already read (the Linux programs' command line). The engine calls its
// source once per set-up, on the main thread; a source holds no state of the platform's.
#include <functional>

#include "settings/Settings.h"

namespace settings {

// Formation in 1..4, MaxSpeed in 10..300, TrainMask as given; may raise as the file's read does.
using Source = std::function<Values()>;

// The running executable's settings file, read afresh at every set-up, so that a change takes
// effect at the next start.
[[nodiscard]] Source FileSource();

// Fixed values, clamped as the file's would be.
[[nodiscard]] Source FixedSource(const Values& values);

}  // namespace settings
