// A session with the window program's prompts: the hourglass while it starts, and the "Enter password"
// dialog when a table needs a password the session does not have, answered here from a timer on this
// thread.
#include <gtest/gtest.h>

#include <string>

#include "engine/error.h"
#include "engine/table.h"
#include "owner_window.h"
#include "password_dialog_driver.h"
#include "table_builder.h"
#include "test_env.h"
#include "vcl/data/exceptions.h"
#include "vcl/data/session.h"
#include "vcl/window/session_prompts.h"

namespace {

using tavrel_test::DialogAnswer;
using tavrel_test::PasswordDialogDriver;

// Holds two bytes outside ASCII, so they have to survive the way from the edit box to the engine.
// The literal is split to keep the e out of the hex escape.
const std::string kPassword =
    "Gr\xFC\xDF"
    "e und noch ein langes Kennwort";

// Writes a small table under the given password and returns its path. The counter matches the
// highest Id of the two records.
std::string protectedTable(const tavrel_test::TempDir& dir,
                           const std::string& name,
                           const std::string& password) {
    tavrel_test::TableSpec spec;
    spec.version = 12;
    spec.fields = {tavrel_test::autoIncField("Id"), tavrel_test::alphaField("Name", 20)};
    spec.records = {{1, "one"}, {2, "two"}};
    spec.counter = 2;
    spec.password = password;
    const std::string path = dir.file(name);
    tavrel_test::writeTable(path, spec);
    return path;
}

// Opens the table directly with the engine, without a session, to get the text that a session's
// error is compared with. A table that opens gives a text of its own, so the comparison fails
// visibly.
std::string engineMessage(const std::string& path, const std::vector<std::string>& passwords) {
    try {
        (void)paradox::Table::open(path, tavrel_test::secrets(passwords));
    } catch (const paradox::Error& error) {
        return error.what();
    }
    return "(opened)";
}

TEST(SessionPassword, AWrongPasswordBringsTheDialogBackThenTheRightOneOpens) {
    const tavrel_test::TempDir dir;
    const std::string path = protectedTable(dir, "secret.db", kPassword);
    // Never handed to the session. It is the active window when the dialog comes up, and that is
    // how it becomes the owner.
    const tavrel_test::OwnerWindow main("Main");
    vcl::TSession session("Test");
    vcl::UseSessionPrompts(session);
    PasswordDialogDriver driver({DialogAnswer::Ok("wrong"), DialogAnswer::Ok(kPassword)});
    const paradox::Table table = session.OpenTable(path);
    // The highest value in the first field, Id, is 2, which shows that the table really opened
    // with the second password.
    EXPECT_EQ(table.maxInteger(0), 2);

    ASSERT_EQ(driver.Seen().size(), 2u);
    for (const auto& seen : driver.Seen()) {
        EXPECT_EQ(seen.caption, "Enter password");
        EXPECT_EQ(seen.owner, main.get()) << "owned by the active window";
        EXPECT_TRUE(seen.ownerDisabled) << "modal";
        EXPECT_TRUE(seen.masked);
        EXPECT_NE(seen.label.find("secret.db"), std::string::npos) << seen.label;
    }
    EXPECT_EQ(driver.Unexpected(), 0);
    EXPECT_EQ(session.PasswordCount(), 2u) << "OK adds what was typed, the wrong one too";
}

// Follows one session through several opens and counts the dialogs: one for the first table, none
// for the second with the same password, and one more for the table with another password.
TEST(SessionPassword, ASecondTableWithTheSamePasswordOpensWithoutAnotherDialog) {
    const tavrel_test::TempDir dir;
    const std::string first = protectedTable(dir, "a.db", kPassword);
    const std::string second = protectedTable(dir, "b.db", kPassword);
    const std::string other = protectedTable(dir, "c.db", "another");
    vcl::TSession session("Test");
    vcl::UseSessionPrompts(session);
    {
        // The driver has a block of its own because another one is created further down, and only
        // one may exist at a time.
        PasswordDialogDriver driver({DialogAnswer::Ok(kPassword), DialogAnswer::Ok("another")});
        (void)session.OpenTable(first);
        EXPECT_EQ(driver.Seen().size(), 1u);
        (void)session.OpenTable(second);
        (void)session.OpenTable(first);
        EXPECT_EQ(driver.Seen().size(), 1u) << "the session tried the password it had";
        (void)session.OpenTable(other);
        EXPECT_EQ(driver.Seen().size(), 2u) << "a table with another password asks again";
        (void)session.OpenTable(first);
        // Adding the second password did not push out the first, so the first table still opens
        // without a dialog.
        EXPECT_EQ(driver.Seen().size(), 2u);
    }

    // With the passwords gone, a table that opened a moment ago has to ask again, and cancelling
    // makes that open fail.
    session.RemoveAllPasswords();
    EXPECT_EQ(session.PasswordCount(), 0u);
    PasswordDialogDriver again({DialogAnswer::Cancel()});
    EXPECT_THROW((void)session.OpenTable(first), vcl::EDBEngineError);
    EXPECT_EQ(again.Seen().size(), 1u);
}

TEST(SessionPassword, CancelFailsTheOpenWithTheEnginesError) {
    const tavrel_test::TempDir dir;
    const std::string path = protectedTable(dir, "secret.db", kPassword);
    // An empty password confirmed with OK does not count as tried: its case expects the same code
    // as a plain cancel. After a wrong one the code changes to WrongPassword.
    struct Case {
        std::vector<DialogAnswer> answers;
        std::vector<std::string> tried;  // what the session had when the dialog was cancelled
        paradox::Errc code;
    };
    const Case cases[] = {
        {{DialogAnswer::Cancel()}, {}, paradox::Errc::PasswordRequired},
        {{DialogAnswer::Close()}, {}, paradox::Errc::PasswordRequired},
        {{DialogAnswer::Ok(""), DialogAnswer::Cancel()}, {}, paradox::Errc::PasswordRequired},
        {{DialogAnswer::Ok("nope"), DialogAnswer::Cancel()}, {"nope"}, paradox::Errc::WrongPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers.size());
        // A new session for each case, so that a password typed in one case is not tried in the
        // next.
        vcl::TSession session("Test");
        vcl::UseSessionPrompts(session);
        PasswordDialogDriver driver(c.answers);
        try {
            (void)session.OpenTable(path);
            ADD_FAILURE() << "opened";
        } catch (const vcl::EDBEngineError& error) {
            EXPECT_EQ(error.ErrorCode(), static_cast<int>(c.code));
            // Comparing with the engine's own text shows that the session passes the message on
            // unchanged.
            EXPECT_EQ(error.Message(), engineMessage(path, c.tried));
        }
        // The number of dialogs equals the number of answers, so each answer but the last brought
        // up another dialog.
        EXPECT_EQ(driver.Seen().size(), c.answers.size()) << "an empty password brings the dialog back";
        EXPECT_EQ(driver.Unexpected(), 0);
    }
}

TEST(SessionPrompts, TheHourglassShowsWhileTheSessionStartsAndThePointerComesBack) {
    // The system's own cursors are shared, so loading one again gives the same handle and the
    // handles can be compared directly.
    const HCURSOR arrow = ::LoadCursor(nullptr, IDC_ARROW);
    const HCURSOR wait = ::LoadCursor(nullptr, IDC_WAIT);
    vcl::TSession session("Test");
    vcl::UseSessionPrompts(session);
    int starts = 0;
    bool fail = true;
    // The handler sees fail by reference, so the same one throws on the first start and succeeds
    // on the second.
    session.OnStartup = [&](vcl::TSession&) {
        EXPECT_EQ(::GetCursor(), wait);
        ++starts;
        if (fail) {
            throw vcl::EDBEngineError("cannot start", 0);
        }
    };
    ::SetCursor(arrow);
    EXPECT_THROW(session.Open(), vcl::EDBEngineError);
    // The pointer has to be put back on the way out of an exception as well, not only after a
    // normal start.
    EXPECT_EQ(::GetCursor(), arrow) << "also when starting fails";
    fail = false;
    session.Open();
    EXPECT_TRUE(session.Active());
    EXPECT_EQ(::GetCursor(), arrow);
    // One failed start and one good one: the failure did not leave the session open, so the second
    // Open ran the handler again.
    EXPECT_EQ(starts, 2);
}

}  // namespace
