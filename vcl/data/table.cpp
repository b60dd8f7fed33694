/*
 * Keeps an engine table and its cursor together in a State that exists only while the component is
 * open. Open builds it with one field object per column; First, Next and Last move the cursor and
 * note in eof whether they found a record; a field reads its value back through the table at that
 * record. Members that need an open table reach it through state(), which raises on a closed one.
 */
#include "table.h"

#include <iterator>
#include <optional>

#include "engine/file.h"
#include "engine/table.h"
#include "engine_error.h"
#include "exceptions.h"
#include "session.h"

namespace vcl {

namespace {

// The data type reported for each engine field type, row for row in the engine's table order.
struct DataTypeRow {
    paradox::FieldType type;
    TFieldType dataType;
};
constexpr DataTypeRow kDataTypes[] = {
    {paradox::FieldType::Alpha, ftString},      {paradox::FieldType::Date, ftDate},
    {paradox::FieldType::Short, ftSmallint},    {paradox::FieldType::Long, ftInteger},
    {paradox::FieldType::Currency, ftCurrency}, {paradox::FieldType::Number, ftFloat},
    {paradox::FieldType::Logical, ftBoolean},   {paradox::FieldType::Memo, ftMemo},
    {paradox::FieldType::Binary, ftBlob},       {paradox::FieldType::FormattedMemo, ftFmtMemo},
    {paradox::FieldType::Ole, ftParadoxOle},    {paradox::FieldType::Graphic, ftGraphic},
    {paradox::FieldType::Time, ftTime},         {paradox::FieldType::Timestamp, ftDateTime},
    {paradox::FieldType::AutoInc, ftAutoInc},   {paradox::FieldType::Bcd, ftBCD},
    {paradox::FieldType::Bytes, ftBytes},
};

// Compares the row counts, then the types pairwise. DataTypeOf goes by position alone, so a
// missing or swapped row would report wrong types.
consteval bool coversEveryEngineType() {
    if (std::size(kDataTypes) != paradox::kFieldTypes.size()) {
        return false;
    }
    for (std::size_t i = 0; i < std::size(kDataTypes); ++i) {
        if (kDataTypes[i].type != paradox::kFieldTypes[i].type) {
            return false;
        }
    }
    return true;
}
static_assert(coversEveryEngineType(), "one data type per engine field type, in the engine table's order");

// The row's distance from the start of the engine's table is the index into kDataTypes: Short is
// row 2 in both, which gives ftSmallint. This needs fieldTypeRow to return a reference into
// kFieldTypes itself, not to a copy.
TFieldType DataTypeOf(paradox::FieldType type) {
    const auto row = static_cast<std::size_t>(&paradox::fieldTypeRow(type) - paradox::kFieldTypes.data());
    return kDataTypes[row].dataType;
}

[[noreturn]] void RaiseClosed() {
    throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

}  // namespace

// The open table and its cursor; the cursor goes first (it is only valid while its table is open).
struct TTable::State {
    // The cursor comes from the member, as `opened` has been moved from by then. Members are
    // initialised in declaration order, so `table` must stay declared before `cursor`.
    explicit State(paradox::Table opened) : table(std::move(opened)), cursor(table.cursor()) {}
    paradox::Table table;
    paradox::Cursor cursor;
    bool eof = true;
};

std::int32_t TField::AsInteger() const {
    return table_.CurrentInteger(index_);
}

// Defined here, where State is complete, as the unique_ptr that owns it requires.
TTable::TTable() = default;

TTable::~TTable() {
    // Closing here must not call back into an owner that may be half destroyed.
    AfterClose = nullptr;
    Close();
}

void TTable::SetTableName(const std::string& tableName) {
    if (state_) {
        throw EDatabaseError("Cannot perform this operation on an open dataset");
    }
    tableName_ = tableName;
}

bool TTable::Active() const noexcept {
    return state_ != nullptr;
}

void TTable::SetActive(bool active) {
    if (active) {
        Open();
    } else {
        Close();
    }
}

void TTable::Open() {
    if (state_) {
        return;
    }
    if (tableName_.empty()) {
        throw EDatabaseError("Missing TableName property");
    }
    // The path goes to the engine as given, in the ANSI code page the file calls take; the engine opens
    // the file itself, so no conversion to another code page and no cut at some length is needed.
    // Built completely before it is kept: a failure on the way leaves the component closed.
    auto opened = EngineCall([&] { return std::make_unique<State>(Session().OpenTable(tableName_)); });
    std::vector<std::unique_ptr<TField>> fields;
    const auto& descriptors = opened->table.fields();
    fields.reserve(descriptors.size());
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
        fields.push_back(std::unique_ptr<TField>(
            new TField(*this, i, descriptors[i].name, DataTypeOf(descriptors[i].type))));
    }
    // An empty table has no first record, so it opens with eof already true.
    opened->eof = !EngineCall([&] { return opened->cursor.first(); });
    // Neither move can throw, so state_ and fields_ always change together.
    state_ = std::move(opened);
    fields_ = std::move(fields);
}

void TTable::Close() {
    if (!state_) {
        return;
    }
    // Destroys the fields that Fields has handed out; references kept to them stay invalid after a
    // new Open.
    fields_.clear();
    state_.reset();  // closes the engine's file handle
    // state_ is null by now, so the handler may set another name or open the table again.
    if (AfterClose) {
        AfterClose(*this);
    }
}

TTable::State& TTable::state() const {
    if (!state_) {
        RaiseClosed();
    }
    return *state_;
}

void TTable::First() {
    State& s = state();
    s.eof = !EngineCall([&] { return s.cursor.first(); });
}

void TTable::Next() {
    State& s = state();
    // With two records, First and the first Next leave eof false, and the second Next sets it.
    // When the engine raises, the assignment is skipped and eof keeps its former value.
    s.eof = !EngineCall([&] { return s.cursor.next(); });
}

void TTable::Last() {
    State& s = state();
    s.eof = !EngineCall([&] { return s.cursor.last(); });
}

bool TTable::Eof() const noexcept {
    return !state_ || state_->eof;
}

int TTable::FieldCount() const noexcept {
    return static_cast<int>(fields_.size());
}

TField& TTable::Fields(int index) const {
    // fields_ is empty while the table is closed, so even index 0 raises then.
    if (index < 0 || static_cast<std::size_t>(index) >= fields_.size()) {
        throw Exception("List index out of bounds (" + std::to_string(index) + ")");
    }
    return *fields_[static_cast<std::size_t>(index)];
}

std::int32_t TTable::MaxValue(const TField& field) const {
    const State& s = state();
    // index_ is a position in the field's own table; in another it could name an unrelated column.
    if (&field.table_ != this) {
        throw EDatabaseError("Field '" + field.FieldName() + "' does not belong to this table");
    }
    const std::optional<std::int32_t> highest = EngineCall([&] { return s.table.maxInteger(field.index_); });
    return highest.value_or(0);
}

paradox::TableHealth TTable::CheckHealth() const {
    const State& s = state();
    return EngineCall([&] { return paradox::checkHealth(s.table); });
}

bool TTable::Keyed() const {
    return state().table.keyed();
}

const paradox::TableState& TTable::OpenedState() const {
    return state().table.openedState();
}

paradox::TableState TTable::CurrentState() const {
    const State& s = state();
    return EngineCall([&] { return s.table.currentState(); });
}

paradox::PrimaryIndex TTable::ReadPrimaryIndex(const std::string& path) const {
    const State& s = state();
    return EngineCall([&] { return paradox::readPrimaryIndex(paradox::File(path), s.table); });
}

std::uint16_t TTable::CodePage() const {
    return state().table.info().codePage;
}

std::int32_t TTable::CurrentInteger(std::size_t fieldIndex) const {
    const State& s = state();
    // Without a current record a field reads as 0, as a blank value does below; Eof tells the
    // first case from a stored 0.
    if (!s.cursor.onRecord()) {
        return 0;
    }
    const std::optional<std::int32_t> value = EngineCall([&] { return s.cursor.integer(fieldIndex); });
    return value.value_or(0);
}

// Catches the engine's error itself instead of using EngineCall, because a file that cannot be
// opened is an ordinary answer here.
std::optional<paradox::SourceStamp> TableFileStamp(const std::string& path) {
    try {
        return paradox::File(path).openedStamp();
    } catch (const paradox::Error&) {
        return std::nullopt;
    }
}

paradox::PrimaryIndex ReadOrphanIndex(const std::string& path) {
    return EngineCall([&] { return paradox::readOrphanIndex(paradox::File(path)); });
}

paradox::SecondaryIndex ReadSecondaryIndex(const std::string& path) {
    return EngineCall([&] { return paradox::readSecondaryIndex(paradox::File(path)); });
}

}  // namespace vcl
