#pragma once
// A lock named within the user's session, held for the life of the object: of two holders of
// one name at a time, only the first learns that it is first.
#include <memory>
#include <string>

namespace plat {

class InstanceLock {
public:
    explicit InstanceLock(const std::string& name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    [[nodiscard]] bool First() const { return first_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool first_ = true;
};

}  // namespace plat
