// Bitmap files as the frame folder may hold them: our checks in front of Qt's
// BMP reader, then the conversion every frame goes through.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QImage>
#include <QLoggingCategory>

#include "platform/bitmap.h"
#include "platform/errors.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Qt's reader warns about every oversized picture; the fuzzer's output
    // would be nothing else.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio.warning=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        QImage image = platform::DecodeBitmapBytes(data, size);
        if (size == 0) {
            if (!image.isNull()) std::abort();
        } else if (image.isNull() || image.format() != QImage::Format_RGB32 || image.width() <= 0 ||
                   image.height() <= 0) {
            std::abort();  // a success must be a usable picture
        }
    } catch (const platform::EPlatformError&) {
    }
    return 0;
}
