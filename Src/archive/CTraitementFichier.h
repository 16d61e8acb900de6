#pragma once
// Unpacks a version package according to the configured extraction mode and joins split parts.
#include <cstdint>
#include <string>

class CMajElement;

class CTraitementFichier {
 public:
  CTraitementFichier();
  virtual ~CTraitementFichier();
  CTraitementFichier(const CTraitementFichier&) = delete;
  CTraitementFichier& operator=(const CTraitementFichier&) = delete;

  // The version whose progress the unpackers advance (may be null).
  void setElement(CMajElement* element) { m_element = element; }
  // 1 when unpacked (or when the mode asks for no unpacking), 0 when the unpacker failed.
  int32_t extraction(const std::string& archivePath, const std::string& destination);
  // Copies a downloaded part to the package file ("wb" for the first part, "ab" otherwise).
  int32_t merge(const std::string& packagePath, const std::string& partPath, bool firstPart);

 private:
  CMajElement* m_element = nullptr;
};
