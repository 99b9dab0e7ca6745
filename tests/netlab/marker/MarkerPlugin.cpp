// A generic Qt plugin that only leaves a mark: when it is loaded, the file named by
// QUORVEL_MARKER_FILE gets the raw sockets and the capabilities the loading process holds.
#include <QGenericPlugin>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{

// Raw sockets among the process's descriptors: their inodes listed in /proc/net/raw.
int rawSockets()
{
    int count = 0;
    for (int fd = 0; fd < 1024; ++fd) {
        char link[64], target[64] = {};
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        if (readlink(link, target, sizeof target - 1) <= 0 || std::strncmp(target, "socket:[", 8))
            continue;
        const unsigned long inode = std::strtoul(target + 8, nullptr, 10);
        FILE *raw = std::fopen("/proc/net/raw", "r");
        char line[512];
        while (raw && std::fgets(line, sizeof line, raw)) {
            unsigned long i = 0;
            // sl local rem st tx:rx tr:when retr uid timeout inode
            if (std::sscanf(line, "%*s %*s %*s %*s %*s %*s %*s %*s %*s %lu", &i) == 1 && i == inode)
                ++count;
        }
        if (raw)
            std::fclose(raw);
    }
    return count;
}

struct Mark {
    Mark()
    {
        const char *path = std::getenv("QUORVEL_MARKER_FILE");
        if (!path)
            return;
        FILE *out = std::fopen(path, "a");
        FILE *status = std::fopen("/proc/self/status", "r");
        if (out && status) {
            char line[256];
            while (std::fgets(line, sizeof line, status))
                if (!std::strncmp(line, "CapEff:", 7))
                    std::fprintf(out, "loaded raw sockets: %d %s", rawSockets(), line);
        }
        if (status)
            std::fclose(status);
        if (out)
            std::fclose(out);
    }
} mark;

} // namespace

class MarkerPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "marker.json")
public:
    QObject *create(const QString &, const QString &) override { return nullptr; }
};

#include "MarkerPlugin.moc"
