#include "config/ItemReader.h"

#include "config/FileMessages.h"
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

QString ItemReader::restOfItem() const
{
    qsizetype end = m_pos;
    while (end < m_text.size() && m_text[end] != u',' && m_text[end] != u'\r' &&
           m_text[end] != u'\n')
        ++end;
    return m_text.mid(m_pos, end - m_pos);
}

std::nullopt_t ItemReader::fail(int line, const QString &reason)
{
    m_error = reason;
    m_errorLine = line;
    m_pos = m_text.size();
    m_afterComma = false;
    return std::nullopt;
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
        // The program never writes a line end inside an item: a quote still open at the
        // end of its line is a quote that was never closed.
        qsizetype close = m_pos + 1;
        while (close < m_text.size() && m_text[close] != u'"' && m_text[close] != u'\r' &&
               m_text[close] != u'\n')
            ++close;
        if (close >= m_text.size() || m_text[close] != u'"')
            return fail(item.line, QStringLiteral("引用符（\"）が閉じられていません"));
        item.value = m_text.mid(m_pos + 1, close - m_pos - 1);
        item.quoted = true;
        m_pos = close + 1;
        skipSpace();
        // Text between the closing quote and the separator would be lost on reading.
        if (m_pos < m_text.size() && m_text[m_pos] != u',' && !atLineEnd())
            return fail(
                item.line,
                QStringLiteral("引用符（\"）で囲まれた項目「%1」の後に余分な文字「%2」があります")
                    .arg(quotedItem(item.value), quotedItem(restOfItem())));
    } else {
        const qsizetype start = m_pos;
        const QString value = restOfItem();
        m_pos = start + value.size();
        item.value = value.trimmed();
        // It would be written back in quotes and then read only up to this quote.
        if (item.value.contains(u'"'))
            return fail(
                item.line,
                QStringLiteral("引用符（\"）で囲まれていない項目「%1」の中に引用符があります")
                    .arg(quotedItem(item.value)));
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
        *reason = QStringLiteral("数値が入るべき項目「%1」が数値ではありません")
                      .arg(quotedItem(item.value));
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
                          .arg(quotedItem(item.value), QString::number(min), QString::number(max));
        return std::nullopt;
    }
    return static_cast<long long>(whole);
}

} // namespace quorvel
