#include "patcher/writer.h"

#include <string>

#include "patcher/locator.h"
#include "patcher/patch_table.h"
#include "services/console.h"
#include "services/runtime.h"

namespace kelvano {

RecordFile PatchFile{};
bool NotPatched = false;

namespace {

void WriteRecord(const PatchRecord& record) {
  FileSetPos(PatchFile, CheckedAdd(AnchorOffset(), record.Delta));
  CheckPending();
  for (const std::uint8_t byte : record.Bytes) PutByte(byte);
}

void WriteTable(std::string_view name) {
  FileBind(PatchFile, name);
  FileOpen(PatchFile, 1);
  CheckPending();
  // The name is looked up twice; if it now leads elsewhere (swapped for a link, say), the
  // file that was scanned is no longer there, and nothing unscanned gets the bytes.
  const HostFileId opened = FileIdentity(PatchFile);
  CheckPending();
  if (opened != ScannedFile) FailureStop(RunError::FileNotFound);
  for (const PatchRecord& record : BuildPatchTable) WriteRecord(record);
  WriteLine("  RB.EXE Has Been Patched");
  CheckPending();
}

}  // namespace

void PutByte(std::uint8_t byte) {
  FileWriteRecord(PatchFile, &byte);
  CheckPending();
}

void PatchTarget(std::string_view name) {
  WriteLine(std::string("Patching ") + std::string(name));
  CheckPending();
  bool opened = false;
  if (LocateStickRoutines(name)) {
    WriteTable(name);
    opened = true;
  } else {
    WriteText("  Unrecognized Program Version - ");
    CheckPending();
    NotPatched = true;
  }
  if (NotPatched) {
    WriteLine(std::string(name) + " Could Not Be Patched");
    CheckPending();
  }
  if (opened) {
    FileClose(PatchFile);
    CheckPending();
  }
}

}  // namespace kelvano
