#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>

namespace platform {

// FcInit() may be called from any thread; once the configuration is current,
// Qt's own start of the font database finds it loaded.
FontPreload::FontPreload() : thread_([] { FcInit(); }) {}

FontPreload::~FontPreload() { Wait(); }

void FontPreload::Wait()
{
    if (thread_.joinable()) thread_.join();
}

}  // namespace platform
