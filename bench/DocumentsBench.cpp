// Saving a 200-element label from its tab: the save of the editor (the picture of the
// label, the codec, the locked and verified publication) beside its floor, the bare codec
// write of the same tree followed by an atomic write and rename of those bytes; the
// picture's own drawing is measured alone, and the interface thread's share of a save (the
// copies and the state checks; the scene, the drawing and the write run on the pool) on its
// own.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "authoring/DocumentFiles.h"
#include "core/document/Program.h"
#include "core/json/StrictJson.h"
#include "core/json/ValueRules.h"
#include "core/storage/DocumentsConfiguration.h"
#include "core/storage/DocumentsHost.h"
#include "core/storage/Paths.h"
#include "editor/DocumentSession.h"
#include "render/text/TextShaper.h"

using namespace daduz;

namespace {

std::string Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/daduz-bench-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
    return folder;
}

// The text fixture's elements repeated to 200 across a 100 × 150 mm label.
JsonValue Label200() {
    std::ifstream in(std::string(DADUZ_TEST_DATA) + "/labels/text.qx", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    JsonValue doc = StrictJson::ParseDocument(bytes.str());
    JsonValue* daduz = doc.Find("daduz");
    daduz->Set("widthMM", JsonValue::Number(100));
    daduz->Set("heightMM", JsonValue::Number(150));
    const std::vector<JsonValue> source = doc.Find("elements")->Items();
    JsonValue elements = JsonValue::MakeArray();
    for (int i = 0; i < 200; ++i) {
        JsonValue e = source[size_t(i) % source.size()];
        e.Set("id", JsonValue::String("00000000-0000-4000-8000-" + std::to_string(100000000000 + i)));
        e.Set("xMM", JsonValue::Number(double(i % 10) * 9));
        e.Set("yMM", JsonValue::Number(double(i / 10) * 7));
        if (e.Find("groupID"))
            e.Set("groupID", JsonValue::Null());
        elements.Push(std::move(e));
    }
    doc.Set("elements", std::move(elements));
    return doc;
}

struct Setup {
    TextShaper shaper;
    DocumentSession session{shaper};
    Setup() {
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        if (!DocumentsHost::Configured())
            DocumentsConfiguration::Configure();
        session.New(Label200(), true);
    }
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

std::optional<std::string> PictureOf(const JsonValue& tree) {
    DocumentSession& session = Shared().session;
    return DocumentFiles::Picture(tree,
                                  [&session](const JsonValue& t) { return session.BuildScene(t); });
}

void BM_SaveWithPicture(benchmark::State& state) {
    DocumentSession& session = Shared().session;
    const Paths::Selection target = Paths::Selection::Make(Folder() + "/saved.qx", true);
    for (auto _ : state) {
        JsonValue draft = *session.View();
        const auto picture = PictureOf(draft);
        draft.Set("previewPNGBase64", picture ? JsonValue::String(*picture) : JsonValue::Null());
        session.Save(target, &draft);
    }
}
BENCHMARK(BM_SaveWithPicture)->Unit(benchmark::kMillisecond);

// What the window's thread does in a save: copy the tree, take the state it is saved from
// (and check it again once the pool is done), take the save's tree, and at the end make the
// written file the document's with the scene the pool built. The scene, the picture and the
// write (codec, locked write, fsync, rename) run on the pool, with a shaper of the pool's
// own, and are left out of the time.
void BM_SaveInterfaceShare(benchmark::State& state) {
    DocumentSession& session = Shared().session;
    const Paths::Selection target = Paths::Selection::Make(Folder() + "/shared.qx", true);
    const DocumentSession::OffThreadBuilder build = session.OffThread();
    TextShaper pool;
    for (auto _ : state) {
        JsonValue draft = *session.View();
        benchmark::DoNotOptimize(session.StateDigest());
        state.PauseTiming();
        JsonValue plain = draft;
        plain.Set("previewPNGBase64", JsonValue::Null());
        std::optional<Scene> scene(build(plain, pool));
        const auto picture = DocumentFiles::Picture(*scene);
        state.ResumeTiming();
        benchmark::DoNotOptimize(session.StateDigest());
        draft.Set("previewPNGBase64", picture ? JsonValue::String(*picture) : JsonValue::Null());
        DocumentSession::PreparedSave prepared = session.PrepareSave(target, &draft, std::nullopt);
        state.PauseTiming();
        EditableDocumentBase::Published published = DocumentSession::WritePrepared(prepared);
        state.ResumeTiming();
        session.FinishSave(std::move(prepared), std::move(published), std::move(scene));
    }
}
BENCHMARK(BM_SaveInterfaceShare)->Unit(benchmark::kMillisecond);

// One scene of the label, the unit the window's share is counted in.
void BM_SceneAlone(benchmark::State& state) {
    const JsonValue tree = *Shared().session.View();
    for (auto _ : state)
        benchmark::DoNotOptimize(Shared().session.BuildScene(tree));
}
BENCHMARK(BM_SceneAlone)->Unit(benchmark::kMillisecond);

void BM_PictureAlone(benchmark::State& state) {
    const JsonValue tree = *Shared().session.View();
    for (auto _ : state)
        benchmark::DoNotOptimize(PictureOf(tree));
}
BENCHMARK(BM_PictureAlone)->Unit(benchmark::kMillisecond);

// The floor: the codec's bytes of the same tree, picture included, written and renamed.
void BM_BareCodecWrite(benchmark::State& state) {
    JsonValue tree = *Shared().session.View();
    const auto picture = PictureOf(tree);
    tree.Set("previewPNGBase64", picture ? JsonValue::String(*picture) : JsonValue::Null());
    const std::string target = Folder() + "/bare.qx";
    const std::string temp = Folder() + "/bare.tmp";
    for (auto _ : state) {
        const std::string bytes = ValueRules::WriteDocument(tree);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) < 0)
            state.SkipWithError("write");
        ::fsync(fd);
        ::close(fd);
        ::rename(temp.c_str(), target.c_str());
    }
}
BENCHMARK(BM_BareCodecWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
