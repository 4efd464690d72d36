// Reads a label file strictly and prints the digest of its tree, or why it was refused.
#include <cstdio>
#include <exception>
#include <string>

#include "core/Errors.h"
#include "core/FileBytes.h"
#include "core/Program.h"
#include "core/R.h"
#include "core/StrictJson.h"
#include "core/ValueRules.h"

// Exits 0 with the digest on standard output, 1 when loading, reading, parsing or digesting
// throws, and 2 on a wrong argument count; messages go to standard error.
int main(int argc, char** argv) {
    using namespace daduz;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LABEL.qx\n", argv[0]);
        return 2;
    }
    try {
        Program::LoadCoreDefinitions();
        // The bound is one above the parser's default limit, so a file one byte over still reaches
        // ParseDocument.
        const std::string bytes = FileBytes::ReadAll(argv[1], StrictJson::kDefaultLimit + 1);
        const JsonValue document = StrictJson::ParseDocument(bytes);
        std::printf("%s  %s\n", ValueRules::Digest(document).c_str(), argv[1]);
        return 0;
    } catch (const PraloError& e) {
        // Printed bare; other exceptions get R::Error's text with what() in parentheses.
        std::fprintf(stderr, "%s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s (%s)\n", R::Error(&e).c_str(), e.what());
    }
    return 1;
}
