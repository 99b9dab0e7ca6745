#pragma once

#include <QString>

namespace quorvel
{

// The reason for a failed system call as a short Japanese phrase, for use inside the
// program's messages ("…に書き込めません（理由）"). Common failures have their own words;
// any other error number falls back to the system's text.
QString systemErrorText(int error);

} // namespace quorvel
