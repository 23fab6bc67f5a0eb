// For tests and benchmarks only: the parts of a service that its front keeps to itself (the
// context, the connection's checks and the register object), for driving the register directly or
// setting its waits. No front end includes it (tests/layers/front-includes.sh refuses it).
#pragma once

#include "TvRROInit.h"

class TServiceInsides {
public:
    static TServiceContext& Context(TTvRROInit& Service) { return Service.FContext; }
    static TServiceConnection& Connection(TTvRROInit& Service) { return Service.FLink; }
    static TTalvora25Ecr& Ecr(TTvRROInit& Service) { return *Service.FContext.Ecr; }
};
