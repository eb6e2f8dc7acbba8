#pragma once
// The copying between a drawing object and the tool settings of its type, both ways, and the
// program's picture folders of new Callout and PolyLine objects.
#include "base/AppSettings.h"
#include "base/NString.h"
#include "editor/EditObject.h"

// The object's header and payload into the settings group of its type (Bitmaps: alpha, shadow and
// the three adjustments).
void StoreObjectInSettings(const EditObject& object, AppSettingsRecord& settings);
// The settings group of the object's type into its header (the rotation stays) and payload (the
// text, the points and the pictures of Bitmaps stay). A Callout's picture and a PolyLine's node
// picture are loaded again from the program's "Callouts" and "Nodes" folders.
void ApplySettingsToPayload(const AppSettingsRecord& settings, EditObject& object, const NString& calloutPicture,
                            const NString& nodePicture);
// The path of a picture of the program's folder: the name is reduced to its file-name part, so that
// a name from a style file cannot lead out of the folder; empty for a name that is no file name.
NString ProgramPicturePath(const WCHAR* folder, const NString& name);
// Loads the picture premultiplied; false (the picture empty) when it cannot be read.
bool LoadProgramPicture(const WCHAR* folder, const NString& name, NImage& picture);
