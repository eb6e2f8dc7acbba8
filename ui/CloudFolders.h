#pragma once
// The local synchronisation folders of the cloud-storage clients of the current user, found
// from the clients' own registry values and configuration files without talking to the
// clients: first where the clients keep them on Windows (the application-data folders and the
// registry of this platform), then where their Linux clients keep them (the onedrive client's
// "onedrive/config" in the roaming application data, Dropbox's "~/.dropbox", ownCloud's and
// Nextcloud's ".cfg" files in the roaming application data). A result is set only when the
// function answers true; it is an absolute path that exists.
#include "base/NString.h"

bool HasOneDriveFolder();
bool GetOneDriveFolder(NString& folder);
bool HasDropboxFolder();
bool GetDropboxFolder(NString& folder);
bool HasGoogleDriveFolder();
bool GetGoogleDriveFolder(NString& folder);
bool HasOwnCloudFolder();
bool GetOwnCloudFolder(NString& folder);
