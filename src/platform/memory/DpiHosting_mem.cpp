/*
 * Keeps only the latest host passed in, changing no DPI awareness; the returned reference lets a
 * test reset it.
 */
#include "platform/DpiHosting.h"
#include "platform/memory/InMemory.h"

namespace plat {

namespace {
WindowHandle g_adopted = 0;
}  // namespace

void AdoptDpiAwarenessOf(WindowHandle host) {
    g_adopted = host;
}

namespace mem {
WindowHandle& DpiAwarenessAdoptedFrom() {
    return g_adopted;
}
}  // namespace mem

}  // namespace plat
