#pragma once
// The undo and redo history of the edited picture and its drawing objects: every step is a whole
// uncompressed layered document in a temporary file of its own, removed with its step.
#include "editor/EditObject.h"

#include <cstdint>
#include <string>
#include <vector>

class NUndoHistory
{
public:
    NUndoHistory() = default;
    // The files go with the history, also at the program's end.
    ~NUndoHistory() { Release(); }
    NUndoHistory(const NUndoHistory&) = delete;
    NUndoHistory& operator=(const NUndoHistory&) = delete;

    bool Init();
    bool Clear();
    bool Release();
    bool AddStep(const NImage& picture, const EditObjectList* objects);
    bool AddFirstStep(const NImage& picture, const EditObjectList* objects);
    bool CanUndo() const;
    bool CanRedo() const;
    bool Undo(NImage& picture, EditObjectList& objects);
    bool Redo(NImage& picture, EditObjectList& objects);
    bool RevertToFirst(NImage& picture, EditObjectList* objects);
    bool LoadStep(uint32_t number, NImage& picture, EditObjectList* objects);
    bool LoadFirstStep(NImage& picture, EditObjectList* objects);
    bool LoadPreviousStep(NImage& picture, EditObjectList* objects);
    bool ReloadCurrentStep(NImage& picture, EditObjectList* objects);
    uint32_t GetStepCount() const { return static_cast<uint32_t>(m_steps.size()); }
    uint32_t Current() const { return m_current; }
    uint32_t Count() const { return m_count; }
    // The file of a step (numbered from 1), for the tests; empty when there is no such step.
    std::u16string StepPath(uint32_t number) const;

private:
    struct Step
    {
        std::u16string path;
        uint32_t number;
    };
    const Step* Find(uint32_t number) const;
    bool Present(const Step* step) const;
    bool Read(const Step& step, NImage& picture, EditObjectList* objects);

    std::vector<Step> m_steps;
    uint32_t m_count = 0;
    uint32_t m_current = 0;
};
