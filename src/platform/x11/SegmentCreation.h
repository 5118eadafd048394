#pragma once
// While a shared-memory segment is being made and marked for removal, SIGTERM, SIGINT and
// SIGHUP wait: a process ended in between would leave the segment to the system for ever.
// Outside that stretch they end the process at once, as by default. X11 build only.
#ifndef MARETO_X11
#error "X11 build only"
#endif

namespace plat::x11 {

// One stretch, on one thread at a time; a signal that arrived during it ends the process as
// the stretch ends. The first use installs the handlers (a signal ignored at start stays so).
class SegmentCreation {
public:
    SegmentCreation();
    ~SegmentCreation();
    SegmentCreation(const SegmentCreation&) = delete;
    SegmentCreation& operator=(const SegmentCreation&) = delete;
};

}  // namespace plat::x11
