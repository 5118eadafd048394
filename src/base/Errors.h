#pragma once
// The exception classes of our component layer. Everything our code raises derives from
// plat::Exception, so "an exception of the platform's base class" means exactly that type.
#include <stdexcept>
#include <string>

namespace plat {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EDivByZero : public Exception {
public:
    EDivByZero() : Exception("Division by zero") {}
};

class EIntOverflow : public Exception {
public:
    EIntOverflow() : Exception("Integer overflow") {}
};

class ERangeError : public Exception {
public:
    ERangeError() : Exception("Range check error") {}
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

class EFOpenError : public Exception {
public:
    using Exception::Exception;
};

class EFCreateError : public Exception {
public:
    using Exception::Exception;
};

// The system refused this user the right to create or write the file (a protected folder, a
// file of the administrator's), as opposed to a full disk, a file in use or a read-only
// attribute: a place of the user's own may still take what was meant for it.
class EFCreateRefused : public EFCreateError {
public:
    using EFCreateError::EFCreateError;
};

class EAssertionFailed : public Exception {
public:
    using Exception::Exception;
};

class EOutOfResources : public Exception {
public:
    using Exception::Exception;
};

}  // namespace plat
