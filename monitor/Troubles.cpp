/*
 * Queues one report per trouble kind until that kind clears, remembering told kinds in a bit mask.
 */
#include "monitor/Troubles.h"

namespace quorvel
{

namespace
{

unsigned bit(Trouble kind)
{
    return 1U << unsigned(kind);
}

} // namespace

void Troubles::raise(Trouble kind, const QString &text)
{
    if (m_told & bit(kind))
        return;
    m_told |= bit(kind);
    m_queue.append({kind, text});
}

void Troubles::clear(Trouble kind)
{
    // Reports already queued stay, so raise, clear, raise queues two.
    m_told &= ~bit(kind);
}

void Troubles::note(Trouble kind, const FileResult &result)
{
    if (result)
        clear(kind);
    else
        raise(kind, result.error);
}

} // namespace quorvel
