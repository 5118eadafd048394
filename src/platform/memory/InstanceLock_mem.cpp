// In-memory half: the names held in this process.
#include "platform/InstanceLock.h"

#include <set>

namespace plat {

namespace {
std::set<std::string>& Held() {
    static std::set<std::string> names;
    return names;
}
}  // namespace

struct InstanceLock::Impl {
    std::string name;
};

InstanceLock::InstanceLock(const std::string& name) : impl_(std::make_unique<Impl>()) {
    first_ = Held().insert(name).second;
    if (first_) impl_->name = name;
}

InstanceLock::~InstanceLock() {
    if (first_) Held().erase(impl_->name);
}

}  // namespace plat
