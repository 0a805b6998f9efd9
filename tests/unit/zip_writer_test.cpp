// The zip is read back here as an unzipper does: the end record, the
// central directory, each local header, and the deflated bytes inflated by
// zlib and checked against the CRC and sizes the archive states.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zip_writer.h"

namespace {

// Keeps every accepted byte in bytes; once failAfter is set, a write that would take the total
// past the limit is refused whole and nothing of it is kept.
class StringSink : public ByteSink {
public:
    bool write(const void* data, std::size_t size) override {
        // Zero means no limit. With limit 40 and 30 bytes held, a write of 20 makes 50 and returns
        // false.
        if (failAfter_ && bytes.size() + size > failAfter_)
            return false;
        bytes.append(static_cast<const char*>(data), size);
        return true;
    }
    void failAfter(std::size_t limit) { failAfter_ = limit; }
    std::string bytes;

private:
    std::size_t failAfter_ = 0;
};

// Hands its text out in pieces of odd sizes, as a file read may.
class StringSource : public ByteSource {
public:
    explicit StringSource(std::string text, bool failAtEnd = false) : text_(std::move(text)), fail_(failAtEnd) {}
    long read(void* buffer, std::size_t size) override {
        if (at_ == text_.size())
            return fail_ ? -1 : 0;
        // With a large enough buffer, 70000 bytes arrive as nine pieces of 7777 and one of 7.
        const std::size_t piece = std::min<std::size_t>({size, text_.size() - at_, 7777});
        std::memcpy(buffer, text_.data() + at_, piece);
        at_ += piece;
        return static_cast<long>(piece);
    }

private:
    std::string text_;
    std::size_t at_ = 0;
    bool fail_;
};

// bytes.at throws on an offset past the end, so a truncated archive ends the test instead of
// reading outside the string.
std::uint32_t byteAt(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes.at(at));
}

// Zip fields are little-endian: the lower byte comes first.
std::uint16_t read16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(byteAt(bytes, at) | byteAt(bytes, at + 1) << 8);
}

std::uint32_t read32(const std::string& bytes, std::size_t at) {
    return read16(bytes, at) | static_cast<std::uint32_t>(read16(bytes, at + 2)) << 16;
}

struct UnzippedFile {
    std::string name;
    std::string content;
    std::uint16_t dosDate;
    std::uint16_t dosTime;
};

// size is the uncompressed size from the central directory. Window bits of -15 select raw deflate
// with no zlib header. The checks require the stream to end exactly filling out and consuming all
// of the compressed bytes.
std::string inflateRaw(const std::string& compressed, std::size_t size) {
    std::string out(size, '\0');
    z_stream stream{};
    EXPECT_EQ(Z_OK, inflateInit2(&stream, -15));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(Z_STREAM_END, inflate(&stream, Z_FINISH));
    EXPECT_EQ(0u, stream.avail_out);
    EXPECT_EQ(0u, stream.avail_in);
    inflateEnd(&stream);
    return out;
}

std::vector<UnzippedFile> unzip(const std::string& zip) {
    std::vector<UnzippedFile> files;
    // An end record with no comment is the archive's last 22 bytes.
    const std::size_t end = zip.size() - 22;
    EXPECT_EQ(0x06054B50u, read32(zip, end));
    const std::uint16_t count = read16(zip, end + 10);
    EXPECT_EQ(count, read16(zip, end + 8));
    std::size_t at = read32(zip, end + 16);
    // The offset and size of the directory must add up to the end record's own position.
    EXPECT_EQ(end, at + read32(zip, end + 12)) << "the directory ends where the end record starts";
    for (std::uint16_t i = 0; i < count; ++i) {
        EXPECT_EQ(0x02014B50u, read32(zip, at));
        EXPECT_EQ(8, read16(zip, at + 10)) << "deflated";
        const std::uint32_t crc = read32(zip, at + 16);
        const std::uint32_t compressedSize = read32(zip, at + 20);
        const std::uint32_t size = read32(zip, at + 24);
        const std::uint16_t nameLength = read16(zip, at + 28);
        const std::uint32_t local = read32(zip, at + 42);
        UnzippedFile file{zip.substr(at + 46, nameLength), "", read16(zip, at + 14), read16(zip, at + 12)};
        // Steps over the 46-byte fixed header, the name, the extra field and the comment to the
        // next entry.
        at += 46 + nameLength + read16(zip, at + 30) + read16(zip, at + 32);

        EXPECT_EQ(0x04034B50u, read32(zip, local));
        EXPECT_EQ(file.name, zip.substr(local + 30, read16(zip, local + 26)));
        // Data starts after the 30-byte local header, its name and its extra field.
        const std::size_t data = local + 30 + read16(zip, local + 26) + read16(zip, local + 28);
        file.content = inflateRaw(zip.substr(data, compressedSize), size);
        EXPECT_EQ(crc, crc32(0, reinterpret_cast<const Bytef*>(file.content.data()),
                             static_cast<uInt>(file.content.size())));
        // Each entry must have a signed descriptor right after its data that repeats the
        // directory's CRC and both sizes.
        const std::size_t descriptor = data + compressedSize;
        EXPECT_EQ(0x08074B50u, read32(zip, descriptor));
        EXPECT_EQ(crc, read32(zip, descriptor + 4));
        EXPECT_EQ(compressedSize, read32(zip, descriptor + 8));
        EXPECT_EQ(size, read32(zip, descriptor + 12));
        files.push_back(file);
    }
    return files;
}

// The fixed seed gives the same bytes on every run; taking each state's top byte leaves data that
// deflate barely shrinks.
std::string pseudoRandomBytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1103515245 + 12345;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

TEST(ZipWriter, FilesReadBackAsTheyWere) {
    struct Case {
        const char* name;
        std::string content;
    };
    const std::vector<Case> cases = {
        {"report.txt", "application: quorvelmeet\r\nversion: 1.4.6.8405\r\n"},
        {"empty.log", ""},
        {"crashdump.dmp", std::string(3 * 1024 * 1024, '\0') + pseudoRandomBytes(300 * 1024)},
        {"screenshot.bmp", pseudoRandomBytes(70000)},
    };
    StringSink sink;
    ZipWriter zip(sink);
    for (const Case& c : cases) {
        StringSource source(c.content);
        // The date and time pass through unchanged; unzip reads them back from the directory.
        ASSERT_TRUE(zip.addFile(c.name, source, 0x5A8D, 0x6B21)) << c.name;
    }
    ASSERT_TRUE(zip.finish());
    const std::vector<UnzippedFile> files = unzip(sink.bytes);
    ASSERT_EQ(cases.size(), files.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].name, files[i].name);
        // Comparing with == rather than EXPECT_EQ keeps a mismatch from printing megabytes of
        // content.
        EXPECT_TRUE(cases[i].content == files[i].content) << cases[i].name;
        EXPECT_EQ(0x5A8D, files[i].dosDate);
        EXPECT_EQ(0x6B21, files[i].dosTime);
    }
    // Three megabytes of zeros are what deflate is for.
    EXPECT_LT(sink.bytes.size(), 500u * 1024);
}

TEST(ZipWriter, AnEmptyArchiveIsOnlyTheEndRecord) {
    StringSink sink;
    ZipWriter zip(sink);
    ASSERT_TRUE(zip.finish());
    // With no entries the end record is all that is written: 22 bytes, and unzip finds nothing.
    EXPECT_EQ(22u, sink.bytes.size());
    EXPECT_TRUE(unzip(sink.bytes).empty());
}

TEST(ZipWriter, RefusesANameThatLeavesTheFolder) {
    for (const char* name : {"..", "../evil.dll", "sub\\evil.log", "C:evil", ""}) {
        StringSink sink;
        ZipWriter zip(sink);
        StringSource source("x");
        EXPECT_FALSE(zip.addFile(name, source, 0, 0)) << name;
        // Once a name is refused, finish fails as well, so no end record completes the archive.
        EXPECT_FALSE(zip.finish()) << name;
    }
}

TEST(ZipWriter, AFailingSourceOrSinkSpoilsTheArchive) {
    {
        StringSink sink;
        ZipWriter zip(sink);
        StringSource source("some bytes", true);
        EXPECT_FALSE(zip.addFile("a.txt", source, 0, 0));
        EXPECT_FALSE(zip.finish());
    }
    {
        StringSink sink;
        // The local header and the name a.txt take 30 + 5 = 35 bytes, under the limit, so the
        // refusal comes only once the file's data follows.
        sink.failAfter(40);
        ZipWriter zip(sink);
        StringSource source(pseudoRandomBytes(1000));
        EXPECT_FALSE(zip.addFile("a.txt", source, 0, 0));
        StringSource next("x");
        // After the sink has failed, even a good source cannot add a file.
        EXPECT_FALSE(zip.addFile("b.txt", next, 0, 0));
        EXPECT_FALSE(zip.finish());
    }
}

}  // namespace
