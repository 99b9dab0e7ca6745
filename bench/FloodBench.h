#pragma once

namespace quorvel
{

// Prints flood_pass_max_ms and the wrong verdicts under a flood, also under one aimed at
// the prober's identifier. Needs root inside a private network namespace.
int floodBench();

} // namespace quorvel
