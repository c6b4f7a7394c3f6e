#pragma once
// The three windows, made once per test program by start-up. Header only: the unit test programs share the support
// library but not the application, so nothing here may be compiled into it.
#include <string>

#include <gtest/gtest.h>

#include "Unit2.h"
#include "main_window.h"
#include "picture.h"
#include "startup.h"
#include "support/test_support.h"

namespace testsupport {

class AppWindows : public ::testing::Environment {
public:
    void SetUp() override
    {
        // No mask/ beside the test program: the creation handler's error box
        // goes to the recorder.
        MessageRecorder quiet;
        StartUp();
    }
};

// The frame window's module state as a fresh run has it.
inline void ResetFrameWindowState()
{
    MaskPaths.fill(std::string());
    MaskCount = MaskIndex = CountdownValue = 0;
    KeyColor = 0;
    MaskFolder.clear();
    OutputFolder.clear();
}

// Registers the windows with GoogleTest; call once, at namespace scope.
inline const ::testing::Environment* AddAppWindows() { return ::testing::AddGlobalTestEnvironment(new AppWindows); }

}  // namespace testsupport
