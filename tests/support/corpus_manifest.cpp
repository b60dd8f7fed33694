#include "corpus_manifest.h"

#include <fstream>
#include <map>
#include <stdexcept>

namespace tavrel_test {

namespace {

using Row = std::map<std::string, std::string>;  // column heading -> cell

std::string trim(const std::string& text) {
    const auto begin = text.find_first_not_of(' ');
    const auto end = text.find_last_not_of(' ');
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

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
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind("## ", 0) == 0) {
            inSection = line == "## " + section;
            continue;
        }
        if (!inSection || line.rfind("|", 0) != 0) {
            continue;
        }
        if (columns.empty()) {
            columns = cellsOf(line);
            std::getline(in, line);  // the |---| line
            continue;
        }
        const std::vector<std::string> cells = cellsOf(line);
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
    field.type = std::stoi(text.substr(colon + 1, 4), nullptr, 16);
    field.size = std::stoi(text.substr(slash + 1));
    return field;
}

std::optional<long> valueOrNone(const std::string& text) {
    return text == "-" ? std::nullopt : std::optional<long>(std::stol(text));
}

// "-" for none, else "<name>: <last> / <highest>", each value "-" when there is none.
std::optional<CorpusTable::AutoInc> parseAutoInc(const std::string& text) {
    if (text == "-") {
        return std::nullopt;
    }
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
        table.encrypted = row.at("enc").rfind("yes", 0) == 0;
        table.autoInc = parseAutoInc(row.at("auto-inc last / max"));
        for (const std::string& field : split(row.at("fields"), "; ")) {
            table.fields.push_back(parseField(field));
        }
        if (std::stoi(row.at("nf")) != static_cast<int>(table.fields.size())) {
            throw std::runtime_error("field count disagrees with the field list: " + table.file);
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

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
