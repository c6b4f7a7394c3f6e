// The multipart body writer with arbitrary field names, file names, content
// types and contents: the body must be exactly the parts laid out one after
// another and the closing delimiter, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "platform/streams.h"
#include "upload/QelMultiPartFormData.h"

namespace {

// Aborting is what libFuzzer records as a finding, and unlike assert it still works when NDEBUG is
// defined.
void Check(bool ok)
{
    if (!ok) std::abort();
}

// The size test comes first so that a text shorter than the prefix fails plainly.
bool StartsWith(const std::string& s, const std::string& prefix)
{
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Without the size test the subtraction would wrap around for a text shorter than the suffix, and
// compare would throw out_of_range.
bool EndsWith(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    TQelMultiPartFormDataStream body;
    const std::string& boundary = body.BoundaryText;
    // 27 dashes and 15 further characters make the 42 that the fixed lengths below count on.
    Check(boundary.size() == 42 && boundary == std::string(27, '-') + boundary.substr(27));
    Check(body.ContentTypeValue == "multipart/form-data; boundary=" + boundary);

    std::string expected;
    size_t variable = 0;  // the field names, file names, content types and contents
    const int parts = input.ConsumeIntegralInRange<int>(1, 3);
    for (int i = 0; i < parts; ++i) {
        const std::string field = input.ConsumeRandomLengthString(256);
        const std::string fileName = input.ConsumeRandomLengthString(256);
        const std::string contentType = input.ConsumeRandomLengthString(256);
        const size_t startAt = input.ConsumeIntegral<uint16_t>();
        // The last part takes whatever input is left, so its content may be longer than 4096
        // bytes.
        const std::string content =
            i + 1 < parts ? input.ConsumeRandomLengthString(4096) : input.ConsumeRemainingBytesAsString();

        platform::TMemoryStream source;
        // The remainder by size + 1 gives 0 to size inclusive, so the end position is tried too
        // and empty content divides by 1, not 0.
        source.WriteText(content);
        // Wherever the source's position stands, the whole content goes in.
        source.SetPosition(static_cast<int64_t>(startAt % (content.size() + 1)));
        const int64_t before = body.Size();
        body.AppendFileSection(field, fileName, contentType, source);
        // The fixed text of a part is 120 bytes: 4 + 42 for the delimiter, 40 up to the field
        // name, 13 up to the file name, 17 up to the content type and 4 for the blank line.
        Check(body.Size() - before ==
              static_cast<int64_t>(120 + field.size() + fileName.size() + contentType.size() + content.size()));
        Check(body.Position() == body.Size());
        variable += field.size() + fileName.size() + contentType.size() + content.size();

        // The names go in byte for byte: quotes and line breaks in them are expected unescaped.
        expected += "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + field + "\"; filename=\"" +
                    fileName + "\"\r\nContent-Type: " + contentType + "\r\n\r\n" + content;
    }
    body.CloseBody();
    expected += "\r\n--" + boundary + "--\r\n";

    const std::string text = body.Text();
    // Appending leaves the position at the end, but reading the text must leave it at 0.
    Check(body.Position() == 0);
    // The closing delimiter adds 50 bytes: 4 + 42 + 4.
    Check(text.size() == 120 * static_cast<size_t>(parts) + variable + 50);
    Check(StartsWith(text, "\r\n"));
    Check(EndsWith(text, "--" + boundary + "--\r\n"));
    Check(text == expected);
    return 0;
}
