// The template and symbol libraries of the data root (HOME, XDG_DATA_HOME) from the command
// line, through the same stores as the program: for checks, and as a second writer in tests.
//
//   daduz-templates list [--all]                   own templates (--all: built-ins first), one
//                                                  a line: id, name, list detail, ★ when a
//                                                  favourite, tab-separated
//   daduz-templates put FILE.json [--baseline FILE] add or replace an own template
//   daduz-templates copy ID...                     copy templates as new own ones
//   daduz-templates remove ID...                   remove own templates
//   daduz-templates favorite ID                    add to the favourites or take away
//   daduz-templates categories                     the own categories: id and name
//   daduz-templates recover                        the own templates back from their backup
//   daduz-templates symbols list
//   daduz-templates symbols import FILE... [--category ID] [--page N]
//   daduz-templates symbols categories
//   daduz-templates symbols delete ID
//
// Template changes print nothing; symbol `list` prints one line per symbol (id, name,
// category, type, page) and `import` the symbols it added. A refusal prints its Russian
// message and exits 1; bad arguments exit 2.
#include <string>
#include <vector>

#include "StandardOutput.h"
#include "SymbolCommands.h"
#include "TemplateCommands.h"
#include "core/storage/PrivateStorage.h"

int ToolMain(int argc, char** argv) {
    // Staging files a killed run left in the data folder (each can be a whole copy of a
    // store); a live writer's are locked and stay.
    daduz::PrivateStorage::RemoveAbandonedStaging();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "symbols")
        return daduz::SymbolCommands::Run(std::vector<std::string>(args.begin() + 1, args.end()));
    return daduz::TemplateCommands::Run(args);
}

int main(int argc, char** argv) { return daduz::examples::Flushed(ToolMain(argc, argv)); }
