#pragma once
// Unpacks a version package according to the run's extraction mode and joins split parts.
#include <cstdint>
#include <string>

#include "archive/UnpackSettings.h"

class CMajElement;

class CTraitementFichier {
 public:
  // The unpackers are held to settings; the default unpacks nothing in extraction (no mode) and
  // bounds only by the free space and the default dictionary.
  explicit CTraitementFichier(UnpackSettings settings = UnpackSettings());
  virtual ~CTraitementFichier();
  CTraitementFichier(const CTraitementFichier&) = delete;
  CTraitementFichier& operator=(const CTraitementFichier&) = delete;

  // The version whose progress the unpackers advance (may be null).
  void setElement(CMajElement* element) { m_element = element; }
  // The unpacker of the settings' mode. True when unpacked (or when the mode asks for no
  // unpacking), false when the unpacker failed. The destination must exist; only its first 259
  // characters are used.
  bool extraction(const std::string& archivePath, const std::string& destination);
  // Appends a downloaded part to the package file (in the kernel where it can), or makes the first
  // part the package: renamed into its place on one file system (the part's file is gone then),
  // else copied into the package emptied first. False, logged, when the part could not be joined.
  bool merge(const std::string& packagePath, const std::string& partPath, bool firstPart);
  // Creates "baseDirectory/entryName" less its trailing separator (one level); true when created.
  bool mymkdir(const std::string& entryName, const std::string& baseDirectory);

  // The unpackers; true when unpacked.
  bool unzip(const std::string& archivePath, const std::string& destination);
  bool unrar(const std::string& archivePath, const std::string& destination);
  bool un7z(const std::string& archivePath, const std::string& destination);

 private:
  // [Test] UNPACK_PAUSE_MS after a ZIP unpacking, logged; none at 0.
  void pauseAfterUnpacking() const;

  UnpackSettings m_settings;
  CMajElement* m_element = nullptr;
};
