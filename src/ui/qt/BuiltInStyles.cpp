/*
 * Tracks the live widget bindings by id, keeps a catalogue of their descriptors, and repaints them
 * in batches. Register fills both maps, while Forget empties only the live one, so descriptors
 * remain known after their widgets go. SetTheme and other callers put ids in through Queue, which
 * posts one background Flush for however many requests arrive before it runs.
 */
#include "ui/qt/BuiltInStyles.h"

#include <algorithm>
#include <set>

#include "core/base/Errors.h"
#include "ui/model/UiDefaults.h"
#include "ui/qt/QtExecutor.h"
#include "ui/qt/WidgetBinding.h"

namespace daduz {

BuiltInStyles::BuiltInStyles(QtExecutor& ui, std::string theme)
    : ui_(ui), theme_(std::move(theme)) {}

// A posted flush may run after this object is gone; it holds its own copy of alive_ and tests it
// before touching anything here.
BuiltInStyles::~BuiltInStyles() {
    *alive_ = false;
}

void BuiltInStyles::SetTheme(std::string theme) {
    theme_ = std::move(theme);
    std::vector<std::string> ids;
    ids.reserve(live_.size());
    for (const auto& [id, binding] : live_)
        ids.push_back(id);
    // Sorting makes the repaint order depend on the ids alone.
    std::sort(ids.begin(), ids.end());
    Queue(ids, true);
}

PaintValue BuiltInStyles::Resolve(const UiDescriptor& descriptor, std::string_view part,
                                  std::string_view state, std::string_view property) const {
    return UiDefaults::Value(descriptor, theme_, part, state, property);
}

void BuiltInStyles::Register(WidgetBinding& binding) {
    const std::string& id = binding.Id();
    // An id is a duplicate only while another binding holds it with a live, different view. A
    // binding whose view is gone or no longer live is simply replaced.
    const auto held = live_.find(id);
    if (held != live_.end() && held->second != &binding && held->second->View() &&
        held->second->View() != binding.View() && held->second->Live())
        throw InvalidDataError("Повторный ID: " + id);
    UiDescriptor descriptor = binding.Descriptor();
    const auto known = catalogue_.find(id);
    if (known != catalogue_.end()) {
        // Links change only when a widget joins a window.
        descriptor = descriptor.WithParent(known->second.Parent())
                         .WithBackgroundOwner(known->second.BackgroundOwner());
        known->second = std::move(descriptor);
    } else {
        catalogue_.emplace(id, std::move(descriptor));
    }
    live_[id] = &binding;
}

// Overwrites the whole catalogued descriptor, including the parent and background owner that
// Register carries over.
void BuiltInStyles::Attach(WidgetBinding& binding) {
    catalogue_.insert_or_assign(binding.Id(), binding.Descriptor());
}

void BuiltInStyles::Forget(WidgetBinding& binding) {
    const auto held = live_.find(binding.Id());
    // When a newer binding has taken over the id, forgetting the old one must leave the new one in
    // place.
    if (held != live_.end() && held->second == &binding)
        live_.erase(held);
}

WidgetBinding* BuiltInStyles::Find(std::string_view id) const {
    const auto held = live_.find(std::string(id));
    return held == live_.end() ? nullptr : held->second;
}

const UiDescriptor* BuiltInStyles::Catalogued(std::string_view id) const {
    const auto known = catalogue_.find(std::string(id));
    return known == catalogue_.end() ? nullptr : &known->second;
}

void BuiltInStyles::Queue(const std::vector<std::string>& ids, bool remeasure) {
    // The prefix is two characters long, which Flush relies on when it cuts the id out again.
    for (const std::string& id : ids)
        repaint_.push_back((remeasure ? "m:" : "p:") + id);
    if (posted_)
        return;
    posted_ = true;
    ui_.Post(QtExecutor::Priority::Background, [this, alive = alive_] {
        if (*alive)
            Flush();
    });
}

void BuiltInStyles::Flush() {
    if (!posted_)
        return;
    // Cleared, and the list taken, before any Apply, so a request made during the repaint posts a
    // new flush instead of being lost.
    posted_ = false;
    const std::vector<std::string> entries = std::exchange(repaint_, {});
    std::set<std::string> remeasured;
    std::vector<std::string> order;
    std::set<std::string> seen;
    // Each id is applied once, in order of first request, and remeasured if any of its entries
    // asked for it: p:a, p:b, m:a applies a with remeasuring, then b without.
    for (const std::string& entry : entries) {
        const std::string id = entry.substr(2);
        if (entry.starts_with("m:"))
            remeasured.insert(id);
        if (seen.insert(id).second)
            order.push_back(id);
    }
    for (const std::string& id : order) {
        // A widget deleted since it was queued has taken its binding with it.
        if (WidgetBinding* binding = Find(id))
            binding->Apply(remeasured.count(id) > 0);
    }
    ++flushes_;
    if (paintApplied_)
        paintApplied_();
}

}  // namespace daduz
