/*
 * Lists, imports and deletes images and categories of the personal symbol library. Run picks the
 * command and turns exceptions into a line on stderr: exit code 0 is success, 1 a refusal or
 * cancellation, 2 wrong usage. Each command opens the store for itself; the listings read its
 * index, while import and delete run the store's tasks to their end on a local queue, so the
 * process does not exit with work under way.
 */
#include "ProgramOpen.h"
#include "SymbolCommands.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "core/base/Task.h"
#include "core/culture/R.h"
#include "core/storage/Paths.h"
#include "templates/SymbolImport.h"
#include "templates/SymbolStore.h"

namespace daduz {

namespace {

constexpr const char* kUsage =
    "usage: daduz-templates symbols list | import FILE... [--category ID] [--page N] | "
    "categories | delete ID\n";

// A store that failed to load is turned into an exception here, so no command lists or changes a
// library it could not read.
std::shared_ptr<SymbolStore> Open() {
    auto store = std::make_shared<SymbolStore>(SymbolStore::RootIn(Paths::At("runtime/profile")));
    if (store->Failure())
        throw InvalidDataError(*store->Failure());
    return store;
}

// One line per image with tabs between the columns. The id comes first, in the hyphenated form
// that `delete` parses.
void Print(const SymbolAsset& asset) {
    std::printf("%s\t%s\t%s\t%s\t%d\n", asset.Id.Hyphenated().c_str(), asset.Name.c_str(),
                asset.Category().c_str(), asset.Mime.c_str(), asset.Page);
}

// args[0] is "import" itself, so reading starts at 1. One category and one page serve all the
// files, and options may stand before, between or after them.
int Import(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    std::string category = "all";
    int page = 1;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--category" && i + 1 < args.size()) {
            category = args[++i];
        } else if (args[i] == "--page" && i + 1 < args.size()) {
            const std::string& text = args[++i];
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), page);
            // The whole text has to be a number from 1 up: "2x" stops before its end, "0" is below
            // the range, and from_chars takes no leading plus.
            if (error != std::errc() || end != text.data() + text.size() || page < 1) {
                std::fputs(kUsage, stderr);
                return 2;
            }
        } else {
            // A picked path is a full one, as a file panel gives it.
            files.push_back(std::filesystem::absolute(args[i]).lexically_normal().string());
        }
    }
    // Checked before the store is opened, so a usage mistake does not touch the library.
    if (files.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::shared_ptr<SymbolStore> store = Open();
    // A PDF of several pages gives the page asked for, as the page dialog would.
    SymbolImport::PageChooser choose = [page](Paths::Selection, int count) -> Task<std::optional<int>> {
        // A page past the end is refused, not replaced by the last one: --page 5 for a PDF of 3
        // pages throws. The lambda is a coroutine and reads page through its closure, so the
        // closure must outlive the task; choose stays in scope until RunToEnd returns.
        if (page > count)
            throw InvalidDataError("Страница PDF недоступна.");
        co_return page;
    };
    WorkQueue queue;
    const std::vector<SymbolAsset> added =
        RunToEnd(queue, SymbolImport::Run(*store, store->Revision(), files,
                                          SymbolImport::Target(category), choose, {}, {}));
    for (const SymbolAsset& asset : added)
        Print(asset);
    return 0;
}

// One command serves images and categories, since both are named by a Guid. Text that is no
// hyphenated Guid gets the same answer as an image that is gone.
int Delete(const std::string& id) {
    std::shared_ptr<SymbolStore> store = Open();
    const std::optional<Guid> guid = Guid::ParseHyphenated(id);
    if (!guid)
        throw InvalidDataError(SymbolStore::kAssetGone);
    // An id not found among the categories is treated as an image's, so an unknown id goes to
    // DeleteAsset.
    bool category = false;
    for (const SymbolCategory& own : store->Index().Categories)
        category = category || own.Id == *guid;
    WorkQueue queue;
    RunToEnd(queue, category ? store->DeleteCategory(*guid) : store->DeleteAsset(*guid));
    return 0;
}

}  // namespace

int SymbolCommands::Run(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Handlers are tried in order: the one for cancellation stands first so that it gets its own
    // message and not the general refusal line.
    try {
        const std::string& command = args[0];
        if (command == "list" && args.size() == 1) {
            const std::shared_ptr<SymbolStore> store = Open();
            for (const SymbolAsset& asset : store->Index().Images)
                Print(asset);
            return 0;
        }
        if (command == "categories" && args.size() == 1) {
            const std::shared_ptr<SymbolStore> store = Open();
            for (const SymbolCategory& own : store->Index().Categories)
                std::printf("%s\t%s\n", own.Id.Hyphenated().c_str(), own.Name.c_str());
            return 0;
        }
        // Passed on whole, whatever the number of arguments: Import does its own checks and prints
        // the usage itself.
        if (command == "import")
            return Import(args);
        if (command == "delete" && args.size() == 2)
            return Delete(args[1]);
        std::fputs(kUsage, stderr);
        return 2;
    } catch (const OperationCancelled&) {
        std::fputs("Импорт отменён.\n", stderr);
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", examples::RefusalLine(e).c_str());
        return 1;
    }
}

}  // namespace daduz
