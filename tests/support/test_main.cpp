// One main for every test program: the application object exists (on Qt's
// offscreen platform unless the caller chose another) before any test runs.
#include <cstdlib>

#include <QApplication>
#include <gtest/gtest.h>

#include "platform/application.h"

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::DisableDisplayScaling();
    QApplication app(argc, argv);
    platform::SetApplicationTitle(QString::fromUtf8("Zelvani大头贴"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
