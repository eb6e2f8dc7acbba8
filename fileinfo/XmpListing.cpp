/*
 * Turns a raw XMP packet into label and value rows for display. ListXmpProperties parses the
 * packet into a toolkit object, walks the fixed group table in order and asks GetXmpPropertyText
 * for one property after another; a name without a usable value leaves no row. Labels and group
 * titles come from the language section "XMP", labels falling back to the property's own name.
 * Owning pointers hold the toolkit objects, so early returns free them too, and the toolkit must
 * be up before a packet is parsed.
 */
#include "fileinfo/XmpListing.h"

#include "base/NLanguage.h"
#include "base/TextConversions.h"
#include "imagefile/NXmpFile.h"
#include "platform/kernel/CodePage.h"

#include <exempi/xmp.h>

#include <cstring>
#include <memory>

namespace
{
// The published schemas by their namespace URIs, as the toolkit names them.
constexpr const char* kGroup0Names[] = {"Title", "Description", "CreatorTool", "Rating", "CreateDate", "ModifyDate", "MetadataDate", "Identifier", "Keywords", "Label", "Nickname", "Author", "BaseURL"};
constexpr const char* kGroup1Names[] = {"Owner", "Marked", "Certificate", "UsageTerms", "WebStatement"};
constexpr const char* kGroup2Names[] = {"Country", "State", "City", "DateCreated", "Headline", "Category", "History", "Urgency", "Credit", "CaptionWriter", "ColorMode", "DocumentAncestors", "Instructions", "Source", "TextLayers", "TextLayerName", "TextLayerText"};
constexpr const char* kGroup3Names[] = {"HasExtendedXMP"};
constexpr const char* kGroup4Names[] = {"ToneCurve", "CameraProfileDigest", "VignetteAmount", "CameraProfile", "Version", "RedSaturation", "Shadows2012", "SaturationAdjustmentAqua", "ColorNoiseReductionDetail", "LuminanceAdjustmentBlue", "LensProfileEnable", "Highlights2012", "HueAdjustmentOrange", "Vibrance", "SplitToningHighlightSaturation", "HasCrop", "PerspectiveRotate", "SharpenDetail", "UprightFocalLength35mm", "PerspectiveUpright", "SharpenEdgeMasking", "DefringePurpleHueLo", "DefringeGreenHueLo", "PerspectiveScale", "SplitToningBalance", "ColorNoiseReductionSmoothness", "ParametricHighlights", "HueAdjustmentAqua", "LuminanceAdjustmentGreen", "ParametricShadows", "ToneCurveName", "ColorNoiseReduction", "LensProfileSetup", "GreenHue", "PerspectiveX", "PerspectiveHorizontal", "ToneCurvePV2012", "SaturationAdjustmentGreen", "AutoToneDigest", "PerspectiveY", "ToneMapStrength", "LuminanceNoiseReductionDetail", "LuminanceSmoothing", "UprightFocalMode", "ToneCurveName2012", "ParametricLights", "ParametricShadowSplit", "DefringeGreenHueHi", "GrainAmount", "SaturationAdjustmentMagenta", "Contrast2012", "UprightCenterNormY", "PerspectiveVertical", "SplitToningShadowHue", "Dehaze", "SaturationAdjustmentOrange", "OverrideLookVignette", "HueAdjustmentRed", "SplitToningShadowSaturation", "SaturationAdjustmentBlue", "LuminanceNoiseReductionContrast", "AutoToneDigestNoSat", "WhiteBalance", "ToneCurveGreen", "BlueSaturation", "LuminanceAdjustmentAqua", "ToneCurveBlue", "ParametricMidtoneSplit", "ToneCurvePV2012Red", "UprightCenterNormX", "Exposure2012", "LuminanceAdjustmentYellow", "HueAdjustmentBlue", "Temperature", "ShadowTint", "ParametricHighlightSplit", "Look", "HueAdjustmentPurple", "LuminanceAdjustmentPurple", "ToneCurvePV2012Green", "RawFileName", "UprightFourSegmentsCount", "Tint", "DefringePurpleHueHi", "UprightCenterMode", "RedHue", "Texture", "ParametricDarks", "ConvertToGrayscale", "HueAdjustmentMagenta", "SharpenRadius", "Sharpness", "ProcessVersion", "Whites2012", "LuminanceAdjustmentOrange", "PerspectiveAspect", "Blacks2012", "LuminanceAdjustmentRed", "SplitToningHighlightHue", "ToneCurveRed", "BlueHue", "HasSettings", "DefringePurpleAmount", "AutoLateralCA", "LuminanceAdjustmentMagenta", "ToneCurvePV2012Blue", "SaturationAdjustmentRed", "LensManualDistortionAmount", "SaturationAdjustmentYellow", "HueAdjustmentGreen", "SaturationAdjustmentPurple", "HueAdjustmentYellow", "GreenSaturation", "AlreadyApplied", "UprightVersion", "DefringeGreenAmount", "UprightTransformCount", "PostCropVignetteAmount", "Clarity2012", "UprightPreview", "Saturation"};
constexpr const char* kGroup5Names[] = {"PixelXDimension", "PixelYDimension", "Flash", "Fired", "RedEyeMode", "SubsecTimeOriginal", "ISOSpeedRatings", "MaxApertureValue", "ExposureProgram", "SceneCaptureType", "CustomRendered", "ExposureMode", "ExposureBiasValue", "ExposureTime", "WhiteBalance", "ColorSpace", "FNumber", "ShutterSpeedValue", "FocalLength", "SubsecTimeDigitized", "MeteringMode", "ApertureValue", "FocalPlaneYResolution", "FocalPlaneXResolution", "FocalPlaneResolutionUnit", "OffsetTime", "OffsetTimeOriginal", "OffsetTimeDigitized", "GPSLatitudeRef", "GPSLongitude", "GPSLongitudeRef", "GPSLatitude"};
constexpr const char* kGroup6Names[] = {"RecommendedExposureIndex", "PhotographicSensitivity", "SensitivityType", "LensSerialNumber", "LensModel", "BodySerialNumber"};
constexpr const char* kGroup7Names[] = {"Firmware", "Lens", "ImageNumber", "ApproximateFocusDistance", "LensID", "LensSerialNumber", "SerialNumber", "FlashCompensation", "LensInfo"};
constexpr const char* kGroup8Names[] = {"Make", "Model", "Orientation"};
constexpr const char* kGroup9Names[] = {"format", "creator", "rights"};

// The order here is the order of the rows. An entry has either a title key or a fixed title, not
// both, and XmpGroupTitle relies on that. The names are looked up exactly as spelled, so upper and
// lower case matter.
const XmpPropertyGroup kGroups[] = {
    {u"TitleCommon", nullptr, "http://ns.adobe.com/xap/1.0/", kGroup0Names},
    {u"TitleRights", nullptr, "http://ns.adobe.com/xap/1.0/rights/", kGroup1Names},
    {u"TitlePS", nullptr, "http://ns.adobe.com/photoshop/1.0/", kGroup2Names},
    {u"TitleExtension", nullptr, "http://ns.adobe.com/xmp/note/", kGroup3Names},
    {nullptr, u"Camera RAW", "http://ns.adobe.com/camera-raw-settings/1.0/", kGroup4Names},
    {nullptr, u"EXIF", "http://ns.adobe.com/exif/1.0/", kGroup5Names},
    {nullptr, u"EXIF EX", "http://cipa.jp/exif/1.0/", kGroup6Names},
    {nullptr, u"EXIF AUX", "http://ns.adobe.com/exif/1.0/aux/", kGroup7Names},
    {nullptr, u"TIF", "http://ns.adobe.com/tiff/1.0/", kGroup8Names},
    {nullptr, u"DCMI", "http://purl.org/dc/elements/1.1/", kGroup9Names},
};

// Lets a unique_ptr give the parsed packet back to the C library, which has its own release call
// for it; delete would be wrong here.
struct XmpRelease
{
    void operator()(_Xmp* meta) const { xmp_free(meta); }
};
struct XmpStringRelease
{
    void operator()(_XmpString* text) const { xmp_string_free(text); }
};

// The limit counts bytes, not characters: a value of 2000 bytes with limit 1023 is converted from
// its first 1023 bytes. One UTF-16 unit per byte is room enough, and the text takes just the units
// really converted, so a multi-byte code page leaves no zeros at its end.
NString XmpAnsiText(const char* bytes, size_t length, size_t limit)
{
    if (length > limit)
        length = limit;
    std::u16string wide(length, u'\0');
    // MultiByteToWideChar treats a length of 0 as an error, so empty input skips the call. A
    // failed conversion returns 0 as well and gives an empty text.
    const int converted = length == 0 ? 0
                                      : MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), wide.data(),
                                                            static_cast<int>(length));
    NString text;
    text.AssignCopy(converted, wide.data());
    return text;
}
} // namespace

// The span points into a static table, so callers may keep it and own nothing.
std::span<const XmpPropertyGroup> XmpPropertyGroups()
{
    return kGroups;
}

bool GetXmpPropertyText(XmpPtr meta, const char* space, const char* name, NString& text)
{
    // Cleared before the first check, so that a false return does not leave the caller with the
    // value of an earlier property.
    text = u"";
    if (!meta || !space || !name)
        return false;
    // The toolkit fills a string object that the caller supplies; it is freed on every path out of
    // here.
    std::unique_ptr<_XmpString, XmpStringRelease> value(xmp_string_new());
    if (!value)
        return false;
    uint32_t bits = 0;
    if (!xmp_get_property(meta, space, name, value.get(), &bits))
        return false;
    // Containers have no single text to show. Language alternatives are arrays in the XMP model
    // and drop out here too.
    if (bits & (XMP_PROP_VALUE_IS_STRUCT | XMP_PROP_VALUE_IS_ARRAY))
        return false;
    // The bytes belong to the string object, so they must be converted before it goes out of
    // scope.
    const char* bytes = xmp_string_cstr(value.get());
    const size_t length = bytes ? std::strlen(bytes) : 0;
    if (length == 0)
        return false;
    // The UTF-8 conversion gets no length and relies on the terminating zero. The limit of 1023 is
    // passed to the fallback alone.
    if (IsValidUtf8(bytes, length))
        Utf8ToNString(bytes, text);
    else
        text = XmpAnsiText(bytes, length, 1023);
    // The conversion itself may come out empty, so its result decides and not the byte count
    // checked above.
    return text.GetLength() > 0;
}

// The lookup knows the name but not its namespace: "WhiteBalance" occurs in both the Camera RAW
// and the EXIF group and gets the same label in both, so the group title has to tell them apart.
NString XmpPropertyLabel(const NLanguage* language, const char* name)
{
    NString key = XmpAnsiText(name, std::strlen(name), 259);
    NString label = language ? language->GetText(u"XMP", key, true) : NString();
    // Covers a null language as well as a missing text. The colon comes after this choice, so an
    // untranslated "Rating" still becomes "Rating:".
    if (label.GetLength() == 0)
        label = key;
    label.Append(u":");
    return label;
}

NString XmpGroupTitle(const NLanguage* language, const XmpPropertyGroup& group)
{
    if (!group.titleKey)
        return NString(group.fixedTitle);
    // Without a language a keyed group has an empty title, while the fixed titles still appear.
    return language ? language->GetText(u"XMP", group.titleKey, true) : NString();
}

std::vector<XmpListingRow> ListXmpProperties(const std::string& packet, const NLanguage* language)
{
    std::vector<XmpListingRow> rows;
    // The toolkit is started once per process and stays up (its state is global to all threads).
    if (packet.size() <= 10 || !XmpToolkitReady())
        return rows;
    std::unique_ptr<_Xmp, XmpRelease> meta(xmp_new(packet.data(), packet.size()));
    if (!meta)
        return rows;
    for (const XmpPropertyGroup& group : kGroups)
    {
        // Rows are empty just before the first group, because the title below is added without a
        // condition. A packet that parses but holds none of the listed properties therefore gives
        // 19 rows: ten titles and nine spacers.
        if (!rows.empty())
            rows.push_back({XmpListingRow::kSpacer, NString(), NString()});
        rows.push_back({XmpListingRow::kTitle, XmpGroupTitle(language, group), NString()});
        for (const char* name : group.names)
        {
            NString value;
            if (GetXmpPropertyText(meta.get(), group.space, name, value))
                rows.push_back({XmpListingRow::kProperty, XmpPropertyLabel(language, name), value});
        }
    }
    return rows;
}
