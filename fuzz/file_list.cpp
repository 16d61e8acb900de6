// CDownloadProc::traiteFichier on any file list, with any recorded file and resume flag, and a stop
// request or none. Every download goes to a loopback port that refuses connections, so each one
// fails at once: the loop's reading, resuming, URL and stopping steps are what is exercised.
//
// Input: byte 0 (bit 0: resume flag, bit 1: stop request), then the recorded file line up to the
// first line feed, then the list file.
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "base/CErreur.h"
#include "base/CMajElement.h"
#include "base/DownloadRun.h"
#include "config/CInterConfiguration.h"
#include "manager/RunSettings.h"
#include "platform/Thread.h"
#include "procedures/AgentClient.h"
#include "procedures/CDownloadProc.h"

namespace {

using fuzzsupport::check;

// The thread's own code when traiteFichier returns; a stop request ends the thread with 0.
constexpr uint32_t kReturned = 100;

void configure(const std::string& work) {
  CInterConfiguration* config = CInterConfiguration::getInstance();
  const std::string refused = "127.0.0.1:" + std::to_string(fuzzsupport::refusedPort());
  config->setExtract(work.c_str());
  config->setUrl(("http://" + refused + "/base").c_str());
  config->setPingHost(refused);
  config->setPathUpdateLocal("INTERNET");
  config->setExtractMode("zip");
  config->setZipFilePrefix(work + "/inter");
  config->setTORecv(100);
  config->setTORecvDef(100);
  // A refused connection is transient: without these, each download would wait and try again
  // for the whole retry window.
  config->setRetryDelayMs(0);
  config->setRetryWindowS(0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::initialise();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool resume = (data[0] & 1) != 0;
  const bool stop = (data[0] & 2) != 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t lineEnd = rest.find('\n');
  const std::string recorded = rest.substr(0, lineEnd);
  const std::string list = lineEnd == std::string::npos ? std::string() : rest.substr(lineEnd + 1);

  const std::string work = fuzzsupport::freshDirectory("work");
  const std::string listPath = work + "/inter0.tmp";
  fuzzsupport::writeFile(listPath, list);
  configure(work);
  CInterConfiguration* config = CInterConfiguration::getInstance();
  // The scratch directory takes the state file: an input is only skipped if the machine refuses it.
  if (!config->writeDataToDatFile(kFichierEnCours, recorded) || !config->writeDataToDatFile(kFermeture, "")) return 0;
  ondravel::base::DownloadRun run;
  run.begin();
  run.setResume(resume);
  if (stop) run.requestStop();

  CMajElement element;
  element.setName("5.1.0");
  bool joined = true;
  {
    const ondravel::procedures::IndexCheck index;  // none in use: the loop's own reading
    CDownloadProc procedure(ondravel::manager::procedureSettings(*config), index);
    ondravel::procedures::AgentClient client = ondravel::manager::agentClient(*config);
    std::unique_ptr<platform::Thread> thread = platform::Thread::create([&] {
      joined = procedure.traiteFichier(client, run, &element, listPath).ok();
      return kReturned;
    });
    check(thread && thread->wait(), "the loop's thread did not run");
    const uint32_t code = thread->exitCode();
    check(code == kReturned || (stop && code == 0), "the loop's thread ended with " + std::to_string(code));
    if (code == 0) {
      std::string closing;
      config->readDataToDatFile(kFermeture, closing, 1024);
      check(closing == "PARTIELLE", "a stopped loop leaves the close code '" + closing + "'");
      check(run.inTransfer() == 0, "a stopped loop leaves the in-transfer flag set");
    } else {
      // No download can succeed: nothing may be reported as fetched.
      check(!joined, "the loop reports success without any file downloaded");
    }
  }
  check(!fuzzsupport::exists(listPath), "the list file stays after the loop");
  check(fuzzsupport::listing(work) == std::string(CInterConfiguration::kStateFileName) + "\n",
        "the loop leaves files behind:\n" + fuzzsupport::listing(work));
  check(element.getProgress() <= element.getProgressMax(), "progress beyond its ceiling");
  CInterConfiguration::releaseInstance();
  CErreur::getInstance()->setErrorCode(1, 0);
  return 0;
}
