/*
 * Works out the content of the barcode kind chooser from the search text, the selected group and
 * the current kind. The constructor picks the starting group, Choose and SetSearch change the
 * state, and Fill computes a fresh View from it without changing anything. Chosen stores the group
 * in a process-wide value that the next chooser for a new barcode starts from.
 */
#include "authoring/BarcodeChooser.h"

#include <atomic>

#include "core/base/Sha256.h"
#include "core/base/TextForms.h"
#include "editor/BarcodeKindGroups.h"
#include "render/build/BarcodePolicy.h"

namespace daduz {
namespace {

// Shared by the choosers of the process; -1 stands for no single group, which is also the value
// before the first choice.
std::atomic<int> lastGroup{-1};
// Wider than the hint shown in the row: a search for "телефон" finds the template although the
// hint lacks that word.
constexpr std::string_view kTemplateKeywords = "Ссылка, Wi-Fi, визитка, звонок, почта, СМС, телефон";
constexpr std::string_view kTwoDimensional = "Двумерные";
constexpr std::string_view kUnsupported = " — ";

BarcodeChooser::Row TemplateRow(std::string id, bool withSubtitle) {
    BarcodeChooser::Row row;
    row.Id = std::move(id);
    row.Title = BarcodeChooser::kTemplateTitle;
    row.Hint = BarcodeChooser::kTemplateHint;
    row.Kind = "qr";
    row.Result = BarcodeChooser::kTemplateResult;
    if (withSubtitle)
        row.Subtitle = std::string(BarcodeChooser::kTemplateHint);
    return row;
}

}  // namespace

BarcodeChooser::BarcodeChooser(std::optional<std::string> current)
    : current_(std::move(current)), group_(lastGroup.load()) {
    if (current_) {
        // The remembered group is dropped for an existing barcode. The first group holding the
        // kind wins, and a kind in no group leaves -1, so the full list is shown.
        group_ = -1;
        const auto& groups = BarcodeKindGroups::Groups();
        for (size_t i = 0; i < groups.size() && group_ < 0; ++i) {
            for (std::string_view k : groups[i].Kinds) {
                if (k == *current_) {
                    group_ = static_cast<int>(i);
                    break;
                }
            }
        }
    }
}

// Fill ignores the group while a search text is set, so the text has to go for the click to take
// effect.
bool BarcodeChooser::Choose(int group) {
    group_ = group;
    if (search_.empty())
        return false;
    search_.clear();
    return true;
}

void BarcodeChooser::Chosen() const { lastGroup = group_; }

int BarcodeChooser::LastGroup() { return lastGroup.load(); }
void BarcodeChooser::SetLastGroup(int group) { lastGroup = group; }

// Ids of real groups are shifted by one against the index: 0 gives "all", 1 gives ".0" and 3 gives
// ".2".
std::string BarcodeChooser::GroupId(size_t index) {
    return index == 0 ? "author-choice.groups.all"
                      : "author-choice.groups." + std::to_string(index - 1);
}

std::string BarcodeChooser::RowId(std::string_view kind) {
    return "author-choice.options." +
           Sha256::Hex("barcode-kind|" + std::string(kind)).substr(0, 16);
}

bool BarcodeChooser::Found(std::string_view search, std::string_view title,
                           std::string_view text) {
    if (search.empty())
        return true;
    // Both sides are put in upper case before the substring search, so "qr" matches a title with
    // "QR".
    const std::string needle = TextForms::UpperInvariant(search);
    return TextForms::UpperInvariant(title).find(needle) != std::string::npos ||
           TextForms::UpperInvariant(text).find(needle) != std::string::npos;
}

BarcodeChooser::View BarcodeChooser::Fill() const {
    View view;
    const auto& groups = BarcodeKindGroups::Groups();
    view.Counts.assign(groups.size() + 1, "");
    // The template is offered only for a new barcode, and it is subject to the search like the
    // kinds.
    const bool offer = !current_ && Found(search_, kTemplateTitle, kTemplateKeywords);
    // This leading row is left out of the counts. The same template appears again in the
    // two-dimensional group, under a different id so that the two rows stay distinct.
    if (offer && (group_ == -1 || !search_.empty()))
        view.Entries.push_back({{}, 0, TemplateRow("author-choice.options.qr-template-first", true)});
    size_t total = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        std::vector<std::string_view> matching;
        for (std::string_view k : groups[i].Kinds) {
            if (Found(search_, BarcodePolicy::Title(k), BarcodeKindGroups::Hint(k)))
                matching.push_back(k);
        }
        // The group is recognised by its title text, so a changed title in BarcodeKindGroups must
        // be changed in kTwoDimensional too.
        const bool twoD = groups[i].Title == kTwoDimensional;
        // Counted for groups that are not listed as well, since their buttons still show a number.
        // Five matching kinds plus the offered template give 6.
        const size_t count = matching.size() + (twoD && offer ? 1 : 0);
        view.Counts[i + 1] = std::to_string(count);
        if (count > 0 && (!search_.empty() || group_ == -1 || group_ == static_cast<int>(i))) {
            // The smaller top gap applies only when nothing precedes the heading; after the
            // leading template row the first heading already gets 18.
            view.Entries.push_back({groups[i].Title, view.Entries.empty() ? 6 : 18, {}});
            for (std::string_view k : matching) {
                Row row;
                row.Id = RowId(k);
                row.Title = BarcodePolicy::Title(k);
                row.Hint = BarcodeKindGroups::Hint(k);
                // Kinds the engine cannot encode carry the reason after " — " in their title.
                const size_t cut = row.Title.find(kUnsupported);
                // "X — reason" becomes the title "X", and the hint gets the note instead. A title
                // that starts with the separator is kept whole, as cutting it would leave nothing.
                if (cut != std::string::npos && cut > 0) {
                    row.Title.resize(cut);
                    row.Hint += "; пока не поддерживается";
                }
                row.Kind = k;
                row.Result = k;
                row.Current = current_ && *current_ == k;
                view.Entries.push_back({{}, 0, std::move(row)});
            }
            if (twoD && offer)
                view.Entries.push_back({{}, 0, TemplateRow("author-choice.options.qr-template", false)});
        }
        total += count;
    }
    view.Counts[0] = std::to_string(total);
    if (search_.empty())
        view.Marked = static_cast<size_t>(group_ + 1);
    return view;
}

}  // namespace daduz
