// The slideshow's stored settings, its resolution table and the frame counts of a photo's slot.
#include "tools/creative/CreateSlideShow.h"

#include "base/AppSettingsStore.h"
#include "base/NRegistry.h"

#include <algorithm>
#include <iterator>

// Keeps one settings object for the whole process, moves it to and from the current user's
// registry hive, and turns its raw numbers into a frame size and frame counts. The object is built
// on the first call, already holding the default user text; loading overwrites its fields in place
// and saving writes the same fields back. Stored numbers are taken over unchecked, so the two
// functions at the end deal with out-of-range values at the time of use. Callers share the object
// by reference and without a lock.
SlideShowSettings& CreateSlideShowSettings()
{
    static SlideShowSettings settings = []
    {
        SlideShowSettings s;
        s.userText = DefaultSlideShowUserText();
        return s;
    }();
    return settings;
}

NString DefaultSlideShowUserText()
{
    // GetSystemTime gives UTC, so around New Year the year in the text can differ from the one on
    // the local clock.
    SYSTEMTIME now{};
    GetSystemTime(&now);
    NString text;
    text.Format(u"Photos %d", static_cast<int>(now.wYear));
    return text;
}

void LoadCreateSlideShowSettings()
{
    SlideShowSettings& s = CreateSlideShowSettings();
    NRegistry registry(HKEY_CURRENT_USER);
    const WCHAR* key = kSettingsKeyPath;
    s.outputType = registry.ReadInt(key, u"CreateSlideShowOutputType", kSlideShowOutputFolder);
    // The default 2 is an index into the table of SlideShowFrameSizeOf and selects 1920 x 1080.
    s.resolution = registry.ReadInt(key, u"CreateSlideShowOutputResolution", 2);
    s.cdDrive = registry.ReadInt(key, u"CreateSlideShowOutputCDDrive", 0);
    s.displayMs = registry.ReadInt(key, u"CreateSlideShowPhotoDisplayDuration", 5000);
    s.fitStyle = registry.ReadInt(key, u"CreateSlideShowPhotoDisplayStyle", kSlideShowFitOnBlur);
    s.photoEffect = registry.ReadInt(key, u"CreateSlideShowPhotoDisplayEffect", 0);
    s.textType = registry.ReadInt(key, u"CreateSlideShowShowTextType", kSlideShowNoText);
    // The default text is worked out anew on each load, so a user who never saved a text gets the
    // current year.
    registry.ReadString(key, u"CreateSlideShowUserText", DefaultSlideShowUserText(), s.userText);
    s.useTransitions = registry.ReadInt(key, u"CreateSlideShowUseTransitions", 1) != 0;
    s.transitionType = registry.ReadInt(key, u"CreateSlideShowTransitionTypes", 0);
    s.transitionMs = registry.ReadInt(key, u"CreateSlideShowTransitionDuration", 3000);
    // The value name must keep its spelling: saving uses the same one, and a corrected name would
    // no longer find settings already stored.
    s.movingPictures = registry.ReadInt(key, u"CreateSlideShowMoveingPicturesEffect", 1) != 0;
    s.useMusic = registry.ReadInt(key, u"CreateSlideShowUseBackgroundMusic", 0) != 0;
    registry.ReadString(key, u"CreateSlideShowUseBackgroundMusicFile", u"", s.musicPath);
}

void SaveCreateSlideShowSettings()
{
    const SlideShowSettings& s = CreateSlideShowSettings();
    NRegistry registry(HKEY_CURRENT_USER);
    const WCHAR* key = kSettingsKeyPath;
    registry.WriteInt(key, u"CreateSlideShowOutputType", s.outputType);
    registry.WriteInt(key, u"CreateSlideShowOutputResolution", s.resolution);
    registry.WriteInt(key, u"CreateSlideShowOutputCDDrive", s.cdDrive);
    registry.WriteInt(key, u"CreateSlideShowPhotoDisplayDuration", s.displayMs);
    registry.WriteInt(key, u"CreateSlideShowPhotoDisplayStyle", s.fitStyle);
    registry.WriteInt(key, u"CreateSlideShowPhotoDisplayEffect", s.photoEffect);
    registry.WriteInt(key, u"CreateSlideShowShowTextType", s.textType);
    registry.WriteString(key, u"CreateSlideShowUserText", s.userText);
    // Switches are stored as 0 or 1, while loading takes any non-zero number as on.
    registry.WriteInt(key, u"CreateSlideShowUseTransitions", s.useTransitions ? 1 : 0);
    registry.WriteInt(key, u"CreateSlideShowTransitionTypes", s.transitionType);
    registry.WriteInt(key, u"CreateSlideShowTransitionDuration", s.transitionMs);
    registry.WriteInt(key, u"CreateSlideShowMoveingPicturesEffect", s.movingPictures ? 1 : 0);
    registry.WriteInt(key, u"CreateSlideShowUseBackgroundMusic", s.useMusic ? 1 : 0);
    registry.WriteString(key, u"CreateSlideShowUseBackgroundMusicFile", s.musicPath);
}

SlideShowFrameSize SlideShowFrameSizeOf(int resolution)
{
    static constexpr SlideShowFrameSize kRows[] = {
        {800, 480, 8, 18, 0.003},     {1280, 720, 10, 28, 0.0022}, {1920, 1080, 11, 40, 0.0018},
        {2560, 1440, 13, 50, 0.0012}, {3200, 1800, 14, 60, 0.001}, {3840, 2160, 15, 72, 0.0008},
    };
    // The stored index may be negative or too large, so it is checked before use; -1 or 6 gets the
    // separate 1280 x 720 row below.
    if (resolution >= 0 && resolution < static_cast<int>(std::size(kRows)))
        return kRows[resolution];
    return {1280, 720, 9, 40, 0.0005};
}

SlideShowTimeline SlideShowTimelineOf(const SlideShowSettings& settings)
{
    // Whole seconds, within the page's limits whatever the stored values say.
    const int displaySeconds = std::clamp(settings.displayMs, kSlideShowMinDisplayMs, kSlideShowMaxDisplayMs) / 1000;
    const int transitionSeconds =
        settings.useTransitions
            ? std::clamp(settings.transitionMs, kSlideShowMinTransitionMs, kSlideShowMaxTransitionMs) / 1000
            : 0;
    // The slot is the sum of the whole seconds: 5000 ms and 3999 ms, if the limits admit them,
    // count as 5 s and 3 s and give a slot of 8 s.
    return {displaySeconds * kSlideShowFramesPerSecond, transitionSeconds * kSlideShowFramesPerSecond,
            displaySeconds + transitionSeconds};
}
