/*
 * Turns file names and text read from files into a form fit for messages. The public functions all
 * pass through visiblePart, which walks the text by code point, copies those that can be seen and
 * writes the rest as hexadecimal escapes. They differ in the length limit and in what they prepare
 * beforehand or append.
 */
#include "config/FileMessages.h"

#include <QDir>

namespace quorvel
{

namespace
{

constexpr int kQuotedLength = 40;

bool invisible(char32_t c)
{
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    if (c == QChar::ReplacementCharacter || (c >= 0xD800 && c <= 0xDFFF))
        return true;
    if (QChar::isNonCharacter(c))
        return true;
    const QChar::Category k = QChar::category(c);
    return k == QChar::Other_Format || k == QChar::Separator_Line ||
           k == QChar::Separator_Paragraph;
}

QString escaped(char32_t c)
{
    const QString hex = QString::number(uint(c), 16).toUpper();
    if (c <= 0xFF)
        return QStringLiteral("\\x") + hex.rightJustified(2, u'0');
    return QStringLiteral("\\u") + hex.rightJustified(4, u'0');
}

QString visiblePart(const QString &text, qsizetype maxCodePoints, bool *cut)
{
    QString out;
    qsizetype count = 0;
    *cut = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Tested before the next code point is taken, so a text of exactly 40 stays whole and only
        // a 41st sets cut.
        if (count == maxCodePoints) {
            *cut = true;
            break;
        }
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        ++count;
        if (invisible(c))
            out += escaped(c);
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

} // namespace

QString shownPath(const QString &fileName)
{
    return visibleText(QDir::current().absoluteFilePath(fileName));
}

QString visibleText(const QString &text)
{
    bool cut;
    // A code point takes one or two UTF-16 units, so size() as the limit can never cut.
    return visiblePart(text, text.size(), &cut);
}

QString quotedItem(const QString &text)
{
    bool cut;
    QString shown = visiblePart(text, kQuotedLength, &cut);
    if (cut)
        shown += QStringLiteral("…");
    return shown;
}

} // namespace quorvel
