/*
 * Gathers this process's CPU time, start time, memory and descriptor figures from /proc and the
 * system limits. processFigures() collects the text and constants and hands them to
 * parseProcStat(), which does no reading itself. A source that fails leaves its own figures at -1
 * while the others are still filled in.
 */
#include "metrics/ProcessFigures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace quorvel
{

namespace
{

// An unreadable file gives an empty string, which parseProcStat() refuses and bootTime() turns
// into -1.
std::string fileText(const char *path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

double bootTime()
{
    std::istringstream in(fileText("/proc/stat"));
    std::string key;
    while (in >> key) {
        if (key == "btime") {
            double t = -1;
            in >> t;
            return t;
        }
        in.ignore(1 << 16, '\n');
    }
    return -1;
}

double openFdCount()
{
    DIR *d = opendir("/proc/self/fd");
    if (!d)
        return -1;
    double n = 0;
    while (const dirent *e = readdir(d))
        if (e->d_name[0] != '.')
            ++n;
    closedir(d);
    return n - 1; // the one opendir holds
}

} // namespace

bool parseProcStat(const std::string &stat, double bootTimeSeconds, long ticksPerSecond,
                   long pageBytes, ProcessFigures &into)
{
    // The command name is in parentheses and may hold spaces and parentheses itself: the
    // fields start after the last ')'.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || ticksPerSecond <= 0)
        return false;
    std::istringstream in(stat.substr(close + 1));
    std::vector<std::string> fields; // fields[0] is field 3, the state
    for (std::string f; in >> f;)
        fields.push_back(f);
    // Field 24 is the last one used and sits at index 21, hence 22 entries.
    if (fields.size() < 22)
        return false;
    auto number = [&fields](int field) { return std::strtod(fields[size_t(field - 3)].c_str(), nullptr); };
    // User and system time are in ticks: 250 + 50 at 100 per second is 3 s.
    into.cpuSeconds = (number(14) + number(15)) / double(ticksPerSecond);
    // Field 22 counts ticks since boot, so without a boot time the start stays unknown.
    if (bootTimeSeconds >= 0)
        into.startTimeSeconds = bootTimeSeconds + number(22) / double(ticksPerSecond);
    into.virtualBytes = number(23);
    into.residentBytes = number(24) * double(pageBytes);
    return true;
}

ProcessFigures processFigures()
{
    ProcessFigures p;
    parseProcStat(fileText("/proc/self/stat"), bootTime(), sysconf(_SC_CLK_TCK),
                  sysconf(_SC_PAGESIZE), p);
    p.openFds = openFdCount();
    rlimit limit{};
    // With no limit set, maxFds stays at -1.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        p.maxFds = double(limit.rlim_cur);
    return p;
}

} // namespace quorvel
