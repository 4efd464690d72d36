#pragma once
// A label file read by a tool through the program's own reader: strict JSON, then what a newer
// version declared and this one lacks is dropped (and said, as the program says it), then
// checked, so that a label a colleague made in a newer version prints from a script as it
// opens in the window.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/FileBytes.h"
#include "core/base/TextForms.h"
#include "core/document/CompleteValues.h"
#include "core/document/DocumentCompat.h"
#include "core/json/StrictJson.h"
#include "core/storage/DocumentCodec.h"
#include "core/storage/DocumentsHost.h"

namespace daduz::examples {

inline JsonValue ReadLabelFile(const std::filesystem::path& path) {
    if (!DocumentsHost::Configured()) {
        DocumentsHost::Configure([](const DiagnosticRecord&) {}, &CompleteValues::Validate);
    }
    JsonValue document = DocumentCodec::Read(FileBytes::ReadAll(path, StrictJson::kDefaultLimit + 1));
    const std::vector<std::string>& dropped = DocumentCodec::LastStripped();
    if (!dropped.empty()) {
        // The names come from the file: no terminal control reaches the screen.
        const std::string line = TextForms::PlainLine(DocumentCompat::Notice(dropped), std::string::npos);
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    return document;
}

}  // namespace daduz::examples
