#pragma once
// The two flags a tool's run page and its job share. The lossless JPEG services keep theirs in the
// same record, so it sits below every folder that runs a job.

struct ToolContext
{
    bool CancelRequested = false; // the user confirmed cancelling the running job
    bool Idle = true;             // no job of the tool runs
};
