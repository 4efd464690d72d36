#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace daduz {

// `daduz-thumbnailer -s SIZE INPUT OUTPUT`, as the desktop's file managers run it: the
// thumbnail of INPUT within SIZE × SIZE pixels written to OUTPUT. Exit 0 when written;
// 1 when the file gives no thumbnail or it cannot be written, and then nothing is left
// at OUTPUT, so the file manager keeps its icon; 2 for a wrong command line.
class ThumbnailCommand {
  public:
    static constexpr int kWritten = 0;
    static constexpr int kNoThumbnail = 1;
    static constexpr int kUsage = 2;

    static int Run(const std::vector<std::string>& args, std::ostream& err);
    // The bytes put at `output` whole or not at all: written beside it, then renamed over
    // it. IoError when the folder takes no file.
    static void Publish(const std::filesystem::path& output, const std::string& bytes);
};

}  // namespace daduz
