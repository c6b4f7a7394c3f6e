// The start-up preload opens the very session bus connection that Qt's own
// users (the accessibility bridge) take later, on a bus of the test's own.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QStringList>
#include <gtest/gtest.h>

#include "platform/preload.h"

namespace {

// A private session bus daemon, gone with the object.
class SessionBus {
public:
    SessionBus()
    {
        FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        if (!out) return;
        char line[512];
        if (std::fgets(line, sizeof line, out)) address_ = std::string(line, std::strcspn(line, "\n"));
        if (std::fgets(line, sizeof line, out)) pid_ = std::atoi(line);
        pclose(out);
    }
    ~SessionBus()
    {
        if (pid_ > 0) kill(pid_, SIGTERM);
    }
    const std::string& Address() const { return address_; }

private:
    std::string address_;
    int pid_ = 0;
};

QStringList UniqueNames(const QDBusConnection& connection)
{
    QStringList names = connection.interface()->registeredServiceNames().value();
    names.removeIf([](const QString& name) { return !name.startsWith(':'); });
    return names;
}

TEST(StartupPreload, OpensTheSessionBusConnectionThatQtItselfUses)
{
    SessionBus bus;
    ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start";
    ASSERT_EQ(setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1), 0);
    // A connection of the test's own to watch the bus with.
    QDBusConnection watcher = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "watcher");
    ASSERT_TRUE(watcher.isConnected());
    const QStringList before = UniqueNames(watcher);

    {
        platform::StartupPreload preload;
    }

    QStringList opened = UniqueNames(watcher);
    for (const QString& name : before) opened.removeAll(name);
    ASSERT_EQ(opened.size(), 1) << "the preload opened no connection, or more than one";
    // Qt's default connection is that one: asking for it opens nothing new.
    EXPECT_EQ(QDBusConnection::sessionBus().baseService(), opened.first());
    QDBusConnection::disconnectFromBus("watcher");
}

}  // namespace
