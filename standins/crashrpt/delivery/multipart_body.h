#pragma once
// The multipart/form-data body of an upload (RFC 7578): text fields, then
// one file whose bytes the caller streams between `head` and `tail`, so
// that the body's length is known before the file is read.
#include <cstdint>
#include <string>
#include <vector>

struct FormField {
    std::string name;
    std::string value;
};

struct FormFile {
    std::string field;
    std::string fileName;
    std::string contentType;
    std::uint64_t size = 0;
};

struct MultipartBody {
    std::string contentType;  // the request's Content-Type header value
    std::string head;         // the fields and the file part's headers
    std::string tail;         // after the file's bytes
    std::uint64_t length = 0; // head + file + tail
};

// A boundary: 1 to 70 characters of letters, digits and "'()+_,-./:=?".
bool isValidBoundary(const std::string& boundary);

// False when the boundary is not valid, when a name or file name holds a
// quote, a backslash or a control byte, or when a field's value holds the
// boundary (the caller then takes another one).
bool layoutMultipart(const std::string& boundary, const std::vector<FormField>& fields, const FormFile& file,
                     MultipartBody& body);
