/*
 * Answers the output flow's questions from plain public fields, so a test arranges a case by
 * filling them and checks the run by reading the counters and the download list afterwards.
 * Lookups by id give an empty result for an unknown key. The two waiting table reads share one
 * flag and one gate: between StartReading and Release the quick read reports itself pending and
 * the async one suspends, while outside that span both hand out the same table field.
 */
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "output/OutputData.h"

namespace daduz::testing {

// The window's data as the output flows read it, set by the test: sources by label, the
// library's records, the problems by source, and a watcher whose passes are counted and may
// settle the problems.
class FakeOutputData final : public IOutputData {
  public:
    std::vector<JsonValue> Library() override { return library; }
    std::optional<DaduzChoice> Sources(const std::string& labelId) override {
        // find leaves the map as the test set it; operator[] would add an empty choice for an
        // unknown label.
        const auto it = sources.find(labelId);
        return it == sources.end() ? std::nullopt : std::optional<DaduzChoice>(it->second);
    }
    std::optional<std::string> FileProblem(const std::string& id) override {
        const auto it = problems.find(id);
        return it == problems.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    bool Watched(const std::string& id) override { return watched.count(id) > 0; }
    Task<void> WatchPass() override {
        // Counted before the hook runs, so the first pass reports 1 and a hook can clear a problem
        // on, say, pass 2.
        ++passes;
        if (afterPass)
            afterPass(passes);
        co_return;
    }
    bool GoogleLink(const std::string& id) override { return google.count(id) > 0; }
    Task<void> RefreshGoogle(const std::string& id) override {
        downloads.push_back(id);
        co_return;
    }
    std::optional<TableData> ReadTable(const JsonValue&, const JsonValue&) override {
        return table;
    }
    // After StartReading the table is read elsewhere: not at hand, and its async read waits,
    // until Release.
    std::optional<TableData> ReadTableIfReady(const JsonValue& record, const JsonValue& document,
                                              bool& pending) override {
        // Written on every call, so an empty result with pending false means no table at all, not
        // one still being read.
        pending = reading;
        return pending ? std::nullopt : ReadTable(record, document);
    }
    Task<std::optional<TableData>> ReadTableAsync(JsonValue, JsonValue) override {
        // Counted before the wait, so a test can see that a read has begun while it is still
        // suspended.
        ++asyncReads;
        if (reading) {
            auto waiting = gate.Wait();
            co_await std::move(waiting);
        }
        co_return table;
    }
    void StartReading() {
        reading = true;
        // A gate already opened would let the next read straight through, so each start takes a
        // new one.
        gate = CompletionSource<void>();
    }
    void Release() {
        // Cleared before the gate opens, so whatever resumes from it finds the table at hand.
        reading = false;
        gate.SetResult();
    }
    int32_t CurrentRow(const JsonValue&, const TableData&) override { return row; }
    std::string SourceName(const JsonValue& record) override {
        const JsonValue* name = record.Find("name");
        return name && name->IsString() ? name->AsString() : "";
    }

    static DaduzChoice Choice(std::string main, std::vector<std::string> extra = {}) {
        auto list = [](std::vector<std::string> items) {
            return std::make_shared<const std::vector<std::string>>(std::move(items));
        };
        // The unused lists are empty but not null.
        return {std::move(main), list(std::move(extra)), list({}), list({})};
    }
    static JsonValue Record(const std::string& id, const std::string& name,
                            const std::string& sha) {
        JsonValue record = JsonValue::MakeObject();
        record.Set("id", JsonValue::String(id));
        record.Set("name", JsonValue::String(name));
        record.Set("sha256", JsonValue::String(sha));
        return record;
    }

    std::vector<JsonValue> library;
    std::map<std::string, DaduzChoice> sources;
    std::map<std::string, std::string> problems;
    std::set<std::string> watched;
    std::set<std::string> google;
    std::vector<std::string> downloads;
    int passes = 0;
    std::function<void(int pass)> afterPass;
    std::optional<TableData> table;
    int32_t row = 0;
    bool reading = false;
    int asyncReads = 0;
    CompletionSource<void> gate;
};

}  // namespace daduz::testing
