#include <string>
#include <vector>

#include "app/AppHost.h"
#include "app/shell/ProgramMain.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    daduz::AppHost host;
    return daduz::ProgramMain::Main(args, host);
}
