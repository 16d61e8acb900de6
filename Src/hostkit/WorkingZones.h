#pragma once
// The working zones below the working directory (the setting EXTRACT), and the names the component
// keeps in its zones, by their names on disk.

// The package store: kept packages, so that a later run stages a version again without download.
inline constexpr const char* kMajListe = "MajListe";
// The scratch directory of one unpacking, emptied and removed after it.
inline constexpr const char* kMajDecomp = "MajDecomp";
// The lock of the process that works in the directory. Hidden, so that the clean-up of the
// directory's plain files leaves it: deleting it would let a second process lock a new file.
inline constexpr const char* kWorkLock = ".ondravel.lock";
// The mark of a target directory (CIBLE) that the component owns (config/TargetMark.h): a run
// empties CIBLE except this file, so that the next run still finds it.
inline constexpr const char* kTargetMark = ".ondravel-target";
// The record, beside the mark in the target, of what the staged tree amounts to: the whole tree of
// the last version staged, or changes and the entries they remove (procedures/StagedTree.h).
// Written when the release index gives the package's form; the clean-up that starts a run removes it.
inline constexpr const char* kStagedRecord = ".ondravel-staged";
// The release index in use by the last version query or run, its text as the source served it up
// to its `end` line, written once its signature and serial were accepted and removed when a source
// offers none: a host reads the sizes of a version's parts from it (hostkit/TransferProgress.h).
// Hidden, so that the clean-up of the directory's plain files, which a run makes after it has taken
// the index, leaves it.
inline constexpr const char* kKeptIndex = ".ondravel-index";
// The mark of an application's directory that `ondravel apply` installs into (hostkit/TreeInstall.h):
// written into every tree it installs, with the tree's version, so that a directory holding anything
// else is never swapped away.
inline constexpr const char* kApplicationMark = ".ondravel-application";

// The state file of the working directory and its section: where the component records how far a
// run went, which a host reads to show the transfer (hostkit/TransferProgress.h).
inline constexpr const char* kStateFile = "Kestrand.dat";
inline constexpr const char* kStateSection = "TELECHARGEMENT";
// Its keys that say which part is in transfer: the part's file-list line, the version, how the run
// stands (FERMETURE), and the record of the part (its URL and whole length).
inline constexpr const char* kStatePartLine = "FICHIER_EN_COURS";
inline constexpr const char* kStateVersion = "CURRENT_VERSION";
inline constexpr const char* kStateClose = "FERMETURE";
inline constexpr const char* kStatePartUrl = "PARTIE_URL";
inline constexpr const char* kStatePartLength = "PARTIE_TAILLE";
// FERMETURE while a part is in transfer, and once it has arrived until the next part begins.
inline constexpr const char* kCloseResumePossible = "REPRISE_POSSIBLE";
inline constexpr const char* kCloseResumeImpossible = "REPRISE_IMPOSSIBLE";
// The file of part N (from 1) of the version in transfer: the prefix, N, the suffix.
inline constexpr const char* kPartFilePrefix = "inter";
inline constexpr const char* kPartFileSuffix = ".tmp";
