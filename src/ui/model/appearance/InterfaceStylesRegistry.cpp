// The catalogue, the live table, dynamic ids, the repaint set and discarding the draft.
#include <algorithm>
#include <exception>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/FaultHook.h"
#include "settings/HostJson.h"
#include "ui/model/appearance/BoundControl.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/appearance/UiBinding.h"
#include "ui/model/appearance/UiProfileRules.h"

namespace daduz {

namespace {

constexpr uint8_t kRemeasure = 1;
constexpr uint8_t kRepaint = 2;

// The appearance catalogue's own rows stand for the elements they show.
std::string_view Target(std::string_view id) {
    // One leading prefix is removed, and other ids come back unchanged. The result is a view into
    // the caller's text and must not outlive it.
    if (id.starts_with(UiProfileRules::kDynamicTargetPrefix)) {
        id.remove_prefix(UiProfileRules::kDynamicTargetPrefix.size());
    }
    return id;
}

// The second field of a value or membership key.
std::string_view SecondField(std::string_view key) {
    // "dark|main.save|font" has bars at 4 and 14, so 14 - 4 - 1 = 9 characters give "main.save".
    // Without a second bar the field runs to the end, and without a first one the result is empty.
    const size_t bar = key.find('|');
    if (bar == std::string_view::npos) {
        return {};
    }
    const size_t end = key.find('|', bar + 1);
    return key.substr(bar + 1, end == std::string_view::npos ? end : end - bar - 1);
}

// The set holds `t` or an id below it.
bool HoldsOrBelow(const std::set<std::string, std::less<>>& ids, std::string_view t) {
    if (ids.find(t) != ids.end()) {
        return true;
    }
    // The dot keeps "list.row10" from counting as below "list.row1". Ids with a common prefix
    // stand together in the ordered set, so looking at the first one not less than "list.row1." is
    // enough.
    const std::string below = std::string(t) + ".";
    const auto it = ids.lower_bound(below);
    return it != ids.end() && it->starts_with(below);
}

// An ordered set of ids.
class IdList {
  public:
    void Add(std::string id) {
        // insert copies the id into the set, so it is still whole when moved into the vector,
        // which keeps the order of first arrival.
        if (seen_.insert(id).second) {
            ids_.push_back(std::move(id));
        }
    }
    void Add(const std::vector<std::string>& ids) {
        for (const std::string& id : ids) {
            Add(id);
        }
    }
    const std::vector<std::string>& Ids() const { return ids_; }

  private:
    std::vector<std::string> ids_;
    std::unordered_set<std::string> seen_;
};

}  // namespace

void InterfaceStyles::Register(const std::shared_ptr<UiBinding>& binding) {
    const std::string id = binding->Descriptor().Id();
    const auto held = live_.find(std::string_view(id));
    if (held != live_.end()) {
        const auto other = held->second.lock();
        // An id is refused only while another binding's control is live and is not the same
        // control. A dead holder, or a second binding for the same control, is simply replaced.
        if (other && other.get() != binding.get() && other->control_ && other->control_->Live() &&
            !(binding->control_ && other->control_->SameControl(*binding->control_))) {
            throw InvalidDataError("Повторный ID: " + id);
        }
    }
    // Room is made before the entry pointer is taken below, because MakeRoom removes entries from
    // the catalogue.
    if (!catalogue_.Contains(id) && catalogue_.size() >= kCatalogueLimit) {
        MakeRoom();
    }
    const UiDescriptor& d = binding->Descriptor();
    const UiDescriptor* entry = catalogue_.Find(id);
    // A difference in the links alone does not count as a change here; Attach announces those.
    const bool change = !entry || entry->Name() != d.Name() || entry->Family() != d.Family() ||
                        entry->Role() != d.Role();
    // Links change only when the control joins a visual tree.
    UiDescriptor stored =
        entry ? d.WithParent(entry->Parent()).WithBackgroundOwner(entry->BackgroundOwner()) : d;
    // The binding takes the same descriptor as the catalogue, copied before stored is moved away.
    // Attach compares the two, so both must start with equal links.
    binding->descriptor_ = stored;
    catalogue_.Set(std::move(stored));
    live_[id] = binding;
    if (change) {
        CatalogueChanged();
    }
}

void InterfaceStyles::Attach(const std::shared_ptr<UiBinding>& binding) {
    const UiDescriptor& d = binding->Descriptor();
    const UiDescriptor* entry = catalogue_.Find(d.Id());
    // A control that rejoins the tree with the same links changes nothing and must not raise the
    // catalogue epoch. A missing entry always goes on to be stored again.
    if (entry && entry->Parent() == d.Parent() && entry->BackgroundOwner() == d.BackgroundOwner()) {
        return;
    }
    if (!entry && catalogue_.size() >= kCatalogueLimit) {
        MakeRoom();
    }
    catalogue_.Set(d);
    // An entry pruned while its control was away comes back with the control.
    auto& held = live_[d.Id()];
    // operator[] creates an empty weak pointer for an id that was pruned, and that counts as
    // expired. A binding that is still held keeps its place.
    if (held.expired()) {
        held = binding;
    }
    CatalogueChanged();
}

void InterfaceStyles::RunMetricsHook(BoundControl& control) {
    if (metricsHook_) {
        metricsHook_(control);
    }
}

// The table holds weak pointers, so an id can remain after its binding is gone. Such an id gives
// null, the same as an unknown one.
std::shared_ptr<UiBinding> InterfaceStyles::Find(std::string_view id) const {
    const auto it = live_.find(id);
    return it == live_.end() ? nullptr : it->second.lock();
}

bool InterfaceStyles::BindingAlive(std::string_view id) const {
    const auto binding = Find(id);
    return binding && binding->View();
}

void InterfaceStyles::CatalogueChanged() {
    // The epoch rises before the hook runs, so the hook already sees the new number.
    ++catalogueEpoch_;
    if (catalogueHook_) {
        catalogueHook_();
    }
}

std::set<std::string, std::less<>> InterfaceStyles::KeptIds() const {
    std::set<std::string, std::less<>> kept;
    const auto add = [&](std::string_view key) {
        const std::string_view target = SecondField(key);
        // A target starting with "@" names a group, not an element, and protects no catalogue
        // entry by itself.
        if (!target.starts_with('@')) {
            kept.emplace(Target(target));
        }
    };
    // Both profiles count: an element styled only in saved_ must stay in the catalogue even when
    // the draft has dropped its values.
    for (const InterfaceProfile* p : {&saved_, &draft_}) {
        for (const auto& [key, value] : p->Values()) {
            add(key);
        }
        for (const auto& [key, group] : p->Membership()) {
            add(key);
        }
    }
    if (currentTarget_) {
        kept.emplace(Target(*currentTarget_));
    }
    return kept;
}

// Keeping works upwards only. A stored value for "list.row1.title" also keeps "list.row1", but one
// for "list.row1" does not keep "list.row1.title".
bool InterfaceStyles::Keeps(const std::set<std::string, std::less<>>& kept,
                            std::string_view t) const {
    return HoldsOrBelow(kept, t);
}

void InterfaceStyles::PruneDynamic(const std::string& prefix, const std::vector<std::string>& ids) {
    PruneDynamicLive(prefix, std::set<std::string, std::less<>>(ids.begin(), ids.end()));
}

std::set<std::string, std::less<>> InterfaceStyles::PruneDynamicLive(const std::string& prefix,
                                                                      std::set<std::string, std::less<>>&& ids) {
    std::set<std::string, std::less<>> replaced;
    // For a known prefix the old set moves out to the caller and the new one takes its place. For
    // a new prefix the returned set is empty.
    if (auto* was = dynamic_.Edit(prefix)) {
        replaced.swap(*was);
        was->swap(ids);
    } else {
        dynamic_.Set(prefix, std::move(ids));
    }
    const auto kept = KeptIds();
    std::vector<std::string> removed;
    // The ids are collected first and removed later, so the catalogue does not change while
    // ForEach walks it. Every recorded prefix is tested, not just the given one. Under "list."
    // with only "list.a.icon" in the set, "list.a" stays and "list.b" goes, unless a profile or
    // the current target keeps it. A living control does not save its entry here.
    catalogue_.ForEach([&](const UiDescriptor& d) {
        const std::string_view t = Target(d.Id());
        for (const auto& [recorded, live] : dynamic_) {
            if (t.starts_with(recorded) && !HoldsOrBelow(live, t) && !Keeps(kept, t)) {
                removed.push_back(d.Id());
                // Leaving at the first match keeps an id under several prefixes from being listed
                // twice.
                return;
            }
        }
    });
    for (const std::string& id : removed) {
        catalogue_.Remove(id);
        live_.erase(id);
    }
    if (!removed.empty()) {
        CatalogueChanged();
    }
    return replaced;
}

// The catalogue is full: the oldest entries under a dynamic prefix whose control is gone,
// that hold no stored values (nor any element below them does) and are not the editor's
// target leave it, down to nine tenths of the limit. When no entry may leave, the
// catalogue grows: a control is never refused for the catalogue's size.
void InterfaceStyles::MakeRoom() {
    if (dynamic_.empty()) {
        return;
    }
    // After a pass that found too little, further scans are skipped until the catalogue has grown
    // by a tenth of the limit. Otherwise each new control in a full catalogue would cost a
    // complete walk.
    if (roomlessAt_ && catalogue_.size() >= *roomlessAt_ &&
        catalogue_.size() < *roomlessAt_ + kCatalogueLimit / 10) {
        return;
    }
    roomlessAt_.reset();
    const auto kept = KeptIds();
    std::vector<std::pair<uint64_t, std::string>> candidates;
    catalogue_.ForEach([&](const UiDescriptor& d) {
        const std::string_view t = Target(d.Id());
        bool dynamic = false;
        for (const auto& [recorded, live] : dynamic_) {
            dynamic = dynamic || t.starts_with(recorded);
        }
        if (dynamic && !BindingAlive(d.Id()) && !Keeps(kept, t)) {
            // The stored number comes first in the pair, so sorting puts the lowest numbers in
            // front and the id only breaks ties.
            candidates.emplace_back(catalogue_.Stored(d.Id()), d.Id());
        }
    });
    const size_t floor = kCatalogueLimit - kCatalogueLimit / 10;
    // The one added counts the entry about to come in. If the limit were 1000, the floor would be
    // 900 and a size of 1000 would give 1001 - 900 = 101 removals, leaving 899 plus the newcomer.
    // The comparison keeps the unsigned subtraction from wrapping.
    const size_t wanted = catalogue_.size() + 1 > floor ? catalogue_.size() + 1 - floor : 1;
    if (candidates.size() < wanted) {
        // This is the size left once the few candidates are gone. With a limit of 1000, a size of
        // 1000 and 30 candidates it is 970, so calls are skipped from 970 up to 1069.
        roomlessAt_ = catalogue_.size() - candidates.size();
    }
    if (candidates.empty()) {
        return;
    }
    const size_t count = std::min(wanted, candidates.size());
    std::partial_sort(candidates.begin(), candidates.begin() + static_cast<ptrdiff_t>(count),
                      candidates.end());
    for (size_t i = 0; i < count; ++i) {
        catalogue_.Remove(candidates[i].second);
        live_.erase(candidates[i].second);
    }
    CatalogueChanged();
}

void InterfaceStyles::Queue(const std::vector<std::string>& ids, bool remeasure) {
    const uint8_t mark = remeasure ? kRemeasure : kRepaint;
    for (const std::string& id : ids) {
        // An id queued again keeps its first place and its earlier mark. The bits are combined
        // below, so a repaint and a remeasure become 2 | 1 = 3, and Flush remeasures.
        auto [it, added] = repaintMarks_.try_emplace(id, 0);
        if (added) {
            repaintOrder_.push_back(id);
        }
        it->second |= mark;
    }
    // Calls made before the flush share one posted task. An empty list also posts one, so
    // PaintApplied is still raised.
    if (flushPosted_) {
        return;
    }
    flushPosted_ = true;
    services_.Dispatcher.Post(UiPriority::Background, [this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired()) {
            Flush();
        }
    });
}

void InterfaceStyles::Flush() {
    if (!flushPosted_) {
        return;
    }
    // The flag and the batch are reset before any control is touched. Ids queued during a repaint
    // then form a new batch with its own post, instead of changing the containers being walked.
    flushPosted_ = false;
    const std::vector<std::string> order = std::exchange(repaintOrder_, {});
    const auto marks = std::exchange(repaintMarks_, {});
    std::vector<std::string> remeasured;
    for (const std::string& id : order) {
        const bool remeasure = (marks.find(id)->second & kRemeasure) != 0;
        if (remeasure) {
            // The id is recorded before the binding is looked up, so MetricsApplied also names
            // elements whose binding is gone.
            remeasured.push_back(id);
        }
        const auto binding = Find(id);
        if (!binding) {
            continue;
        }
        // One control's failing repaint must not keep the others from theirs.
        try {
            binding->Apply(remeasure);
        } catch (...) {
            FaultHook::Report(std::current_exception(), "appearance repaint");
        }
    }
    // Metrics are announced before paint, and PaintApplied follows either kind of flush.
    if (!remeasured.empty()) {
        ++metricFlushes_;
        MetricsApplied.Raise(remeasured);
    } else {
        ++plainFlushes_;
    }
    PaintApplied.Raise();
}

void InterfaceStyles::Discard() {
    // The bar belongs to the prefix, so the theme "dark" does not match keys of "darker".
    const std::string themeBar = theme_ + "|";
    const auto valueText = [](const InterfaceProfile& p, const std::string& key) {
        const PaintValue* v = p.Values().Find(key);
        return v ? HostJson::For<PaintValue>().ToText(*v) : std::string("null");
    };
    const auto members = [&](std::string_view group) {
        std::vector<std::string> ids;
        // Both profiles are searched, since an element that leaves the group and one that returns
        // to it both change their look. An id found twice is reduced to one by IdList::Add.
        for (const InterfaceProfile* p : {&draft_, &saved_}) {
            for (const auto& [key, value] : p->Membership()) {
                if (value == group && key.starts_with(themeBar)) {
                    ids.push_back(key.substr(themeBar.size()));
                }
            }
        }
        return ids;
    };
    IdList repaint;
    IdList remeasure;

    IdList valueKeys;
    // Keys come from both sides, so that values the draft added and values it deleted are both
    // compared.
    for (const InterfaceProfile* p : {&draft_, &saved_}) {
        for (const auto& [key, value] : p->Values()) {
            valueKeys.Add(key);
        }
    }
    for (const std::string& key : valueKeys.Ids()) {
        if (!key.starts_with(themeBar) || valueText(draft_, key) == valueText(saved_, key)) {
            continue;
        }
        // The fields are views into key, which valueKeys owns throughout the loop.
        // "dark|@bars|font|normal|x" splits into five; keys with another count are skipped.
        const auto fields = [&] {
            std::vector<std::string_view> out;
            std::string_view rest = key;
            for (size_t bar; (bar = rest.find('|')) != std::string_view::npos;) {
                out.push_back(rest.substr(0, bar));
                rest.remove_prefix(bar + 1);
            }
            out.push_back(rest);
            return out;
        }();
        if (fields.size() != 5) {
            continue;
        }
        const std::string_view target = fields[1], part = fields[2], state = fields[3];
        std::vector<std::string> targets = target.starts_with('@')
                                               ? members(target.substr(1))
                                               : std::vector<std::string>{std::string(target)};
        // A font or text value in the normal state also reaches the elements that Inheritors
        // returns, so they join the targets. Font and layout changes then go to the remeasure
        // list, other parts to the repaint list.
        if (state == "normal" && (part == "font" || part == "text")) {
            targets = Inheritors(targets);
        }
        (part == "font" || part == "layout" ? remeasure : repaint).Add(targets);
    }

    IdList memberKeys;
    for (const InterfaceProfile* p : {&draft_, &saved_}) {
        for (const auto& [key, value] : p->Membership()) {
            if (key.starts_with(themeBar)) {
                memberKeys.Add(key);
            }
        }
    }
    for (const std::string& key : memberKeys.Ids()) {
        const std::string* now = draft_.Membership().Find(key);
        const std::string* before = saved_.Membership().Find(key);
        if ((now && before && *now == *before) || (!now && !before)) {
            continue;
        }
        std::vector<std::string> groupTargets;
        // The element loses the look of one group and gains that of the other, so values of both
        // matter. Moving between "menus" and "bars" gives "@bars" and "@menus"; joining or leaving
        // gives just one.
        for (const std::string* g : {now, before}) {
            if (g) {
                groupTargets.push_back("@" + *g);
            }
        }
        // The flags gather over all matching values in both profiles: one font value is enough to
        // make the whole membership change inherited and remeasured.
        bool inherited = false;
        bool metrics = false;
        for (const InterfaceProfile* p : {&draft_, &saved_}) {
            for (const auto& [valueKey, value] : p->Values()) {
                if (!valueKey.starts_with(themeBar)) {
                    continue;
                }
                const std::string_view target = SecondField(valueKey);
                if (std::find(groupTargets.begin(), groupTargets.end(), target) ==
                    groupTargets.end()) {
                    continue;
                }
                // For "dark|@bars|font|normal|x" the offset is 5 + 5 + 1 = 11, leaving
                // "font|normal|x". The part is then "font" and the state "normal".
                std::string_view rest =
                    std::string_view(valueKey).substr(themeBar.size() + target.size() + 1);
                const std::string_view part = rest.substr(0, rest.find('|'));
                // The minimum covers a key that ends with the part: there is no bar to skip, and
                // the state comes out empty.
                rest.remove_prefix(std::min(rest.size(), part.size() + 1));
                const std::string_view state = rest.substr(0, rest.find('|'));
                inherited = inherited || part == "font" || (part == "text" && state == "normal");
                metrics = metrics || part == "font" || part == "layout";
            }
        }
        const std::string element = key.substr(themeBar.size());
        std::vector<std::string> targets{element};
        if (inherited) {
            targets = Inheritors(targets);
        }
        (metrics ? remeasure : repaint).Add(targets);
    }

    // The differences have to be worked out before this point, because once draft_ is replaced the
    // two profiles no longer differ. The picker's hooks still run against the old draft.
    EndPicker("discard");
    resetConfirmed_ = false;
    draft_ = Clone(saved_);
    // If a hook calls Discard while a pick is being finished, the raised epoch makes the pick
    // method deliver nothing.
    ++contextEpoch_;
    ++paintEpoch_;
    Queue(repaint.Ids(), false);
    // An id in both lists carries both marks and is remeasured once. ContextChanged is raised
    // right away, while the repainting waits for the posted flush.
    Queue(remeasure.Ids(), true);
    ContextChanged.Raise();
}

}  // namespace daduz
