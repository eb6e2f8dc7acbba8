#include "effects/EffectDispatcher.h"

void ApplyImageEffect(NImage& image, int effect, const WCHAR*, int strength, NProgressOverlay*)
{
    if (effect <= 0 || effect > 101 || strength == 0 || !image.valid)
        return;
    // The catalogue's operations come with the dispatcher; until then each effect only brings the
    // picture to the depth every effect works on.
    if (image.bitCount < 24)
        image.ConvertBitDepth(24, 0);
}
