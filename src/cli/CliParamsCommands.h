// The params command of talvora-zevo-cli: the register's header and footer lines, its network
// settings and its weight-barcode prefix.
#pragma once

struct TCliContext;

// "params header-footer [--write FILE]", "params network", "params prefix [--set VALUE]".
int RunParamsCommand(TCliContext& C);
