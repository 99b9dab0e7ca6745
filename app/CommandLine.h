// The command line: --help and --version before anything else starts (no display needed),
// then, once QApplication has taken Qt's own options, a check that nothing else is left.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace quorvel
{

enum class EarlyAction { Run, Help, Version };

// What argv asks for before the application object exists. Values of Qt's own options
// (-platform NAME …) are skipped, and "--" ends the options.
EarlyAction earlyAction(const QStringList &arguments);

// Japanese when the locale for messages (LC_ALL, LC_MESSAGES, LANG: the first one set) is.
bool japaneseMessages(const std::function<QString(const char *)> &environment);

QString versionLine(); // "Quorvel 1.0.0"
QString usageText(bool japanese);

// The error for what is left once QApplication took Qt's own options (the first item is the
// program); empty when nothing unknown is left.
QString argumentsError(const QStringList &arguments, bool japanese);

// Handles --help and --version on standard output; returns the exit status, or -1 to go on.
int handleEarlyOptions(int argc, char **argv);
// Tells an unknown option on standard error; returns ExitUsage, or -1 to go on.
int checkRemainingArguments(const QStringList &arguments);

} // namespace quorvel
