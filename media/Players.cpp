// The players' least forms.
#include "media/NBackgroundMusicPlayer.h"
#include "media/NDirectShowPlayer.h"
#include "media/NMediaFoundation.h"

NDirectShowPlayer::NDirectShowPlayer() = default;
NMediaFoundation::NMediaFoundation() = default;
NBackgroundMusicPlayer::NBackgroundMusicPlayer() = default;
