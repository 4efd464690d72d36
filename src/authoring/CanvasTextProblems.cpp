/*
 * Fits a whole label once, records which texts are cut or run past the edge, and answers questions
 * about single elements from that record. Both For overloads take the same path: on a changed tree
 * or key, Find works out the problems, Keep packs them into a hash table and Kept looks the id up.
 * They share one table, so each overload clears the other's marker, and alternating between them
 * fits the label again at each switch.
 */
#include "authoring/CanvasTextProblems.h"

#include <stdexcept>

#include "core/base/Errors.h"
#include "core/culture/PrintClock.h"
#include "core/json/ValueRules.h"
#include "render/text/TextFit.h"

namespace daduz {

std::map<std::string, std::string, std::less<>> CanvasTextProblems::Find(
    const JsonValue& document, TextShaper& shaper,
    const DocumentFields::CounterSupplier& counters) {
    std::map<std::string, std::string, std::less<>> problems;
    try {
        // Fitted as the print fits it: fields filled, automatic frames grown, shrinking
        // texts at their fitted size.
        std::optional<JsonValue> resolved =
            DocumentFields::Resolve(document, PrintClock::Now(), counters);
        // When a stage returns nothing, the reference stays on the tree of the stage before. The
        // optionals own the new trees, so they must live until the loop below has ended.
        const JsonValue& filled = resolved ? *resolved : document;
        std::optional<JsonValue> grown = TextFit::GrowAuto(filled, &shaper);
        const JsonValue& auto_ = grown ? *grown : filled;
        std::optional<JsonValue> shrunk = TextFit::ShrinkFixed(auto_, &shaper);
        const JsonValue& fitted = shrunk ? *shrunk : auto_;
        const JsonValue* elements = fitted.Find("elements");
        const JsonValue* label = fitted.Find("daduz");
        if (!elements || !elements->IsArray()) {
            return problems;
        }
        for (const JsonValue& e : elements->Items()) {
            // A text that is cut and also runs past the edge is reported as cut. Without a daduz
            // object in the label only the cut test is made.
            if (TextFit::Cut(e, shaper)) {
                problems[ValueRules::S(e, "id")] = TextFit::CutHint(e);
            } else if (label && label->IsObject() && TextFit::PastEdge(e, *label, shaper)) {
                problems[ValueRules::S(e, "id")] = kPastEdge;
            }
        }
    } catch (const PraloError&) {
    } catch (const InvalidDataError&) {
    } catch (const std::invalid_argument&) {
    }
    return problems;
}

std::optional<std::string_view> CanvasTextProblems::For(
    const std::shared_ptr<const JsonValue>& tree, std::string_view id, TextShaper& shaper,
    const DocumentFields::CounterSupplier& counters) {
    if (!tree) {
        return std::nullopt;
    }
    if (tree != kept_) {
        // Held, not only compared: a tree let go could come back at the same address.
        kept_ = tree;
        key_.reset();
        Keep(Find(*tree, shaper, counters));
        ++recomputed_;
    }
    return Kept(id);
}

std::optional<std::string_view> CanvasTextProblems::For(std::string_view key, const JsonValue& document,
                                                   std::string_view id, TextShaper& shaper,
                                                   const DocumentFields::CounterSupplier& counters) {
    if (!key_ || *key_ != key) {
        key_ = std::string(key);
        kept_.reset();
        Keep(Find(document, shaper, counters));
        ++recomputed_;
    }
    return Kept(id);
}

uint64_t CanvasTextProblems::Hash(std::string_view id) {
    // FNV-1a: ids are short and asked for on every paint.
    uint64_t h = 14695981039346656037ull;
    for (const char c : id)
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

void CanvasTextProblems::Keep(std::map<std::string, std::string, std::less<>> found) {
    // Views handed out by earlier calls point into these slots and become invalid here.
    problems_.clear();
    if (found.empty())
        return;
    size_t size = 4;
    // Gives at least twice as many slots as problems: 2 problems get 4 slots, 3 get 8. The free
    // slots are what ends the probing loops here and in Kept.
    while (size < found.size() * 2)
        size *= 2;
    problems_.resize(size);
    for (auto& [id, problem] : found) {
        // Masking with size - 1 equals a modulo only because size is a power of two.
        size_t at = Hash(id) & (size - 1);
        while (problems_[at].Used)
            at = (at + 1) & (size - 1);
        problems_[at] = {id, std::move(problem), true};
    }
}

std::optional<std::string_view> CanvasTextProblems::Kept(std::string_view id) const {
    if (problems_.empty())
        return std::nullopt;
    const size_t mask = problems_.size() - 1;
    for (size_t at = Hash(id) & mask;; at = (at + 1) & mask) {
        const Slot& slot = problems_[at];
        // Keep would have used this free slot for the id, so reaching it proves that the id has no
        // problem.
        if (!slot.Used)
            return std::nullopt;
        if (slot.Id == id)
            return std::string_view(slot.Problem);
    }
}

}  // namespace daduz
