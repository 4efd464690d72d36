#include <string>
#include <vector>

#include "app/AppHost.h"
#include "app/shell/ProgramMain.h"
#include "core/base/Executor.h"
#include "ui/qt/base/QtExecutor.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The interface thread's queue for the program's life: work that started here resumes
    // on the Qt loop. Paths that run without the loop (the console interface, the print
    // client) drive a work queue of their own and install it for their time.
    daduz::Executor::Scope interfaceQueue(daduz::QtExecutor::Interface());
    daduz::AppHost host;
    return daduz::ProgramMain::Main(args, host);
}
