// Painting a whole list: the view mapping, culling, image output and a single object drawn alone.
#include "editor/tests/ObjectDrawSupport.h"

using namespace drawtest;

namespace
{
class ListDraw : public PainterTest
{
};
} // namespace
