// Edits a label in a process of its own and writes its recovery snapshots, for the
// recovery tests that kill it.
//   editor_worker edit <sessions folder>: one edit, one recovery write, "ready <workspace>",
//       then waits until its standard input closes.
//   editor_worker loop <sessions folder>: one edit and its recovery write, "ready <workspace>",
//       then an edit and a recovery write after another until it is killed, saying
//       "wrote <k>" once the write of edit k has returned.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/document/Program.h"
#include "editor/HeadlessWorkspace.h"
#include "editor/RecoveryStore.h"
#include "editor/StageEditor.h"

using namespace daduz;

namespace {

void Say(const std::string& text) {
    const std::string line = text + "\n";
    if (::write(1, line.data(), line.size()) < 0) {
        _exit(3);
    }
}

void WaitForClose() {
    char c;
    while (::read(0, &c, 1) > 0) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    const std::string mode = argv[1];
    const std::string folder = argv[2];
    try {
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        TextShaper shaper;
        HeadlessWorkspace workspace(shaper);
        StageEditor editor(shaper);
        editor.Activate(workspace.Session());
        editor.New(58, 40);
        editor.AddCentred("rectangle");
        const auto title = [&](const std::string& text) {
            editor.Edit([&](JsonValue& tree) { tree.Set("title", JsonValue::String(text)); });
        };
        if (mode == "edit") {
            editor.Nudge(1.5, 0);
            title("После правки");
            RecoveryStore::Write(folder, {&workspace}, workspace.Id(), std::nullopt, false, {});
            Say("ready " + workspace.Id());
            WaitForClose();
            return 0;
        }
        if (mode == "loop") {
            // The first generation is written before "ready", so a kill at any later moment
            // has one to fall back on; each later write checks that nobody else wrote.
            title("Правка 1");
            std::optional<std::string> hash =
                RecoveryStore::Write(folder, {&workspace}, workspace.Id(), std::nullopt, false, {});
            Say("ready " + workspace.Id());
            for (int k = 2;; ++k) {
                title("Правка " + std::to_string(k));
                hash = RecoveryStore::Write(folder, {&workspace}, workspace.Id(), hash, true, {});
                Say("wrote " + std::to_string(k));
            }
        }
    } catch (const std::exception& e) {
        Say(e.what());
        return 1;
    }
    return 2;
}
