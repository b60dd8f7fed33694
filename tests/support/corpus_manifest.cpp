/*
 * Turns the Markdown tables of a corpus folder's MANIFEST.md into typed entries for tests. A
 * public reader opens the manifest afresh, lets sectionTable collect the rows under one heading as
 * maps from column heading to cell, and then converts the cells it asks for by name. The order of
 * the columns is therefore free, while an absent or renamed column ends in an exception from at().
 * Cells that pack several values are taken apart with split, and their shape is checked before the
 * pieces are used.
 */
#include "corpus_manifest.h"

#include <fstream>
#include <map>
#include <stdexcept>

namespace tavrel_test {

namespace {

using Row = std::map<std::string, std::string>;  // column heading -> cell

// Strips blanks only, so tabs stay. Text made of nothing but blanks has no first character to find
// and gives an empty string.
std::string trim(const std::string& text) {
    const auto begin = text.find_first_not_of(' ');
    const auto end = text.find_last_not_of(' ');
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

// Keeps empty pieces, so the result has at least one element: "|a|" split at "|" gives "", "a" and
// "", and empty text gives one empty string. The separator must not be empty, or the search would
// find the same place for ever.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos;
         start = at + separator.size()) {
        parts.push_back(text.substr(start, at - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

// The trimmed cells of a Markdown table row "| a | b |".
std::vector<std::string> cellsOf(const std::string& line) {
    std::vector<std::string> cells = split(line, "|");
    cells.erase(cells.begin());  // before the first bar
    // Drops just the piece after the closing bar. In "| a | |" the blank second cell survives,
    // because the piece removed is the one behind the last bar.
    if (!cells.empty() && trim(cells.back()).empty()) {
        cells.pop_back();
    }
    for (std::string& cell : cells) {
        cell = trim(cell);
    }
    return cells;
}

// The rows of the Markdown table under the heading `section`.
std::vector<Row> sectionTable(const std::string& path, const std::string& section) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::vector<Row> rows;
    std::vector<std::string> columns;
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        // The file is read in binary mode, so a CRLF line still ends in its carriage return here.
        // Left in place, it would spoil the comparison with the section heading.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // A heading of this level opens or closes the section. A deeper one such as "### x" does
        // not match the prefix and leaves the section open.
        if (line.rfind("## ", 0) == 0) {
            inSection = line == "## " + section;
            continue;
        }
        // Prose and blank lines between rows are passed over without ending the table.
        if (!inSection || line.rfind("|", 0) != 0) {
            continue;
        }
        if (columns.empty()) {
            columns = cellsOf(line);
            std::getline(in, line);  // the |---| line
            continue;
        }
        const std::vector<std::string> cells = cellsOf(line);
        // Keeps cells[i] below within range. A bar inside a cell's text splits that cell in two
        // and is reported here as well.
        if (cells.size() != columns.size()) {
            throw std::runtime_error("manifest row with " + std::to_string(cells.size()) + " cells, not " +
                                     std::to_string(columns.size()) + ": " + line);
        }
        Row row;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            row[columns[i]] = cells[i];
        }
        rows.push_back(std::move(row));
    }
    // A section that is absent or has no rows gives an empty list, not an error.
    return rows;
}

// "Name:0x16+/4" -> name, type 0x16, size 4. The name may itself hold colons, so split at the last.
CorpusField parseField(const std::string& text) {
    const auto colon = text.rfind(':');
    const auto slash = text.rfind('/');
    if (colon == std::string::npos || slash == std::string::npos || slash < colon) {
        throw std::runtime_error("bad field in manifest: " + text);
    }
    CorpusField field;
    field.name = text.substr(0, colon);
    // Takes the four characters after the colon, "0x16", which base 16 reads as 22 with its
    // prefix; the "+" stays outside.
    field.type = std::stoi(text.substr(colon + 1, 4), nullptr, 16);
    field.size = std::stoi(text.substr(slash + 1));
    return field;
}

// Only a lone dash means no value; "-5" is still read as a number.
std::optional<long> valueOrNone(const std::string& text) {
    return text == "-" ? std::nullopt : std::optional<long>(std::stol(text));
}

// "-" for none, else "<name>: <last> / <highest>", each value "-" when there is none.
std::optional<CorpusTable::AutoInc> parseAutoInc(const std::string& text) {
    if (text == "-") {
        return std::nullopt;
    }
    // Splitting at the last ": " lets the field name hold one itself. "No: 12 / 40" gives the name
    // "No", last 12 and highest 40. Without a colon the list stays empty and fails the same size
    // check as a wrong number of figures.
    const auto colon = text.rfind(": ");
    const std::vector<std::string> values =
        colon == std::string::npos ? std::vector<std::string>{} : split(text.substr(colon + 2), " / ");
    if (values.size() != 2) {
        throw std::runtime_error("bad auto-increment cell in manifest: " + text);
    }
    return CorpusTable::AutoInc{text.substr(0, colon), valueOrNone(values[0]), valueOrNone(values[1])};
}

}  // namespace

std::vector<CorpusTable> readCorpusManifest(const std::string& corpusDir) {
    std::vector<CorpusTable> tables;
    for (const Row& row : sectionTable(corpusPath(corpusDir, "MANIFEST.md"), "All tables")) {
        CorpusTable table;
        table.file = row.at("corpus file");
        table.fileType = std::stoi(row.at("t"));
        table.version = std::stoi(row.at("ver"));  // "11 (5.x)"
        table.blockKiB = std::stoi(row.at("blk"));
        table.headerSize = std::stoi(row.at("hdr"));
        table.recordSize = std::stoi(row.at("rec"));
        table.records = std::stol(row.at("n"));
        table.keyFields = std::stoi(row.at("pk"));
        table.counter = std::stol(row.at("counter"));
        // Tests the prefix, so a remark after "yes" does no harm.
        table.encrypted = row.at("enc").rfind("yes", 0) == 0;
        table.autoInc = parseAutoInc(row.at("auto-inc last / max"));
        for (const std::string& field : split(row.at("fields"), "; ")) {
            table.fields.push_back(parseField(field));
        }
        // Cross-checks two columns of the same row, so that a field lost or added in the list does
        // not pass unnoticed.
        if (std::stoi(row.at("nf")) != static_cast<int>(table.fields.size())) {
            throw std::runtime_error("field count disagrees with the field list: " + table.file);
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

std::vector<FamilyTable> readFamilyTables(const std::string& familyDir) {
    std::vector<FamilyTable> tables;
    for (const Row& row : sectionTable(corpusPath(familyDir, "MANIFEST.md"), "All tables")) {
        FamilyTable table;
        table.file = row.at("file");
        table.fileType = std::stoi(row.at("t"));
        table.records = std::stol(row.at("records (header / blocks)"));  // "415 / 415"
        table.blocksUsed = std::stoi(row.at("blocks used"));
        table.keyFields = std::stoi(row.at("pk"));
        // The dash has to be tested first, since split would turn it into one companion named "-".
        if (row.at("companions") != "-") {
            table.companions = split(row.at("companions"), ", ");
        }
        const std::string& px = row.at("PX root / levels / L1 entries / L1 sum");
        if (px != "-") {
            const std::vector<std::string> figures = split(px, " / ");
            if (figures.size() != 4) {
                throw std::runtime_error("bad primary index cell in manifest: " + px);
            }
            table.px = FamilyTable::Px{std::stoi(figures[0]), std::stoi(figures[1]), std::stol(figures[2]),
                                       std::stol(figures[3])};
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

std::vector<FamilyLock> readFamilyLocks(const std::string& familyDir) {
    std::vector<FamilyLock> locks;
    // A cell is "-" (or "- (why)") when the file holds no such figure.
    const auto given = [](const std::string& cell) { return cell.rfind("-", 0) != 0; };
    for (const Row& row : sectionTable(corpusPath(familyDir, "MANIFEST.md"), "Lock files")) {
        FamilyLock lock;
        lock.file = row.at("lock file");
        lock.kind = row.at("kind");
        lock.size = std::stol(row.at("size"));
        if (given(row.at("net dir (0x6E)"))) {
            lock.netDir = row.at("net dir (0x6E)");
        }
        const std::string& stamp = row.at("stamp");  // "4617ef03 (0x10D)"
        if (given(stamp)) {
            // Without a blank, find gives npos and substr takes the whole cell.
            lock.stamp = stamp.substr(0, stamp.find(' '));
        }
        if (given(row.at("tables listed (0x400)"))) {
            lock.tables = split(row.at("tables listed (0x400)"), ", ");
        }
        const std::string& users = row.at("users (.NET)");  // "Lev, Lev; serial \"AA23\""
        if (given(users)) {
            const std::vector<std::string> parts = split(users, "; serial ");
            // The length test keeps size() - 2 below from wrapping when the quotes around the
            // serial are missing.
            if (parts.size() != 2 || parts[1].size() < 2) {
                throw std::runtime_error("bad users cell in manifest: " + users);
            }
            // Repeated names are kept: the example gives two users, both "Lev", and the serial
            // AA23 without its quotes.
            lock.users = split(parts[0], ", ");
            lock.serial = parts[1].substr(1, parts[1].size() - 2);
        }
        locks.push_back(std::move(lock));
    }
    return locks;
}

// Takes the file name by value because the Windows branch rewrites its slashes in place; corpusDir
// is used as given.
std::string corpusPath(const std::string& corpusDir, std::string file) {
#ifdef _WIN32
    for (char& c : file) {
        if (c == '/') {
            c = '\\';
        }
    }
    return corpusDir + "\\" + file;
#else
    return corpusDir + "/" + file;
#endif
}

}  // namespace tavrel_test
