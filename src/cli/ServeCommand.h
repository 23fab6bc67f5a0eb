// talvora-zevo-cli serve: the read-only web view for a phone, its password and its login links.
#pragma once

struct TCliContext;

int ServeCommand(TCliContext& C);
