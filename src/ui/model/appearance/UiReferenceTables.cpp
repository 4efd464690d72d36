/*
 * Loads the two colour resources of the appearance, the reference values and the calibrated
 * channels, and serves them to the whole process. Each file goes from bytes to a JSON tree to a
 * typed dictionary, and a failure on the way becomes one InvalidDataError that names the file.
 * Process does this once and keeps either the tables or the failure. Check reads the files again
 * and applies stricter rules on repeated fields, key shape and channel range, which plain loading
 * does not apply.
 */
#include "ui/model/appearance/UiReferenceTables.h"

#include <cmath>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/base/ProgramFolder.h"
#include "core/json/JsonReader.h"
#include "core/json/PlainJson.h"
#include "core/json/StrictJson.h"
#include "settings/HostJson.h"
#include "ui/model/appearance/UiContracts.h"

namespace daduz {

namespace {

// Never returns, so callers may end a branch with it and need no value to return afterwards.
[[noreturn]] void Fail(std::string_view file, const std::string& reason) {
    throw InvalidDataError("Не удалось загрузить ресурс оформления " + std::string(file) + ": " +
                           reason);
}

// The resource as a JSON tree: read whole, a UTF-8 byte-order mark dropped.
JsonValue ParseFile(const std::filesystem::path& folder, std::string_view file) {
    std::string bytes;
    try {
        // Asks for one byte beyond the limit so that the size test below can tell a file of
        // exactly the limit, which is accepted, from a longer one.
        bytes = FileBytes::ReadAll(folder / file, UiReferenceTables::kByteLimit + 1);
    } catch (const std::exception& e) {
        Fail(file, e.what());
    }
    if (bytes.size() > UiReferenceTables::kByteLimit) {
        Fail(file, "файл больше 4 МиБ.");
    }
    std::string_view text = bytes;
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    try {
        JsonValue root = JsonReader::Parse(text);
        if (!root.IsObject()) {
            Fail(file, "ожидается объект JSON.");
        }
        return root;
    } catch (const JsonFormatError& e) {
        Fail(file, std::string("это не JSON (") + e.what() + ").");
    }
}

DictionaryStringPaintValue ReadReference(const JsonValue& root) {
    try {
        return *HostJson::For<DictionaryStringPaintValue>().FromTree(root);
    } catch (const JsonFormatError& e) {
        Fail(UiReferenceTables::kReferenceFile,
             std::string("значения не того вида (") + e.what() + ").");
    }
}

UiReferenceTables::Calibrated ReadCalibrated(const JsonValue& root) {
    std::map<std::string, std::vector<double>> plain;
    try {
        plain = PlainJson::DictionaryStringDoubleArray::FromJson(root);
    } catch (const JsonFormatError& e) {
        Fail(UiReferenceTables::kCalibratedFile,
             std::string("ожидаются массивы чисел (") + e.what() + ").");
    }
    UiReferenceTables::Calibrated out;
    // The loop variable is not const so that each channel list can be moved out of the temporary
    // map. Neither the number of channels nor their range is tested here; Check does that.
    for (auto& [key, channels] : plain) {
        out.emplace(key, RgbaArray(std::move(channels)));
    }
    return out;
}

void RejectRepeats(const JsonValue& root, std::string_view file) {
    if (auto key = StrictJson::FirstDuplicateKey(root)) {
        Fail(file, "поле «" + *key + "» повторяется.");
    }
}

bool KnownTheme(std::string_view theme) {
    return theme == "Light" || theme == "Dark" || theme == "Gray";
}

// Returns at least one field, even for an empty key, so the first element may always be read.
// "Light||x" gives "Light", an empty field and "x". The views point into the key and must not
// outlive it.
std::vector<std::string_view> SplitKey(std::string_view key) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        const size_t bar = key.find('|', start);
        out.push_back(key.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (bar == std::string_view::npos) {
            return out;
        }
        start = bar + 1;
    }
}

// Exactly one of the two is set once loading has run.
struct ProcessState {
    std::optional<UiReferenceTables> tables;
    std::exception_ptr failure;
};

}  // namespace

UiReferenceTables::UiReferenceTables(DictionaryStringPaintValue reference, Calibrated calibrated)
    : reference_(std::move(reference)), calibrated_(std::move(calibrated)) {}

UiReferenceTables UiReferenceTables::Read(const std::filesystem::path& folder) {
    DictionaryStringPaintValue reference = ReadReference(ParseFile(folder, kReferenceFile));
    Calibrated calibrated = ReadCalibrated(ParseFile(folder, kCalibratedFile));
    return UiReferenceTables(std::move(reference), std::move(calibrated));
}

const UiReferenceTables& UiReferenceTables::Process() {
    // One-time static initialisation: concurrent first uses wait for it.
    static const ProcessState state = [] {
        ProcessState s;
        // The exception must not leave the initialiser: a static whose initialisation throws
        // counts as not initialised, and the next call would read the files again. Stored instead,
        // it lets later calls rethrow the same failure.
        try {
            s.tables.emplace(Read(ProgramFolder::Resources()));
        } catch (...) {
            s.failure = std::current_exception();
        }
        return s;
    }();
    if (state.failure) {
        std::rethrow_exception(state.failure);
    }
    return *state.tables;
}

void UiReferenceTables::Check(const std::filesystem::path& folder) {
    const JsonValue referenceRoot = ParseFile(folder, kReferenceFile);
    // Repeats are looked for in the tree, before conversion, because a dictionary holds a single
    // value for each key and would hide them.
    RejectRepeats(referenceRoot, kReferenceFile);
    const DictionaryStringPaintValue reference = ReadReference(referenceRoot);
    for (const auto& [key, value] : reference) {
        const auto fields = SplitKey(key);
        // The count is tested before anything else, which also makes the reads of the third and
        // fifth fields below valid.
        if (fields.size() != 5 || !KnownTheme(fields[0])) {
            Fail(kReferenceFile, "ключ «" + key +
                                     "» должен состоять из пяти частей через «|», первая — Light, "
                                     "Dark или Gray.");
        }
        try {
            UiContracts::Validate(fields[2], fields[4], value);
        } catch (const InvalidDataError& e) {
            // Throws again with the key in the message, so the faulty entry can be found in the
            // file.
            Fail(kReferenceFile, "значение «" + key + "»: " + e.what());
        }
    }

    const JsonValue calibratedRoot = ParseFile(folder, kCalibratedFile);
    RejectRepeats(calibratedRoot, kCalibratedFile);
    const Calibrated calibrated = ReadCalibrated(calibratedRoot);
    // Only the listed keys are required and tested; further colours in the file are left alone.
    for (auto key : kCalibratedKeys) {
        auto it = calibrated.find(key);
        if (it == calibrated.end()) {
            Fail(kCalibratedFile, "нет цвета «" + std::string(key) + "».");
        }
        const DoubleArray& c = *it->second;
        bool ok = c.size() == 4;
        for (double channel : c) {
            // Both ends count as valid, so 0 and 1 pass.
            ok = ok && channel >= 0 && channel <= 1;
        }
        if (!ok) {
            Fail(kCalibratedFile,
                 "цвет «" + std::string(key) + "» должен иметь четыре канала от 0 до 1.");
        }
    }
}

void UiReferenceTables::Check() {
    Check(ProgramFolder::Resources());
    // Fills the process-wide tables after the strict check has passed, so a loading failure shows
    // here and later callers find them ready.
    Process();
}

// The reference belongs to this object and lives as long as it does; for the tables from Process
// that is the rest of the run. A missing key throws std::out_of_range, not the InvalidDataError
// used for loading.
const RgbaArray& UiReferenceTables::Cal(std::string_view key) const {
    auto it = calibrated_.find(key);
    if (it == calibrated_.end()) {
        throw std::out_of_range("the calibrated colour \"" + std::string(key) +
                                "\" is missing from " + std::string(kCalibratedFile));
    }
    return it->second;
}

}  // namespace daduz
