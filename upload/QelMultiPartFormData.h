// The body of a multipart/form-data request, built in memory: file parts one
// after another, then the closing delimiter. The boundary comes from the local
// clock when the writer is made.
#pragma once

#include <string>

#include "platform/streams.h"

class TQelMultiPartFormDataStream : public platform::TMemoryStream {
public:
    TQelMultiPartFormDataStream();

    // 27 "-" then the local time as "mmddyyhhnnsszzz": 42 characters.
    static std::string NewBoundaryText();

    // Appends one part holding every byte of source, from its first byte.
    // Raises before writing anything when the source is 2 GiB or larger.
    void AppendFileSection(const std::string& field, const std::string& fileName, const std::string& contentType,
                           platform::TStream& source);
    // Opens fileName for reading (shared read) and appends it; fileName is also
    // the part's filename value, folders included.
    void AppendFileSectionFromPath(const std::string& field, const std::string& fileName,
                                   const std::string& contentType);
    // Appends the closing delimiter and rewinds to the first byte.
    void CloseBody();

    // Fixed at construction; every part and the closing delimiter use them.
    const std::string BoundaryText;
    const std::string ContentTypeValue;  // "multipart/form-data; boundary=" + BoundaryText
};
