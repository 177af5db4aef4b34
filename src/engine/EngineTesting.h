#pragma once
// Test seam: makes one step of the next saves fail, so that tests can show
// what a failed save leaves behind whoever runs them (root ignores folder
// permissions). Never used by the application.
namespace EngineTesting {
enum class Fault {
    None,
    TempInFolder,  // the destination folder refuses a new file (as if read-only)
    Write,         // TagLib fails to write the copy
    Rename,        // the rename over the destination fails
    ShortWrite,    // the copy loses its last bytes, as when the disk fills up
    InPlaceWrite,  // as TempInFolder, and writing over the file fails half-way
};
void injectFault(Fault fault);
}  // namespace EngineTesting
