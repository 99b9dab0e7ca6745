#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quorvel
{

// Root ignores folder permissions (CAP_DAC_OVERRIDE). Tests that need a read-only folder
// take that capability out of the calling thread's effective set for a while; for any
// other user the permissions apply anyway.
class FileOverrideOff
{
public:
    FileOverrideOff() { set(false); }
    ~FileOverrideOff() { set(true); }

private:
    static void set(bool on)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (syscall(SYS_capget, &header, data) != 0)
            return;
        const unsigned bits = (1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH);
        if (on)
            data[0].effective |= (data[0].permitted & bits);
        else
            data[0].effective &= ~bits;
        syscall(SYS_capset, &header, data);
    }
};

} // namespace quorvel
