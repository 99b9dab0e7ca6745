#pragma once

// Without Qt: the raw route's helper uses it too.

namespace quorvel
{

// The time-to-live of a stored setting that is not one the wire can carry.
inline constexpr int kDefaultTtl = 128;

// Time-to-live actually put on the wire for a stored value: 1-255 as it is, anything else
// kDefaultTtl.
constexpr int effectiveTtl(int ttl)
{
    return ttl >= 1 && ttl <= 255 ? ttl : kDefaultTtl;
}

} // namespace quorvel
