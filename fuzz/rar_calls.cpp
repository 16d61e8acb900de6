// The four RAR calls on any bytes, in any order of operations, then the whole RAR unpacking of the
// same bytes (CTraitementFichier::unrar), each into a destination of its own.
//
// Input: the archive bytes first; from the end backwards: the open mode, then one operation
// (skip, test, extract below the destination, extract to a given name) per header read.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "archive/CTraitementFichier.h"
#include "archive/rar/UnrarApi.h"

namespace {

using fuzzsupport::check;

enum class Operation { Skip, Test, Extract, ExtractNamed, kMaxValue = ExtractNamed };

// The handle-level calls; every header read is followed by one operation.
void runCalls(const std::string& package, size_t packageSize, const std::string& destination, unsigned int openMode,
              std::vector<Operation>& operations) {
  std::vector<char> name(package.begin(), package.end());
  name.push_back('\0');
  std::vector<char> comment(1024);
  unrar::RAROpenArchiveDataEx open{};
  open.ArcName = name.data();
  open.OpenMode = openMode;
  open.CmtBuf = comment.data();
  open.CmtBufSize = static_cast<unsigned int>(comment.size());
  unrar::HANDLE archive = unrar::RAROpenArchiveEx(&open);
  check((archive != nullptr) == (open.OpenResult == unrar::ERAR_SUCCESS), "an open handle and its result disagree");
  if (!archive) return;
  unrar::RARHeaderData header{};
  const std::string named = destination + "/named";
  // Every header read either succeeds or ends; an archive offers at most one header per byte.
  for (size_t reads = 0; unrar::RARReadHeader(archive, &header) == unrar::ERAR_SUCCESS; ++reads) {
    check(reads <= packageSize, "RARReadHeader does not reach the end: header " + std::to_string(reads) + " '" +
                                    header.FileName + "' from " + std::to_string(packageSize) + " bytes");
    check(std::string(header.FileName).size() < sizeof header.FileName, "an entry name overruns its field");
    const Operation operation = operations.empty() ? Operation::Extract : operations.back();
    if (!operations.empty()) operations.pop_back();
    switch (operation) {
      case Operation::Skip: unrar::RARProcessFile(archive, unrar::RAR_SKIP, nullptr, nullptr); break;
      case Operation::Test: unrar::RARProcessFile(archive, unrar::RAR_TEST, nullptr, nullptr); break;
      case Operation::Extract: unrar::RARProcessFile(archive, unrar::RAR_EXTRACT, destination.c_str(), nullptr); break;
      case Operation::ExtractNamed: unrar::RARProcessFile(archive, unrar::RAR_EXTRACT, nullptr, named.c_str()); break;
    }
  }
  check(unrar::RARCloseArchive(archive) != unrar::ERAR_UNKNOWN, "RARCloseArchive refuses an open handle");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::initialise();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const unsigned int openMode = input.ConsumeBool() ? unrar::RAR_OM_EXTRACT : unrar::RAR_OM_LIST;
  std::vector<Operation> operations(input.ConsumeIntegralInRange<size_t>(0, 8));
  for (Operation& operation : operations) operation = input.ConsumeEnum<Operation>();
  const std::vector<uint8_t> bytes = input.ConsumeRemainingBytes<uint8_t>();

  {
    const fuzzsupport::ExtractionSandbox sandbox("rar-calls", bytes.data(), bytes.size());
    runCalls(sandbox.package(), bytes.size(), sandbox.destination(), openMode, operations);
    sandbox.checkContained("the RAR calls");
  }
  const fuzzsupport::ExtractionSandbox sandbox("rar-unpack", bytes.data(), bytes.size());
  // A bool: the answer is one of two by its type; what the unpacking wrote is what is checked.
  CTraitementFichier().unrar(sandbox.package(), sandbox.destination());
  sandbox.checkContained("unrar");
  return 0;
}
