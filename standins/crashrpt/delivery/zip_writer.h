#pragma once
// A zip archive of a report's files, each deflated by zlib, written in one
// pass: sizes and checksums follow each file in a data descriptor, and the
// central directory ends the archive. Without Zip64: the archive stays below
// 4 GiB and 65535 files, and a file that would pass either bound is refused.
#include <cstdint>
#include <string>
#include <vector>

#include "byte_stream.h"

class ZipWriter {
public:
    explicit ZipWriter(ByteSink& sink) : sink_(sink) {}

    // Adds `name` (a plain file name) with the content of `source`, dated
    // `dosDate`/`dosTime` (MS-DOS format). False when the name is not plain,
    // the source or the sink fails, or the archive would grow past its bounds;
    // the archive is then unusable.
    bool addFile(const std::string& name, ByteSource& source, std::uint16_t dosDate, std::uint16_t dosTime);
    // Writes the central directory. False when the sink fails or an earlier
    // call failed.
    bool finish();

private:
    struct Entry {
        std::string name;
        std::uint16_t dosDate;
        std::uint16_t dosTime;
        std::uint32_t crc;
        std::uint32_t compressedSize;
        std::uint32_t size;
        std::uint32_t offset;
    };

    bool put(const std::string& bytes);
    bool deflateFrom(ByteSource& source, Entry& entry);

    ByteSink& sink_;
    std::vector<Entry> entries_;
    std::uint64_t written_ = 0;
    bool failed_ = false;
};
