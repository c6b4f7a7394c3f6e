/*
 * Passes an address to the hook when one is set, otherwise to a detached xdg-open process.
 */
#include "platform/shell.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace platform {

static TOpenHook& Hook()
{
    // Built on first use, so static initialisation order does not matter.
    static TOpenHook hook;
    return hook;
}

void SetOpenHookForTesting(TOpenHook hook) { Hook() = std::move(hook); }

void OpenWebAddress(QWidget* owner, const std::string& address)
{
    if (Hook()) {
        Hook()(owner, address);
        return;
    }
    QProcess::startDetached(QStringLiteral("xdg-open"), QStringList{QString::fromStdString(address)});
}

}  // namespace platform
