/*
 * Plays the engine's part by hand: calls the extraction callback, the open callback and the two
 * file streams directly, with no archive involved. The first tests send a total and then a
 * completed amount to the callback and read the progress back from the element it was given. The
 * next ones check interface identity and reference counts, which CMyComPtr relies on to free the
 * objects. The last ones write real files through the output stream in temporary directories and
 * compare the bytes left on disk.
 */
#include "archive/sevenzip/CArchiveExtractCallback.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "archive/sevenzip/CArchiveOpenCallback.h"
#include "archive/sevenzip/CInFileStream.h"
#include "archive/sevenzip/COutFileStream.h"
#include "base/CMajElement.h"
#include "support/TempDir.h"

namespace {

using namespace sevenzip;

struct ProgressCase {
  int32_t saved;
  uint64_t total;
  uint64_t completed;
  int32_t expected;
};

TEST(CArchiveExtractCallbackTest, ProgressFollowsTheEngineForSavedPackagesOnly) {
  const ProgressCase cases[] = {
      // saved: a share of 100
      {.saved = 1, .total = 200, .completed = 100, .expected = 50},
      {.saved = 1, .total = 200, .completed = 200, .expected = 100},
      // saved, nothing to do: done at the first report
      {.saved = 1, .total = 0, .completed = 0, .expected = 100},
      // unsaved: left alone until completion
      {.saved = 0, .total = 200, .completed = 100, .expected = 7},
      // unsaved, complete: the ceiling
      {.saved = 0, .total = 200, .completed = 200, .expected = 80},
  };
  const SevenZipEngine engine;
  for (const ProgressCase& c : cases) {
    // The version is declared before the callback, so it is destroyed after it, and the raw
    // pointer given to setElement stays valid for the callback's whole life.
    CMajElement version;
    version.setSaved(c.saved);
    version.setProgressMax(80);
    // The start value 7 and the ceiling 80 tell the outcomes apart: 7 means untouched, 80 means
    // the ceiling was applied, and 50 can only be the share 100 * 100 / 200. A saved version ends
    // at 100 although its ceiling is 80, so the ceiling does not bind it.
    version.setProgress(7);
    CMyComPtr<CArchiveExtractCallback> callback(new CArchiveExtractCallback(engine, true));
    callback->setElement(&version);
    ASSERT_EQ(callback->SetTotal(c.total), S_OK);
    ASSERT_EQ(callback->SetCompleted(&c.completed), S_OK);
    EXPECT_EQ(version.getProgress(), c.expected) << "saved " << c.saved << ", " << c.completed << "/" << c.total;
  }
}

TEST(CArchiveExtractCallbackTest, ProgressWithoutElementIsIgnored) {
  const SevenZipEngine engine;
  // Neither an element nor a total is set here, and the second report even passes a null pointer;
  // each must still answer S_OK.
  CMyComPtr<CArchiveExtractCallback> callback(new CArchiveExtractCallback(engine, true));
  const uint64_t completed = 5;
  EXPECT_EQ(callback->SetCompleted(&completed), S_OK);
  EXPECT_EQ(callback->SetCompleted(nullptr), S_OK);
}

// QueryInterface answers exactly the identifiers of each object, with a new reference, and the
// callbacks give their password side for IUnknown.
template <class Object>
void expectAnswers(Object* object, const GUID& iid, void* expectedSide) {
  // Starts non-null, so the null check below proves that a refused query cleared the pointer.
  void* answered = reinterpret_cast<void*>(1);
  const HRESULT result = object->QueryInterface(iid, &answered);
  // A null expectedSide means the identifier must be refused. No reference was taken then, so
  // nothing is released.
  if (!expectedSide) {
    EXPECT_EQ(result, E_NOINTERFACE);
    EXPECT_EQ(answered, nullptr);
    return;
  }
  ASSERT_EQ(result, S_OK);
  EXPECT_EQ(answered, expectedSide);
  // The count goes 1, 2, 1, so the caller's CMyComPtr must be the sole holder of the object.
  EXPECT_EQ(object->Release(), 1u);  // the reference QueryInterface took
}

TEST(SevenZipObjectsTest, AnswerExactlyTheirInterfaces) {
  const SevenZipEngine engine;
  CMyComPtr<CArchiveExtractCallback> extract(new CArchiveExtractCallback(engine, true));
  // Converting to a base interface can shift the address, and the helper compares plain void
  // pointers. The conversion is therefore made here, to the exact base expected.
  ICryptoGetTextPassword* extractPassword = extract.get();
  expectAnswers(extract.get(), IID_IUnknown, extractPassword);
  expectAnswers(extract.get(), IID_ICryptoGetTextPassword, extractPassword);
  expectAnswers(extract.get(), IID_IInArchive, nullptr);
  expectAnswers(extract.get(), IID_IOutStream, nullptr);

  CMyComPtr<CArchiveOpenCallback> open(new CArchiveOpenCallback);
  ICryptoGetTextPassword* openPassword = open.get();
  expectAnswers(open.get(), IID_IUnknown, openPassword);
  expectAnswers(open.get(), IID_ICryptoGetTextPassword, openPassword);
  expectAnswers(open.get(), IID_IInStream, nullptr);

  CMyComPtr<CInFileStream> in(new CInFileStream);
  IInStream* inSide = in.get();
  // The second interface of the same object is compared through its own base pointer, which may
  // differ from inSide.
  IStreamGetSize* sizeSide = in.get();
  expectAnswers(in.get(), IID_IUnknown, inSide);
  expectAnswers(in.get(), IID_IInStream, inSide);
  expectAnswers(in.get(), IID_IStreamGetSize, sizeSide);
  expectAnswers(in.get(), IID_IOutStream, nullptr);

  CMyComPtr<COutFileStream> out(new COutFileStream);
  IOutStream* outSide = out.get();
  expectAnswers(out.get(), IID_IUnknown, outSide);
  expectAnswers(out.get(), IID_IOutStream, outSide);
  expectAnswers(out.get(), IID_IInStream, nullptr);
}

TEST(SevenZipObjectsTest, CountReferencesFromZero) {
  // A raw pointer, because CMyComPtr would take a reference of its own and hide the starting count
  // of zero.
  CArchiveOpenCallback* callback = new CArchiveOpenCallback;
  EXPECT_EQ(callback->AddRef(), 1u);
  EXPECT_EQ(callback->AddRef(), 2u);
  EXPECT_EQ(callback->Release(), 1u);
  EXPECT_EQ(callback->Release(), 0u);  // deleted here; the sanitizers see a leak otherwise
}

TEST(SevenZipObjectsTest, CallbacksHaveNoPassword) {
  CMyComPtr<CArchiveOpenCallback> open(new CArchiveOpenCallback);
  // Non-null at first, so the test sees the callback clear it as well as return E_ABORT.
  BSTR password = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(open->CryptoGetTextPassword(&password), E_ABORT);
  EXPECT_EQ(password, nullptr);
}

TEST(SevenZipStreamsTest, WriteSeekResizeThenReadBack) {
  testsupport::TempDir temp;
  const std::string path = temp.sub("data.bin");
  // The name is already taken by a longer file: create must accept that, and none of the old bytes
  // may show in the final five.
  testsupport::writeFile(path, "previous content that is longer");
  CMyComPtr<COutFileStream> out(new COutFileStream);
  ASSERT_TRUE(out->create(path));
  uint32_t processed = 0;
  ASSERT_EQ(out->Write("abcdef", 6, &processed), S_OK);
  EXPECT_EQ(processed, 6u);
  uint64_t position = 0;
  // Six bytes are written, so two back is position 4. "XY" then covers "ef", giving "abcdXY", and
  // the resize to 5 leaves "abcdX".
  ASSERT_EQ(out->Seek(-2, kSeekCurrent, &position), S_OK);
  EXPECT_EQ(position, 4u);
  ASSERT_EQ(out->Write("XY", 2, nullptr), S_OK);
  ASSERT_EQ(out->SetSize(5), S_OK);
  EXPECT_EQ(out->Seek(0, 7, &position), E_INVALIDARG);
  ASSERT_EQ(out->close(), S_OK);
  EXPECT_EQ(testsupport::readFile(path), "abcdX");

  CMyComPtr<CInFileStream> in(new CInFileStream);
  ASSERT_TRUE(in->open(path));
  uint64_t size = 0;
  ASSERT_EQ(in->GetSize(&size), S_OK);
  EXPECT_EQ(size, 5u);
  // Three before the end of five bytes is position 2, so the read below asks for 8 bytes and gets
  // the 3 that remain.
  ASSERT_EQ(in->Seek(-3, kSeekEnd, &position), S_OK);
  EXPECT_EQ(position, 2u);
  char buffer[8] = {};
  ASSERT_EQ(in->Read(buffer, sizeof buffer, &processed), S_OK);
  EXPECT_EQ(processed, 3u);
  EXPECT_EQ(std::string(buffer, processed), "cdX");
  // The end of the file is not an error: the read returns S_OK with a count of zero.
  ASSERT_EQ(in->Read(buffer, sizeof buffer, &processed), S_OK);
  EXPECT_EQ(processed, 0u);

  CMyComPtr<CInFileStream> missing(new CInFileStream);
  EXPECT_FALSE(missing->open(temp.sub("missing.bin")));
}

// A link under the output's name, planted before the file is made or after, is never written or
// resized through: the file the link leads to stays as it was.
TEST(SevenZipStreamsTest, AnOutputNeverWritesOrResizesThroughALinkUnderItsName) {
  testsupport::TempDir temp;
  testsupport::TempDir outside;
  const std::string path = temp.sub("data.bin");
  testsupport::writeFile(outside.sub("secret"), "secret\n");
  ASSERT_EQ(::symlink(outside.sub("secret").c_str(), path.c_str()), 0);
  CMyComPtr<COutFileStream> out(new COutFileStream);
  // Creation succeeds although a link holds the name, and the file made must be a new one in the
  // link's place.
  ASSERT_TRUE(out->create(path));
  ASSERT_EQ(out->Write("abc", 3, nullptr), S_OK);
  // Renaming leaves the stream's file open and frees its name for a second link. SetSize must then
  // act on the open file: "abc" becomes "a". Going by the path instead would cut the outside file
  // to one byte.
  ASSERT_EQ(::rename(path.c_str(), temp.sub("made.bin").c_str()), 0);
  ASSERT_EQ(::symlink(outside.sub("secret").c_str(), path.c_str()), 0);
  ASSERT_EQ(out->SetSize(1), S_OK);
  ASSERT_EQ(out->close(), S_OK);
  EXPECT_EQ(testsupport::readFile(temp.sub("made.bin")), "a");
  EXPECT_EQ(testsupport::readFile(outside.sub("secret")), "secret\n");
}

}  // namespace
