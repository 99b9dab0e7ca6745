#pragma once

#include <QPixmap>

namespace quorvel
{

// The 18 status pictures, numbered 1 to 18: 1-6 the points in normal colours, 7-12 in
// alarm colours, 13-18 for points that are not watched.
QPixmap statusPicture(int number);
QString statusPicturePath(int number);

} // namespace quorvel
