#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace labelpexton {

// The system interface font as fontconfig chooses it ("system-ui", else the default sans
// serif face) for a weight, style and size, and what is made from it: the instance
// description and the face as one OpenType file.
class SystemFont {
  public:
    struct Face {
        std::string File;
        int32_t Index = 0;  // fontconfig's index: the face, with the named instance above
        std::string Family;
        std::string Postscript;
        bool Variable = false;      // fontconfig matched the variable font as a whole
        double OpenTypeWeight = 0;  // the weight fontconfig settled on
    };

    // The weight class (100 to 900) a weight number stands for: below 151 the lightest,
    // 851 and above the heaviest, whole hundreds in between by nearest.
    static int32_t WeightClass(int32_t weight);
    // None when the size is not a positive finite number up to 512, or no font matches.
    static std::optional<Face> Installed(int32_t weight, bool italic, double size);
    // {"pointSize","postscript","family","axes":[{"tag","value"}]}, axes sorted by tag;
    // none for a size outside (0, 512] or no font.
    static std::optional<std::string> InstanceJson(double size, int32_t weight, bool italic);
    // The face at 13 pt as one OpenType file; none as SfntAssembly refuses, or for a face
    // that is not an sfnt.
    static std::optional<std::vector<uint8_t>> Sfnt(int32_t weight, bool italic);
};

}  // namespace labelpexton
