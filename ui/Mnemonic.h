#pragma once

#include <QString>

namespace quorvel
{

// A caption with the key that Alt presses it by, in the form Japanese desktops use: the
// words stay as they are and the letter follows in parentheses, "キャンセル(&C)" shown as
// キャンセル(C) with the C underlined. A caption in Latin letters has that letter underlined
// in place ("&Cancel").
inline QString withKey(const QString &caption, char key)
{
    const QChar k = QChar::fromLatin1(key).toUpper();
    if (const qsizetype at = caption.indexOf(k, 0, Qt::CaseInsensitive);
        at >= 0 && caption.at(0).unicode() < 0x80)
        return QString(caption).insert(at, u'&');
    // Before the ellipsis of a caption that opens a dialog: 「ログの保存期間(K)…」.
    const bool dots = caption.endsWith(u'…');
    const QString words = dots ? caption.chopped(1) : caption;
    return words + QStringLiteral("(&") + k + u')' + (dots ? QStringLiteral("…") : QString());
}

} // namespace quorvel
