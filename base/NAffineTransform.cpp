/*
 * Builds, combines and inverts two-dimensional affine transforms in place. Points are row vectors,
 * so Multiply appends a step that acts after those already held. IsSingular refuses input that has
 * no inverse. MapParallelogram joins the others: it builds a source and a target from three
 * corners each, inverts the source and multiplies by the target.
 */
#include "base/NAffineTransform.h"

#include <algorithm>
#include <cmath>

namespace
{
bool IsSingular(const NAffineTransform& t)
{
    return t.eM11 * t.eM22 == t.eM12 * t.eM21;
}
} // namespace

void NAffineTransform::SetIdentity()
{
    *this = NAffineTransform{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
}

int NAffineTransform::CopyIfInvertible(const NAffineTransform& source)
{
    if (IsSingular(source))
        return 0;
    *this = source;
    return 1;
}

int NAffineTransform::Multiply(const NAffineTransform& other)
{
    if (IsSingular(other))
        return 0;
    // Later results need fields that earlier lines have already overwritten, so the old values are
    // kept in a copy.
    const NAffineTransform a = *this;
    const NAffineTransform& o = other;
    eM11 = a.eM11 * o.eM11 + a.eM12 * o.eM21;
    eM12 = a.eM11 * o.eM12 + a.eM12 * o.eM22;
    eM21 = a.eM21 * o.eM11 + a.eM22 * o.eM21;
    eM22 = a.eM21 * o.eM12 + a.eM22 * o.eM22;
    eDx = a.eDx * o.eM11 + a.eDy * o.eM21 + o.eDx;
    eDy = a.eDx * o.eM12 + a.eDy * o.eM22 + o.eDy;
    return 1;
}

int NAffineTransform::Invert()
{
    if (IsSingular(*this))
        return 0;
    const float d = eM11 * eM22 - eM12 * eM21;
    NAffineTransform r;
    r.eM11 = eM22 / d;
    r.eM12 = -eM12 / d;
    r.eM21 = -eM21 / d;
    r.eM22 = eM11 / d;
    // The new offset is the old one sent through the inverted matrix and negated. With scale 2 and
    // offset 10, eM11 becomes 0.5 and eDx -5, so 14 maps back to 2.
    r.eDx = -(eDx * r.eM11 + eDy * r.eM21);
    r.eDy = -(eDx * r.eM12 + eDy * r.eM22);
    *this = r;
    return 1;
}

void NAffineTransform::Translate(float dx, float dy)
{
    eDx += dx;
    eDy += dy;
}

int NAffineTransform::Scale(float sx, float sy)
{
    // A zero factor would make the transform singular, so it is refused before any field changes.
    if (sx == 0.0f || sy == 0.0f)
        return 0;
    eM11 *= sx;
    eM12 *= sx;
    eDx *= sx;
    eM21 *= sy;
    eM22 *= sy;
    eDy *= sy;
    return 1;
}

int NAffineTransform::RotateAt(double angle, float x, float y)
{
    // The printing code was tuned with this factor, not the exact pi / 180.
    const double theta = angle * 0.017453292519944444;
    const float c = static_cast<float>(std::cos(theta));
    const float s = static_cast<float>(std::sin(theta));
    // Moving (x, y) to the origin before the turn and back after it keeps that point fixed.
    eDx -= x;
    eDy -= y;
    Multiply(NAffineTransform{c, s, -s, c, 0.0f, 0.0f});
    eDx += x;
    eDy += y;
    return 1;
}

int NAffineTransform::SetParallelogram(float x0, float y0, float x1, float y1, float x2, float y2)
{
    // For (10, 10), (30, 10), (10, 40) the rows become (20, 0) and (0, 30) with offset (10, 10),
    // so (1, 0) maps to (30, 10).
    eM11 = x1 - x0;
    eM12 = y1 - y0;
    eM21 = x2 - x0;
    eM22 = y2 - y0;
    eDx = x0;
    eDy = y0;
    return IsSingular(*this) ? 0 : 1;
}

int NAffineTransform::MapParallelogram(float sx0, float sy0, float sx1, float sy1, float sx2, float sy2,
                                       float tx0, float ty0, float tx1, float ty1, float tx2, float ty2)
{
    NAffineTransform target;
    if (!SetParallelogram(sx0, sy0, sx1, sy1, sx2, sy2) ||
        !target.SetParallelogram(tx0, ty0, tx1, ty1, tx2, ty2))
        return 0;
    // Source corners go back to the unit corners, then on to the target. The check above has ruled
    // out a singular source or target.
    Invert();
    return Multiply(target);
}

void MinMaxOfFour(int a, int b, int c, int d, int& minimum, int& maximum)
{
    minimum = std::min({a, b, c, d});
    maximum = std::max({a, b, c, d});
}
