/*
 * Joins a main table with other tables through shared product columns and flags rows whose barcode
 * fits different products. JoinTables drives the work: PlanJoins picks a key and an order for the
 * tables, MatchRow finds the matching rows for one main row, and the output cells are read from
 * those rows. Afterwards the claims on each barcode, from the rows and from CatalogBarcodes, go to
 * ConflictingProducts. Throughout, source 0 is the main table and join k of the plan is source k +
 * 1, so MatchedRows has one slot more than the plan.
 */
#include "data/TableJoin.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <unordered_set>

#include "core/document/DocumentFields.h"
#include "core/json/ValueRules.h"

namespace daduz {
namespace {

using K = ProductColumnKind;
using Row = TableData::Row;

// Names in insertion order with a lookup by name (names compared ordinally).
struct NamedFields {
    // `index` stores positions in this list, so items may be appended but not erased or reordered.
    ShownColumns items;
    std::unordered_map<std::string, size_t> index;

    // Null for an unknown name. The pointer leads into `items`, so an Add may invalidate it.
    const JoinField* Find(const std::string& name) const {
        const auto found = index.find(name);
        return found == index.end() ? nullptr : &items[found->second].second;
    }
    JoinField* Find(const std::string& name) {
        const auto found = index.find(name);
        return found == index.end() ? nullptr : &items[found->second].second;
    }
    // The first field under a name wins; a later Add with the same name changes nothing.
    void Add(const std::string& name, JoinField field) {
        if (index.emplace(name, items.size()).second)
            items.emplace_back(name, field);
    }
};

const Row* RowAt(const TableData& table, size_t index) {
    return index < table.Rows().size() ? &table.Rows()[index] : nullptr;
}

// Falls back to counting from 1 when the table has no number for the row: row 4 is then reported
// as 5.
int32_t SourceRow(const TableData& table, int32_t row) {
    const auto& numbers = table.SourceRows();
    return static_cast<size_t>(row) < numbers.size() ? numbers[static_cast<size_t>(row)] : row + 1;
}

bool ContainsName(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The disjoint sets behind the name groups of one barcode's claims.
class UnionFind {
  public:
    size_t Add() {
        parent_.push_back(parent_.size());
        return parent_.size() - 1;
    }
    // Points each visited node at its grandparent on the way up, which shortens the path for later
    // calls.
    size_t Root(size_t x) {
        while (parent_[x] != x) {
            parent_[x] = parent_[parent_[x]];
            x = parent_[x];
        }
        return x;
    }
    // The smaller root becomes the parent, so a parent's number is never above its child's and no
    // cycle can form.
    void Join(size_t a, size_t b) {
        a = Root(a);
        b = Root(b);
        if (a != b)
            parent_[std::max(a, b)] = std::min(a, b);
    }

  private:
    std::vector<size_t> parent_;
};

// emplace keeps the message already there, so the first conflict found for a row is the one shown,
// and the order of the checks decides which that is.
void AddConflict(std::map<int32_t, std::string>& conflicts, int32_t row, std::string message) {
    conflicts.emplace(row, std::move(message));
}

}  // namespace

// An unmatched source, a negative column or a short row all give an empty text, so the caller need
// not know whether the join succeeded.
std::string JoinField::Value(const MatchedRows& rows) const {
    if (Source < 0 || static_cast<size_t>(Source) >= rows.size())
        return {};
    const Row* row = rows[static_cast<size_t>(Source)];
    if (!row || Column < 0 || static_cast<size_t>(Column) >= row->size())
        return {};
    return (*row)[static_cast<size_t>(Column)];
}

PriceJoin::PriceJoin(const JoinSource& source, int32_t index, std::string keyName, JoinField key,
                     int32_t matchColumn, std::vector<std::string> added)
    : Table(source.Table),
      Title(source.Title),
      Id(source.Id),
      Index(index),
      KeyName(std::move(keyName)),
      Key(key),
      MatchColumn(matchColumn),
      Kind(K::None),
      AddedColumns(std::move(added)),
      Columns(source.Table) {
    // Kind describes the matched column of this table, not the key column it is compared with. It
    // stays None when there is no matched column.
    if (MatchColumn >= 0 && static_cast<size_t>(MatchColumn) < Columns.Kinds.size())
        Kind = Columns.Kinds[static_cast<size_t>(MatchColumn)];
}

std::optional<std::string> PriceJoin::SupplierColumn() const {
    if (Columns.Supplier < 0)
        return std::nullopt;
    return Table.Columns()[static_cast<size_t>(Columns.Supplier)];
}

std::string PriceJoin::GroupKey(std::string_view value, bool withSupplier,
                                std::string_view supplier) {
    // The plain value and the paired form are not interchangeable: Lookup keeps a separate index
    // for each.
    if (!withSupplier)
        return std::string(value);
    // Length-prefixed, so no cell text can pass for another pair.
    std::string key = std::to_string(value.size());
    // Value "12" with supplier "3" gives "2:123", and "1" with "23" gives "1:123"; without the
    // length both would read "123".
    key += ':';
    key += value;
    key += supplier;
    return key;
}

// Returns the positions of the rows whose cell in `column` equals the key, in row order. The index
// for a column is built on first use and kept in cache_, and the span points into it. The key has
// to be normalised already, as LookupKey does; the supplier is normalised here. An empty supplier,
// or a table without a supplier column, means no restriction by supplier.
std::span<const int32_t> PriceJoin::Lookup(const std::string& key, int32_t column,
                                           std::string_view supplier) const {
    if (key.empty())
        return {};
    const bool withSupplier = !supplier.empty() && Columns.Supplier >= 0;
    auto [slot, fresh] = cache_.try_emplace({column, withSupplier});
    Groups& groups = slot->second;
    // Groups the rows in two passes, counting first and placing second. For cells a, b, a the
    // counts are {2, 1}, Offsets {0, 2, 3} and Rows {0, 2, 1}: group a takes places 0 and 1, group
    // b place 2.
    if (fresh) {
        const bool raw = Columns.IsBarcodeColumn(column);
        const auto& rows = Table.Rows();
        groups.Keys.Reserve(rows.size());
        std::vector<int32_t> groupOf(rows.size(), -1);
        std::vector<int32_t> counts;
        for (size_t i = 0; i < rows.size(); ++i) {
            std::string value = ProductIdentity::JoinValue(&rows[i], column, raw);
            // Rows with an empty value keep groupOf at -1 and belong to no group.
            if (value.empty())
                continue;
            // A row with a blank supplier is filed under the pair of its value and an empty
            // supplier, apart from rows of the same value that name one.
            const std::string theirs =
                withSupplier ? ProductIdentity::JoinValue(&rows[i], Columns.Supplier, false)
                             : std::string();
            const int32_t id =
                groups.Keys.Insert(withSupplier ? GroupKey(value, true, theirs) : std::move(value))
                    .first;
            // Relies on new keys getting consecutive ids from 0, so an id equal to the size marks
            // a new group.
            if (static_cast<size_t>(id) == counts.size())
                counts.push_back(0);
            ++counts[static_cast<size_t>(id)];
            groupOf[i] = id;
        }
        // The extra last entry gives the final group an end, so the range below can read id + 1
        // without a special case.
        groups.Offsets.assign(counts.size() + 1, 0);
        for (size_t k = 0; k < counts.size(); ++k)
            groups.Offsets[k + 1] = groups.Offsets[k] + counts[k];
        groups.Rows.assign(static_cast<size_t>(groups.Offsets.back()), 0);
        std::vector<int32_t> next(groups.Offsets.begin(), groups.Offsets.end() - 1);
        // Going through the rows in order again keeps each group sorted by row.
        for (size_t i = 0; i < rows.size(); ++i)
            if (groupOf[i] >= 0)
                groups.Rows[static_cast<size_t>(next[static_cast<size_t>(groupOf[i])]++)] =
                    static_cast<int32_t>(i);
    }
    const int32_t id =
        groups.Keys.Find(withSupplier ? GroupKey(key, true, ProductIdentity::Key(supplier)) : key);
    if (id < 0)
        return {};
    const auto begin = static_cast<size_t>(groups.Offsets[static_cast<size_t>(id)]);
    const auto end = static_cast<size_t>(groups.Offsets[static_cast<size_t>(id) + 1]);
    return std::span<const int32_t>(groups.Rows.data() + begin, end - begin);
}

// Does not restrict anything when the variant has no marketplace or the table has no such column.
// A marketplace that is present but empty fits no row, and neither does a row whose own
// marketplace is undetermined.
bool PriceJoin::FitsMarketplace(const Row& row, const Variant& variant) const {
    if (!variant.Marketplace || Columns.Marketplaces.empty())
        return true;
    if (variant.Marketplace->empty())
        return false;
    const std::optional<std::string> theirs = Columns.Marketplace(row);
    return theirs && *theirs == *variant.Marketplace;
}

// Chooses the value to search for and the column to search in, which need not be MatchColumn. The
// key cell comes first, then what the variant knows, then other card columns and the name; a
// barcode that leads to a fitting row overrides them. An empty value means there is nothing to
// look up.
std::pair<std::string, int32_t> PriceJoin::LookupKey(const MatchedRows& rows,
                                                     const Variant& variant) const {
    const Row* keyRow = static_cast<size_t>(Key.Source) < rows.size()
                            ? rows[static_cast<size_t>(Key.Source)]
                            : nullptr;
    std::string s = ProductIdentity::JoinValue(keyRow, Key.Column, Kind == K::Barcode);
    int32_t column = MatchColumn;
    // With a blank key cell the variant stands in. It may hold values merged from tables matched
    // earlier, so the answer can change between the passes of MatchRow.
    if (s.empty()) {
        if (Kind == K::Card)
            s = ProductIdentity::CardValue(variant.Card,
                                           Table.Columns()[static_cast<size_t>(MatchColumn)]);
        else
            s = variant.Value(Kind);
        // Barcodes stay as they are, while other values are normalised, to match the way Lookup
        // builds its index.
        if (Kind != K::Barcode)
            s = ProductIdentity::Key(s);
    }
    // Only a join on Sku or card code falls back to other columns. The first card column for which
    // the variant has a value is taken.
    if (s.empty() && (Kind == K::Sku || Kind == K::Card)) {
        for (int32_t card : Columns.Cards) {
            if (card == MatchColumn)
                continue;
            std::string value = ProductIdentity::Key(ProductIdentity::CardValue(
                variant.Card, Table.Columns()[static_cast<size_t>(card)]));
            if (!value.empty()) {
                s = std::move(value);
                column = card;
                break;
            }
        }
        // The name is the last resort, when no card column gave a value either.
        if (s.empty() && Columns.Name >= 0 && Columns.Name != MatchColumn &&
            !variant.Name.empty()) {
            s = ProductIdentity::Key(variant.Name);
            column = Columns.Name;
        }
    }
    if (!variant.Barcode.empty() && !Columns.Barcodes.empty()) {
        // MatchColumn first when it is a barcode column, then the others in column order.
        const bool matchFirst = Columns.IsBarcodeColumn(MatchColumn);
        // One extra step makes room for MatchColumn at the front. With barcode columns {2, 5} and
        // MatchColumn 5 the steps give 5, 2, 5, and the last is skipped as already tried.
        for (size_t k = 0; k < Columns.Barcodes.size() + (matchFirst ? 1 : 0); ++k) {
            const int32_t b =
                matchFirst ? (k == 0 ? MatchColumn : Columns.Barcodes[k - 1]) : Columns.Barcodes[k];
            if (matchFirst && k > 0 && b == MatchColumn)
                continue;
            // For a join on the barcode itself the matched column is returned at once, whether or
            // not a row is found there.
            if (Kind == K::Barcode && b == MatchColumn)
                return {variant.Barcode, b};
            for (int32_t r : Lookup(variant.Barcode, b, variant.Supplier)) {
                const Row& row = Table.Rows()[static_cast<size_t>(r)];
                // A barcode is preferred only if at least one of its rows also fits the variant;
                // otherwise the key found above stays in force.
                if (FitsMarketplace(row, variant) && Columns.FitsRow(row, b, variant, false))
                    return {variant.Barcode, b};
            }
        }
        // No fitting row exists at this point, but returning the barcode still matters: JoinTables
        // repeats the lookup without the supplier and can report a conflict if the barcode is
        // present.
        if (s.empty() && !Columns.Barcodes.empty())
            return {variant.Barcode, Columns.Barcodes.front()};
    }
    return {s, column};
}

// Returns the fitting rows in table order, at most `limit` of them. The pointers lead into the
// rows of Table and own nothing.
std::vector<const Row*> PriceJoin::Candidates(const MatchedRows& rows, const Variant& variant,
                                              size_t limit) const {
    const auto [key, column] = LookupKey(rows, variant);
    // The name is compared as well when the row was not found through a barcode, the Sku or a card
    // column.
    const bool withName =
        !Columns.IsBarcodeColumn(column) && column != Columns.Sku && !Columns.IsCardColumn(column);
    std::vector<const Row*> out;
    for (int32_t r : Lookup(key, column, variant.Supplier)) {
        if (out.size() >= limit)
            break;
        const Row& row = Table.Rows()[static_cast<size_t>(r)];
        if (FitsMarketplace(row, variant) && Columns.FitsRow(row, column, variant, withName))
            out.push_back(&row);
    }
    return out;
}

// Decides the order of the joins and where each output column is read from. `all` holds every
// reachable column and serves to find keys; `shown` holds the columns of the result. Sources that
// share no usable column are left out of the plan without an error.
JoinPlan TableJoin::PlanJoins(const TableData& main, const std::vector<std::string>& visible,
                              const std::vector<JoinSource>& sources) {
    NamedFields all;
    const auto& mainColumns = main.Columns();
    for (size_t i = 0; i < mainColumns.size(); ++i)
        all.Add(mainColumns[i], {0, static_cast<int32_t>(i)});
    // Membership is taken from `visible`, but the order follows the main table.
    const std::unordered_set<std::string> visibleSet(visible.begin(), visible.end());
    NamedFields shown;
    for (const auto& [name, field] : all.items)
        if (visibleSet.count(name))
            shown.Add(name, field);

    std::vector<const JoinSource*> pending;
    for (const JoinSource& source : sources)
        pending.push_back(&source);
    JoinPlan result;
    std::vector<PriceJoin>& plan = result.Plan;

    // Takes one table per round, because its columns may become the key for the next. A table that
    // shares nothing with the main one can thus be joined through another. The loop ends when no
    // remaining table has a key.
    while (!pending.empty()) {
        std::vector<std::string> names;
        names.reserve(all.items.size());
        for (const auto& item : all.items)
            names.push_back(item.first);
        std::vector<std::optional<std::string>> keys;
        for (const JoinSource* source : pending)
            keys.push_back(JoinColumn(names, source->Table));
        const auto isSku = [](const std::optional<std::string>& key) {
            return key && ProductIdentity::ColumnIdentity(*key) == K::Sku;
        };
        const auto allIdentity = [](const TableData& table) {
            for (const std::string& name : table.Columns())
                if (ProductIdentity::ColumnIdentity(name) == K::None)
                    return false;
            return true;
        };
        // Picks in three steps, by source order within each: a Sku key in a table of nothing but
        // identity columns, then any Sku key, then any key. If the first table joins on a name,
        // the second on Sku with a price column and the third on Sku with identity columns only,
        // they are taken third, second, first, provided the keys do not change meanwhile.
        std::optional<size_t> picked;
        for (size_t i = 0; i < pending.size() && !picked; ++i)
            if (isSku(keys[i]) && allIdentity(pending[i]->Table))
                picked = i;
        for (size_t i = 0; i < pending.size() && !picked; ++i)
            if (isSku(keys[i]))
                picked = i;
        for (size_t i = 0; i < pending.size() && !picked; ++i)
            if (keys[i])
                picked = i;
        if (!picked)
            break;

        // Refers to the element of `sources`, not to the entry in `pending`, so the erase below
        // leaves it valid.
        const JoinSource& source = *pending[*picked];
        const std::string key = *keys[*picked];
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(*picked));
        // The shown column is preferred as the key, since it may have been moved to another table
        // than the one in `all`. The fallback always finds the name, because the keys were chosen
        // from the names of `all`.
        const JoinField* keyShown = shown.Find(key);
        const JoinField keyField = keyShown ? *keyShown : *all.Find(key);
        const int32_t match = MatchingColumn(source.Table, key);
        const auto index = static_cast<int32_t>(plan.size() + 1);
        std::vector<std::string> added;
        const std::unordered_set<std::string> sourceVisible(source.Columns.begin(),
                                                            source.Columns.end());
        const auto& columns = source.Table.Columns();
        for (size_t c = 0; c < columns.size(); ++c) {
            const auto i = static_cast<int32_t>(c);
            const std::string& name = columns[c];
            // Hidden columns are registered too, so they can serve as keys for later tables. The
            // first table to bring a name keeps it here.
            if (i != match && !all.Find(name))
                all.Add(name, {index, i});
            if (!sourceVisible.count(name))
                continue;
            JoinField* at = shown.Find(name);
            // The matched column would repeat the key, so it is not shown a second time under a
            // name already taken.
            if (i == match && at)
                continue;
            if (at) {
                if (at->Source == 0)
                    continue;
                // A name taken by the main table stays there. One taken by an earlier join moves
                // to this table only if it was just that join's matched column; a real data column
                // keeps its place.
                if (at->Column == plan[static_cast<size_t>(at->Source - 1)].MatchColumn) {
                    *at = {index, i};
                    added.push_back(name);
                }
                continue;
            }
            shown.Add(name, {index, i});
            added.push_back(name);
        }
        plan.emplace_back(source, index, key, keyField, match, std::move(added));
    }

    // Runs after the loop, because columns may have moved between tables until the last join was
    // planned.
    for (PriceJoin& join : plan) {
        std::vector<std::string> kept;
        // Drops the names that a later join took over, so that a column is credited to one table.
        for (const std::string& name : join.AddedColumns) {
            const JoinField* at = shown.Find(name);
            if (at && at->Source == join.Index)
                kept.push_back(name);
        }
        join.AddedColumns = std::move(kept);
        if (const auto supplier = join.SupplierColumn()) {
            const JoinField* at = shown.Find(*supplier);
            if (!at)
                at = all.Find(*supplier);
            // Records which table supplies the supplier, so that MatchRow can wait for that
            // table's row before searching this one.
            if (at && at->Source != join.Index)
                join.SupplierSource = at->Source;
        }
        if (const JoinField* at = shown.Find(join.KeyName); at && !(*at == join.Key)) {
            // Follow the keys back; a key never comes to depend on its own join.
            int32_t s = at->Source;
            // Suppose join 1 could take its key from join 2. If join 2 is keyed on the main table,
            // the walk goes 2, 0 and the key is adopted; if join 2 is keyed on join 1, it goes 2,
            // 1 and join 1 keeps its old key. The step count stops the walk if the keys of other
            // joins run in a circle.
            for (size_t steps = 0; s != 0 && s != join.Index && steps <= plan.size(); ++steps)
                s = plan[static_cast<size_t>(s - 1)].Key.Source;
            if (s == 0)
                join.Key = *at;
        }
    }
    result.Shown = std::move(shown.items);
    return result;
}

// Finds at most one row per joined table for one main row and merges what those rows tell into the
// variant. A slot stays null when the table had no candidate or several.
std::pair<MatchedRows, Variant> TableJoin::MatchRow(const std::vector<PriceJoin>& plan,
                                                    const Row& row, Variant variant) {
    MatchedRows rows(plan.size() + 1, nullptr);
    rows[0] = &row;
    bool matched = true;
    // Passes repeat because a new match can supply a key or a detail that settles another join.
    // Each further pass needs a newly filled slot, so the loop ends after at most plan.size() + 1
    // passes.
    while (matched) {
        matched = false;
        for (const PriceJoin& join : plan) {
            // Skips joins that are settled already and those whose key or supplier comes from a
            // table not matched yet; a later pass returns to them.
            if (rows[static_cast<size_t>(join.Index)] ||
                !rows[static_cast<size_t>(join.Key.Source)] ||
                (join.SupplierSource != 0 && !rows[static_cast<size_t>(join.SupplierSource)]))
                continue;
            // Two candidates are enough to know that the match is not unique.
            const auto candidates = join.Candidates(rows, variant, 2);
            if (candidates.size() != 1)
                continue;
            rows[static_cast<size_t>(join.Index)] = candidates.front();
            const Variant v = join.Columns.Read(*candidates.front());
            // With equal barcodes the name in the joined table replaces the row's own. The test
            // precedes FillFrom, so a barcode merged from this same row cannot satisfy it.
            if (!variant.Barcode.empty() && variant.Barcode == v.Barcode && !v.Name.empty())
                variant.Name = v.Name;
            variant.FillFrom(v);
            matched = true;
        }
    }
    return {std::move(rows), std::move(variant)};
}

// Lists for each barcode the products that the joined tables attach to it. Claims come straight
// from rows that hold a barcode, and also from rows without one, which are matched against the
// other tables to find theirs.
TableJoin::Catalogue TableJoin::CatalogBarcodes(const std::vector<JoinSource>& sources) {
    Catalogue catalogue;
    // Claims of one barcode are distinct. Most barcodes have a claim or two, compared
    // directly; a barcode with many gets an index by hash.
    constexpr size_t kIndexed = 8;
    std::unordered_map<std::string, std::unordered_multimap<size_t, size_t>> seen;
    const auto claim = [&](Variant variant, const std::string& title) {
        if (variant.Barcode.empty())
            return;
        auto [slot, fresh] = catalogue.try_emplace(variant.Barcode);
        std::vector<BarcodeClaim>& claims = slot->second;
        // The same product from two tables counts as two claims, because the title is part of the
        // comparison.
        const auto same = [&](const BarcodeClaim& known) {
            return known.Source == title && known.Product == variant;
        };
        if (claims.size() < kIndexed) {
            if (std::any_of(claims.begin(), claims.end(), same))
                return;
            claims.push_back(BarcodeClaim{std::move(variant), title, -1});
            return;
        }
        const auto hashOf = [](const BarcodeClaim& c) {
            return c.Product.Hash() ^ std::hash<std::string>{}(c.Source);
        };
        auto [found, first] = seen.try_emplace(variant.Barcode);
        auto& index = found->second;
        // The index is built from the eight claims present when the next one arrives. After that
        // each accepted claim has to enter both the list and the index.
        if (first)
            for (size_t k = 0; k < claims.size(); ++k)
                index.emplace(hashOf(claims[k]), k);
        // Has to be the same formula as hashOf, and has to be computed before the variant is moved
        // into the list.
        const size_t hash = variant.Hash() ^ std::hash<std::string>{}(title);
        const auto [from, to] = index.equal_range(hash);
        for (auto it = from; it != to; ++it)
            if (same(claims[it->second]))
                return;
        // claims.size() is the position the claim is about to get, so this line stands before the
        // push_back.
        index.emplace(hash, claims.size());
        claims.push_back(BarcodeClaim{std::move(variant), title, -1});
    };
    for (const JoinSource& source : sources) {
        const VariantColumns columns(source.Table);
        for (const Row& row : source.Table.Rows())
            for (Variant& v : columns.Claims(row))
                claim(std::move(v), source.Title);
        // A table with none of these columns offers nothing to find a barcode by, so the costly
        // matching below is skipped.
        if (!columns.Has(K::Sku) && !columns.Has(K::Card) && !columns.Has(K::Name) &&
            !columns.Has(K::Size) && !columns.Has(K::Color))
            continue;
        std::vector<JoinSource> others;
        bool anyBarcodes = false;
        for (const JoinSource& other : sources) {
            if (other.Id == source.Id)
                continue;
            others.push_back(other);
            anyBarcodes = anyBarcodes || VariantColumns(other.Table).Has(K::Barcode);
        }
        if (!anyBarcodes)
            continue;
        // Here the source plays the main table, with all its columns visible and the other tables
        // as its sources.
        const JoinPlan planned = PlanJoins(source.Table, source.Table.Columns(), others);
        std::vector<const PriceJoin*> kept;
        // Only joins with barcode columns can add claims, but MatchRow below still gets the whole
        // plan, since a table without barcodes may be the link to one that has them.
        for (const PriceJoin& join : planned.Plan)
            if (!join.Columns.Barcodes.empty())
                kept.push_back(&join);
        if (kept.empty())
            continue;
        for (const Row& row : source.Table.Rows()) {
            Variant variant = columns.Read(row);
            // Rows with a barcode of their own were already claimed in the first loop.
            if (!variant.Barcode.empty())
                continue;
            const auto [rows, merged] = MatchRow(planned.Plan, row, std::move(variant));
            for (const PriceJoin* join : kept) {
                std::vector<const Row*> found;
                // Without a unique match every candidate counts, so an ambiguous row adds a claim
                // for each barcode it might have.
                if (const Row* matched = rows[static_cast<size_t>(join->Index)])
                    found.push_back(matched);
                else
                    found = join->Candidates(rows, merged);
                for (const Row* r : found)
                    for (const Variant& c : join->Columns.Claims(*r))
                        claim(Variant::Fill(merged, c), join->Title);
            }
        }
    }
    return catalogue;
}

ClaimConflict TableJoin::ConflictingClaims(const std::vector<BarcodeClaim>& claims) {
    std::vector<const Variant*> products;
    products.reserve(claims.size());
    for (const BarcodeClaim& claim : claims)
        products.push_back(&claim.Product);
    return ConflictingProducts(products);
}

// Looks for two claims that cannot be one product and returns their positions in the list. The
// first check adds the claims up one after another and stops at the first that does not fit; the
// second looks for names that nothing ties together.
ClaimConflict TableJoin::ConflictingProducts(const std::vector<const Variant*>& claims) {
    if (claims.empty())
        return {};
    Variant merged = *claims.front();
    bool anyName = false;
    std::optional<std::string_view> onlyName;
    bool oneName = true;
    for (size_t i = 0; i < claims.size(); ++i) {
        const Variant& product = *claims[i];
        if (!Variant::Fits(merged, product, false)) {
            // Looks for an earlier claim that clashes by itself. The clash may come only from
            // several claims taken together; then x stays i and both positions name the same
            // claim.
            size_t x = i;
            for (size_t j = 0; j < i; ++j)
                if (!Variant::Fits(*claims[j], product, false)) {
                    x = j;
                    break;
                }
            return {true, x, i};
        }
        merged.FillFrom(product);
        if (!product.Name.empty()) {
            anyName = true;
            const std::string_view name = ProductIdentity::Trim(product.Name);
            if (!onlyName)
                onlyName = name;
            else if (oneName && *onlyName != name &&
                     !ProductIdentity::SameIgnoringCase(*onlyName, name))
                oneName = false;
        }
    }
    // One name (up to case and outer spaces) makes one group: nothing to link.
    if (!anyName || oneName)
        return {};

    // Name groups in order of first appearance, linked through shared articles and card
    // codes. The groups tied to the first one form its connected component; one union
    // over the links finds it in near-linear time however many names one barcode has.
    std::unordered_map<std::string, size_t> groupOf;
    // Claim positions by group number, parallel to groupNode, for reporting a group by the claim
    // that opened it.
    std::vector<size_t> firstClaim;
    UnionFind sets;
    std::unordered_map<std::string, size_t> linkNode;
    // Links get nodes in the same structure as the name groups, so two groups that share a link
    // end up under one root without being compared with each other.
    const auto node = [&](const std::string& link) {
        auto [slot, fresh] = linkNode.try_emplace(link, 0);
        if (fresh)
            slot->second = sets.Add();
        return slot->second;
    };
    std::vector<size_t> groupNode;
    for (size_t i = 0; i < claims.size(); ++i) {
        const Variant& product = *claims[i];
        if (product.Name.empty())
            continue;
        // The number offered for a new group is its future position in groupNode, which holds as
        // long as both lists below grow together.
        auto [slot, fresh] =
            groupOf.try_emplace(ProductIdentity::Key(product.Name), groupNode.size());
        if (fresh) {
            groupNode.push_back(sets.Add());
            firstClaim.push_back(i);
        }
        const size_t group = groupNode[slot->second];
        if (!product.Sku.empty()) {
            const std::string sku = ProductIdentity::Key(product.Sku);
            if (!sku.empty())
                sets.Join(group, node("SKU" + sku));
        }
        for (const auto& [header, value] : ProductIdentity::Cards(product.Card)) {
            std::string link = header;
            link += ProductIdentity::kUnit;
            link += ProductIdentity::Key(value);
            sets.Join(group, node(link));
        }
    }
    if (groupNode.size() < 2)
        return {};
    const size_t root = sets.Root(groupNode.front());
    // One group outside the set of the first is enough for a conflict; the first claims of both
    // groups are returned.
    for (size_t g = 1; g < groupNode.size(); ++g)
        if (sets.Root(groupNode[g]) != root)
            return {true, firstClaim.front(), firstClaim[g]};
    return {};
}

// Builds one output row per main row, in the same order, so row numbers mean the same in the main
// table, the output, the conflicts and `products`. Cells are filled first; conflicting barcodes
// are cleared in a second pass, once the claims of all rows are known.
JoinResult TableJoin::JoinTables(const TableData& main, const std::vector<std::string>& visible,
                                 const std::vector<JoinSource>& sources) {
    JoinPlan planned = PlanJoins(main, visible, sources);
    const std::vector<PriceJoin>& plan = planned.Plan;
    const ShownColumns& shown = planned.Shown;
    const VariantColumns columns(main);

    // Valid only when the shown columns come from the main table, because it looks at the column
    // number and ignores the source. If they are all there in their original order, the main table
    // itself is returned and keeps its identity. With nothing shown, Project throws.
    const auto visibleOrder = [&]() {
        bool whole = shown.size() == main.Columns().size();
        std::vector<int32_t> indices;
        for (size_t k = 0; k < shown.size(); ++k) {
            indices.push_back(shown[k].second.Column);
            whole = whole && shown[k].second.Column == static_cast<int32_t>(k);
        }
        return whole ? main : main.Project(indices);
    };
    JoinResult result{main, {}};
    // Without sources and barcode columns there is nothing to match or withhold, so the rows are
    // not rebuilt.
    if (sources.empty() && columns.Barcodes.empty()) {
        result.Table = visibleOrder();
        return result;
    }
    for (const PriceJoin& join : plan)
        for (const std::string& name : join.AddedColumns)
            result.JoinMap[name] = join.Id;

    // Starts from the conflicts the main table already has; AddConflict does not replace them.
    std::map<int32_t, std::string> conflicts = main.JoinConflicts();
    std::map<std::pair<int32_t, int32_t>, std::string> withheld;
    // Barcode → its row claims in row order (row, source title); every claim of row i is
    // for the row's merged product, kept once per row.
    KeyIndex barcodeOrder;
    barcodeOrder.Reserve(main.Rows().size());
    std::vector<std::vector<std::pair<int32_t, const std::string*>>> barcodes;
    // One merged product per main row, looked up later by the row number in a claim.
    std::vector<Variant> products;
    products.reserve(main.Rows().size());
    // Static because the claims store pointers to their titles. The other titles belong to the
    // plan, which does not change after this point.
    static const std::string kMain;
    const Catalogue catalogue = CatalogBarcodes(sources);

    std::vector<ProductColumnKind> kinds;
    std::vector<size_t> shownBarcodes;
    for (size_t k = 0; k < shown.size(); ++k) {
        kinds.push_back(ProductIdentity::ColumnIdentity(shown[k].first));
        if (kinds.back() == K::Barcode)
            shownBarcodes.push_back(k);
    }

    bool dropSupplier = false;
    // When the main supplier column is hidden and a joined table's is shown instead, the row's own
    // supplier is dropped, so that it does not narrow the lookups. A supplier column that is
    // itself the matched column does not count.
    if (columns.Supplier >= 0 &&
        !ContainsName(visible, main.Columns()[static_cast<size_t>(columns.Supplier)])) {
        for (const PriceJoin& join : plan) {
            if (join.Columns.Supplier < 0 || join.Columns.Supplier == join.MatchColumn)
                continue;
            for (const auto& [name, field] : shown)
                if (field.Source == join.Index && field.Column == join.Columns.Supplier)
                    dropSupplier = true;
        }
    }

    const auto& mainRows = main.Rows();
    std::vector<Row> output;
    output.reserve(mainRows.size());
    for (size_t r = 0; r < mainRows.size(); ++r) {
        const auto i = static_cast<int32_t>(r);
        const Row& row = mainRows[r];
        const int32_t n = SourceRow(main, i);
        Variant variant = columns.Read(row);
        if (dropSupplier)
            variant.Supplier.clear();
        auto [rows, merged] = MatchRow(plan, row, std::move(variant));

        const auto enroll = [&](const std::string& barcode, const std::string& source) {
            if (barcode.empty())
                return;
            const int32_t id = barcodeOrder.Insert(barcode).first;
            if (static_cast<size_t>(id) == barcodes.size())
                barcodes.emplace_back();
            auto& claims = barcodes[static_cast<size_t>(id)];
            // Rows are enrolled in increasing order, so looking at the last claim is enough to
            // keep one per row. A later source replaces the title: a barcode of row 3 seen first
            // in the main table and then in a joined one leaves a single claim with the joined
            // table's title.
            if (!claims.empty() && claims.back().first == i)
                claims.back().second = &source;
            else
                claims.emplace_back(i, &source);
        };
        enroll(merged.Barcode, kMain);
        for (int32_t b : columns.Barcodes)
            enroll(ProductIdentity::JoinValue(&row, b, true), kMain);

        for (const PriceJoin& join : plan) {
            const auto [key, column] = join.LookupKey(rows, merged);
            const Row* matched = rows[static_cast<size_t>(join.Index)];
            // Barcodes of all candidates are enrolled when the match is not unique, so an
            // unsettled row still takes part in the conflict check.
            if (!join.Columns.Barcodes.empty()) {
                std::vector<const Row*> found;
                if (matched)
                    found.push_back(matched);
                else
                    found = join.Candidates(rows, merged);
                for (const Row* f : found)
                    for (int32_t b : join.Columns.Barcodes)
                        enroll(ProductIdentity::JoinValue(f, b, true), join.Title);
            }
            if (!matched) {
                // Asks the user only if the key occurs in the table when the supplier is ignored.
                // A key that is absent altogether is no conflict: the row simply gets no values
                // from that table.
                if (!join.Lookup(key, column, {}).empty())
                    AddConflict(conflicts, i,
                                "Строка " + std::to_string(n) + ": уточните соответствие для «" +
                                    key + "» в таблице «" + join.Title + "».");
            } else if (column == join.MatchColumn) {
                // The column shown under the key's name may be read from another table than the
                // key itself, where PlanJoins could not switch the key. The two values then have
                // to agree, or the row would show one key and be matched by another.
                for (const auto& [name, field] : shown) {
                    if (name != join.KeyName || field == join.Key)
                        continue;
                    const Row* at = static_cast<size_t>(field.Source) < rows.size()
                                        ? rows[static_cast<size_t>(field.Source)]
                                        : nullptr;
                    if (ProductIdentity::JoinValue(at, field.Column, join.Kind == K::Barcode) !=
                        key)
                        AddConflict(conflicts, i,
                                    "Строка " + std::to_string(n) + ": значение «" + join.KeyName +
                                        "» расходится с ключом таблицы «" + join.Title + "».");
                    break;
                }
            }
        }

        Row out;
        out.reserve(shown.size());
        for (size_t k = 0; k < shown.size(); ++k) {
            std::string cell = shown[k].second.Value(rows);
            // A blank identity cell is filled from the merged product, so a size known only from a
            // joined table still appears. Blank cells of other columns stay blank.
            if (kinds[k] != K::None && ProductIdentity::IsBlank(cell))
                cell = kinds[k] == K::Card ? ProductIdentity::CardValue(merged.Card, shown[k].first)
                                           : merged.Value(kinds[k]);
            out.push_back(std::move(cell));
        }
        output.push_back(std::move(out));
        // Moves the product away, so it has to follow the cells that read from it.
        products.push_back(std::move(merged));
    }

    std::vector<const Variant*> claims;
    for (size_t id = 0; id < barcodes.size(); ++id) {
        const std::string& barcode = barcodeOrder.Key(static_cast<int32_t>(id));
        const auto& rowClaims = barcodes[id];
        const auto found = catalogue.find(barcode);
        const std::vector<BarcodeClaim>* tables =
            found == catalogue.end() ? nullptr : &found->second;
        // A single claim has nothing to disagree with.
        if (rowClaims.size() + (tables ? tables->size() : 0) < 2)
            continue;
        claims.clear();
        // Row claims go first and table claims after them; rowOf and titleOf below decode a
        // position by that order. With 2 row claims, position 3 is the second table claim.
        for (const auto& [row, source] : rowClaims)
            claims.push_back(&products[static_cast<size_t>(row)]);
        if (tables)
            for (const BarcodeClaim& claim : *tables)
                claims.push_back(&claim.Product);
        const ClaimConflict conflict = ConflictingProducts(claims);
        if (!conflict.Found)
            continue;
        // A claim's main row, -1 for one of the tables alone, and its table's title.
        const auto rowOf = [&](size_t k) { return k < rowClaims.size() ? rowClaims[k].first : -1; };
        const auto titleOf = [&](size_t k) -> const std::string& {
            return k < rowClaims.size() ? *rowClaims[k].second
                                        : (*tables)[k - rowClaims.size()].Source;
        };
        const int32_t a = rowOf(conflict.First);
        const int32_t b = rowOf(conflict.Second);
        // Two main rows are named by their source numbers. Otherwise the message names the table
        // behind a claim that has no main row.
        const bool both = a >= 0 && b >= 0;
        const std::string what =
            both ? "строки " + std::to_string(SourceRow(main, a)) + ", " +
                       std::to_string(SourceRow(main, b))
                 : "таблица «" + titleOf(a == -1 ? conflict.First : conflict.Second) + "»";
        // Marks every row that claims the barcode, not just the two in the message, because none
        // of them can be trusted to mean one product.
        for (const auto& [r, source] : rowClaims) {
            const std::string where =
                both && !source->empty() ? " в таблице «" + *source + "»" : std::string();
            AddConflict(conflicts, r,
                        "Строка " + std::to_string(SourceRow(main, r)) + ": штрихкод «" + barcode +
                            "»" + where + " подходит разным вариантам (" + what + ").");
            Row& out = output[static_cast<size_t>(r)];
            for (size_t k : shownBarcodes) {
                // Clears the cell and remembers its text under the row and output column, so that
                // WithWithheldCells can put it back. Other barcodes in the same row remain.
                if (out[k] == barcode) {
                    out[k].clear();
                    withheld[{r, static_cast<int32_t>(k)}] = barcode;
                }
            }
        }
    }

    auto rows = std::make_shared<const std::vector<Row>>(std::move(output));
    auto sharedConflicts = std::make_shared<const TableData::ConflictMap>(std::move(conflicts));
    auto sharedWithheld = std::make_shared<const TableData::CellMap>(std::move(withheld));
    const bool mainOnly = std::all_of(shown.begin(), shown.end(),
                                      [](const auto& item) { return item.second.Source == 0; });
    // With main columns only, the result keeps the sheet, the import options and the link to the
    // columns as read; a mixed table below has no single source to describe and leaves them empty.
    if (mainOnly) {
        result.Table = visibleOrder().WithJoin(rows, sharedConflicts, sharedWithheld);
        return result;
    }
    TableData::Texts names;
    for (const auto& item : shown)
        names.push_back(item.first);
    // The null row list is a placeholder that WithJoin replaces. The main table's row numbers
    // still apply, since the rows correspond one to one.
    result.Table = TableData(std::make_shared<const TableData::Texts>(std::move(names)), nullptr,
                             main.SharedSourceRows(), 0, {}, nullptr, nullptr, std::nullopt, 0)
                       .WithJoin(rows, sharedConflicts, sharedWithheld);
    return result;
}

// Picks the candidate by which the table can be joined, or none. A candidate qualifies by its
// normalised name, by a shared kind, or, for a card column, by the same card header.
std::optional<std::string> TableJoin::JoinColumn(const std::vector<std::string>& candidates,
                                                 const TableData& table) {
    std::unordered_set<std::string> names;
    std::set<K> kinds;
    std::unordered_set<std::string> headers;
    for (const std::string& column : table.Columns()) {
        names.insert(ProductIdentity::Key(column));
        const K kind = ProductIdentity::ColumnIdentity(column);
        // Card and None are kept out of `kinds`: two card columns may hold different codes, and
        // two unknown columns have nothing in common but being unknown.
        if (kind == K::Card)
            headers.insert(ProductIdentity::CardHeader(column));
        else if (kind != K::None)
            kinds.insert(kind);
    }
    std::vector<std::pair<size_t, K>> qualifying;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const K kind = ProductIdentity::ColumnIdentity(candidates[i]);
        if (names.count(ProductIdentity::Key(candidates[i])) || kinds.count(kind) ||
            (kind == K::Card && headers.count(ProductIdentity::CardHeader(candidates[i]))))
            qualifying.emplace_back(i, kind);
    }
    const auto first = [&](auto test) -> std::optional<std::string> {
        for (const auto& [i, kind] : qualifying)
            if (test(kind))
                return candidates[i];
        return std::nullopt;
    };
    // Tried in order of preference; within one test the earliest candidate wins. If a barcode and
    // a name column both qualify, the name is taken even when the barcode stands first.
    for (const auto& test : std::initializer_list<bool (*)(K)>{
             [](K k) { return k == K::Sku; },
             [](K k) { return k == K::Card; },
             [](K k) { return k == K::Name; },
             [](K k) {
                 return k != K::Size && k != K::Color && k != K::Barcode && k != K::Marketplace;
             },
             [](K k) { return k == K::Size || k == K::Color; },
             [](K k) { return k == K::Barcode; },
             [](K) { return true; },
         })
        if (auto found = first(test))
            return found;
    return std::nullopt;
}

// Prefers a column of the same normalised name and falls back to the first of the same kind, with
// card columns also needing the same header. These are the tests of JoinColumn, so a key it
// returned for this table finds a column here; otherwise the result may be -1.
int32_t TableJoin::MatchingColumn(const TableData& table, std::string_view name) {
    const auto& columns = table.Columns();
    const std::string key = ProductIdentity::Key(name);
    for (size_t i = 0; i < columns.size(); ++i)
        if (ProductIdentity::Key(columns[i]) == key)
            return static_cast<int32_t>(i);
    const K kind = ProductIdentity::ColumnIdentity(name);
    if (kind == K::None)
        return -1;
    const std::string header = kind == K::Card ? ProductIdentity::CardHeader(name) : std::string();
    for (size_t i = 0; i < columns.size(); ++i) {
        if (ProductIdentity::ColumnIdentity(columns[i]) != kind)
            continue;
        if (kind != K::Card || ProductIdentity::CardHeader(columns[i]) == header)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Each column name gets an entry, with an empty text when the row does not exist or is too short.
// For a repeated name the first column counts.
std::map<std::string, std::string> TableJoin::RowValues(const TableData& table, int32_t row) {
    std::map<std::string, std::string> values;
    const Row* cells = row >= 0 ? RowAt(table, static_cast<size_t>(row)) : nullptr;
    const auto& columns = table.Columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        std::string cell = cells && i < cells->size() ? (*cells)[i] : std::string();
        values.try_emplace(columns[i], std::move(cell));
    }
    return values;
}

JsonValue TableJoin::WithRow(const JsonValue& label, const TableData& table, int32_t row) {
    const Row* cells = row >= 0 ? RowAt(table, static_cast<size_t>(row)) : nullptr;
    const auto& columns = table.Columns();
    // The callback gives a text only for a variable bound to a column this table has. It answers
    // nullopt for other variables, for an unknown column and when the row does not exist.
    std::optional<JsonValue> fixed =
        DocumentFields::Fix(label, [&](const JsonValue& variable) -> std::optional<std::string> {
            if (!cells || !DocumentFields::IsColumn(variable))
                return std::nullopt;
            const JsonValue* column = variable.Find("column");
            if (!column || !column->IsString())
                return std::nullopt;
            const auto at = std::find(columns.begin(), columns.end(), column->AsString());
            if (at == columns.end())
                return std::nullopt;
            const auto index = static_cast<size_t>(at - columns.begin());
            // A row shorter than the header gives an empty text here, not nullopt, because the
            // column itself is known.
            return index < cells->size() ? (*cells)[index] : std::string();
        });
    return fixed ? std::move(*fixed) : label;
}

// Lists each column name once, in the order the variables first mention it. A null label gives an
// empty list.
std::vector<std::string> TableJoin::ColumnsUsed(const JsonValue* label) {
    std::vector<std::string> out;
    if (!label)
        return out;
    for (const JsonValue* variable : DocumentFields::List(*label)) {
        if (!DocumentFields::IsColumn(*variable))
            continue;
        const JsonValue* column = variable->Find("column");
        if (column && column->IsString() && !ContainsName(out, column->AsString()))
            out.push_back(column->AsString());
    }
    return out;
}

}  // namespace daduz
