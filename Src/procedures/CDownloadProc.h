#pragma once
// Downloads, confirms and stages one version at a time, on the download thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "archive/CTraitementFichier.h"
#include "base/CMajElement.h"
#include "http/CHttp.h"

class CDownloadProc : public CHttp {
 public:
  CDownloadProc();
  ~CDownloadProc() override;

  void downloadVersion(CMajElement* element);
  void decompressOnly(CMajElement* element);
  int32_t isValidVersion(CMajElement* element);
  int32_t createFileFlag(CMajElement* element);
  int32_t deleteFileFlag();
  void setInTransfert(int32_t flag) { m_inTransfert.store(flag, std::memory_order_relaxed); }
  int32_t getInTransfert() const { return m_inTransfert.load(std::memory_order_relaxed); }

  int32_t getFileListToDownload(CMajElement* element);
  int32_t traiteFichier(CMajElement* element, const std::string& listPath);
  // FICHIER_EN_COURS and, in the same save, EMPREINTE_LISTE: the file list the line comes from.
  void storeCurrentDownloadFile(const std::string& line, const std::string& listFingerprint);
  void getLastCurrentDownloadFile(std::string& line, size_t capacity);
  int32_t copyFileWithProgress(const std::string& source, const std::string& destination, CMajElement* element);
  int32_t extractVersion(CMajElement* element);

 private:
  int32_t downloadPart(const std::string& url, const std::string& partPath);
  int32_t stageVersion(CMajElement* element, const std::string& scratch);
  int32_t stageThroughFileManager(CMajElement* element, const std::string& scratch);
  int32_t cleanScratch(const std::string& scratch);

  std::unique_ptr<CTraitementFichier> m_traitementFichier;
  std::atomic<int32_t> m_inTransfert{0};
};
