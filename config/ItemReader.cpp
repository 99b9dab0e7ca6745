#include "config/ItemReader.h"

#include "core/NumberText.h"

namespace quorvel
{

namespace
{
bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t';
}
} // namespace

bool ItemReader::atLineEnd() const
{
    return m_pos < m_text.size() && (m_text[m_pos] == u'\r' || m_text[m_pos] == u'\n');
}

void ItemReader::skipSpace()
{
    while (m_pos < m_text.size() && isSpace(m_text[m_pos]))
        ++m_pos;
}

void ItemReader::consumeLineEnd()
{
    if (m_pos < m_text.size() && m_text[m_pos] == u'\r')
        ++m_pos;
    if (m_pos < m_text.size() && m_text[m_pos] == u'\n')
        ++m_pos;
    ++m_line;
}

void ItemReader::skipBlanksAndLineEnds()
{
    for (;;) {
        skipSpace();
        if (!atLineEnd())
            return;
        consumeLineEnd();
    }
}

bool ItemReader::atEnd()
{
    if (m_afterComma)
        return false; // a trailing comma still owes an (empty) item
    skipBlanksAndLineEnds();
    return m_pos >= m_text.size();
}

std::optional<ItemReader::Item> ItemReader::next()
{
    // A line end right after a comma is part of the same separator.
    const bool afterComma = m_afterComma;
    skipBlanksAndLineEnds();
    m_afterComma = false;
    m_error.clear();
    Item item;
    item.line = m_line;
    if (m_pos >= m_text.size()) {
        if (afterComma)
            return item; // "a," at the very end: one more, empty item
        return std::nullopt;
    }
    if (m_text[m_pos] == u'"') {
        const qsizetype close = m_text.indexOf(u'"', m_pos + 1);
        if (close < 0) {
            m_error = QStringLiteral("引用符（\"）が閉じられていません");
            m_pos = m_text.size();
            return std::nullopt;
        }
        item.value = m_text.mid(m_pos + 1, close - m_pos - 1);
        item.quoted = true;
        m_line += int(item.value.count(u'\n'));
        m_pos = close + 1;
        // Anything between the closing quote and the separator is ignored.
        while (m_pos < m_text.size() && m_text[m_pos] != u',' && !atLineEnd())
            ++m_pos;
    } else {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] != u',' && !atLineEnd())
            ++m_pos;
        item.value = m_text.mid(start, m_pos - start).trimmed();
    }
    if (m_pos < m_text.size() && m_text[m_pos] == u',') {
        ++m_pos;
        m_afterComma = true;
    } else if (atLineEnd()) {
        consumeLineEnd();
    }
    return item;
}

std::optional<double> ItemReader::toNumber(const Item &item, QString *reason)
{
    const auto value = item.quoted ? std::nullopt : readNumberText(item.value, true);
    if (!value && reason)
        *reason = QStringLiteral("数値が入るべき項目「%1」が数値ではありません").arg(item.value);
    return value;
}

std::optional<long long> ItemReader::toWhole(const Item &item, long long min, long long max,
                                             QString *reason)
{
    const auto value = toNumber(item, reason);
    if (!value)
        return std::nullopt;
    const double whole = roundHalfEven(*value);
    if (whole < double(min) || whole > double(max)) {
        if (reason)
            *reason = QStringLiteral("数値「%1」が範囲（%2～%3）を超えています")
                          .arg(item.value)
                          .arg(min)
                          .arg(max);
        return std::nullopt;
    }
    return static_cast<long long>(whole);
}

} // namespace quorvel
