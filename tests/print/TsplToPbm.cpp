// tspl-to-pbm <job file> [--one-is-black]: the picture of a TSPL job's BITMAP as a PBM on
// standard output, for reading a captured job back by hand (ZXingReader reads PBM).
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "print/PrintTestSupport.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "--one-is-black")) {
        std::fprintf(stderr, "usage: tspl-to-pbm <job file> [--one-is-black]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<uint8_t> job((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        const std::string pbm = daduz::test::Pbm(daduz::test::ParseTspl(job, argc == 3));
        std::fwrite(pbm.data(), 1, pbm.size(), stdout);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
