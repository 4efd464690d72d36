// Helper process of the data library tests; says "ready" on its standard output and waits
// until its standard input closes before it acts, so that two of them can act at once.
//   put <profile> <name> <result file>   store one table; the result file gets "ok" or the text
//   many <profile>                       store large tables in one call (to be killed meanwhile)
//   restore <profile>                    restore the previous generation of a damaged index
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "data/DataLibrary.h"

using namespace daduz;

namespace {

TableData Table(size_t rows, size_t width) {
    std::vector<TableData::Row> list;
    std::vector<int32_t> numbers;
    for (size_t i = 0; i < rows; ++i) {
        list.push_back({std::to_string(i), std::string(width, 'x')});
        numbers.push_back(static_cast<int32_t>(i + 2));
    }
    return TableData::Make({"a", "b"}, std::move(list), std::move(numbers));
}

void WaitForStart() {
    char c;
    while (::read(0, &c, 1) > 0) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const std::string command = argv[1];
    DataLibrary library(argv[2]);
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    if (command == "put" && argc == 5) {
        WaitForStart();
        std::string result = "ok";
        try {
            library.Put(Table(1000, 100), "worker", argv[3], std::nullopt);
        } catch (const std::exception& e) {
            result = e.what();
        }
        std::ofstream(argv[4]) << result;
        return 0;
    }
    if (command == "restore") {
        library.Store().RecoverPrevious();
        std::fputs("restored\n", stdout);
        std::fflush(stdout);
        WaitForStart();
        return 0;
    }
    if (command == "many") {
        std::vector<DataLibrary::Entry> entries;
        for (int i = 0; i < 24; ++i)
            entries.push_back({Table(2000, 2000), "worker", "Большая", std::nullopt});
        library.PutMany(entries);
        WaitForStart();
        return 0;
    }
    return 2;
}
