// A generic Qt plugin that only leaves a mark: when it is loaded, the file named by
// QUORVEL_MARKER_FILE gets the capabilities the loading process holds.
#include <QGenericPlugin>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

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
                    std::fprintf(out, "loaded %s", line);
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
