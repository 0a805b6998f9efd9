/*
 * Checks the boundary and every quoted name, then lays out all of a multipart body except the
 * file's bytes. The caller streams those between head and tail. Each refusal returns before `body`
 * is touched, so on false the body is left as it was.
 */
#include "multipart_body.h"

#include <cstring>

namespace {

constexpr std::size_t kMaxBoundary = 70;

bool isBoundaryCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("'()+_,-./:=?", c) != nullptr;
}

// A name goes between quotes in a header line.
bool isQuotable(const std::string& name) {
    for (const char c : name) {
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    }
    // An empty name is refused, as is one with a byte that would end or break the quoted text.
    return !name.empty();
}

}  // namespace

bool isValidBoundary(const std::string& boundary) {
    if (boundary.empty() || boundary.size() > kMaxBoundary)
        return false;
    for (const char c : boundary) {
        if (!isBoundaryCharacter(c))
            return false;
    }
    return true;
}

bool layoutMultipart(const std::string& boundary, const std::vector<FormField>& fields, const FormFile& file,
                     MultipartBody& body) {
    if (!isValidBoundary(boundary) || !isQuotable(file.field) || !isQuotable(file.fileName) ||
        !isQuotable(file.contentType))
        return false;
    const std::string delimiter = "--" + boundary + "\r\n";
    std::string head;
    for (const FormField& field : fields) {
        // Only text field values are searched for the boundary; the file's bytes are never read
        // here.
        if (!isQuotable(field.name) || field.value.find(boundary) != std::string::npos)
            return false;
        head += delimiter;
        head += "Content-Disposition: form-data; name=\"" + field.name + "\"\r\n\r\n";
        head += field.value + "\r\n";
    }
    head += delimiter;
    head += "Content-Disposition: form-data; name=\"" + file.field + "\"; filename=\"" + file.fileName + "\"\r\n";
    head += "Content-Type: " + file.contentType + "\r\n\r\n";
    body.contentType = "multipart/form-data; boundary=" + boundary;
    body.head = std::move(head);
    // The closing delimiter opens with the CRLF that ends the file's bytes. With boundary "b" the
    // tail is 9 bytes, so length = head size + file size + 9.
    body.tail = "\r\n--" + boundary + "--\r\n";
    body.length = body.head.size() + file.size + body.tail.size();
    return true;
}
