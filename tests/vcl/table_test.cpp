// The table component over the engine: opening by path, fields and their types, record moves,
// values, the highest value, errors, and what closing gives back.
#include "vcl/data/table.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "engine/error.h"
#include "engine/table.h"
#include "expect_error.h"
#include "file_bytes.h"
#include "system_texts.h"
#include "table_builder.h"
#include "test_env.h"
#include "vcl/data/exceptions.h"
#include "vcl/data/file_stream.h"
#include "vcl/data/session.h"

namespace {

using namespace tavrel_test;
using vcl::TTable;

// GoogleTest builds a new fixture for each test, so tests can reuse the same file names, each in
// its own `dir`. A TTable declared in a test body is destroyed before `dir`, which is a member of
// the fixture.
class TableTest : public testing::Test {
  protected:
    // Writes the table and returns its full path, ready for SetTableName. A test that needs two
    // tables at once must pass a second `name`, since the default would give both the same path.
    std::string tableWith(const TableSpec& spec, const std::string& name = "t.db") {
        const std::string path = dir.file(name);
        writeTable(path, spec);
        return path;
    }
    // An unkeyed table with an auto-increment field and an integer field.
    static TableSpec idTable(std::vector<Record> records) {
        TableSpec spec;
        spec.fields = {autoIncField("Id"), longField("Amount")};
        spec.records = std::move(records);
        return spec;
    }
    TempDir dir;
};

TEST_F(TableTest, FieldsComeInTableOrderWithTheirDataTypes) {
    TableSpec spec;
    spec.fields = {alphaField("Name", 20),
                   shortField("Small"),
                   longField("Big"),
                   numberField("Num"),
                   currencyField("Money"),
                   dateField("Day"),
                   timeField("Clock"),
                   timestampField("Stamp"),
                   logicalField("Flag"),
                   autoIncField("Id"),
                   bcdField("Dec", 2),
                   bytesField("Raw", 8),
                   autoIncField("Id2"),
                   blobField("Note", fieldcode::Memo, 20),
                   blobField("Pic", fieldcode::Graphic, 20)};
    // One record with a blank in each field, so that there is a current record to read values
    // from.
    spec.records = {Record(spec.fields.size(), blank)};
    TTable table;
    table.SetTableName(tableWith(spec));
    table.Open();
    const std::vector<std::pair<std::string, vcl::TFieldType>> expected = {
        {"Name", vcl::ftString}, {"Small", vcl::ftSmallint}, {"Big", vcl::ftInteger},
        {"Num", vcl::ftFloat},   {"Money", vcl::ftCurrency}, {"Day", vcl::ftDate},
        {"Clock", vcl::ftTime},  {"Stamp", vcl::ftDateTime}, {"Flag", vcl::ftBoolean},
        {"Id", vcl::ftAutoInc},  {"Dec", vcl::ftBCD},        {"Raw", vcl::ftBytes},
        {"Id2", vcl::ftAutoInc}, {"Note", vcl::ftMemo},      {"Pic", vcl::ftGraphic},
    };
    // Must stop the test on a mismatch: the loop uses the table's own count to index `expected`
    // and would run past its end if the table had more fields.
    ASSERT_EQ(table.FieldCount(), static_cast<int>(expected.size()));
    for (int i = 0; i < table.FieldCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table.Fields(i).FieldName(), expected[static_cast<std::size_t>(i)].first);
        EXPECT_EQ(table.Fields(i).DataType(), expected[static_cast<std::size_t>(i)].second);
        EXPECT_EQ(table.Fields(i).Index(), i);
    }
    // Integer values from integer fields only; the engine's refusal arrives as its error.
    EXPECT_EQ(table.Fields(1).AsInteger(), 0);  // blank
    try {
        (void)table.Fields(0).AsInteger();
        ADD_FAILURE() << "an alpha field gave an integer";
    } catch (const vcl::EDBEngineError& error) {
        EXPECT_EQ(error.ErrorCode(), static_cast<int>(paradox::Errc::NotAnIntegerField));
    }
    // Valid indexes run from 0 to FieldCount() - 1, so the count itself is the first one refused.
    EXPECT_THROW(table.Fields(table.FieldCount()), vcl::Exception);
    EXPECT_THROW(table.Fields(-1), vcl::Exception);
}

TEST_F(TableTest, MovesAndValuesInTheTablesOrder) {
    TTable table;
    table.SetTableName(tableWith(idTable({{1, 100}, {2, blank}, {3, -7}})));
    table.SetActive(true);
    EXPECT_TRUE(table.Active());
    // Open lands on the first record.
    EXPECT_FALSE(table.Eof());
    EXPECT_EQ(table.Fields(0).AsInteger(), 1);
    EXPECT_EQ(table.Fields(1).AsInteger(), 100);
    table.Next();
    EXPECT_EQ(table.Fields(0).AsInteger(), 2);
    // AsInteger gives 0 for a blank, so a caller cannot tell it from a stored 0 by this value
    // alone.
    EXPECT_EQ(table.Fields(1).AsInteger(), 0);  // blank
    table.Last();
    // Last stands on the last record, not behind it. Eof turns true only with the Next that
    // follows.
    EXPECT_FALSE(table.Eof());
    EXPECT_EQ(table.Fields(0).AsInteger(), 3);
    EXPECT_EQ(table.Fields(1).AsInteger(), -7);
    table.Next();  // past the end: no current record
    EXPECT_TRUE(table.Eof());
    // Without a current record a field reads as 0 and does not raise, so a loop has to test Eof
    // and not rely on an error to stop it.
    EXPECT_EQ(table.Fields(0).AsInteger(), 0);
    // First brings the table back from past the end without reopening it.
    table.First();
    EXPECT_FALSE(table.Eof());
    EXPECT_EQ(table.Fields(0).AsInteger(), 1);
}

TEST_F(TableTest, AnEmptyTableHasNoCurrentRecordAndNoError) {
    TTable table;
    table.SetTableName(tableWith(idTable({})));
    table.Open();
    EXPECT_TRUE(table.Eof());
    table.Last();
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(table.Fields(0).AsInteger(), 0);
    EXPECT_EQ(table.MaxValue(table.Fields(0)), 0);
}

struct MaxCase {
    const char* what;
    std::vector<Record> records;
    std::int32_t highest;
};

TEST_F(TableTest, MaxValueLooksAtEveryRecord) {
    // The negative case rules out a running maximum that starts at 0: from -7 and -3 it would give
    // 0 instead of -3. The result 0 is left for a table in which no record has a value.
    const MaxCase cases[] = {
        {"highest in the middle", {{1, 0}, {9, 0}, {4, 0}}, 9},
        {"blank values do not count", {{blank, 0}, {3, 0}, {blank, 0}}, 3},
        {"all blank", {{blank, 0}, {blank, 0}}, 0},
        {"negative values", {{-7, 0}, {-3, 0}}, -3},
        {"extremes", {{INT_MAX, 0}, {INT_MIN + 1, 0}}, INT_MAX},
    };
    int n = 0;
    for (const MaxCase& c : cases) {
        SCOPED_TRACE(c.what);
        TTable table;
        // Each case writes a file of its own: m0.db, m1.db and so on.
        table.SetTableName(tableWith(idTable(c.records), "m" + std::to_string(n++) + ".db"));
        table.Open();
        table.Last();  // whatever the current record
        EXPECT_EQ(table.MaxValue(table.Fields(0)), c.highest);
    }
}

// Records spread over several blocks, and a keyed table whose key is not the auto-increment field:
// its last record holds 2, the highest value is 5.
TEST_F(TableTest, MaxValueAcrossBlocksAndKeyOrder) {
    // One key field makes "Code" the key, so the records stand in the order a, b, c, d with the
    // Ids 3, 5, 1, 2. With one record to a block they take four blocks, and the highest Id is in
    // the second. Taking the last record's Id would give 2.
    TableSpec keyed;
    keyed.keyFields = 1;
    keyed.fields = {alphaField("Code", 10), autoIncField("Id")};
    keyed.records = {{"a", 3}, {"b", 5}, {"c", 1}, {"d", 2}};
    keyed.recordsPerBlock = 1;
    keyed.counter = 5;
    TTable table;
    table.SetTableName(tableWith(keyed));
    table.Open();
    table.Last();
    EXPECT_EQ(table.Fields(1).AsInteger(), 2);
    EXPECT_EQ(table.MaxValue(table.Fields(1)), 5);
}

TEST_F(TableTest, EngineErrorsArriveAsEDBEngineErrorWithTheEnginesTextAndCode) {
    struct ErrorCase {
        const char* name;
        win_test::Bytes bytes;  // empty: no such file
    };
    // The expected texts and codes are not written down here. Each file is first opened through
    // the engine directly, and the error caught there is what the component's error must match.
    const ErrorCase cases[] = {
        {"missing.db", {}},
        {"notatable.db", win_test::patternedHeader(4096, 0)},
        {"short.db", win_test::patternedHeader(77, 0)},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        // Nothing is written for the case without bytes, so its path names no file.
        if (!c.bytes.empty()) {
            win_test::writeFile(path, c.bytes);
        }
        std::optional<paradox::Error> engine;
        try {
            (void)paradox::Table::open(path);
        } catch (const paradox::Error& error) {
            // Copied because the caught exception ends with its handler, while the comparison
            // comes later.
            engine = error;
        }
        // The engine must have refused the file, or the `engine->` accesses below would read an
        // empty optional.
        ASSERT_TRUE(engine.has_value());
        TTable table;
        table.SetTableName(path);
        try {
            table.Open();
            ADD_FAILURE() << "opened";
        } catch (const vcl::EDBEngineError& error) {
            EXPECT_EQ(error.Message(), engine->what());
            EXPECT_EQ(error.ErrorCode(), static_cast<int>(engine->code()));
        }
        // A failed Open must leave the table closed, not half open.
        EXPECT_FALSE(table.Active());
    }
}

TEST_F(TableTest, OpenSharesTheFileAndCloseGivesItBack) {
    const std::string path = tableWith(idTable({{1, 0}}));
    // The stream is a temporary that is gone at the end of the statement, so a probe that succeeds
    // does not keep the file locked for the next step.
    const auto exclusiveOpen = [&] { vcl::TFileStream(path, vcl::fmOpenReadWrite | vcl::fmShareExclusive); };
    TTable table;
    table.SetTableName(path);
    table.Open();
    // The engine holds the file, sharing reading and writing: others may read, nobody may lock it.
    EXPECT_NO_THROW(vcl::TFileStream(path, vcl::fmOpenRead | vcl::fmShareDenyNone));
    EXPECT_THROW(exclusiveOpen(), vcl::EFOpenError);
    table.Close();
    EXPECT_FALSE(table.Active());
    EXPECT_NO_THROW(exclusiveOpen());
    // The same through SetActive(false).
    table.SetActive(true);
    EXPECT_THROW(exclusiveOpen(), vcl::EFOpenError);
    table.SetActive(false);
    EXPECT_NO_THROW(exclusiveOpen());
}

TEST_F(TableTest, TheStateRulesOfTheComponent) {
    TTable table;
    EXPECT_FALSE(table.Active());
    // A closed table reports Eof and no fields without raising, whereas the record moves below
    // raise.
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(table.FieldCount(), 0);
    EXPECT_THROW(table.Open(), vcl::EDatabaseError);  // no table name
    EXPECT_THROW(table.First(), vcl::EDatabaseError);
    EXPECT_THROW(table.Last(), vcl::EDatabaseError);
    EXPECT_THROW(table.Next(), vcl::EDatabaseError);
    EXPECT_NO_THROW(table.Close());  // closing a closed table does nothing

    table.SetTableName(tableWith(idTable({{1, 0}})));
    table.Open();
    EXPECT_NO_THROW(table.Open());  // opening an open table does nothing
    // The name is fixed while the table is open. The refusal comes from that state, not from the
    // file, which is not written until further down.
    EXPECT_THROW(table.SetTableName(dir.file("other.db")), vcl::EDatabaseError);

    TTable other;
    other.SetTableName(tableWith(idTable({{1, 0}}), "other.db"));
    other.Open();
    // Both tables have the same layout, so the index and type of the field would fit. It is
    // refused because it belongs to another table.
    EXPECT_THROW(table.MaxValue(other.Fields(0)), vcl::EDatabaseError);
}

TEST_F(TableTest, AfterCloseFollowsOnlyARealClose) {
    int closes = 0;
    TTable table;
    // The handler runs when the table is already inactive, and it receives the very table that was
    // closed.
    table.AfterClose = [&](TTable& closed) {
        EXPECT_EQ(&closed, &table);
        EXPECT_FALSE(closed.Active());
        ++closes;
    };
    table.Close();
    // Closing a table that was never opened does not call the handler. Below, two Close calls
    // after one Open count as one.
    EXPECT_EQ(closes, 0);
    table.SetTableName(tableWith(idTable({{1, 0}})));
    table.Open();
    table.Close();
    table.Close();
    EXPECT_EQ(closes, 1);
}

TEST_F(TableTest, TheFirstOpenStartsTheDefaultSession) {
    TTable table;
    table.SetTableName(tableWith(idTable({{1, 0}})));
    table.Open();
    // Checked only after the open: the default session is shared, and another test in the same run
    // may already have started it.
    EXPECT_TRUE(vcl::Session().Active());
    EXPECT_EQ(vcl::Session().SessionName(), "Default");
    table.Close();
    EXPECT_TRUE(vcl::Session().Active());  // it stays started
}

TEST(Session, StartsOnceThroughWhileStartingAndAFailedStartIsTriedAgain) {
    vcl::TSession session("Test");
    std::vector<std::string> calls;
    // The session hands over its start as a function, and the handler has to call it for the
    // session to start. OnStartup runs inside that call, which gives the order before, startup,
    // after.
    session.WhileStarting = [&](const std::function<void()>& start) {
        calls.push_back("before");
        start();
        calls.push_back("after");
    };
    bool fail = true;
    session.OnStartup = [&](vcl::TSession&) {
        calls.push_back("startup");
        if (fail) {
            throw vcl::EDBEngineError("cannot start", 0);
        }
    };
    EXPECT_THROW(session.Open(), vcl::EDBEngineError);
    EXPECT_FALSE(session.Active());
    // The exception leaves through `start()`, so the handler never reaches "after". A handler that
    // must undo something has to do it during unwinding.
    EXPECT_EQ(calls, (std::vector<std::string>{"before", "startup"})) << "the error passes through";
    fail = false;
    calls.clear();
    session.Open();
    EXPECT_TRUE(session.Active());
    session.Open();
    // The second Open adds no entry, because the session is already active.
    EXPECT_EQ(calls, (std::vector<std::string>{"before", "startup", "after"})) << "once";
}

// A password-protected table: the engine asks for a password, the session asks its handler; without
// one (or when the handler gives up) the open fails with the engine's error.
TEST(Session, APasswordProtectedTableAsksTheHandler) {
    const TempDir dir;
    TableSpec spec;
    spec.fields = {autoIncField("Id")};
    spec.records = {{1}};
    spec.password = "123";
    const std::string path = dir.file("secret.db");
    writeTable(path, spec);
    vcl::TSession session("Test");
    // Gives the engine's code when the open is refused, or -1 when it goes through. The local
    // session keeps its passwords and handlers apart from the default one.
    const auto errorCode = [&] {
        try {
            (void)session.OpenTable(path);
        } catch (const vcl::EDBEngineError& error) {
            return error.ErrorCode();
        }
        return -1;
    };
    EXPECT_EQ(errorCode(), static_cast<int>(paradox::Errc::PasswordRequired))
        << "no handler: the error at once";

    int asked = 0;
    session.OnPassword = [&](vcl::TSession& s, const std::string& table, bool& retry) {
        EXPECT_EQ(table, path) << "the handler is told which table needs the password";
        EXPECT_EQ(&s, &session);
        // Retries after the first and second question and gives up at the third, when 3 < 3 is
        // false. No password is added, so each retry fails again.
        retry = ++asked < 3;
    };
    EXPECT_EQ(errorCode(), static_cast<int>(paradox::Errc::PasswordRequired));
    EXPECT_EQ(asked, 3) << "asked again after each retry, until the handler gives up";

    // The handler adds passwords and tries again: a wrong one first, then the right one.
    asked = 0;
    session.OnPassword = [&](vcl::TSession& s, const std::string&, bool& retry) {
        // The first question adds a password that does not fit, so the retry leads to a second
        // question, which adds the right one.
        s.AddPassword(paradox::SecretString(std::string(++asked == 1 ? "wrong" : "123")));
        retry = true;
    };
    EXPECT_NO_THROW((void)session.OpenTable(path));
    EXPECT_EQ(asked, 2);
    // The wrong password stays in the list beside the right one, as the session does not drop it
    // after the failed try.
    EXPECT_EQ(session.PasswordCount(), 2u);
    session.AddPassword(paradox::SecretString(std::string("123")));
    session.AddPassword(paradox::SecretString(std::string()));
    EXPECT_EQ(session.PasswordCount(), 2u) << "neither one it has nor the empty one is added";
    session.RemoveAllPasswords();
    EXPECT_EQ(session.PasswordCount(), 0u);
}

}  // namespace
