#include "log/DailyLogReader.h"
#include "log/DayHistory.h"

#include <cstdint>

using namespace quorvel;

namespace
{

void check(const DayHistory &h)
{
    for (const HistoryRow &r : h.rows()) {
        if (r.answered < 0 || r.answered > r.passes || r.name.isEmpty())
            __builtin_trap();
        qint32 last = 0;
        for (const StateRun &run : r.runs) {
            // Runs are in time order, never overlap, never empty, and stay inside the day.
            if (run.start < last || run.end <= run.start || run.end > kSecondsPerDay)
                __builtin_trap();
            last = run.end;
        }
        for (const Outage &o : r.outages())
            if (o.end <= o.start || !r.runAt(o.start) ||
                r.runAt(o.start)->state == PassState::Answered)
                __builtin_trap();
    }
}

} // namespace

// The first byte picks where the input is cut in two: the reader must read two pieces
// exactly as it reads the whole.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const QDate day(2004, 4, 1);
    DayHistory whole(day);
    DailyLogReader reader(whole);
    reader.feed(bytes);
    reader.finish();
    check(whole);

    const qsizetype cut = bytes.isEmpty() ? 0 : data[0] % (bytes.size() + 1);
    DayHistory pieces(day);
    DailyLogReader second(pieces);
    second.feed(bytes.first(cut));
    second.feed(bytes.sliced(cut));
    second.finish();
    if (pieces.skipped() != whole.skipped() || pieces.rows().size() != whole.rows().size())
        __builtin_trap();
    for (qsizetype i = 0; i < whole.rows().size(); ++i)
        if (pieces.rows()[i].runs != whole.rows()[i].runs ||
            pieces.rows()[i].passes != whole.rows()[i].passes)
            __builtin_trap();
    return 0;
}
