// The upload's body as a collector reads it, and the collector's answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collector_request.h"
#include "multipart_body.h"
#include "queue_record_sample.h"

namespace {

// sampleQueueRecord supplies the field values, and the 32-character string is what appears as the
// md5 field.
TEST(CollectorRequest, CarriesTheProtocolsFieldsAndTheZip) {
    const QueueRecord record = sampleQueueRecord();
    MultipartBody body;
    ASSERT_TRUE(layoutMultipart("qmBoundary42", collectorFields(record, "0123456789abcdef0123456789abcdef"),
                                collectorFile(record, 5), body));
    EXPECT_EQ("multipart/form-data; boundary=qmBoundary42", body.contentType);
    // The fields come in the order collectorFields gives them, each as its own part. The
    // description's inner line break is carried unchanged, and the file part is named crashrpt
    // with the crash GUID plus .zip as its file name.
    const std::string expectedHead =
        "--qmBoundary42\r\nContent-Disposition: form-data; name=\"appname\"\r\n\r\nquorvelmeet\r\n"
        "--qmBoundary42\r\nContent-Disposition: form-data; name=\"appversion\"\r\n\r\n1.4.6.8405\r\n"
        "--qmBoundary42\r\nContent-Disposition: form-data; name=\"crashguid\"\r\n\r\n"
        "0f8fad5b-d9cb-469f-a165-70867728950e\r\n"
        "--qmBoundary42\r\nContent-Disposition: form-data; name=\"emailfrom\"\r\n\r\nuser@example.org\r\n"
        "--qmBoundary42\r\nContent-Disposition: form-data; name=\"emailsubject\"\r\n\r\nquorvelmeet crash report\r\n"
        "--qmBoundary42\r\nContent-Disposition: form-data; name=\"description\"\r\n\r\n"
        "It crashed\r\nwhen I opened scene 2\r\n"
        "--qmBoundary42\r\nContent-Disposition: form-data; name=\"md5\"\r\n\r\n0123456789abcdef0123456789abcdef\r\n"
        "--qmBoundary42\r\nContent-Disposition: form-data; name=\"crashrpt\"; "
        "filename=\"0f8fad5b-d9cb-469f-a165-70867728950e.zip\"\r\nContent-Type: application/zip\r\n\r\n";
    EXPECT_EQ(expectedHead, body.head);
    EXPECT_EQ("\r\n--qmBoundary42--\r\n", body.tail);
    // The zip's bytes are in neither head nor tail: length adds the 5 bytes given to collectorFile
    // between them.
    EXPECT_EQ(body.head.size() + 5 + body.tail.size(), body.length);
}

TEST(MultipartBody, RefusesWhatWouldBreakTheLayout) {
    const FormFile file{"f", "a.zip", "application/zip", 1};
    struct Case {
        const char* what;
        std::string boundary;
        std::vector<FormField> fields;
        FormFile file;
    };
    // A value holding "--sep" would read as the start of a new part. A quote or a line break in a
    // field or file name would end the quoted header value or the header line early.
    const std::vector<Case> cases = {
        {"empty boundary", "", {}, file},
        {"boundary of 71 characters", std::string(71, 'b'), {}, file},
        {"blank in the boundary", "a b", {}, file},
        {"a value that holds the boundary", "sep", {{"description", "before --sep after"}}, file},
        {"a quote in a field name", "sep", {{"na\"me", "v"}}, file},
        {"a line break in a field name", "sep", {{"na\r\nme", "v"}}, file},
        {"a quote in the file name", "sep", {}, {"f", "a\".zip", "application/zip", 1}},
        {"an empty file field", "sep", {}, {"", "a.zip", "application/zip", 1}},
    };
    for (const Case& c : cases) {
        MultipartBody body;
        EXPECT_FALSE(layoutMultipart(c.boundary, c.fields, c.file, body)) << c.what;
    }
    MultipartBody body;
    // Seventy characters is the longest boundary taken. Values appear unquoted in the layout, so
    // quotes and backslashes in them are kept as they are.
    EXPECT_TRUE(layoutMultipart(std::string(70, 'b'), {{"x", "quotes \" and \\ are fine in a value"}}, file, body));
}

TEST(CollectorRequest, OnlyA200AnswerWith200InItsBodyTakesTheReport) {
    struct Case {
        unsigned long status;
        const char* body;
        bool taken;
    };
    // The body must start with 200 as a whole word: "200" alone is taken but "2000 what" is not. A
    // "200" body behind any other status counts for nothing.
    const Case cases[] = {
        {200, "200 Success", true},
        {200, "200", true},
        {200, "", false},
        {200, "2000 what", false},
        {200, "450 Invalid MD5 hash", false},
        {200, "<html>proxy login</html>", false},
        {500, "200 Success", false},
        {302, "200", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.taken, collectorTookReport(c.status, c.body)) << c.status << " " << c.body;
}

}  // namespace
