#include "output/PrintWindowJob.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "print/runs/PrintTarget.h"

namespace daduz {

namespace {

const JsonValue* Member(const JsonValue& node, std::string_view key) {
    const JsonValue* value = node.Find(key);
    return value != nullptr && !value->IsNull() ? value : nullptr;
}

std::string Text(const JsonValue& node, std::string_view key, std::string fallback) {
    const JsonValue* value = Member(node, key);
    return value != nullptr && value->IsString() ? value->AsString() : fallback;
}

// An integral number within 32 bits; none for anything else.
std::optional<int32_t> Whole(const JsonValue& node, std::string_view key) {
    const JsonValue* value = Member(node, key);
    if (value == nullptr || !value->IsNumber()) {
        return std::nullopt;
    }
    const std::optional<double> number = value->ToDouble();
    if (!number || std::trunc(*number) != *number || *number < INT32_MIN || *number > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<int32_t>(*number);
}

// Any finite number brought into lo … hi (1e308 is the top, -1e308 the bottom).
int32_t Clamped(const JsonValue& node, std::string_view key, int32_t lo, int32_t hi) {
    const JsonValue* value = Member(node, key);
    if (value == nullptr || !value->IsNumber()) {
        return lo;
    }
    const std::optional<double> number = value->ToDouble();
    if (!number || std::isnan(*number)) {
        // Past the double range: the sign of the text tells the end.
        return value->NumberText().starts_with('-') ? lo : hi;
    }
    return static_cast<int32_t>(std::clamp(std::trunc(*number), double(lo), double(hi)));
}

bool Flag(const JsonValue& node, std::string_view key, bool fallback) {
    const JsonValue* value = Member(node, key);
    return value != nullptr && value->IsBool() ? value->AsBool() : fallback;
}

}  // namespace

PrintWindowJob PrintWindowJob::Read(const JsonValue* node) {
    PrintWindowJob job;
    if (node == nullptr || !node->IsObject()) {
        return job;
    }
    job.Printer = Text(*node, "printer", job.Printer);
    job.Media = Text(*node, "media", job.Media);
    job.Pages = Text(*node, "pages", job.Pages);
    job.Which = Text(*node, "which", job.Which);
    job.SheetOrder = Text(*node, "sheetOrder", job.SheetOrder);
    job.Paper = Text(*node, "paper", job.Paper);
    const std::optional<int32_t> copies = Whole(*node, "copies");
    job.Copies = copies && *copies > 1 ? *copies : 1;
    job.From = Whole(*node, "from").value_or(1);
    job.To = Whole(*node, "to").value_or(1);
    job.Speed = Whole(*node, "speed").value_or(0);
    job.Density = Whole(*node, "density").value_or(-1);
    const std::optional<int32_t> perSheet = Whole(*node, "perSheet");
    job.PerSheet = perSheet && (*perSheet == 1 || *perSheet == 2 || *perSheet == 4 || *perSheet == 6)
                       ? *perSheet
                       : 1;
    job.Order = Clamped(*node, "order", 0, 3);
    job.Border = Clamped(*node, "border", 0, 2);
    job.Rotate = Flag(*node, "rotate", false);
    job.Mirror = Flag(*node, "mirror", false);
    job.Collate = Flag(*node, "collate", true);
    job.Fit = Flag(*node, "fit", false);
    job.DownOnly = Flag(*node, "downOnly", false);
    return job;
}

JsonValue PrintWindowJob::ToJson(const PrintWindowJob& job) {
    JsonValue out = JsonValue::MakeObject();
    out.Set("printer", JsonValue::String(job.Printer));
    out.Set("media", JsonValue::String(job.Media));
    out.Set("copies", JsonValue::Integer(job.Copies));
    out.Set("pages", JsonValue::String(job.Pages));
    out.Set("from", JsonValue::Integer(job.From));
    out.Set("to", JsonValue::Integer(job.To));
    out.Set("speed", JsonValue::Integer(job.Speed));
    out.Set("density", JsonValue::Integer(job.Density));
    out.Set("perSheet", JsonValue::Integer(job.PerSheet));
    out.Set("order", JsonValue::Integer(job.Order));
    out.Set("border", JsonValue::Integer(job.Border));
    out.Set("rotate", JsonValue::Bool(job.Rotate));
    out.Set("mirror", JsonValue::Bool(job.Mirror));
    out.Set("collate", JsonValue::Bool(job.Collate));
    out.Set("which", JsonValue::String(job.Which));
    out.Set("sheetOrder", JsonValue::String(job.SheetOrder));
    out.Set("fit", JsonValue::Bool(job.Fit));
    out.Set("paper", JsonValue::String(job.Paper));
    out.Set("downOnly", JsonValue::Bool(job.DownOnly));
    return out;
}

PrintWindowJob PrintWindowJob::WithoutLayout(const PrintWindowJob& job) {
    PrintWindowJob copy = job;
    const PrintWindowJob defaults;
    copy.PerSheet = defaults.PerSheet;
    copy.Order = defaults.Order;
    copy.Border = defaults.Border;
    copy.Rotate = defaults.Rotate;
    copy.Mirror = defaults.Mirror;
    copy.Collate = defaults.Collate;
    copy.Which = defaults.Which;
    copy.SheetOrder = defaults.SheetOrder;
    copy.Fit = defaults.Fit;
    copy.Paper = defaults.Paper;
    copy.DownOnly = defaults.DownOnly;
    return copy;
}

const PrintWindowJob& PrintWindowJob::For(const PrintWindowJob& job, const PrintTarget* target,
                                          PrintWindowJob& adjusted) {
    if (target == nullptr || !target->Direct) {
        return job;
    }
    adjusted = job;
    adjusted.Which = "all";
    adjusted.Fit = false;
    return adjusted;
}

PrintWindowJob PrintWindowJob::ForCopy(const PrintWindowJob& job, const PrintTarget* target) {
    PrintWindowJob adjusted;
    return For(job, target, adjusted);
}

}  // namespace daduz
