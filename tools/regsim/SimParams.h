// The simulated register's named settings of command 255: ten header and ten footer lines,
// the modem and network settings (some of them lists), read and written by name and index.
#pragma once

#include <QByteArray>
#include <QList>

namespace regsim {

class TRegisterSimulator;

// One named setting. Count 0: a plain one, read and written with an empty index; otherwise a
// list with indexes 0 to Count - 1.
struct TSimParamSpec {
    QByteArray Name;
    int Count = 0;
    // The longest value it takes; 0: no limit.
    int MaxLength = 0;
};

// The settings the simulated register keeps, with their limits.
const QList<TSimParamSpec>& SimParamSpecs();
// Where a setting's value lives among the simulator's parameters: the name, followed for a list
// by the index ("Header3", "APN1"), so that SetParameter and Parameter reach every element.
QByteArray SimParamKey(const QByteArray& Name, int Index = -1);
// Gives every setting its starting value (a shop's header and footer, a network of the
// documentation range; some of them empty) and answers command 255 for each of them: an empty
// value reads, any other value is stored. A wrong index or a value beyond the limit answers the
// register's failure -12001.
void InstallParamHandlers(TRegisterSimulator& Simulator);

} // namespace regsim
