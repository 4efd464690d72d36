// Fuzzes the small sections of the code store: reprint jobs, export records and loaded-file
// records. The first byte picks the reader; what reads writes back, and what it writes reads
// and writes again to the same text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "codes/HonestCodeStore.h"
#include "codes/HonestFiles.h"
#include "core/base/Errors.h"
#include "core/json/JsonReader.h"

using namespace daduz;

// Each branch compares the first written form with the second, not with the input, so a reader may
// normalise what it takes in without that counting as a finding. An empty input has no selector
// byte and ends early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // An exception of a type not caught below leaves the function and ends the run as a finding.
    try {
        const JsonValue value = JsonReader::Parse(text, JsonReader::Options{8});
        if (!value.IsArray()) {
            return 0;
        }
        // The remainder spreads all byte values over the three readers: 6 gives 0 for reprint
        // jobs, 7 gives 1 for exports, 8 gives 2 for file records.
        switch (data[0] % 3) {
            case 0: {
                const auto jobs = HonestCodeStore::ParseReprint(value);
                const JsonValue written = HonestCodeStore::WriteReprint(jobs);
                if (HonestCodeStore::WriteReprint(HonestCodeStore::ParseReprint(written)) !=
                    written) {
                    std::abort();
                }
                break;
            }
            case 1: {
                JsonValue root = JsonValue::MakeObject();
                // ReadExports looks in a whole store object, so the bare array is wrapped under
                // its member name first.
                root.Set("exports", value);
                HonestCodeData read;
                HonestCodeStore::ReadExports(root, read);
                JsonValue back = JsonValue::MakeObject();
                back.Set("exports", HonestCodeStore::WriteExports(read));
                // A fresh object, so that nothing left from the first read can hide a loss in the
                // second.
                HonestCodeData again;
                HonestCodeStore::ReadExports(back, again);
                if (HonestCodeStore::WriteExports(again) != *back.Find("exports")) {
                    std::abort();
                }
                break;
            }
            default: {
                const JsonValue written = HonestFiles::Encode(HonestFiles::Decode(value));
                if (HonestFiles::Encode(HonestFiles::Decode(written)) != written) {
                    std::abort();
                }
            }
        }
    } catch (const InvalidDataError&) {
    } catch (const JsonFormatError&) {
    } catch (const PraloError&) {
    }
    return 0;
}
