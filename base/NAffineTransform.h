#pragma once
// A two-dimensional affine transform in the layout of the Windows world transform (XFORM),
// so that it can be handed to the device context as it is. A point (x, y) maps to
// (x*eM11 + y*eM21 + eDx, x*eM12 + y*eM22 + eDy).
//
// Operations answer 1 on success and 0 on refusal, and leave the transform unchanged when
// they refuse, except SetParallelogram and MapParallelogram, which set it in any case.
struct NAffineTransform
{
    float eM11 = 1.0f;
    float eM12 = 0.0f;
    float eM21 = 0.0f;
    float eM22 = 1.0f;
    float eDx = 0.0f;
    float eDy = 0.0f;

    void SetIdentity();
    // A transform is singular when eM11*eM22 == eM12*eM21, compared exactly.
    int CopyIfInvertible(const NAffineTransform& source);
    // This transform followed by the other.
    int Multiply(const NAffineTransform& other);
    int Invert();
    void Translate(float dx, float dy);
    int Scale(float sx, float sy);
    // Applies the transform, then turns by angle degrees about (x, y); clockwise on a
    // device context, whose y axis points down.
    int RotateAt(double angle, float x, float y);
    // Maps (0, 0), (1, 0) and (0, 1) to the three points; 0 when they lie on one line.
    int SetParallelogram(float x0, float y0, float x1, float y1, float x2, float y2);
    int MapParallelogram(float sx0, float sy0, float sx1, float sy1, float sx2, float sy2, float tx0,
                         float ty0, float tx1, float ty1, float tx2, float ty2);
};

static_assert(sizeof(NAffineTransform) == 24, "the layout of the world transform");

void MinMaxOfFour(int a, int b, int c, int d, int& minimum, int& maximum);
