// The output folder of a batch, checked once before anything is queued: a
// folder that is missing is made, one that cannot be written stops the batch
// with one message instead of a failure per item. Leftover temporaries of
// writers that died are cleared there too.
#pragma once

#include <functional>
#include <string>

#include "conversion/optionbuilder.h"

// The folder the batch writes into: the output folder text, or the default
// when that is empty.
std::string BatchOutputFolder(const TBatchValues& batch);

// Makes `folder` when it is missing and tries to write a file into it.
// Empty when that worked, else the system's reason ("Read-only file system").
std::string PrepareOutputFolder(const std::string& folder);

// The check as the run uses it; tests stand in for the file system with it.
using TOutputFolderCheck = std::function<std::string(const std::string& folder)>;

// "Cannot write into the output folder "/a/b": Permission denied".
std::string OutputFolderMessage(const std::string& folder, const std::string& reason);

// The file name (no folder) the next conversion of `item` would write, with
// its profile's suffix and any "_(new_n)" for a name already taken.
std::string NextOutputFileName(const TDVDItem& item, const TBatchValues& batch);

// Items cut short whose output's finished spans wait beside it say so
// (joblist::ResumableText): converting them goes on from there.
void MarkResumable(TJobList& list, const TBatchValues& batch);
