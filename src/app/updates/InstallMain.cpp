/*
 * Runs ProgramSwap::Main as a program of its own and returns its exit code.
 */
#include "app/updates/ProgramSwap.h"

int main(int argc, char** argv) { return daduz::ProgramSwap::Main(argc, argv); }
