// What every GUI test program sets up once: COM and the common controls through the application
// object, and the title the error box shows.
#pragma once

#include <gtest/gtest.h>

#include "vcl/window/application.h"

namespace tavrel_test {

class ApplicationEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        vcl::Application.Initialize();
        vcl::Application.SetTitle("Tavrel");
    }
};

// Registers the environment before main() runs the tests.
inline testing::Environment* const kApplicationEnvironment =
    testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace tavrel_test
