// Data types of table fields, as the table component reports them in TField::DataType.
#pragma once

namespace vcl {

enum TFieldType : int {
    ftUnknown,
    ftString,      // Paradox alpha
    ftSmallint,    // short (16-bit)
    ftInteger,     // long (32-bit)
    ftWord,        // unsigned 16-bit (no Paradox field has it)
    ftBoolean,     // logical
    ftFloat,       // number
    ftCurrency,    // money
    ftBCD,         // BCD
    ftDate,        // date
    ftTime,        // time
    ftDateTime,    // timestamp
    ftBytes,       // bytes
    ftVarBytes,    // (no Paradox field has it)
    ftAutoInc,     // auto-increment: a 32-bit integer the engine numbers itself
    ftBlob,        // binary
    ftMemo,        // memo
    ftGraphic,     // graphic
    ftFmtMemo,     // formatted memo
    ftParadoxOle,  // OLE
};

}  // namespace vcl
