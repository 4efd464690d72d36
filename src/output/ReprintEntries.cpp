/*
 * Builds the rows of the print history and finds the name this computer goes by. Local turns the
 * store's own jobs into rows, and AddPool then appends codes printed elsewhere, using Digest to
 * recognise those the local rows already hold. Both finish through Newest, so callers get a sorted
 * list. Separately, ComputerName reads a machine-info text through PrettyHostname and Unquote, and
 * falls back to the host name.
 */
#include "output/ReprintEntries.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "codes/HonestCodeStore.h"
#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/base/TextForms.h"

namespace daduz {
namespace {

// The value of a shell-style assignment: quoted with " (backslash escapes), ' (taken as it
// stands) or bare (backslash escapes, up to white space).
std::string Unquote(std::string_view value) {
    std::string out;
    if (!value.empty() && value.front() == '\'') {
        // Without a closing quote the rest of the value is taken.
        const size_t end = value.find('\'', 1);
        return std::string(value.substr(1, end == std::string_view::npos ? end : end - 1));
    }
    const bool quoted = !value.empty() && value.front() == '"';
    for (size_t i = quoted ? 1 : 0; i < value.size(); ++i) {
        const char c = value[i];
        // The escaped character is taken literally, so `"Desk \"A\""` gives `Desk "A"` and `\n`
        // gives a plain n. A backslash at the very end has nothing to escape and is kept.
        if (c == '\\' && i + 1 < value.size()) {
            out += value[++i];
        } else if (quoted && c == '"') {
            break;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            break;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::vector<ReprintEntry> ReprintEntries::Local(std::vector<ReprintJob> jobs) {
    std::vector<ReprintEntry> entries;
    entries.reserve(jobs.size());
    for (ReprintJob& job : jobs) entries.push_back({std::move(job), std::nullopt});
    Newest(entries);
    return entries;
}

void ReprintEntries::AddPool(
    std::vector<ReprintEntry>& entries, const ReprintPoolView& pool,
    const std::function<std::optional<std::string>(const std::string&)>& nameOf) {
    // Digests are compared because a pool code carries only its key, not the code itself. With a
    // salt that does not read this set stays empty, and only OwnStation and repeated keys filter
    // the list.
    std::set<std::string, std::less<>> known;
    if (pool.Pooled) {
        for (const ReprintEntry& entry : entries)
            for (const ReprintDaduz& label : entry.Job.Labels)
                for (const auto& [field, code] : label.Codes)
                    if (auto digest = Digest(pool.Salt, code)) known.insert(std::move(*digest));
    }
    std::set<std::string, std::less<>> added;
    for (const ReprintPoolCode& code : pool.Printed) {
        // The insert comes last so that it records only keys that become rows; of several codes
        // with one key the first in pool order wins.
        if (code.OwnStation || known.contains(code.Key) || !added.insert(code.Key).second) continue;
        ReprintEntry entry;
        entry.Job.Id = "pool-" + code.Key;
        std::optional<std::string> name = nameOf ? nameOf(code.Gtin) : std::nullopt;
        entry.Job.Title = name && !name->empty() ? *name : code.Gtin;
        entry.Job.At = code.At;
        ReprintDaduz label;
        label.Position = 1;
        label.At = code.At;
        entry.Job.Labels.push_back(std::move(label));
        entry.Job.Total = 1;
        entry.Shared = code;
        entries.push_back(std::move(entry));
    }
    // Pool rows were appended behind the local ones, so the stable sort leaves a local job first
    // when times are equal.
    Newest(entries);
}

std::optional<std::string> ReprintEntries::Digest(std::string_view salt, std::string_view code) {
    try {
        return HonestCodeStore::PoolDigest(salt, HonestCodeStore::StoredKey(code));
    } catch (const InvalidDataError&) {
        return std::nullopt;
    }
}

void ReprintEntries::Newest(std::vector<ReprintEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const ReprintEntry& a, const ReprintEntry& b) {
        // Ticks in UTC order the jobs by instant, whatever their time offsets.
        return a.Job.At.UtcTicks() > b.Job.At.UtcTicks();
    });
}

bool ReprintEntries::Unreachable(const std::vector<ReprintEntry>& entries, const ReprintPoolView& pool) {
    return pool.Failed && pool.Pooled && entries.empty();
}

std::optional<std::string> ReprintEntries::PrettyHostname(std::string_view text) {
    std::optional<std::string> found;
    constexpr std::string_view kKey = "PRETTY_HOSTNAME=";
    size_t start = 0;
    // `<=` lets an empty text or a trailing newline give one last empty line; `start = end + 1`
    // then passes the size and ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        // The last assignment wins, even an empty one: a name followed by a bare
        // `PRETTY_HOSTNAME=` gives none.
        if (line.starts_with(kKey)) found = Unquote(line.substr(kKey.size()));
        start = end + 1;
    }
    // Trimmed after unquoting, so a quoted value of blanks counts as unset.
    if (found) *found = TextForms::TrimWhiteSpace(*found);
    if (!found || found->empty()) return std::nullopt;
    return found;
}

std::string ReprintEntries::ComputerName(const std::filesystem::path& machineInfo) {
    try {
        // A FIFO or a folder at the path is refused at once; an endless file is cut.
        if (auto text = FileBytes::ReadAtMost(machineInfo, kMachineInfoLimit))
            if (auto pretty = PrettyHostname(*text)) return *pretty;
    } catch (const IoError&) {
        // Missing or unreadable: the host name stands.
    }
    return HonestCodeStore::ComputerName();
}

}  // namespace daduz
