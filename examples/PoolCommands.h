#pragma once

#include <optional>
#include <string>

// The commands of daduz-codes that work with the workspace's shared code pool; -1 when
// argv[1] argv[2] are none of them.
int PoolCommand(int argc, char** argv);

// The pool's service from `folder`/maker-server.json (checking by hand), else from the
// program's Resources, set for the process and the numbering; false when none is configured.
bool ConfigurePool(const std::optional<std::string>& folder);
