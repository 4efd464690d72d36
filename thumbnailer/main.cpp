/*
 * Hands the arguments after the program's name to ThumbnailCommand and exits with its result.
 */
#include <iostream>
#include <string>
#include <vector>

#include "thumbnailer/ThumbnailCommand.h"

int main(int argc, char** argv) {
    return daduz::ThumbnailCommand::Run(std::vector<std::string>(argv + 1, argv + argc),
                                        std::cerr);
}
