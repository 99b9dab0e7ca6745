#pragma once

#include <string>

namespace quorvel
{

// This process's figures from /proc, as Prometheus client libraries export them; a figure
// that cannot be read is below 0.
struct ProcessFigures {
    double cpuSeconds = -1;       // user and system time
    double startTimeSeconds = -1; // since the Unix epoch
    double residentBytes = -1, virtualBytes = -1;
    double openFds = -1, maxFds = -1;
};

ProcessFigures processFigures();

// The figures of a /proc/PID/stat line, given the system's boot time (btime of /proc/stat),
// its clock ticks per second and its page size; false when the line cannot be read.
bool parseProcStat(const std::string &stat, double bootTimeSeconds, long ticksPerSecond,
                   long pageBytes, ProcessFigures &into);

} // namespace quorvel
