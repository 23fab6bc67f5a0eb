// The shop's register list on the command line, and polling the registers of the list.
#pragma once

struct TCliContext;

// registers | registers add NAME --ip A [--port P] | --serial DEV [--baud N] | registers remove NAME
int RegistersCommand(TCliContext& C);
// poll [--register NAME ...] [--date D [--to D2]] [--articles]
int PollCommand(TCliContext& C);
