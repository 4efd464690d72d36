// The template and symbol libraries of the data root (HOME, XDG_DATA_HOME) from the command
// line, through the same stores as the program: for checks, and as a second writer in tests.
//
//   daduz-templates symbols list
//   daduz-templates symbols import FILE... [--category ID] [--page N]
//   daduz-templates symbols categories
//   daduz-templates symbols delete ID
//
// `list` prints one line per symbol (id, name, category, type, page); `import` prints the
// symbols it added. A refusal prints its Russian message and exits 1; bad arguments exit 2.
#include <cstdio>
#include <string>
#include <vector>

#include "SymbolCommands.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "symbols")
        return daduz::SymbolCommands::Run(std::vector<std::string>(args.begin() + 1, args.end()));
    std::fputs("usage: daduz-templates symbols ...\n", stderr);
    return 2;
}
