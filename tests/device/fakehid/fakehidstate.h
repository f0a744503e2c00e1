#pragma once

// Between the bus and the replaced C library calls (interpose.cpp): which
// paths and descriptors belong to the fake devices.

namespace vyra::fakehid::detail {

// For open(): true when `path` is the node of a fake device that may not
// be opened now; `error` is the errno to report (EACCES, ENOENT).
bool refuseOpen(const char* path, int* error);
// For ioctl(): true when `fd` is a node of a fake device, with the result
// in `result` (and errno set when it is -1).
bool deviceIoctl(int fd, unsigned long request, void* arg, int* result);

} // namespace vyra::fakehid::detail
