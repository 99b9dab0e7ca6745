// The program's start as it was before it took its raw socket first and gave up its
// privileges: nothing opened early, nothing given up, no variable removed. The privilege
// test shows with it that its marker plugin really loads.
#include "probe/PrivilegedStart.h"

void quorvel::privilegedStart(int, char **) {}
