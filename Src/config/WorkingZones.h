#pragma once
// The working zones below the working directory (the setting EXTRACT), by their names on disk.

// The package store: kept packages, so that a later run stages a version again without download.
inline constexpr const char* kMajListe = "MajListe";
// The scratch directory of one unpacking, emptied and removed after it.
inline constexpr const char* kMajDecomp = "MajDecomp";
