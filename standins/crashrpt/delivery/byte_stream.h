#pragma once
// Where the zip writer reads a file from and writes the archive to, so that
// a dump of some hundred megabytes streams through a small buffer.
#include <cstddef>

class ByteSource {
public:
    // Reads up to `size` bytes; the count read, 0 at the end, -1 on a failure.
    virtual long read(void* buffer, std::size_t size) = 0;

protected:
    ~ByteSource() = default;
};

class ByteSink {
public:
    virtual bool write(const void* data, std::size_t size) = 0;

protected:
    ~ByteSink() = default;
};
