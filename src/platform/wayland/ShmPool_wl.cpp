/*
 * Backs one wl_buffer with a memfd that this process maps and the compositor reads through a
 * wl_shm_pool. Reserve must come before Shape, which cuts its buffer from the start of that pool
 * without checking the room. The presenter sets Held after Shape; the release event or DropBuffer
 * clears it.
 */
#include "platform/wayland/ShmPool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>

#include "base/Checked.h"
#include "base/Errors.h"
#include "platform/wayland/WaylandConnection.h"

namespace plat::wl {
namespace {

// The smallest shared memory of a buffer: a short train's picture.
constexpr std::size_t kMinPool = std::size_t{64} << 10;

void OnBufferRelease(void* data, wl_buffer*) {
    static_cast<ShmPool*>(data)->Held = false;
}

const wl_buffer_listener kBufferListener = {&OnBufferRelease};

}  // namespace

void ShmPool::DropBuffer() {
    if (Buffer != nullptr) wl_buffer_destroy(Buffer);
    Buffer = nullptr;
    Width = 0;
    Height = 0;
    // A destroyed proxy gets no release event, so the flag would otherwise stay set.
    Held = false;
}

void ShmPool::Free() {
    DropBuffer();
    if (Pool != nullptr) wl_shm_pool_destroy(Pool);
    if (Data != nullptr) munmap(Data, Size);
    if (Fd >= 0) ::close(Fd);
    Pool = nullptr;
    Data = nullptr;
    Fd = -1;
    Size = 0;
}

void ShmPool::Reserve(std::size_t bytes) {
    if (bytes <= Size) return;
    // 100,000 bytes become 131,072; 10 bytes become 65,536.
    const std::size_t size = std::bit_ceil(std::max(bytes, kMinPool));
    if (Fd < 0) {
        Fd = memfd_create("mareto-strip", MFD_CLOEXEC);
        if (Fd < 0) throw EOutOfResources("Cannot create shared memory");
    }
    if (ftruncate(Fd, checked::Narrow<off_t>(size)) != 0) {
        Free();
        throw EOutOfResources("Cannot size shared memory");
    }
    // Growing may move the mapping: pointers taken from Data earlier are then stale.
    void* data = Data == nullptr ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, Fd, 0)
                                 : mremap(Data, Size, size, MREMAP_MAYMOVE);
    // Data and Size still describe the old mapping here, so Free unmaps the right range.
    if (data == MAP_FAILED) {
        Free();
        throw EOutOfResources("Cannot map shared memory");
    }
    Data = data;
    Size = size;
    if (Pool == nullptr) {
        Pool = wl_shm_create_pool(Conn().Shm, Fd, checked::Narrow<std::int32_t>(size));
    } else {
        wl_shm_pool_resize(Pool, checked::Narrow<std::int32_t>(size));
    }
}

void ShmPool::Shape(std::int32_t width, std::int32_t height) {
    if (Buffer != nullptr && width == Width && height == Height) return;
    DropBuffer();
    Buffer = wl_shm_pool_create_buffer(Pool, 0, width, height, checked::Mul<std::int32_t>(width, sizeof(Pixel)),
                                       WL_SHM_FORMAT_XRGB8888);
    // The listener keeps this address, so the ShmPool must stay put while its buffer lives.
    wl_buffer_add_listener(Buffer, &kBufferListener, this);
    Width = width;
    Height = height;
}

}  // namespace plat::wl
