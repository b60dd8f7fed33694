// The "Enter password" dialog, shown for real and answered from a timer on this thread.
#include "vcl/window/password_dialog.h"

#include <gtest/gtest.h>

#include "owner_window.h"
#include "password_dialog_driver.h"

namespace {

using tavrel_test::DialogAnswer;
using tavrel_test::OwnerWindow;
using tavrel_test::PasswordDialogDriver;

TEST(PasswordDialog, OkReturnsThePasswordFromAMaskedBoxWhileTheOwnerIsDisabled) {
    OwnerWindow owner;
    ASSERT_NE(owner.get(), nullptr);
    // Has to exist before the call below, which returns only once the dialog has been answered.
    PasswordDialogDriver driver({DialogAnswer::Ok("s3cret pass")});
    const auto password = vcl::PasswordDialog(owner.get(), "C:\\Data\\CUSTOMER.DB");
    ASSERT_TRUE(password.has_value());
    EXPECT_EQ(password->view(), "s3cret pass");

    ASSERT_EQ(driver.Seen().size(), 1u);
    const auto& seen = driver.Seen()[0];
    EXPECT_EQ(seen.caption, "Enter password");
    EXPECT_EQ(seen.owner, owner.get());
    EXPECT_TRUE(seen.ownerDisabled) << "modal: the owner takes no input meanwhile";
    EXPECT_TRUE(seen.masked);
    // Only the file name is looked for, so the label may show the path in full or shortened.
    EXPECT_NE(seen.label.find("CUSTOMER.DB"), std::string::npos) << seen.label;
    EXPECT_TRUE(::IsWindowEnabled(owner.get())) << "the owner is given back its input";
    EXPECT_EQ(driver.Unexpected(), 0);
}

TEST(PasswordDialog, CancelAndClosingGiveNoPassword) {
    OwnerWindow owner;
    // One answer for each dialog, used in order: the first call is cancelled and the second is
    // closed by its window menu command.
    PasswordDialogDriver driver({DialogAnswer::Cancel(), DialogAnswer::Close()});
    EXPECT_FALSE(vcl::PasswordDialog(owner.get(), "a.db").has_value());
    EXPECT_FALSE(vcl::PasswordDialog(owner.get(), "b.db").has_value());
    EXPECT_EQ(driver.Seen().size(), 2u);
    EXPECT_EQ(driver.Unexpected(), 0);
    EXPECT_TRUE(::IsWindowEnabled(owner.get()));
}

TEST(PasswordDialog, EmptyAndNonAsciiPasswordsComeBackAsTyped) {
    // The literal is split because a hex escape takes in every hex digit after it, and the e would
    // become part of \xDF.
    PasswordDialogDriver driver({DialogAnswer::Ok(""), DialogAnswer::Ok("Gr\xFC\xDF"
                                                                        "e")});
    // Without an owner the dialog stands on its own.
    const auto empty = vcl::PasswordDialog(nullptr, "a.db");
    // An empty password confirmed with OK is a result with nothing in it, unlike Cancel, which
    // gives no result.
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->view(), "");
    const auto greeting = vcl::PasswordDialog(nullptr, "a.db");
    ASSERT_TRUE(greeting.has_value());
    // The exact bytes are compared only under code page 1252, where 0xFC and 0xDF are single
    // letters. Under another code page just the length of 5 is checked.
    if (::GetACP() == 1252) {
        EXPECT_EQ(greeting->view(),
                  "Gr\xFC\xDF"
                  "e");
    } else {
        EXPECT_EQ(greeting->size(), 5u) << "code page " << ::GetACP();
    }
    ASSERT_EQ(driver.Seen().size(), 2u);
    EXPECT_EQ(driver.Seen()[0].owner, nullptr);
}

TEST(PasswordDialog, LongPasswordsAreCutAt255Bytes) {
    // 300 characters are typed one by one, and the first 255 are expected back with the dialog
    // still ending in OK.
    PasswordDialogDriver driver({DialogAnswer::Ok(std::string(300, 'x'))});
    const auto password = vcl::PasswordDialog(nullptr, "a.db");
    ASSERT_TRUE(password.has_value());
    EXPECT_EQ(password->view(), std::string(255, 'x'));
}

}  // namespace
