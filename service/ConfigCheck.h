#pragma once

#include <QList>
#include <QString>

namespace quorvel
{

// One problem of a configuration file: the file, the line it is on (0: the file as a whole)
// and what is wrong, in Japanese.
struct ConfigProblem {
    QString file;
    int line = 0;
    QString text;
    bool operator==(const ConfigProblem &) const = default;
};

// Reads Environment.ini, Quorvel.ini and Options.ini in the current folder as the programs
// read them, and finds every problem, in file and line order, instead of stopping at the
// first: what would keep the programs from reading a file, a value outside its range, a
// line end other than CR LF in the two files the earlier Windows version shares, a role code
// that does not fit its row, and a point that would never be sent an echo. A missing
// Options.ini is no problem (its defaults apply). Nothing is written.
QList<ConfigProblem> checkConfigFiles();

// "FILE:LINE: text" (no line for the file as a whole), the file named by the path given.
QString formatProblem(const QString &folder, const ConfigProblem &problem);

} // namespace quorvel
