/*
 * Lists, adds, copies, removes and marks templates in the library of the data root. Run hands the
 * arguments to RunCommand and turns what it throws into one refusal line with exit code 1; wrong
 * usage gives 2. RunCommand first sets up the document definitions and the profile folder, then
 * refuses changing commands while the program is open, and only then opens the library that its
 * branches share. Rows go to stdout and warnings to stderr, so a listing can be piped.
 */
#include "TemplateCommands.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "ProgramOpen.h"
#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/base/TextForms.h"
#include "core/culture/R.h"
#include "core/document/CompleteValues.h"
#include "core/document/Program.h"
#include "core/json/StrictJson.h"
#include "core/json/ValueRules.h"
#include "core/storage/DocumentsHost.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"
#include "templates/TemplateLibrary.h"
#include "templates/TemplateTexts.h"

namespace daduz {

namespace {

// Returns the exit code for wrong usage, so callers can end with `return Usage()`. The text also
// names `symbols`, which SymbolCommands answers.
int Usage() {
    std::fprintf(stderr,
                 "usage: daduz-templates list [--all] | put FILE.json [--baseline FILE] | "
                 "copy ID... | remove ID... | favorite ID | categories | recover | symbols ...\n");
    return 2;
}

// Written by length and not as a C string, so the line is not cut at a zero byte.
void Say(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

// A name or id from a shared file, as plain text: no terminal control or direction character
// reaches the screen.
std::string Plain(const std::string& text) { return TextForms::PlainLine(text, std::string::npos); }

// A record file read as the program reads label files: 64 MiB at most, strict JSON.
JsonValue ReadRecord(const std::string& path) {
    // The extra byte tells a file over the limit from one of exactly 64 MiB (67108864 bytes).
    return StrictJson::ParseDocument(FileBytes::ReadAll(path, 64 * 1024 * 1024 + 1));
}

// Expects at least the command in args, which Run checks. The set-up comes before the branches, so
// it also runs for a command that turns out to be unknown or wrongly written.
int RunCommand(const std::vector<std::string>& args) {
    const std::string& command = args[0];
    Program::LoadCoreDefinitions();
    // The empty lambda drops the host's diagnostic records: the tool has no log to put them in.
    DocumentsHost::Configure([](const DiagnosticRecord&) {}, &CompleteValues::Validate);
    const std::string profile = Paths::Root() + "/runtime/profile";
    // Mode 0700 keeps the profile to its owner. This also runs for reading commands, so `list`
    // works on a data root with no profile yet.
    SafeFiles::CreateFolders(profile, 0700);
    // Only reading may go on beside the running program.
    if (command == "put" || command == "copy" || command == "remove" || command == "favorite" ||
        command == "recover")
        examples::RefuseWhileProgramOpen();
    // Opened after the guard, so a changing command is refused before it loads anything. Argument
    // counts are checked later still: `copy` without ids beside the open program gets the refusal,
    // not the usage.
    TemplateLibrary library(profile);
    // A load error is a warning here and does not stop the listing, which still prints the rows
    // there are and ends with 0.
    const auto warnStore = [&] {
        if (library.Store().LoadError())
            std::fprintf(stderr, "Личная библиотека не изменяется: %s\n",
                         library.Store().LoadError()->c_str());
    };
    if (command == "list") {
        if (args.size() > 2 || (args.size() == 2 && args[1] != "--all"))
            return Usage();
        warnStore();
        // With --all the rows come from the whole library; without it, only from the personal
        // store's index.
        const std::vector<JsonValue> records =
            args.size() == 2 ? library.All() : ManagedStore::SnapshotRows(library.Store().Index());
        for (const JsonValue& record : records) {
            const std::string id = ValueRules::S(record, "id");
            std::string detail;
            // One record that cannot be described must not end the listing: its error text takes
            // the detail column and the next rows follow.
            try {
                detail = TemplateTexts::ListDetail(record);
            } catch (const std::exception& e) {
                detail = R::Error(&e);
            }
            // The id is cleaned for the screen only; the favourites are looked up by the raw id.
            // The star is a fourth column, present only on favourite rows.
            Say(Plain(id) + "\t" + Plain(ValueRules::S(record, "name")) + "\t" + Plain(detail) +
                (library.Favorites().contains(id) ? "\t★" : ""));
        }
        return 0;
    }
    if (command == "put") {
        // Exactly two forms pass: `put FILE` with 2 arguments, and `put FILE --baseline OLD` with
        // 4, where the baseline is args[3].
        if (args.size() != 2 && !(args.size() == 4 && args[2] == "--baseline"))
            return Usage();
        const JsonValue record = ReadRecord(args[1]);
        const std::optional<JsonValue> baseline =
            args.size() == 4 ? std::optional<JsonValue>(ReadRecord(args[3])) : std::nullopt;
        // The pointer is null without a baseline; otherwise it points into the local optional,
        // which lives past the call.
        library.Put(record, baseline ? &*baseline : nullptr);
        return 0;
    }
    if (command == "copy") {
        if (args.size() < 2)
            return Usage();
        const std::vector<JsonValue> all = library.All();
        // All ids are resolved before anything is copied, so one unknown id among several refuses
        // the command with no copy made. An id given twice is collected twice.
        std::vector<JsonValue> sources;
        for (size_t i = 1; i < args.size(); ++i) {
            const auto found = std::find_if(all.begin(), all.end(), [&](const JsonValue& r) {
                return ValueRules::S(r, "id") == args[i];
            });
            if (found == all.end())
                throw InvalidDataError("Шаблон не найден: " + args[i]);
            sources.push_back(*found);
        }
        library.CopyMany(sources);
        return 0;
    }
    if (command == "remove") {
        if (args.size() < 2)
            return Usage();
        // The ids go over in one call and are not looked up here, unlike in copy: what an unknown
        // id means is up to RemoveMany.
        library.RemoveMany(std::vector<std::string>(args.begin() + 1, args.end()));
        return 0;
    }
    if (command == "favorite") {
        if (args.size() != 2)
            return Usage();
        library.ToggleFavorite(args[1]);
        return 0;
    }
    if (command == "categories") {
        if (args.size() != 1)
            return Usage();
        // Categories have a store and a load error of their own, apart from the one warnStore
        // reports. The rows are printed after the warning all the same.
        if (library.Categories().LoadError())
            std::fprintf(stderr, "%s\n", library.Categories().LoadError()->c_str());
        for (const JsonValue& row : ManagedStore::SnapshotRows(library.Categories().Index()))
            Say(Plain(ValueRules::S(row, "id")) + "\t" + Plain(ValueRules::S(row, "name")));
        return 0;
    }
    if (command == "recover") {
        if (args.size() != 1)
            return Usage();
        library.Store().RecoverPrevious();
        return 0;
    }
    return Usage();
}

}  // namespace

int TemplateCommands::Run(const std::vector<std::string>& args) {
    if (args.empty())
        return Usage();
    try {
        return RunCommand(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", examples::RefusalLine(e).c_str());
        return 1;
    }
}

}  // namespace daduz
