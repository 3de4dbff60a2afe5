#pragma once
// The gtest environment of the test programs that create the built filter: COM on the main
// thread and the module registered in this Wine prefix before the first test.

#include <gtest/gtest.h>
#include <objbase.h>

#include "tests/wine/capture/wine_test_support.h"

namespace satlyx::wine_test {

class CaptureModuleEnvironment : public testing::Environment {
   public:
    void SetUp() override
    {
        CoInitialize(nullptr);
        ASSERT_EQ(RegisterCaptureModule(), S_OK);
    }
    void TearDown() override { CoUninitialize(); }
};

}  // namespace satlyx::wine_test
