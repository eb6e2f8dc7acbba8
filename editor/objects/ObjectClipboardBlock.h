#pragma once
// The block of the program's private clipboard format for one drawing object: a versioned record
// that any program can put on the clipboard, so it is read as untrusted input.
#include "editor/EditObject.h"

#include <cstdint>
#include <vector>

// The private clipboard format of one drawing object.
constexpr unsigned kClipboardFormatEditObject = 578;

// The block: the magic "TVQEDOBJ", a version (uint32, 1), the size of the record that follows
// (uint32), then the object as the layered document stores it. Empty when the object cannot be
// written (no payload, an old type, no memory).
std::vector<uint8_t> BuildObjectClipboardBlock(const EditObject& object);
// Reads the block into the list as one more object (a colliding Id is replaced, the object made
// current); false, with the list unchanged, for a block that is short, of another magic or
// version, whose size does not match, or whose record is not exactly one whole object.
bool ReadObjectClipboardBlock(const uint8_t* data, size_t size, EditObjectList& objects);
