/*
 * Keeps each label's choice of data sources as one entry in a JSON file and works out which
 * marking-code files belong to a label. Reads hand out copies of the whole value; a change edits
 * such a copy and saves it whole through one lazily created file object. Ordinary saves turn a
 * failure into text for the status line, while the copy and discard operations reload the file
 * first and let exceptions out. Opening a label compares stored paths and legacy ids to tell apart
 * two documents that carry the same id.
 */
#include "data/DaduzSourcesFile.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/culture/R.h"
#include "core/document/DocumentFields.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"
#include "core/storage/PrivateValueFile.h"

namespace daduz {
namespace {

constexpr const char* kDamaged = "Файл с данными этикеток повреждён";
// The keys that SetDaduzSources fills in itself; all others are copied over from the old entry
// afterwards. A key newly set there must be listed here too, or that copy would put the old value
// back.
constexpr const char* kEntryKeys[] = {"main", "codes", "extra", "files", "legacyId", "path"};

bool IsStrings(const JsonValue* node) {
    if (!node || !node->IsArray())
        return false;
    return std::all_of(node->Items().begin(), node->Items().end(),
                       [](const JsonValue& item) { return item.IsString(); });
}

bool IsString(const JsonValue* node) {
    return node && node->IsString();
}

JsonValue StringArray(const std::vector<std::string>& items) {
    JsonValue array = JsonValue::MakeArray();
    for (const std::string& item : items)
        array.Push(JsonValue::String(item));
    return array;
}

// Keeps the first of equal items in their order, leaving out the one that without points to, if
// given: B, A, B without A gives B.
std::vector<std::string> Distinct(const std::vector<std::string>& items,
                                  const std::string* without) {
    std::vector<std::string> out;
    for (const std::string& item : items)
        if ((!without || item != *without) && std::find(out.begin(), out.end(), item) == out.end())
            out.push_back(item);
    return out;
}

// The result points into data and is valid only until that entry is replaced. Null covers a
// missing id as well as a value of the wrong type.
const JsonValue* Entry(const JsonValue& data, const std::string& labelId) {
    const JsonValue* labels = data.Find("labels");
    const JsonValue* entry = labels && labels->IsObject() ? labels->Find(labelId) : nullptr;
    return entry && entry->IsObject() ? entry : nullptr;
}

JsonValue& Labels(JsonValue& data) {
    JsonValue* labels = data.Find("labels");
    if (!labels || !labels->IsObject())
        return data.Set("labels", JsonValue::MakeObject());
    return *labels;
}

std::string LabelId(const JsonValue& label) {
    const JsonValue* id = label.IsObject() ? label.Find("id") : nullptr;
    return id && id->IsString() ? id->AsString() : std::string();
}

DaduzChoice::List Shared(std::vector<std::string> items) {
    return std::make_shared<const std::vector<std::string>>(std::move(items));
}

}  // namespace

DaduzSourcesFile::DaduzSourcesFile(std::string path, Hooks hooks)
    : path_(std::move(path)), hooks_(std::move(hooks)) {}

// Defined here because the header only declares PrivateValueFile, and unique_ptr needs the
// complete type to delete it.
DaduzSourcesFile::~DaduzSourcesFile() = default;

std::string DaduzSourcesFile::DaduzDataPath() {
    return Paths::At("runtime/profile/daduz-data.json");
}

// An unexpected top-level key or another version number is reported as an unknown version, and
// only then is a wrong shape reported as damage. A new top-level key therefore makes this check
// refuse the file.
void DaduzSourcesFile::ValidateDaduzData(const JsonValue& root) {
    if (!root.IsObject())
        throw InvalidDataError(kUnknownVersion);
    for (const JsonMember& member : root.Members()) {
        const std::string& key = *member.first;
        if (key != "version" && key != "labels" && key != "markets")
            throw InvalidDataError(kUnknownVersion);
    }
    const JsonValue* version = root.Find("version");
    if (!version || !version->IsNumber() || version->ToInt64() != 1)
        throw InvalidDataError(kUnknownVersion);
    const JsonValue* labels = root.Find("labels");
    const JsonValue* markets = root.Find("markets");
    if (!labels || !labels->IsObject() || !markets || !markets->IsObject())
        throw InvalidDataError(kDamaged);
    // Only main and codes are required in an entry. The other keys are not checked here, so code
    // that reads them has to test their types itself.
    for (const JsonMember& member : labels->Members()) {
        const JsonValue& entry = member.second;
        if (!entry.IsObject() || !IsString(entry.Find("main")) || !IsStrings(entry.Find("codes")))
            throw InvalidDataError(kDamaged);
    }
    for (const JsonMember& member : markets->Members()) {
        const JsonValue& entry = member.second;
        if (!entry.IsObject() || !IsString(entry.Find("service")) ||
            !IsString(entry.Find("updated")) || !IsStrings(entry.Find("fields")))
            throw InvalidDataError(kDamaged);
    }
}

JsonValue DaduzSourcesFile::EmptyDaduzData() {
    JsonValue root = JsonValue::MakeObject();
    root.Set("version", JsonValue::Integer(1));
    root.Set("labels", JsonValue::MakeObject());
    root.Set("markets", JsonValue::MakeObject());
    return root;
}

std::vector<std::string> DaduzSourcesFile::Strings(const JsonValue* node) {
    std::vector<std::string> out;
    if (node && node->IsArray())
        for (const JsonValue& item : node->Items())
            if (item.IsString())
                out.push_back(item.AsString());
    return out;
}

// Created on first use, and again after ReadCopySourceRecords drops the old object; a reference
// held across that call would dangle.
PrivateValueFile& DaduzSourcesFile::File() {
    if (!file_)
        file_ = std::make_unique<PrivateValueFile>(path_, kLimit, &ValidateDaduzData);
    return *file_;
}

JsonValue DaduzSourcesFile::DaduzData() {
    const std::optional<JsonValue> current = File().Current();
    return current ? *current : EmptyDaduzData();
}

JsonValue DaduzSourcesFile::ReadCopySourceRecords() {
    file_.reset();
    PrivateValueFile& file = File();
    struct stat st {};
    // A load error counts only if something exists at the path; with no file there, copying starts
    // from the empty value. Since lstat does not follow links, a link to a missing target counts
    // as existing.
    if (file.LoadError() && ::lstat(path_.c_str(), &st) == 0)
        throw InvalidDataError("Восстановите файл привязок «" + path_ + "». " + *file.LoadError());
    return DaduzData();
}

std::optional<std::string> DaduzSourcesFile::SaveDaduzData(const JsonValue& root) {
    try {
        File().Save(root);
        return std::nullopt;
    } catch (const std::exception& e) {
        std::string text = "Выбор источников не сохранён: " + R::Error(&e);
        if (hooks_.status)
            hooks_.status(text);
        return text;
    }
}

void DaduzSourcesFile::WriteSourceRecords(const JsonValue& root) {
    File().Save(root);
}

// No value means that the label has no entry, which DaduzFiles treats differently from an entry
// with empty lists. When there is a value, its three lists are never null, so callers dereference
// them unchecked.
std::optional<DaduzChoice> DaduzSourcesFile::DaduzSources(const std::string& labelId) {
    const JsonValue data = DaduzData();
    const JsonValue* entry = Entry(data, labelId);
    if (!entry)
        return std::nullopt;
    DaduzChoice choice;
    choice.Main = ValueRules::S(*entry, "main");
    choice.Extra = Shared(Strings(entry->Find("extra")));
    choice.Files = Shared(Strings(entry->Find("files")));
    choice.Codes = Shared(Strings(entry->Find("codes")));
    return choice;
}

// The stored path wins; the open tabs are asked only when the entry has none.
std::optional<std::string> DaduzSourcesFile::LabelPath(const std::string& labelId,
                                                       const JsonValue& data) {
    if (const JsonValue* entry = Entry(data, labelId))
        if (const JsonValue* path = entry->Find("path"); path && path->IsString())
            return path->AsString();
    if (hooks_.tabPath)
        return hooks_.tabPath(labelId);
    return std::nullopt;
}

std::optional<std::string> DaduzSourcesFile::SetDaduzSources(
    const std::string& labelId, const std::string& main, const std::vector<std::string>& extra,
    const std::vector<std::string>& files) {
    JsonValue data = DaduzData();
    const JsonValue* existing = Entry(data, labelId);
    JsonValue entry = JsonValue::MakeObject();
    entry.Set("main", JsonValue::String(main));
    // Codes are not a parameter: they carry over from the old entry of this same id. A new entry
    // still needs the empty array, since ValidateDaduzData requires the key.
    const JsonValue* codes = existing ? existing->Find("codes") : nullptr;
    entry.Set("codes", codes ? *codes : JsonValue::MakeArray());
    entry.Set("extra", StringArray(Distinct(extra, &main)));
    entry.Set("files", StringArray(Distinct(files, nullptr)));
    if (existing)
        if (const JsonValue* legacy = existing->Find("legacyId"))
            entry.Set("legacyId", *legacy);
    if (const std::optional<std::string> path = LabelPath(labelId, data))
        entry.Set("path", JsonValue::String(*path));
    if (existing) {
        // Keys a newer writer added stay with the entry.
        for (const JsonMember& member : existing->Members()) {
            const std::string& key = *member.first;
            if (std::none_of(std::begin(kEntryKeys), std::end(kEntryKeys),
                             [&](const char* known) { return key == known; }))
                entry.Set(key, member.second);
        }
    }
    // This replaces the entry that existing points to, so everything needed from it has to be
    // copied before this step.
    Labels(data).Set(labelId, std::move(entry));
    std::optional<std::string> failure = SaveDaduzData(data);
    if (hooks_.changed)
        hooks_.changed(labelId);
    return failure;
}

// The former main set moves to the extras, and SetDaduzSources drops the new main from them. With
// main A and extra B, choosing B passes extras B, A and stores main B with extra A.
std::optional<std::string> DaduzSourcesFile::SetMainSource(
    const JsonValue& label, const std::string& dataSetId,
    const std::vector<DaduzCodeFile>& allFiles) {
    const std::string labelId = LabelId(label);
    const std::optional<DaduzChoice> choice = DaduzSources(labelId);
    std::vector<std::string> extra = choice ? *choice->Extra : std::vector<std::string>{};
    if (choice && !choice->Main.empty() && choice->Main != dataSetId)
        extra.push_back(choice->Main);
    // A label without an entry gets its matching files written out. Otherwise the new entry would
    // have neither files nor codes, and DaduzFiles would then return nothing instead of matching
    // by GTIN.
    const std::vector<std::string> files = choice ? *choice->Files : DefaultFiles(label, allFiles);
    return SetDaduzSources(labelId, dataSetId, extra, files);
}

std::optional<std::string> DaduzSourcesFile::KeepTemplateSources(
    const JsonValue& label, const std::string& templateId,
    const std::vector<DaduzCodeFile>& allFiles) {
    const std::optional<DaduzChoice> choice = DaduzSources(LabelId(label));
    if (!choice)
        return SetDaduzSources(templateId, "", {}, DefaultFiles(label, allFiles));
    return SetDaduzSources(templateId, choice->Main, *choice->Extra, *choice->Files);
}

// A template without an entry leaves the new document without one too; the empty result is then
// the same as after a successful save.
std::optional<std::string> DaduzSourcesFile::TakeTemplateSources(const std::string& templateId,
                                                                 const JsonValue& newDocument) {
    const std::optional<DaduzChoice> choice = DaduzSources(templateId);
    if (!choice)
        return std::nullopt;
    return SetDaduzSources(LabelId(newDocument), choice->Main, *choice->Extra, *choice->Files);
}

void DaduzSourcesFile::CopyDaduzSources(const std::string& from, const std::string& to,
                                        const std::optional<std::string>& path, bool markLegacy,
                                        bool clone) {
    JsonValue data = ReadCopySourceRecords();
    const JsonValue* existing = Entry(data, from);
    // With markLegacy an entry is written even if the source has none, because
    // ResolveSharedSourceId needs its legacyId and path to recognise the file next time.
    if (!existing && !markLegacy)
        return;
    JsonValue entry;
    if (clone && existing) {
        entry = *existing;
    } else {
        entry = JsonValue::MakeObject();
        entry.Set("main", JsonValue::String(""));
        entry.Set("codes", JsonValue::MakeArray());
        entry.Set("files", JsonValue::MakeArray());
        entry.Set("extra", JsonValue::MakeArray());
    }
    // Both keys describe the source document, so a clone must not inherit them; they are set again
    // below only from the arguments.
    entry.Remove("legacyId");
    entry.Remove("path");
    if (markLegacy)
        entry.Set("legacyId", JsonValue::String(from));
    if (path)
        entry.Set("path", JsonValue::String(*path));
    Labels(data).Set(to, std::move(entry));
    WriteSourceRecords(data);
}

void DaduzSourcesFile::DiscardCopySources(const std::string& labelId) {
    JsonValue data = ReadCopySourceRecords();
    if (Labels(data).Remove(labelId))
        WriteSourceRecords(data);
}

// Fills in a path only for an existing entry that lacks one, so the first path recorded stays. A
// failed save shows up only through the status hook.
void DaduzSourcesFile::RememberSourcePath(const std::string& labelId, const std::string& path) {
    JsonValue data = DaduzData();
    JsonValue* labels = data.Find("labels");
    JsonValue* entry = labels && labels->IsObject() ? labels->Find(labelId) : nullptr;
    if (!entry || !entry->IsObject() || entry->Contains("path"))
        return;
    entry->Set("path", JsonValue::String(path));
    SaveDaduzData(data);
}

// The document and path are taken by value so that they live in the coroutine frame while the
// chooser is awaited. This object must outlive the task as well.
Task<SharedSourceId> DaduzSourcesFile::ResolveSharedSourceId(JsonValue document,
                                                             std::string openedPath,
                                                             Chooser chooser) {
    const std::string id = LabelId(document);
    const JsonValue data = DaduzData();
    // First looks for an earlier answer: if entry Y has legacyId X and the opened path, a document
    // with id X is given Y without asking again.
    if (const JsonValue* labels = data.Find("labels"); labels && labels->IsObject()) {
        for (const JsonMember& member : labels->Members()) {
            const JsonValue& entry = member.second;
            const JsonValue* legacy = entry.Find("legacyId");
            const JsonValue* path = entry.Find("path");
            if (IsString(legacy) && legacy->AsString() == id && IsString(path) &&
                Paths::SameDocumentPath(path->AsString(), openedPath))
                co_return SharedSourceId{true, *member.first};
        }
    }
    const std::optional<std::string> known = LabelPath(id, data);
    // With no known path, or the same one, the document keeps its own id. Asking is left for an id
    // already tied to a different path.
    if (!known || Paths::SameDocumentPath(*known, openedPath)) {
        RememberSourcePath(id, openedPath);
        co_return SharedSourceId{true, std::nullopt};
    }
    const std::string answer = co_await chooser(*known, openedPath);
    if (answer != "copy" && answer != "empty")
        co_return SharedSourceId{false, std::nullopt};
    const std::string newId = Guid::New().Hyphenated();
    // Rereads the file rather than using data, which was read before the wait, so entries saved in
    // the meantime are kept.
    CopyDaduzSources(id, newId, openedPath, true, answer == "copy");
    co_return SharedSourceId{true, newId};
}

std::vector<DaduzCodeFile> DaduzSourcesFile::DaduzFiles(
    const JsonValue& label, const std::vector<DaduzCodeFile>& allFiles) {
    return DaduzFiles(DaduzSources(LabelId(label)), label, allFiles);
}

std::vector<DaduzCodeFile> DaduzSourcesFile::DaduzFiles(const std::optional<DaduzChoice>& choice,
                                                        const JsonValue& label,
                                                        const std::vector<DaduzCodeFile>& allFiles) {
    std::vector<DaduzCodeFile> out;
    // An entry decides by its file list unless that is empty and old codes remain. Files F1 gives
    // F1, and no files with no codes gives nothing. No files with code G1, or no entry at all,
    // goes on to match by GTIN below.
    if (choice && (!choice->Files->empty() || choice->Codes->empty())) {
        // Walking the store's list keeps its order and passes over chosen ids that are not in it.
        for (const DaduzCodeFile& file : allFiles)
            if (std::find(choice->Files->begin(), choice->Files->end(), file.Id) !=
                choice->Files->end())
                out.push_back(file);
        return out;
    }
    std::set<std::string> gtins;
    if (choice)
        gtins.insert(choice->Codes->begin(), choice->Codes->end());
    for (const JsonValue* variable : DocumentFields::List(label))
        if (DocumentFields::IsHonestSign(*variable))
            gtins.insert(DocumentFields::Gtin(*variable));
    // One GTIN in common is enough, whether it comes from the old codes or from the label's own
    // fields.
    for (const DaduzCodeFile& file : allFiles)
        if (std::any_of(file.Gtins.begin(), file.Gtins.end(),
                        [&](const std::string& gtin) { return gtins.count(gtin) > 0; }))
            out.push_back(file);
    return out;
}

std::vector<std::string> DaduzSourcesFile::DefaultFiles(
    const JsonValue& label, const std::vector<DaduzCodeFile>& allFiles) {
    std::vector<std::string> ids;
    for (const DaduzCodeFile& file : DaduzFiles(label, allFiles))
        ids.push_back(file.Id);
    return ids;
}

}  // namespace daduz
