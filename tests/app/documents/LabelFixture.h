#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "core/document/CompleteValues.h"
#include "core/document/Program.h"
#include "core/storage/DocumentsHost.h"
#include "editor/Codec.h"

namespace daduz::testing {

// The document rules from the build's resources and a real label to edit, read once.
inline JsonValue Label() {
    static const std::string bytes = [] {
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        if (!DocumentsHost::Configured()) {
            DocumentsHost::Configure([](const DiagnosticRecord&) {},
                                     [](const JsonValue& doc) { CompleteValues::Validate(doc); });
        }
        std::ifstream in(std::string(DADUZ_TEST_DATA) + "/labels/text.qx", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    return Codec::Read(bytes);
}

}  // namespace daduz::testing
