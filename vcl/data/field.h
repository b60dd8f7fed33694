// One field of an open table component: its name, its data type and its value in the current record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "db.h"

namespace vcl {

class TTable;

// Owned by its TTable; valid while the table stays open.
class TField {
  public:
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    const std::string& FieldName() const noexcept { return fieldName_; }
    TFieldType DataType() const noexcept { return dataType_; }
    // 0-based position among the table's fields.
    int Index() const noexcept { return static_cast<int>(index_); }

    // The value in the current record as a signed 32-bit integer: 0 when there is no current record or
    // the value is blank. Raises EDBEngineError for a field that holds no integer.
    std::int32_t AsInteger() const;

  private:
    friend class TTable;
    TField(const TTable& table, std::size_t index, std::string fieldName, TFieldType dataType)
        : table_(table), index_(index), fieldName_(std::move(fieldName)), dataType_(dataType) {}

    const TTable& table_;
    std::size_t index_;
    std::string fieldName_;
    TFieldType dataType_;
};

}  // namespace vcl
