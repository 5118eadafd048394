#pragma once
// Shared memory for one buffer, and the buffer over it, kept from step to step by the form's
// presenters: only a wider or taller picture makes them anew.
#ifndef MARETO_WAYLAND
#error "Wayland build only"
#endif
#include <cstddef>
#include <cstdint>

#include "platform/Bitmap.h"

struct wl_buffer;
struct wl_shm_pool;

namespace plat::wl {

// The byte that XRGB8888 leaves unused, set in every pixel of a buffer: weston 10 draws a
// sub-surface's pixels whose byte is clear as black.
inline constexpr Pixel kPadding = 0xFF000000u;

struct ShmPool {
    int Fd = -1;
    void* Data = nullptr;
    std::size_t Size = 0;
    wl_shm_pool* Pool = nullptr;
    wl_buffer* Buffer = nullptr;
    std::int32_t Width = 0;  // the buffer's, in buffer pixels
    std::int32_t Height = 0;
    bool Held = false;  // by the compositor, until it sends release

    ShmPool() = default;
    ShmPool(const ShmPool&) = delete;
    ShmPool& operator=(const ShmPool&) = delete;
    ~ShmPool() { Free(); }

    void DropBuffer();
    void Free();
    // Its proxies went with an earlier connection: they are not ours to touch any more.
    void Forget() {
        Buffer = nullptr;
        Pool = nullptr;
    }
    // Grows the memory to at least `bytes`, rounded up to a power of two, in place (the pool is
    // resized, its buffers stay valid).
    void Reserve(std::size_t bytes);
    // A buffer of width x height at the pool's start, the one from before when it fits.
    void Shape(std::int32_t width, std::int32_t height);
};

}  // namespace plat::wl
