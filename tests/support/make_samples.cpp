// Writes a folder of sample Paradox tables for trying Tavrel out by hand and for the end-to-end test:
//   make_samples <folder>
// Some tables need repair, some do not. For each table it prints one line to stdout:
//   <file name> <counter before> <counter after a pass> <status the pass reports>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "table_builder.h"

namespace {

using namespace tavrel_test;

struct Sample {
    std::string name;
    TableSpec spec;
    std::int32_t repaired;  // the counter after a pass
    const char* status;
};

// Customers numbered 1..n by an auto-increment key.
TableSpec Customers(int count, std::int32_t counter) {
    TableSpec spec;
    spec.keyFields = 1;
    spec.fields = {autoIncField("CustNo"), alphaField("Name", 30), alphaField("City", 20)};
    const char* cities[] = {"Lisbon", "Tromso", "Graz", "Dundee", "Arequipa"};
    for (int i = 1; i <= count; ++i) {
        spec.records.push_back({i, "Customer " + std::to_string(i), cities[i % 5]});
    }
    spec.counter = counter;
    return spec;
}

std::vector<Sample> Samples() {
    std::vector<Sample> samples;
    // The counter lags behind the stored numbers: the next insert would collide.
    samples.push_back({"CUSTOMER.DB", Customers(40, 12), 40, "FIXED: Table repaired"});
    // Sound: the counter is the highest number.
    samples.push_back({"VENDORS.DB", Customers(8, 8), 8, "OK"});
    // Keyed on the order number (text), so the highest auto-increment value (31) is not in the last
    // record (whose value is 4): the counter has to reach 31.
    {
        TableSpec spec;
        spec.keyFields = 1;
        spec.fields = {alphaField("OrderNo", 8), autoIncField("Line"), longField("Qty")};
        spec.records = {{"A-0001", 1, 3}, {"A-0002", 31, 1}, {"B-0001", 2, 12}, {"C-0007", 4, 2}};
        spec.counter = 4;
        samples.push_back({"orders.db", spec, 31, "FIXED: Table repaired"});
    }
    // No records yet: nothing to compare with.
    samples.push_back({"Invoices.db", Customers(0, 0), 0, "OK"});
    // No auto-increment field: the header bytes are no counter and stay as they are.
    {
        TableSpec spec;
        spec.version = 9;  // Paradox 4
        spec.fields = {alphaField("Code", 6), shortField("Rate")};
        spec.records = {{"EUR", 100}, {"NOK", 9}, {"PEN", 27}};
        spec.counter = 0;
        samples.push_back({"RATES.DB", spec, 0, "OK"});
    }
    // Spread over many blocks, counter far behind.
    {
        TableSpec spec = Customers(600, 1);
        spec.blockSizeCode = 1;
        samples.push_back({"history.db", spec, 600, "FIXED: Table repaired"});
    }
    return samples;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_samples <folder>\n");
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        std::filesystem::create_directories(folder);
        for (const Sample& sample : Samples()) {
            writeTable((folder / sample.name).string(), sample.spec);
            std::printf("%s %d %d %s\n", sample.name.c_str(), static_cast<int>(sample.spec.counter),
                        static_cast<int>(sample.repaired), sample.status);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_samples: %s\n", error.what());
        return 1;
    }
    return 0;
}
