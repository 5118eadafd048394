// A named mutex in the session's namespace ("Local\"): another user's session, or another
// desktop session of the same user, has its own.
#include "platform/InstanceLock.h"
#include "platform/win32/Win32Util.h"

namespace plat {

struct InstanceLock::Impl {
    win::UniqueHandle<win::KernelHandleTraits> mutex;
};

InstanceLock::InstanceLock(const std::string& name) : impl_(std::make_unique<Impl>()) {
    impl_->mutex.Reset(CreateMutexW(nullptr, FALSE, win::Widen("Local\\" + name).c_str()));
    const DWORD error = GetLastError();
    // Access denied: the mutex exists, made by a holder with other rights. Any other failure
    // says nothing about a holder, and a saver that does not start would be the worse fault.
    first_ = impl_->mutex ? error != ERROR_ALREADY_EXISTS : error != ERROR_ACCESS_DENIED;
}

InstanceLock::~InstanceLock() = default;

}  // namespace plat
