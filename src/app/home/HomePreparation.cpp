#include "app/home/HomePreparation.h"

#include <memory>
#include <mutex>
#include <vector>

#include "render/text/TextShaper.h"

namespace daduz {

namespace {

struct Shapers {
    std::mutex Lock;
    std::vector<std::unique_ptr<TextShaper>> Idle;

    std::unique_ptr<TextShaper> Take() {
        {
            std::lock_guard<std::mutex> guard(Lock);
            if (!Idle.empty()) {
                auto shaper = std::move(Idle.back());
                Idle.pop_back();
                return shaper;
            }
        }
        return std::make_unique<TextShaper>();
    }
    void Give(std::unique_ptr<TextShaper> shaper) {
        std::lock_guard<std::mutex> guard(Lock);
        Idle.push_back(std::move(shaper));
    }
};

}  // namespace

HomeSceneCache::Builder HomePreparation::Make(SceneBuilder builder) {
    auto shapers = std::make_shared<Shapers>();
    return [builder = std::move(builder), shapers](const JsonValue& document) {
        std::unique_ptr<TextShaper> shaper = shapers->Take();
        struct Back {
            Shapers& To;
            std::unique_ptr<TextShaper>& Shaper;
            ~Back() { To.Give(std::move(Shaper)); }
        } back{*shapers, shaper};
        return builder.Build(document, shaper.get());
    };
}

}  // namespace daduz
