#include "upload/QelMultiPartFormData.h"

#include <cstdint>
#include <memory>
#include <new>

#include "platform/clock.h"
#include "platform/errors.h"

TQelMultiPartFormDataStream::TQelMultiPartFormDataStream()
    : BoundaryText(NewBoundaryText()), ContentTypeValue("multipart/form-data; boundary=" + BoundaryText)
{
}

std::string TQelMultiPartFormDataStream::NewBoundaryText()
{
    return std::string(27, '-') + platform::FormatDateTime("mmddyyhhnnsszzz", platform::Now());
}

void TQelMultiPartFormDataStream::AppendFileSection(const std::string& field, const std::string& fileName,
                                                    const std::string& contentType, platform::TStream& source)
{
    // The size is taken once. A part's length travels as a signed 32-bit count,
    // so anything larger is refused before the body is touched.
    const int64_t size = source.Size();
    if (size > INT32_MAX) throw platform::EPlatformError("File too large to upload (2 GiB or more)");
    const int64_t length = size > 0 ? size : 0;

    std::string header;
    header.reserve(120 + field.size() + fileName.size() + contentType.size());
    header += "\r\n--";
    header += BoundaryText;
    header += "\r\nContent-Disposition: form-data; name=\"";
    header += field;
    header += "\"; filename=\"";
    header += fileName;
    header += "\"\r\nContent-Type: ";
    header += contentType;
    header += "\r\n\r\n";
    Write(header.data(), static_cast<int64_t>(header.size()));

    // The content is the whole source, wherever its position stood.
    source.SetPosition(0);
    if (length == 0) return;

    // Room for the content and the closing delimiter now, so the body is never
    // moved (and briefly held twice over) by growth later on.
    Reserve(Position() + length + 50);

    std::unique_ptr<uint8_t[]> buffer;
    try {
        buffer.reset(new uint8_t[static_cast<size_t>(length)]);
    } catch (const std::bad_alloc&) {
        throw platform::EPlatformError("Out of memory");
    }
    // A short read appends only what arrived rather than stale buffer bytes.
    const int64_t got = source.Read(buffer.get(), length);
    if (got > 0) Write(buffer.get(), got < length ? got : length);
}

void TQelMultiPartFormDataStream::AppendFileSectionFromPath(const std::string& field, const std::string& fileName,
                                                            const std::string& contentType)
{
    platform::TFileStream file(fileName);  // raises the file-open error; closed on every path
    AppendFileSection(field, fileName, contentType, file);
}

void TQelMultiPartFormDataStream::CloseBody()
{
    const std::string delimiter = "\r\n--" + BoundaryText + "--\r\n";
    Write(delimiter.data(), static_cast<int64_t>(delimiter.size()));
    SetPosition(0);
}
