#pragma once

// The commands of daduz-codes that read codes from files, refresh a loaded code file and
// drive the pool section; -1 when argv[1] is none of them.
int CodeReadingCommand(int argc, char** argv);
