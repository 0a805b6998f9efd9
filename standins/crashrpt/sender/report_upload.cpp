/*
 * Turns a report folder into one upload. zipReportFiles streams the report's files into
 * report.zip.new through ZipWriter, renames it to report.zip and only then deletes the sources.
 * uploadReport hashes the zip with MD5, lays out a multipart body around it with a boundary that
 * is checked against the field values, and streams head, zip and tail through one HTTPS POST with
 * bounded timeouts. The collector's status and up to 4096 bytes of its answer decide success and
 * fill a one-line outcome. zipReportFiles must have run first, since uploadReport only reads the
 * zip.
 */
#include "report_upload.h"

#include <windows.h>
#include <bcrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "collector_request.h"
#include "report_files.h"
#include "report_names.h"
#include "text_encoding.h"
#include "unique_handle.h"
#include "zip_writer.h"

namespace {

// Bounded waits: a collector that does not answer costs at most this much.
constexpr int kResolveTimeoutMs = 15000;
constexpr int kConnectTimeoutMs = 15000;
constexpr int kSendTimeoutMs = 60000;
constexpr int kReceiveTimeoutMs = 60000;
// Reads, hashes and network writes move at most 64 KiB at a time, so memory use stays the same
// however large the report is.
constexpr DWORD kChunk = 64 * 1024;
// Only this much of the collector's answer is kept; it feeds the outcome line and
// collectorTookReport.
constexpr size_t kMaxAnswerBytes = 4096;
constexpr size_t kMd5Bytes = 16;

void closeInternet(HINTERNET handle) { WinHttpCloseHandle(handle); }
using UniqueInternet = UniqueHandle<NullInvalidTraits<HINTERNET, closeInternet>>;

class FileSource : public ByteSource {
public:
    explicit FileSource(HANDLE file) : file_(file) {}
    // Each ReadFile is capped at kChunk; -1 reports a failed read, and 0 is the end of the file.
    long read(void* buffer, std::size_t size) override {
        DWORD got = 0;
        if (!ReadFile(file_, buffer, static_cast<DWORD>(std::min<std::size_t>(size, kChunk)), &got, nullptr))
            return -1;
        return static_cast<long>(got);
    }

private:
    HANDLE file_;
};

class FileSink : public ByteSink {
public:
    explicit FileSink(HANDLE file) : file_(file) {}
    bool write(const void* data, std::size_t size) override {
        DWORD written = 0;
        // A short write counts as a failure, so the zip never quietly loses bytes.
        return WriteFile(file_, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
    }

private:
    HANDLE file_;
};

std::pair<WORD, WORD> dosDateTime(const FILETIME& time) {
    WORD date = 0;
    WORD clock = 0;
    // When the conversion fails, both stay 0; DOS time keeps seconds only to two-second steps.
    FileTimeToDosDateTime(&time, &date, &clock);
    return {date, clock};
}

bool isOwnFile(const std::string& name) {
    // The queue record, an existing zip and any name that contains ".new" anywhere are kept out of
    // the zip and out of the deletion that follows it.
    return lstrcmpiA(name.c_str(), kQueueRecordFileName) == 0 || lstrcmpiA(name.c_str(), kZipFileName) == 0 ||
           name.find(".new") != std::string::npos;
}

// What goes into the zip: the report's files, not the sender's own.
std::vector<FolderEntry> reportFiles(const std::string& folder) {
    std::vector<FolderEntry> files = filesIn(folder);
    files.erase(std::remove_if(files.begin(), files.end(), [](const FolderEntry& file) { return isOwnFile(file.name); }),
                files.end());
    return files;
}

std::string hex(const unsigned char* bytes, size_t size) {
    std::string text;
    char pair[3] = {};
    for (size_t i = 0; i < size; ++i) {
        // Each byte gives two lowercase hex digits, e.g. 0x0a gives "0a"; the three-byte buffer
        // holds the pair and its terminator.
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

bool md5OfFile(const std::string& path, std::string& digest) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0) != 0)
        return false;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0;
    UniqueFileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    ok = ok && file;
    std::vector<unsigned char> buffer(kChunk);
    DWORD got = 0;
    // The file is hashed in kChunk pieces until a read returns no bytes.
    while (ok && ReadFile(file.get(), buffer.data(), kChunk, &got, nullptr) && got > 0)
        ok = BCryptHashData(hash, buffer.data(), got, 0) == 0;
    unsigned char value[kMd5Bytes] = {};
    ok = ok && BCryptFinishHash(hash, value, sizeof value, 0) == 0;
    // The hash and the provider are released on every path; digest is set only on success, so a
    // failure leaves the caller's string as it was.
    if (hash)
        BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    if (ok)
        digest = hex(value, sizeof value);
    return ok;
}

// The user's proxy settings as the system's browsers use them; none set:
// WinHTTP's own configuration.
UniqueInternet openSession() {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG proxy = {};
    // Only a fixed proxy in the user's settings is used; an auto-config address alone falls back
    // to the default access type.
    const bool userProxy = WinHttpGetIEProxyConfigForCurrentUser(&proxy) && proxy.lpszProxy;
    UniqueInternet session(WinHttpOpen(L"qmCrashSender/1.0",
                                       userProxy ? WINHTTP_ACCESS_TYPE_NAMED_PROXY : WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                       userProxy ? proxy.lpszProxy : WINHTTP_NO_PROXY_NAME,
                                       userProxy && proxy.lpszProxyBypass ? proxy.lpszProxyBypass
                                                                          : WINHTTP_NO_PROXY_BYPASS,
                                       0));
    // These strings are the caller's to free with GlobalFree; they are freed after WinHttpOpen has
    // been called.
    for (LPWSTR text : {proxy.lpszAutoConfigUrl, proxy.lpszProxy, proxy.lpszProxyBypass}) {
        if (text)
            GlobalFree(text);
    }
    if (session)
        WinHttpSetTimeouts(session.get(), kResolveTimeoutMs, kConnectTimeoutMs, kSendTimeoutMs, kReceiveTimeoutMs);
    return session;
}

std::string failure(const char* what) {
    char text[128] = {};
    // GetLastError is read when the message is built, so failure must be called right after the
    // failing call, before any other API can change the value.
    std::snprintf(text, sizeof text, "%s (error %lu)", what, GetLastError());
    return text;
}

bool writeAll(HINTERNET request, const void* data, DWORD size) {
    DWORD written = 0;
    return WinHttpWriteData(request, data, size, &written) && written == size;
}

// A boundary that no field value holds: the report's GUID, and a counter
// after it should a value hold that.
bool layoutBody(const QueueRecord& record, const std::string& md5, std::uint64_t zipSize, MultipartBody& body) {
    // Tries the suffixes "-0" through "-7"; layoutMultipart refuses a boundary that occurs in a
    // value, and false comes back only after all eight are refused.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string boundary = "qmCrashReport-" + record.guid + "-" + std::to_string(attempt);
        if (layoutMultipart(boundary, collectorFields(record, md5), collectorFile(record, zipSize), body))
            return true;
    }
    return false;
}

}  // namespace

bool zipReportFiles(const std::string& folder, std::string& error) {
    const std::string zipPath = folder + kZipFileName;
    const std::string partPath = zipPath + ".new";
    // A part left by an interrupted earlier zip would make CREATE_NEW fail.
    DeleteFileA(partPath.c_str());
    const std::vector<FolderEntry> files = reportFiles(folder);
    {
        UniqueFileHandle zipFile(
            CreateFileA(partPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!zipFile) {
            error = failure("cannot create the zip");
            return false;
        }
        FileSink sink(zipFile.get());
        ZipWriter zip(sink);
        for (const FolderEntry& file : files) {
            UniqueFileHandle source(CreateFileA((folder + file.name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            FileSource reader(source.get());
            const auto stamp = dosDateTime(file.written);
            // A report file that cannot be opened or added fails the whole zip, rather than
            // sending a report with a file missing.
            if (!source || !zip.addFile(file.name, reader, stamp.first, stamp.second)) {
                error = failure(("cannot zip " + file.name).c_str());
                // The handle is closed first so that DeleteFile can remove the part; the source
                // files are untouched, so a later try starts over.
                zipFile.reset();
                DeleteFileA(partPath.c_str());
                return false;
            }
        }
        if (!zip.finish()) {
            error = failure("cannot finish the zip");
            zipFile.reset();
            DeleteFileA(partPath.c_str());
            return false;
        }
    }
    // One rename puts the zip in place and replaces any report.zip from an earlier try.
    if (!MoveFileExA(partPath.c_str(), zipPath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = failure("cannot put the zip in place");
        return false;
    }
    // Sources are deleted only after the zip is in place, so every failure above leaves the report
    // as it was.
    for (const FolderEntry& file : files)
        DeleteFileA((folder + file.name).c_str());
    return true;
}

bool uploadReport(const std::string& folder, const QueueRecord& record, const std::string& uploadUrl,
                  std::string& outcome) {
    const std::string zipPath = folder + kZipFileName;
    std::string md5;
    if (!md5OfFile(zipPath, md5)) {
        outcome = failure("the zip cannot be read");
        return false;
    }
    const std::uint64_t zipSize = fileSize(zipPath);
    MultipartBody body;
    // WinHttpSendRequest takes the total length as a DWORD, so the zip and the whole body must
    // each fit in one.
    if (zipSize > MAXDWORD || !layoutBody(record, md5, zipSize, body) || body.length > MAXDWORD) {
        outcome = "the report does not fit in one request";
        return false;
    }
    const std::wstring url = widen(uploadUrl, CP_UTF8);
    URL_COMPONENTS parts = {};
    parts.dwStructSize = sizeof parts;
    // WinHttpCrackUrl copies the host and the path into these buffers; a longer host or path makes
    // it fail.
    wchar_t host[256] = {};
    wchar_t path[2048] = {};
    parts.lpszHostName = host;
    parts.dwHostNameLength = ARRAYSIZE(host);
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = ARRAYSIZE(path);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts) || parts.nScheme != INTERNET_SCHEME_HTTPS) {
        outcome = "the upload address is not an HTTPS address";
        return false;
    }
    UniqueInternet session = openSession();
    UniqueInternet connection(session ? WinHttpConnect(session.get(), host, parts.nPort, 0) : nullptr);
    UniqueInternet request(connection ? WinHttpOpenRequest(connection.get(), L"POST", path, nullptr,
                                                           WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                           WINHTTP_FLAG_SECURE)
                                      : nullptr);
    // Each step runs only when the one before it succeeded, so this one check covers session,
    // connection and request.
    if (!request) {
        outcome = failure("no connection to the collector");
        return false;
    }
    const std::wstring headers = L"Content-Type: " + widen(body.contentType, CP_UTF8) + L"\r\n";
    if (!WinHttpSendRequest(request.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                            WINHTTP_NO_REQUEST_DATA, 0, static_cast<DWORD>(body.length), 0)) {
        outcome = failure("the collector cannot be reached");
        return false;
    }
    UniqueFileHandle zip(CreateFileA(zipPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    bool sent = zip && writeAll(request.get(), body.head.data(), static_cast<DWORD>(body.head.size()));
    std::vector<char> buffer(kChunk);
    DWORD got = 0;
    std::uint64_t total = 0;
    while (sent && ReadFile(zip.get(), buffer.data(), kChunk, &got, nullptr) && got > 0) {
        sent = writeAll(request.get(), buffer.data(), got);
        total += got;
    }
    // total == zipSize stops a zip that changed size after it was measured and hashed: the
    // declared length and the MD5 would no longer match what was sent.
    sent = sent && total == zipSize && writeAll(request.get(), body.tail.data(), static_cast<DWORD>(body.tail.size()));
    if (!sent || !WinHttpReceiveResponse(request.get(), nullptr)) {
        outcome = failure("the upload was cut off");
        return false;
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    // A failed query leaves status at 0.
    WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    std::string answer;
    DWORD read = 0;
    // Reads until 4096 bytes are kept or the answer ends; the last piece is cut to fit.
    while (answer.size() < kMaxAnswerBytes && WinHttpReadData(request.get(), buffer.data(), kChunk, &read) && read > 0)
        answer.append(buffer.data(), std::min<size_t>(read, kMaxAnswerBytes - answer.size()));
    char line[160] = {};
    // Only the first line of the answer, at most 60 characters of it, goes into the outcome, e.g.
    // the collector answered 200 "OK".
    std::snprintf(line, sizeof line, "the collector answered %lu \"%.60s\"", status,
                  answer.substr(0, answer.find_first_of("\r\n")).c_str());
    outcome = line;
    // The status alone does not decide; collectorTookReport judges the status and the answer
    // together.
    return collectorTookReport(status, answer);
}
