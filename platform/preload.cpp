#include "platform/preload.h"

#include <QDBusConnection>
#include <fontconfig/fontconfig.h>

#include "platform/application.h"

namespace platform {

// FcInit() may be called from any thread; once the configuration is current,
// Qt's own start of the font database finds it loaded. The session bus
// connection is Qt's one default connection, whichever thread asks first: the
// accessibility bridge then finds it open.
StartupPreload::StartupPreload()
{
    ClaimMainThreadForQt();
    fonts_ = std::thread([] { FcInit(); });
    bus_ = std::thread([] { QDBusConnection::sessionBus(); });
}

StartupPreload::~StartupPreload()
{
    WaitForFonts();
    if (bus_.joinable()) bus_.join();
}

void StartupPreload::WaitForFonts()
{
    if (fonts_.joinable()) fonts_.join();
}

}  // namespace platform
