#include "platform/shell.h"

#include <cerrno>
#include <csignal>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

static TOpenHook& Hook()
{
    // Built on first use, so static initialisation order does not matter.
    static TOpenHook hook;
    return hook;
}

void SetOpenHookForTesting(TOpenHook hook) { Hook() = std::move(hook); }

size_t LongestArgument()
{
    // Linux takes no single argument of 32 pages or more, its end included.
    return 32 * static_cast<size_t>(::sysconf(_SC_PAGESIZE)) - 1;
}

// True when the address can travel whole as one argument of a new program.
static bool PassableAsArgument(std::string_view address)
{
    return address.find('\0') == std::string_view::npos && address.size() <= LongestArgument();
}

void OpenWebAddress(QWidget* owner, std::string_view address)
{
    if (!PassableAsArgument(address)) return;
    std::string argument(address);
    if (Hook()) {
        Hook()(owner, argument);
        return;
    }
    // Started like a program of its own: a new session, default signal
    // handling and nothing blocked.
    posix_spawnattr_t attributes;
    if (::posix_spawnattr_init(&attributes) != 0) return;
    sigset_t none, reset;
    sigemptyset(&none);
    sigemptyset(&reset);
    sigaddset(&reset, SIGPIPE);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &reset);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    char program[] = "xdg-open";
    char* arguments[] = {program, argument.data(), nullptr};
    pid_t pid = -1;
    const int failed = ::posix_spawnp(&pid, program, nullptr, &attributes, arguments, environ);
    ::posix_spawnattr_destroy(&attributes);
    if (failed != 0) return;
    // Its exit is collected aside, so the opener never lingers as a zombie
    // however long it runs.
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace platform
