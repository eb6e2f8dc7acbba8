#pragma once
// Simple MAPI: the records of a message handed to the user's mail program, and the one call of
// "MAPI32.DLL" that programs bind by name. Here the call opens the desktop's mail composer through
// xdg-email with the message's fields as arguments.
#include "platform/kernel/WinTypes.h"

#include <string>
#include <vector>

typedef ULONG_PTR LHANDLE;
typedef ULONG FLAGS;

struct MapiRecipDesc
{
    ULONG ulReserved;
    ULONG ulRecipClass;
    LPSTR lpszName;
    LPSTR lpszAddress;
    ULONG ulEIDSize;
    LPVOID lpEntryID;
};

struct MapiFileDesc
{
    ULONG ulReserved;
    ULONG flFlags;
    ULONG nPosition;
    LPSTR lpszPathName;
    LPSTR lpszFileName;
    LPVOID lpFileType;
};

struct MapiMessage
{
    ULONG ulReserved;
    LPSTR lpszSubject;
    LPSTR lpszNoteText;
    LPSTR lpszMessageType;
    LPSTR lpszDateReceived;
    LPSTR lpszConversationID;
    FLAGS flFlags;
    MapiRecipDesc* lpOriginator;
    ULONG nRecipCount;
    MapiRecipDesc* lpRecips;
    ULONG nFileCount;
    MapiFileDesc* lpFiles;
};

#define MAPI_ORIG 0
#define MAPI_TO 1
#define MAPI_CC 2
#define MAPI_BCC 3

#define MAPI_LOGON_UI 0x00000001
#define MAPI_DIALOG 0x00000008

#define SUCCESS_SUCCESS 0
#define MAPI_USER_ABORT 1
#define MAPI_E_FAILURE 2
#define MAPI_E_INSUFFICIENT_MEMORY 5
#define MAPI_E_ATTACHMENT_NOT_FOUND 11
#define MAPI_E_INVALID_MESSAGE 17

typedef ULONG (*LPMAPISENDMAIL)(LHANDLE session, ULONG_PTR uiParam, MapiMessage* message, FLAGS flags,
                                ULONG reserved);

// Runs xdg-email (never through a shell) with --subject, --body, --cc, --bcc and --attach and the
// To addresses; SUCCESS_SUCCESS when it ended with 0, MAPI_E_ATTACHMENT_NOT_FOUND when a file is
// not there (nothing is run then), MAPI_E_FAILURE otherwise. The texts are in the ANSI code page.
ULONG MAPISendMail(LHANDLE session, ULONG_PTR uiParam, MapiMessage* message, FLAGS flags, ULONG reserved);

// The argument list handed to the mail composer, the program's name first; false with the error
// MAPISendMail answers when the message cannot be handed over.
bool BuildMailComposerArguments(const MapiMessage& message, std::vector<std::string>& arguments, ULONG& error);
