// Hostile bytes as the files other programs and earlier versions leave for the program: a
// print request of the command-line client and a print job file. A reader may refuse (a
// refusal, a coded error, invalid data, a format error); anything else is a finding, and
// what it accepts must write back to a form that reads to the same again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <variant>

#include "FuzzFolder.h"
#include "codes/PrintJob.h"
#include "core/base/Errors.h"
#include "core/document/Program.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "print/automation/AutoPrintRequest.h"

using namespace daduz;

namespace {

std::string requestPath;

void Request(std::string_view bytes) {
    {
        std::ofstream out(requestPath, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const auto read = AutoPrintRequest::Read(requestPath);
    const auto* request = std::get_if<AutoPrintRequest>(&read);
    if (request == nullptr) {
        return;
    }
    const std::string text = request->Text();
    {
        std::ofstream out(requestPath, std::ios::binary | std::ios::trunc);
        out << text;
    }
    const auto again = AutoPrintRequest::Read(requestPath);
    if (!std::holds_alternative<AutoPrintRequest>(again) ||
        std::get<AutoPrintRequest>(again).Text() != text) {
        __builtin_trap();
    }
}

void Job(std::string_view bytes) {
    const auto refuse = [] { return std::make_exception_ptr(InvalidDataError("")); };
    try {
        const JsonValue node = StrictJson::ParseObject(
            bytes, 1 << 20,
            {refuse,
             [](const std::string&) { return std::make_exception_ptr(InvalidDataError("")); },
             refuse});
        const PrintJob job = PrintJob::FromJson(node);
        const std::string text = JsonWriter::Compact(job.ToJson());
        if (JsonWriter::Compact(PrintJob::FromJson(job.ToJson()).ToJson()) != text) {
            __builtin_trap();
        }
        for (int32_t i = 0; i < std::min(job.Total, 3); ++i) {
            job.Daduz(i);
        }
        job.Move(0, job.Total);
        job.Numbers(job.Total);
    } catch (const PraloError&) {
    } catch (const InvalidDataError&) {
    } catch (const JsonFormatError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Program::LoadCoreDefinitions();
    static const daduz::fuzz::FuzzFolder folder("daduz-fuzz-request");
    requestPath = folder.Path() + "/q.request.json";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Request(bytes);
    Job(bytes);
    return 0;
}
