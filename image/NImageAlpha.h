#pragma once
// Alpha blending of images onto device contexts, one AlphaBlend call each (platform/GdiBlt.h
// has the arithmetic). alphaFormat is AC_SRC_ALPHA for a premultiplied 32-bit source, else 0.
#include "image/NImage.h"

// A source rectangle of the image into a destination rectangle: images of other depths are
// stretched; a 32-bit one goes through a premultiplied copy of the rectangle.
bool DrawImageRectAlpha(HDC dc, int x, int y, int width, int height, const NImage& image, int sourceX,
                        int sourceY, int sourceWidth, int sourceHeight, BYTE constantAlpha, BYTE alphaFormat);
BOOL AlphaBlendImage(HDC dc, int x, int y, const NImage& image, BYTE constantAlpha, BYTE alphaFormat);
BOOL AlphaBlendImageStretched(HDC dc, int x, int y, int width, int height, const NImage& image, BYTE constantAlpha,
                              BYTE alphaFormat);
BOOL AlphaBlendDC(HDC dc, int x, int y, int width, int height, HDC sourceDc, int sourceX, int sourceY,
                  int sourceWidth, int sourceHeight, BYTE constantAlpha, BYTE alphaFormat);
