/*
 * Keeps the undo steps as temporary document files, one per step, and loads picture and objects
 * back from them. Steps are numbered from 1 in list order, and m_current is the number of the step
 * on show, 0 when there is none. AddStep writes a file and drops the steps after the current one;
 * Undo and Redo move m_current and read the neighbouring file. The Load methods read a step
 * without moving m_current.
 */
#include "editor/NUndoHistory.h"

#include "editor/TvqDocument.h"
#include "platform/kernel/File.h"
#include "platform/kernel/FileSystem.h"

namespace
{

std::u16string NewTemporaryPath()
{
    WCHAR folder[1024] = {};
    WCHAR name[1100] = {};
    // Passing 0 as the number makes Windows choose a unique name and create an empty file under
    // it, which reserves the name until the step is written.
    if (GetTempPathW(1024, folder) == 0 || GetTempFileNameW(folder, u"gor", 0, name) == 0)
        return {};
    return name;
}

} // namespace

bool NUndoHistory::Init()
{
    m_steps.clear();
    m_count = m_current = 0;
    return true;
}

bool NUndoHistory::Clear()
{
    // The files go first, because Init forgets their paths and nothing could delete them
    // afterwards.
    for (const Step& step : m_steps)
        DeleteFileW(step.path.c_str());
    return Init();
}

bool NUndoHistory::Release()
{
    return Clear();
}

const NUndoHistory::Step* NUndoHistory::Find(uint32_t number) const
{
    for (const Step& step : m_steps)
        if (step.number == number)
            return &step;
    return nullptr;
}

bool NUndoHistory::Present(const Step* step) const
{
    return step && !step->path.empty() && GetFileAttributesW(step->path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::u16string NUndoHistory::StepPath(uint32_t number) const
{
    const Step* step = Find(number);
    return step ? step->path : std::u16string();
}

bool NUndoHistory::AddStep(const NImage& picture, const EditObjectList* objects)
{
    if (!picture.valid)
        return false;
    const std::u16string path = NewTemporaryPath();
    EditObjectList empty;
    // A step that cannot be written is recorded anyway; moving to it reads what is there.
    if (!path.empty())
        WriteTvqDocument(objects ? *objects : empty, picture, path.c_str(), false, nullptr, false, "", "");
    // A new step after an undo ends the redo branch. With four steps and m_current at 2, the files
    // of steps 3 and 4 are deleted, the list shrinks to two and the new step becomes number 3.
    if (m_current < m_steps.size())
    {
        for (size_t i = m_current; i < m_steps.size(); ++i)
            DeleteFileW(m_steps[i].path.c_str());
        m_steps.resize(m_current);
        m_count = m_current;
    }
    ++m_count;
    m_current = m_count;
    m_steps.push_back({path, m_current});
    return true;
}

bool NUndoHistory::AddFirstStep(const NImage& picture, const EditObjectList* objects)
{
    if (m_count != 0 || !m_steps.empty())
        return false;
    return AddStep(picture, objects);
}

bool NUndoHistory::CanUndo() const
{
    return m_current >= 2 && Present(Find(m_current));
}

bool NUndoHistory::CanRedo() const
{
    return Find(m_current) && Present(Find(m_current + 1));
}

bool NUndoHistory::Read(const Step& step, NImage& picture, EditObjectList* objects)
{
    EditObjectList scratch;
    uint64_t position = 0;
    uint32_t width = 0, height = 0;
    std::string xmp, exif;
    // The result of reading is not passed on: true means that the step was found, not that its
    // content was readable.
    ReadTvqDocument(objects ? *objects : scratch, picture, step.path.c_str(), &position, &width, &height, 0,
                    &xmp, &exif);
    return true;
}

bool NUndoHistory::Undo(NImage& picture, EditObjectList& objects)
{
    if (m_current < 2 || !Present(Find(m_current)))
        return false;
    const Step* previous = Find(m_current - 1);
    if (!Present(previous))
        return false;
    --m_current;
    // The current id belongs to the editing session, so it is put back after the read, which fills
    // the same list.
    const int32_t currentId = objects.CurrentId;
    Read(*previous, picture, &objects);
    objects.CurrentId = currentId;
    return true;
}

bool NUndoHistory::Redo(NImage& picture, EditObjectList& objects)
{
    if (!CanRedo())
        return false;
    ++m_current;
    const int32_t currentId = objects.CurrentId;
    Read(*Find(m_current), picture, &objects);
    objects.CurrentId = currentId;
    return true;
}

bool NUndoHistory::RevertToFirst(NImage& picture, EditObjectList* objects)
{
    if (!CanUndo())
        return false;
    // Later steps stay in the list, so Redo can still walk forward from step 1.
    m_current = 1;
    return LoadStep(1, picture, objects);
}

bool NUndoHistory::LoadStep(uint32_t number, NImage& picture, EditObjectList* objects)
{
    const Step* step = Find(number);
    if (!Present(step))
        return false;
    return Read(*step, picture, objects);
}

bool NUndoHistory::LoadFirstStep(NImage& picture, EditObjectList* objects)
{
    return !m_steps.empty() && LoadStep(m_steps.front().number, picture, objects);
}

bool NUndoHistory::LoadPreviousStep(NImage& picture, EditObjectList* objects)
{
    return m_current >= 2 && LoadStep(m_current - 1, picture, objects);
}

bool NUndoHistory::ReloadCurrentStep(NImage& picture, EditObjectList* objects)
{
    return LoadStep(m_current, picture, objects);
}
