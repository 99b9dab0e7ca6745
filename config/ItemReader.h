#pragma once

#include <QString>

#include <optional>

namespace quorvel
{

// Reads the items of a configuration file. Commas and line ends both separate items, so
// records may cross lines; blank lines are skipped. An item that begins with a double
// quote runs to the next double quote on the same line (the quotes are not part of it);
// any other item runs to the next comma or line end, with blanks around it dropped, and
// may not hold a double quote. Nothing but blanks may stand between a closing quote and
// the separator.
class ItemReader
{
public:
    explicit ItemReader(const QString &text) : m_text(text) {}

    struct Item {
        QString value;
        bool quoted = false;
        int line = 1;
    };

    // True when only blanks and line ends are left.
    bool atEnd();
    // The next item; nullopt at the end of the text or on an error (see error()).
    std::optional<Item> next();
    QString error() const { return m_error; }
    // The line on which the faulty item starts.
    int errorLine() const { return m_errorLine; }
    int line() const { return m_line; }

    // Converts an item to a whole number within [min, max]; a fraction rounds half to even.
    static std::optional<long long> toWhole(const Item &item, long long min, long long max,
                                            QString *reason);
    static std::optional<double> toNumber(const Item &item, QString *reason);

private:
    void skipSpace();
    void skipBlanksAndLineEnds();
    void consumeLineEnd();
    bool atLineEnd() const;
    QString restOfItem() const; // from here to the next comma or line end
    std::nullopt_t fail(int line, const QString &reason);

    const QString m_text;
    qsizetype m_pos = 0;
    int m_line = 1;
    bool m_afterComma = false;
    QString m_error;
    int m_errorLine = 0;
};

} // namespace quorvel
