#include "probe/Privilege.h"


#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <linux/capability.h>
#include <sys/auxv.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char **environ;

namespace quorvel
{

namespace
{

std::string failure(const char *what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

bool capabilities(__user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3], bool set)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

} // namespace

bool dropPrivileges(std::string &reason)
{
    const gid_t gid = getgid();
    const uid_t uid = getuid();
    // Groups first: once the user id is the real one, the group can no longer be changed.
    if (setresgid(gid, gid, gid) != 0) {
        reason = failure("setresgid");
        return false;
    }
    if (setresuid(uid, uid, uid) != 0) {
        reason = failure("setresuid");
        return false;
    }
    // Ambient capabilities would survive an exec; a kernel without them says EINVAL.
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) {
        reason = failure("PR_CAP_AMBIENT_CLEAR_ALL");
        return false;
    }
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3]{};
    if (!capabilities(none, true)) {
        reason = failure("capset");
        return false;
    }
    // Check what the kernel now holds rather than trusting the calls.
    __user_cap_data_struct held[_LINUX_CAPABILITY_U32S_3]{};
    uid_t ruid, euid, suid;
    gid_t rgid, egid, sgid;
    if (!capabilities(held, false) || getresuid(&ruid, &euid, &suid) != 0 ||
        getresgid(&rgid, &egid, &sgid) != 0) {
        reason = failure("capget");
        return false;
    }
    for (const auto &d : held) {
        if (d.effective || d.permitted || d.inheritable) {
            reason = "capabilities are still held";
            return false;
        }
    }
    if (euid != uid || suid != uid || egid != gid || sgid != gid) {
        reason = "the set-user-id or set-group-id is still held";
        return false;
    }
    return true;
}

namespace
{

// Qt reads these, or GTK through Qt's GTK platform theme; each can name a file or folder
// whose code or data the process would then load.
bool unsafeName(const std::string &name)
{
    static const char *const kept[] = {
        "QT_QPA_PLATFORM", // a name among the system's plugins
        "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING",
        "QT_FONT_DPI",     "QT_LOGGING_RULES",
    };
    if (name.rfind("QT_", 0) == 0) {
        for (const char *k : kept)
            if (name == k)
                return false;
        return true; // QT_PLUGIN_PATH, QT_QPA_PLATFORM_PLUGIN_PATH, QT_QPA_GENERIC_PLUGINS ...
    }
    static const char *const modules[] = {
        "QML2_IMPORT_PATH",
        "QML_IMPORT_PATH",
        "GTK_MODULES",
        "GTK3_MODULES",
        "GTK_PATH",
        "GTK_IM_MODULE_FILE",
        "GTK_EXE_PREFIX",
        "GTK_DATA_PREFIX",
        "GIO_EXTRA_MODULES",
        "GIO_MODULE_DIR",
        "GDK_PIXBUF_MODULE_FILE",
    };
    for (const char *m : modules)
        if (name == m)
            return true;
    return false;
}

} // namespace

bool runsPrivileged()
{
    if (getauxval(AT_SECURE) != 0)
        return true;
    // Capabilities handed down without an exec that marks it (ambient ones, a service
    // manager's grant); root's own are root's.
    if (getuid() == 0)
        return false;
    __user_cap_data_struct held[_LINUX_CAPABILITY_U32S_3]{};
    if (!capabilities(held, false))
        return true;
    for (const auto &d : held)
        if (d.effective || d.permitted)
            return true;
    return false;
}

std::string refusedQtOption(int argc, char **argv)
{
    static const char *const refused[] = {"platformpluginpath", "plugin", "platformtheme",
                                          "style", "stylesheet"};
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        if (name.rfind("--", 0) == 0)
            name.erase(0, 2);
        else if (name.rfind('-', 0) == 0)
            name.erase(0, 1);
        else
            continue;
        name = name.substr(0, name.find('='));
        for (const char *r : refused)
            if (name == r)
                return argv[i];
    }
    return {};
}

std::vector<std::string> removeUnsafeEnvironment(bool privileged)
{
    std::vector<std::string> removed;
    if (getauxval(AT_SECURE) == 0 && !privileged)
        return removed;
    for (char **e = environ; e && *e; ++e) {
        const char *equals = std::strchr(*e, '=');
        const std::string name = equals ? std::string(*e, size_t(equals - *e)) : std::string(*e);
        if (unsafeName(name))
            removed.push_back(name);
    }
    for (const std::string &name : removed)
        unsetenv(name.c_str());
    return removed;
}

bool handsOnNetRaw()
{
    const unsigned bit = 1u << CAP_NET_RAW; // in the first word
    __user_cap_data_struct held[_LINUX_CAPABILITY_U32S_3]{};
    if (!capabilities(held, false) || !(held[0].effective & bit))
        return false;
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, CAP_NET_RAW, 0, 0) == 1)
        return true;
    // An ambient capability must be both permitted and inheritable.
    held[0].inheritable |= bit;
    return capabilities(held, true) &&
           prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_NET_RAW, 0, 0) == 0;
}

} // namespace quorvel
