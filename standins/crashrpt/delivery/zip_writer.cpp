/*
 * Streams a zip archive into a ByteSink. Each addFile writes a local header with zero CRC and
 * sizes, then the deflated bytes as they come, then a data descriptor with the real values. finish
 * then writes the central directory and the end record from the entries kept along the way. Every
 * byte passes through put, which counts the offset and sets failed_, so after any failure every
 * later addFile and finish returns false. Offsets, sizes and counts must fit the plain 32- and
 * 16-bit zip fields.
 */
#include "zip_writer.h"

#include <zlib.h>

#include <limits>

#include "plain_file_name.h"

namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr std::uint32_t kDataDescriptorSignature = 0x08074B50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr std::uint32_t kEndOfCentralDirectorySignature = 0x06054B50;
constexpr std::uint16_t kVersion20 = 20;           // deflate, data descriptors
constexpr std::uint16_t kFlagDataDescriptor = 0x8;  // sizes and CRC follow the data
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint64_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kMaxEntries = 0xFFFF;
constexpr std::size_t kChunk = 64 * 1024;
constexpr int kRawDeflate = -15;  // no zlib header: the zip carries its own
constexpr int kMemoryLevel = 8;

// Zip fields are little-endian: put16 of 0x0403 writes the bytes 03 then 04.
void put16(std::string& out, std::uint16_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}

// Owns the deflate stream, so that every way out of deflateFrom ends it.
class Deflater {
public:
    Deflater() { ok_ = deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kRawDeflate, kMemoryLevel,
                                    Z_DEFAULT_STRATEGY) == Z_OK; }
    ~Deflater() {
        if (ok_)
            deflateEnd(&stream_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    bool ok() const { return ok_; }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool ok_ = false;
};

}  // namespace

bool ZipWriter::put(const std::string& bytes) {
    // The bound keeps every offset within a 32-bit field: a write that would take the archive past
    // 4294967295 bytes fails instead. failed_ is never cleared, so one failed write fails every
    // later one.
    if (failed_ || written_ + bytes.size() > kMaxOffset || !sink_.write(bytes.data(), bytes.size())) {
        failed_ = true;
        return false;
    }
    written_ += bytes.size();
    return true;
}

bool ZipWriter::deflateFrom(ByteSource& source, Entry& entry) {
    Deflater deflater;
    if (!deflater.ok())
        return false;
    z_stream& stream = deflater.stream();
    // Two 64 KiB buffers carry the data, whatever the file's size.
    std::vector<unsigned char> input(kChunk);
    std::vector<unsigned char> output(kChunk);
    std::uint64_t size = 0;
    std::uint64_t compressed = 0;
    // The CRC covers the uncompressed bytes.
    uLong crc = crc32(0L, Z_NULL, 0);
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH) {
        const long got = source.read(input.data(), input.size());
        if (got < 0)
            return false;
        // A read of 0 bytes marks the end: deflate then gets Z_FINISH, and the outer loop reads no
        // more.
        flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
        size += static_cast<std::uint64_t>(got);
        crc = crc32(crc, input.data(), static_cast<uInt>(got));
        stream.next_in = input.data();
        stream.avail_in = static_cast<uInt>(got);
        do {
            stream.next_out = output.data();
            stream.avail_out = static_cast<uInt>(output.size());
            if (deflate(&stream, flush) == Z_STREAM_ERROR)
                return false;
            const std::size_t produced = output.size() - stream.avail_out;
            compressed += produced;
            if (!put(std::string(reinterpret_cast<const char*>(output.data()), produced)))
                return false;
        } while (stream.avail_out == 0);
    }
    // Compressed bytes past the limit were already refused by put. The uncompressed size is only
    // known here, so a source of over 4294967295 bytes fails after its data is written.
    if (size > kMaxOffset || compressed > kMaxOffset)
        return false;
    entry.crc = static_cast<std::uint32_t>(crc);
    entry.size = static_cast<std::uint32_t>(size);
    entry.compressedSize = static_cast<std::uint32_t>(compressed);
    return true;
}

bool ZipWriter::addFile(const std::string& name, ByteSource& source, std::uint16_t dosDate,
                        std::uint16_t dosTime) {
    // At most 0xFFFF entries, to fit the end record's 16-bit counts; a name's length must fit its
    // 16-bit field too.
    if (failed_ || !isPlainFileName(name) || name.size() > 0xFFFF || entries_.size() >= kMaxEntries) {
        failed_ = true;
        return false;
    }
    // The entry records where its local header starts, for the central directory.
    Entry entry{name, dosDate, dosTime, 0, 0, 0, static_cast<std::uint32_t>(written_)};
    std::string header;
    put32(header, kLocalHeaderSignature);
    put16(header, kVersion20);
    put16(header, kFlagDataDescriptor);
    put16(header, kMethodDeflate);
    put16(header, dosTime);
    put16(header, dosDate);
    put32(header, 0);  // CRC and sizes: in the data descriptor
    put32(header, 0);
    put32(header, 0);
    put16(header, static_cast<std::uint16_t>(name.size()));
    put16(header, 0);  // no extra field
    header += name;
    // A failed read or deflate also marks the writer failed, since its bytes already sit in the
    // sink as a part-made entry.
    if (!put(header) || !deflateFrom(source, entry)) {
        failed_ = true;
        return false;
    }
    std::string descriptor;
    put32(descriptor, kDataDescriptorSignature);
    put32(descriptor, entry.crc);
    put32(descriptor, entry.compressedSize);
    put32(descriptor, entry.size);
    if (!put(descriptor))
        return false;
    entries_.push_back(entry);
    return true;
}

bool ZipWriter::finish() {
    if (failed_)
        return false;
    // The directory starts where the last data descriptor ended; put's bound keeps this cast
    // lossless.
    const auto directoryStart = static_cast<std::uint32_t>(written_);
    std::string directory;
    for (const Entry& entry : entries_) {
        put32(directory, kCentralHeaderSignature);
        put16(directory, kVersion20);  // made by: MS-DOS attributes, version 2.0
        put16(directory, kVersion20);
        put16(directory, kFlagDataDescriptor);
        put16(directory, kMethodDeflate);
        put16(directory, entry.dosTime);
        put16(directory, entry.dosDate);
        put32(directory, entry.crc);
        put32(directory, entry.compressedSize);
        put32(directory, entry.size);
        put16(directory, static_cast<std::uint16_t>(entry.name.size()));
        put16(directory, 0);  // extra field
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        put32(directory, 0);  // external attributes
        put32(directory, entry.offset);
        directory += entry.name;
    }
    if (!put(directory))
        return false;
    std::string end;
    put32(end, kEndOfCentralDirectorySignature);
    put16(end, 0);  // this disk
    put16(end, 0);  // the directory's disk
    // Both counts are the same number, one for this disk and one in all, as the archive has a
    // single disk.
    put16(end, static_cast<std::uint16_t>(entries_.size()));
    put16(end, static_cast<std::uint16_t>(entries_.size()));
    put32(end, static_cast<std::uint32_t>(directory.size()));
    put32(end, directoryStart);
    put16(end, 0);  // no comment
    return put(end);
}
