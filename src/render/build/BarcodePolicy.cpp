/*
 * Feeds caption measurements to the barcode layout rules and lets those rules work on an element
 * whose placeholders are already filled. The in-place operations go through OnShown, which edits a
 * filled copy and merges the outcome back; their metrics callback carries no shaper, so each call
 * of it builds a temporary one. The placeholder provider is shared by the whole process and
 * guarded by a mutex.
 */
#include "render/build/BarcodePolicy.h"

#include <memory>
#include <mutex>

#include "barcode/BarcodeRules.h"
#include "core/culture/R.h"
#include "render/budget/OperationBudget.h"
#include "render/build/CaptionEngine.h"

namespace daduz {

BarcodeMetrics BarcodePolicy::Metrics(const JsonValue& element, const BarcodeRecord& record,
                                      TextShaper* shaper, const CaptionGeometry* caption) {
    if (shaper == nullptr) {
        TextShaper temporary;
        // Disposes the shaper on every way out, including a throw while measuring. Being declared
        // after the shaper, the guard is destroyed before it.
        struct Disposer {
            TextShaper& shaper;
            ~Disposer() { shaper.Dispose(); }
        } dispose{temporary};
        return Metrics(element, record, &temporary, nullptr);
    }
    const CaptionGeometry measured =
        caption != nullptr ? *caption : BarcodeCaption::Measure(element, record, *shaper);
    return BarcodeRules::Metrics(
        element, record, CaptionMetrics{measured.FontSize, measured.HeightMM, measured.GapMM});
}

namespace {

std::mutex gShownLock;
BarcodePolicy::ShownValues gShown;

BarcodeRules::MetricsFunction Unmeasured() {
    return [](const JsonValue& element, const BarcodeRecord& record) {
        return BarcodePolicy::Metrics(element, record, nullptr, nullptr);
    };
}

}  // namespace

std::string BarcodePolicy::Title(std::string_view kind) {
    std::string title = R::Get("kind." + std::string(kind));
    if (kind == "opc") {
        title += " — кодирование не поддерживается";
    }
    return title;
}

void BarcodePolicy::InstallShownValues(ShownValues provider) {
    std::lock_guard lock(gShownLock);
    gShown = std::move(provider);
}

std::optional<JsonValue> BarcodePolicy::Shown(const JsonValue& element) {
    ShownValues provider;
    {
        // The provider is copied under the lock and called after its release, so it may take its
        // time or even install another provider without a deadlock.
        std::lock_guard lock(gShownLock);
        provider = gShown;
    }
    if (!provider || !element.IsObject()) {
        return std::nullopt;
    }
    const JsonValue* value = element.Find("barcodeValue");
    if (!value || !value->IsString() || value->AsString().find('{') == std::string::npos) {
        return std::nullopt;
    }
    JsonValue shown = element;
    shown.Set("barcodeValue",
              JsonValue::String(DocumentFields::Fill(value->AsString(), provider())));
    return shown;
}

void BarcodePolicy::OnShown(JsonValue& element, const std::function<void(JsonValue&)>& change) {
    std::optional<JsonValue> shown = Shown(element);
    if (!shown) {
        change(element);
        return;
    }
    // The change edits only the copy, so if it throws, the element is still as it was.
    change(*shown);
    for (const auto& [name, value] : shown->Members()) {
        if (*name == "barcodeValue") {
            continue;
        }
        const JsonValue* own = element.Find(*name);
        // Only differences are written. A null in the shown form overwrites a member that has a
        // value, but does not add a null member the element lacks.
        if (!value.IsNull()) {
            if (!own || !JsonValue::DeepEquals(*own, value)) {
                element.Set(*name, value);
            }
        } else if (own && !own->IsNull()) {
            element.Set(*name, JsonValue::Null());
        }
    }
}

void BarcodePolicy::SynchronizeCustom(JsonValue& element, bool on) {
    OnShown(element, [on](JsonValue& e) { BarcodeRules::SynchronizeCustom(e, on, Unmeasured()); });
}

void BarcodePolicy::MetricsToFrame(JsonValue& element) {
    OnShown(element, [](JsonValue& e) { BarcodeRules::MetricsToFrame(e, Unmeasured()); });
}

void BarcodePolicy::CustomFrame(JsonValue& element) {
    OnShown(element, [](JsonValue& e) { BarcodeRules::CustomFrame(e, Unmeasured()); });
}

std::optional<JsonValue> BarcodePolicy::SnapToPrinterDots(const JsonValue& document, int32_t dpi,
                                                          TextShaper* shaper) {
    // With a null shaper, every metrics call of the snapping builds and disposes its own; passing
    // one in spares that.
    return BarcodeRules::SnapToPrinterDots(
        document, dpi, [shaper](const JsonValue& element, const BarcodeRecord& record) {
            return Metrics(element, record, shaper, nullptr);
        });
}

CaptionGeometry BarcodeCaption::Measure(const JsonValue& element, const BarcodeRecord& record,
                                        TextShaper& shaper) {
    // The callback returns a reference, so the budget is owned out here, where it lives until the
    // measurement ends. It is created only if the engine asks for one, which it does for retail
    // captions alone.
    std::unique_ptr<ITextBudget> budget;
    return CaptionEngine::Measure(element, record, shaper.Engine(), [&]() -> ITextBudget& {
        budget = std::make_unique<OperationBudget>();
        return *budget;
    });
}

}  // namespace daduz
