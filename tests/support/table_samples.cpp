/*
 * Builds table specs from a version, a key count, a block size code and a record count, then
 * varies their layout. Fields are chosen by version, and each value is computed from its field and
 * row number alone, so the same arguments give the same table every time. The shapes are named
 * functions that change a finished spec in place; many of them rely on the 20 records and the
 * block size that the last function passes in. That function applies every shape to a new sample
 * table for each version, keyed and unkeyed, and returns the specs without building them.
 */
#include "table_samples.h"

namespace tavrel_test {

std::vector<FieldSpec> fieldsForLevel(std::uint8_t version) {
    std::vector<FieldSpec> fields = {alphaField("Name", 12), shortField("Small"), numberField("Amount"),
                                     currencyField("Price"), dateField("Day")};
    if (version >= 10) {
        // Goes to the front because the key is made of the leading fields; Name moves to second
        // place.
        fields.insert(fields.begin(), autoIncField("Id"));
        fields.push_back(longField("Big"));
        fields.push_back(timeField("At"));
        fields.push_back(timestampField("Stamp"));
        fields.push_back(logicalField("Flag"));
        fields.push_back(bcdField("Exact", 6));
        fields.push_back(bytesField("Raw", 5));
        fields.push_back(blobField("Note", fieldcode::Memo, 11));
        fields.push_back(blobField("Picture", fieldcode::Graphic, 10));
    }
    return fields;
}

Value sampleValue(const FieldSpec& field, std::size_t row) {
    // Signed, because the products with -1 below would wrap around in the unsigned type of row.
    const long long i = static_cast<long long>(row);
    // Hits rows 3, 10, 17 and so on, which never collide with the extremes in rows 1 and 2.
    const bool blankRow = row % 7 == 3;
    const bool negative = row % 2 == 1;
    switch (field.type) {
        case fieldcode::AutoInc:
            return i + 1;  // never blank: the key of keyed tables
        case fieldcode::Short:
            if (blankRow) {
                return blank;
            }
            // The remainder keeps the value inside a Short at any row: row 5 gives -185, and row
            // 811 gives 30007 % 30000 = 7, stored as -7. The lowest extreme is -32767 because the
            // builder refuses -32768.
            return row == 1 ? -32767 : row == 2 ? 32767 : (negative ? -1 : 1) * (i * 37 % 30000);
        case fieldcode::Long:
            if (blankRow) {
                return blank;
            }
            // There is no remainder here, so the product fits a Long up to row 21474 (2147464422).
            return row == 1 ? -2147483647LL : row == 2 ? 2147483647LL : (negative ? -1 : 1) * i * 100003;
        case fieldcode::Date:
            // Row 0 is 40 days before 1990, 1989-11-22, and row 40 is the first of January 1990.
            return blankRow ? blank : Value(dayNumber(1990, 1, 1) + static_cast<int>(i) - 40);
        case fieldcode::Time:
            // One second per row, in milliseconds, starting again at 0 after a full day.
            return blankRow ? blank : Value(static_cast<int>(i * 1000 % 86400000));
        case fieldcode::Number:
            return blankRow ? blank : Value((negative ? -1.0 : 1.0) * static_cast<double>(i) * 1.25);
        case fieldcode::Currency:
            // Negative at odd and even rows alike: row 1 is -39.99, row 2 is -39.98. Row 0
            // supplies the zero.
            return blankRow ? blank : Value(row == 0 ? 0.0 : -40.0 + static_cast<double>(i) / 100.0);
        case fieldcode::Timestamp:
            return blankRow ? blank
                            : Value(static_cast<double>(dayNumber(2020, 2, 1)) * 86400000.0 +
                                    static_cast<double>(i * 1001));
        case fieldcode::Logical:
            return blankRow ? blank : Value(negative);
        case fieldcode::Alpha: {
            if (blankRow) {
                return blank;
            }
            // Appended rather than "r" + ...: GCC 12 at -O3 warns falsely (-Wrestrict) about the latter.
            std::string text = "r";
            text += std::to_string(row);
            return Value(text);
        }
        case fieldcode::Bcd: {
            // +40 or -40 with the field's decimals: sign and decimals in byte 0, then 32 digits, the
            // last `size` of them the fraction; a negative value has its digits inverted.
            if (blankRow || field.size > 30) {
                return blank;
            }
            Bytes image(17, 0);
            // With 6 decimals this is 32 - 6 - 2 = 24, the high half of byte 13. An odd index
            // falls in the low half of its byte. More than 30 decimals would leave no room for the
            // two whole digits and wrap the unsigned subtraction, so such fields are blank.
            const std::size_t tensDigit = 32 - field.size - 2;  // 0-based digit index of the 4
            image[1 + tensDigit / 2] = tensDigit % 2 == 0 ? 0x40 : 0x04;
            if (negative) {
                for (std::size_t b = 1; b < 17; ++b) {
                    image[b] = static_cast<std::uint8_t>(~image[b]);
                }
            }
            // Written after the inversion, which skips byte 0: with 6 decimals it is 0xC6 for +40
            // and 0x46 for -40.
            image[0] = static_cast<std::uint8_t>((negative ? 0x40 : 0xC0) | field.size);
            return Value::raw(image);
        }
        case fieldcode::Bytes:
            // The first byte runs from 1 to 255, so a filled value never equals the all-zero
            // blank. Both forms are five bytes long, so a Bytes field must have size 5 to take
            // them.
            return Value::raw(blankRow ? Bytes(5, 0)
                                       : Bytes{static_cast<std::uint8_t>(row % 255 + 1), 0, 0xFF, 2, 3});
        default:
            // Memo and Graphic fields end up here and are blank in every row.
            return blank;
    }
}

std::vector<Record> sampleRecords(const std::vector<FieldSpec>& fields, std::size_t count) {
    std::vector<Record> records;
    for (std::size_t row = 0; row < count; ++row) {
        Record record;
        for (const FieldSpec& field : fields) {
            record.push_back(sampleValue(field, row));
        }
        records.push_back(std::move(record));
    }
    return records;
}

TableSpec sampleTable(std::uint8_t version,
                      std::uint16_t keyFields,
                      std::uint8_t blockSizeCode,
                      std::size_t records) {
    TableSpec spec;
    spec.version = version;
    spec.keyFields = keyFields;
    spec.blockSizeCode = blockSizeCode;
    spec.fields = fieldsForLevel(version);
    spec.records = sampleRecords(spec.fields, records);
    // Equals the AutoInc value of the last row, which is its row number plus 1.
    spec.counter = static_cast<std::int32_t>(records);
    // Row order is not key order for text: "r10" sorts before "r2".
    if (keyFields > 0 && version < 10) {
        // No AutoInc before level 5: key on the Alpha field, records in its byte order.
        sortRecordsByKey(spec);
    }
    return spec;
}

std::vector<Shape> tableShapes() {
    return {
        {"empty table", [](TableSpec& s) { s.records.clear(); }},
        {"one record", [](TableSpec& s) { s.records.resize(1); }},
        {"one record per block", [](TableSpec& s) { s.recordsPerBlock = 1; }},
        {"three per block", [](TableSpec& s) { s.recordsPerBlock = 3; }},
        {"chain out of file order",
         [](TableSpec& s) {
             // Nine records at three per block make three blocks, and the chain must name each of
             // them once.
             s.records.resize(9);
             s.recordsPerBlock = 3;
             s.chainOrder = {1, 3, 2};
         }},
        {"chain starting at a later block",
         [](TableSpec& s) {
             s.records.resize(10);
             s.blockRecordCounts = {4, 4, 2};
             s.chainOrder = {3, 1, 2};
         }},
        {"empty blocks in the chain",
         [](TableSpec& s) {
             s.records.resize(7);
             s.blockRecordCounts = {2, 0, 3, 0, 2};
         }},
        {"empty last block in the chain",
         [](TableSpec& s) {
             s.records.resize(4);
             s.blockRecordCounts = {4, 0};
         }},
        {"free blocks",
         [](TableSpec& s) {
             s.records.resize(6);
             s.recordsPerBlock = 2;
             // Three blocks hold the records, so with two free ones the numbers run from 1 to 5,
             // and free block 5 is the last in the file.
             s.freeBlocks = {5, 2};
         }},
        {"free blocks holding stale records",
         [](TableSpec& s) {
             s.records.resize(5);
             s.recordsPerBlock = 2;
             s.chainOrder = {4, 1, 3};
             s.freeBlocks = {2};
             s.staleRecord = s.records.front();
         }},
        {"file ends inside its last block, after the last record",
         [](TableSpec& s) {
             s.records.resize(5);
             s.recordsPerBlock = 3;
             // The last block holds two of the five records, so the file stops right after them.
             // The size is computed because the record size differs between versions.
             s.truncateLastBlockTo = 6 + 2 * recordSize(s);
         }},
        {"chain in reverse file order",
         [](TableSpec& s) {
             s.recordsPerBlock = 2;
             // Needs all 20 records: two per block make exactly these ten blocks.
             s.chainOrder = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
         }},
        {"empty first block in the chain",
         [](TableSpec& s) {
             s.records.resize(5);
             s.blockRecordCounts = {0, 3, 2};
         }},
        {"header of 4096 bytes", [](TableSpec& s) { s.headerSize = 4096; }},
        {"odd header size", [](TableSpec& s) { s.headerSize = 2500; }},
        {"negative counter", [](TableSpec& s) { s.counter = -5; }},
        {"largest counter", [](TableSpec& s) { s.counter = 2147483647; }},
        {"smallest counter", [](TableSpec& s) { s.counter = -2147483647 - 1; }},
        {"other sort order",
         [](TableSpec& s) {
             s.sortOrder = {0x00, "ascii", 437};
         }},
    };
}

// The protected shapes read this list when they are applied, not when they are created, so it must
// be initialized by then. The literal is split before the "e" because a hex escape would take that
// letter as another digit.
const std::vector<std::string> kSamplePasswords = {"123",
                                                   std::string(40, 'p') +
                                                       "Gr\xFC\xDF"
                                                       "e",
                                                   "secret"};

std::vector<Shape> protectedTableShapes() {
    return {
        {"password-protected", [](TableSpec& s) { s.password = kSamplePasswords[0]; }},
        {"password-protected, long password with bytes above 0x7F",
         [](TableSpec& s) {
             s.password = kSamplePasswords[1];
             s.records.resize(9);
             s.recordsPerBlock = 2;
             // Nine records at two per block fill five blocks; block 4, last in the chain, gets
             // the single remaining one.
             s.chainOrder = {3, 1, 5, 2, 4};
         }},
        {"password-protected with free blocks",
         [](TableSpec& s) {
             s.password = kSamplePasswords[2];
             s.records.resize(6);
             s.recordsPerBlock = 2;
             s.freeBlocks = {2};
         }},
    };
}

std::vector<ShapedTable> shapedSampleTables() {
    std::vector<Shape> shapes = tableShapes();
    for (Shape& shape : protectedTableShapes()) {
        shapes.push_back(std::move(shape));
    }
    std::vector<ShapedTable> tables;
    for (const std::uint8_t version : std::vector<std::uint8_t>{3, 4, 9, 11, 12}) {
        for (const bool keyed : {false, true}) {
            for (const Shape& shape : shapes) {
                // A new spec for every shape, so that changes do not add up. The 1 and the 20 are
                // the block size code and record count the shapes are written for.
                TableSpec spec = sampleTable(version, keyed ? 1 : 0, 1, 20);
                shape.adjust(spec);
                tables.push_back(
                    {"version " + std::to_string(version) + (keyed ? " keyed, " : " unkeyed, ") + shape.name,
                     std::move(spec)});
            }
        }
    }
    return tables;
}

}  // namespace tavrel_test
