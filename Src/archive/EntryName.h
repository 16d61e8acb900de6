#pragma once
// Checks on the names stored in archives, which are untrusted, and on what their entries may
// create: the one admission rule of the ZIP, RAR and 7z unpackers.
#include <cstdint>
#include <string>

namespace entryname {

// Every path in the component's buffers fits in this many characters, terminator included.
constexpr std::string::size_type kPathBufferSize = 260;

// The name with every '\' turned into '/': archives made on Windows separate with '\'.
std::string normalised(const std::string& storedName);
// True when a path element of the (normalised) name is "..".
bool climbsOut(const std::string& name);
// True when a path of that length fits in a path buffer with its terminator.
inline bool fitsPathBuffer(const std::string& path) { return path.size() < kPathBufferSize; }

// What an archive entry would create.
enum class EntryKind { kFile, kDirectory, kSymbolicLink, kOther };
// The kind that the file-type bits of a stored Unix mode give (ZIP made on Unix, 7z's Unix
// extension, libarchive's entries): a mode without type bits is a file; device nodes, FIFOs and
// sockets are kOther.
EntryKind kindOfUnixMode(uint32_t mode);

// True when an entry of that kind at that (normalised) name, relative to the version's tree, may
// be created: regular files, directories and symbolic links, never a name with a ".." element.
// A symbolic link must also pass linkStaysInside once its target is known.
bool admitted(EntryKind kind, const std::string& name);
// True when the (normalised) target of the link entry `linkName` is relative and, resolved against
// the link's own directory, stays inside the tree. Its ".." elements must all come first: the
// directories they climb are real ones (no entry is ever written through a link), whereas a ".."
// after a name could climb out of a directory that a link elsewhere points to.
bool linkStaysInside(const std::string& linkName, const std::string& target);
// The target of a link entry that the ZIP and 7z unpackers store as the entry's data, read back
// (normalised) from the file it was written to; empty when it cannot be read or is longer than a
// system path, which linkStaysInside refuses.
std::string writtenLinkTarget(const std::string& path);

}  // namespace entryname
