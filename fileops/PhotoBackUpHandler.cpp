// The photo-backup list's least form.
#include "fileops/PhotoBackUpHandler.h"

PhotoBackUpHandler::PhotoBackUpHandler() = default;
