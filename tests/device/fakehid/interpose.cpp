// open() and ioctl() for the nodes of the fake devices; every other call
// goes straight to the kernel. Hidden, so that only the code linked into
// the test binary (the backend) sees them, never Qt or the C library.
#undef _FORTIFY_SOURCE

#include "fakehid/fakehidstate.h"

#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int openNode(const char* path, int flags, mode_t mode)
{
    int error = 0;
    if (vyra::fakehid::detail::refuseOpen(path, &error)) {
        errno = error;
        return -1;
    }
    return int(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

mode_t modeArgument(int flags, va_list ap)
{
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode_t(va_arg(ap, int)) : 0;
}

} // namespace

#define FAKEHID_HIDDEN __attribute__((visibility("hidden")))

extern "C" {

FAKEHID_HIDDEN int open(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArgument(flags, ap);
    va_end(ap);
    return openNode(path, flags, mode);
}

FAKEHID_HIDDEN int open64(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArgument(flags, ap);
    va_end(ap);
    return openNode(path, flags, mode);
}

FAKEHID_HIDDEN int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    int result = 0;
    if (vyra::fakehid::detail::deviceIoctl(fd, request, arg, &result))
        return result;
    return int(syscall(SYS_ioctl, fd, request, arg));
}

} // extern "C"
