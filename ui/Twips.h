#pragma once

#include <QRect>
#include <cmath>

namespace quorvel
{

// Window and control geometry is given in twips; the screen has 15 twips per pixel.
inline constexpr double kTwipsPerPixel = 15.0;
inline int px(double twips)
{
    return int(std::lround(twips / kTwipsPerPixel));
}
inline double twips(int pixels)
{
    return pixels * kTwipsPerPixel;
}
inline QRect twipRect(double left, double top, double width, double height)
{
    return QRect(px(left), px(top), px(width), px(height));
}

} // namespace quorvel
