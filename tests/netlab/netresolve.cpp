// Reads Environment.ini of the current folder, runs the name resolution with the system
// resolver and writes the file back, as one timer tick does.
#include "config/PointTableFile.h"
#include "config/Resolver.h"
#include "core/PublicModule.h"

#include <cstdio>

using namespace quorvel;

int main()
{
    PublicModule state;
    if (FileResult r = LoadPointTable(state, true); !r) {
        std::fprintf(stderr, "%s\n", qPrintable(r.error));
        return 2;
    }
    SystemResolver resolver;
    if (FileResult r = ResolvePointIP(state, resolver); !r) {
        std::fprintf(stderr, "%s\n", qPrintable(r.error));
        return 3;
    }
    return 0;
}
