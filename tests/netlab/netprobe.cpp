// Probes the addresses given on the command line with the real prober, one batch per
// round, and prints one line per round: the socket kind, the verdicts and the time taken.
//   netprobe [--ttl N] [--rounds N] [--raw|--ping] [--ids IDENTIFIER SEQUENCE] ADDRESS...
// --ids fixes the raw identifier and the first sequence, so that forged traffic can aim
// at them.
#include "probe/IcmpProber.h"

#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>
#include <cstring>

using namespace quorvel;

namespace
{

const char *kindName(IcmpProber::SocketKind kind)
{
    switch (kind) {
    case IcmpProber::SocketKind::Ping:
        return "ping";
    case IcmpProber::SocketKind::Raw:
        return "raw";
    case IcmpProber::SocketKind::Helper:
        return "helper";
    case IcmpProber::SocketKind::None:
        break;
    }
    return "none";
}

} // namespace

int main(int argc, char **argv)
{
    int ttl = 64;
    int rounds = 1;
    auto kind = IcmpProber::SocketChoice::Auto;
    QVector<ProbeRequest> requests;
    int identifier = -1, sequence = 0;
    for (int k = 1; k < argc; ++k) {
        if (!std::strcmp(argv[k], "--ttl") && k + 1 < argc)
            ttl = std::atoi(argv[++k]);
        else if (!std::strcmp(argv[k], "--rounds") && k + 1 < argc)
            rounds = std::atoi(argv[++k]);
        else if (!std::strcmp(argv[k], "--ids") && k + 2 < argc) {
            identifier = std::atoi(argv[++k]);
            sequence = std::atoi(argv[++k]);
        } else if (!std::strcmp(argv[k], "--raw"))
            kind = IcmpProber::SocketChoice::RawOnly;
        else if (!std::strcmp(argv[k], "--ping"))
            kind = IcmpProber::SocketChoice::PingOnly;
        else
            requests.append({QString::fromUtf8(argv[k]), ttl});
    }
    for (ProbeRequest &r : requests)
        r.ttl = ttl;
    IcmpProber prober(kind);
    if (identifier >= 0)
        prober.setNextIdentifiers(uint16_t(identifier), uint16_t(sequence));
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer t;
        t.start();
        const QVector<ProbeVerdict> verdicts = prober.probeAll(requests);
        QStringList out, rtts;
        for (const ProbeVerdict &v : verdicts) {
            out << (v.answered ? "-1" : "0");
            rtts << QString::number(v.rttUs);
        }
        std::printf("kind=%s verdicts=%s ms=%lld denied=%s rtt_us=%s\n",
                    kindName(prober.lastSocketKind()), qPrintable(out.join(',')), t.elapsed(),
                    prober.trouble().kind == ProbeTrouble::Kind::NotPermitted ? "yes" : "no",
                    qPrintable(rtts.join(',')));
        std::fflush(stdout);
    }
    return 0;
}
