#pragma once

// The commands of daduz-codes that number labels with counters and marking codes as they are
// written out; -1 when argv[1] is none of them.
int NumberedOutputCommand(int argc, char** argv);
