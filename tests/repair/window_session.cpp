// The pass's tests run with the default session as the window program sets it up: passwords are
// asked in the password dialog (which the tests answer with a PasswordDialogDriver).
#include <gtest/gtest.h>

#include "vcl/data/session.h"
#include "vcl/window/session_prompts.h"

namespace {

class WindowSession : public testing::Environment {
  public:
    void SetUp() override { vcl::UseSessionPrompts(vcl::Session()); }
};

const testing::Environment* const kWindowSession = testing::AddGlobalTestEnvironment(new WindowSession);

}  // namespace
