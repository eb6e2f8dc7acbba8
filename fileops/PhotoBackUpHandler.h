#pragma once
// The list of backed-up original photos, held by the application object. Until photo backups are
// built this is its least form: an empty list.
class PhotoBackUpHandler
{
public:
    PhotoBackUpHandler();
    int Count() const { return count; }

private:
    int count = 0;
};
