#include "releaseindex/ReleaseIndex.h"

#include <algorithm>
#include <array>

#include "hostkit/IndexFields.h"
#include "hostkit/IndexSummary.h"

namespace releaseindex {

using ondravel::hostkit::isApplicationName;
using ondravel::hostkit::readNumber;
using ondravel::hostkit::readSerial;
using ondravel::hostkit::splitFields;

namespace {
constexpr const char* kEndLine = "end";
// Any 19 digits stay below 2^64.
constexpr size_t kMaxSizeDigits = 19;

using Fields = std::vector<std::string>;

// Unlike std::isdigit, this takes a negative char and does not depend on the locale.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The days from 1970-01-01 to that date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day) {
  // The year is made to begin in March, so that a leap day is its last day: January and February
  // count in the year before.
  year -= month <= 2 ? 1 : 0;
  // Division truncates toward zero, so a negative year is shifted first to round down. January of
  // year 0 becomes year -1, and (-1 - 399) / 400 gives era -1, where -1 / 400 would give 0.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  // (153 * m + 2) / 5 is the number of days before month m, counted from March as 0: April gives
  // 155 / 5 = 31, the length of March.
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era of 400 years has 146097 days. 1970-01-01 is in era 4, year 369, day 306 of that year,
  // hence day 135080 of the era: 584388 + 135080 - 719468 = 0.
  return era * 146097 + dayOfEra - 719468;
}

int64_t daysInMonth(int64_t year, int64_t month) {
  static constexpr std::array<int64_t, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // By this rule 2000 is a leap year and 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[static_cast<size_t>(month - 1)];
}

// The digits of text[at, at + count) as a number; false when one is no digit.
bool digitsAt(const std::string& text, size_t at, size_t count, int64_t& value) {
  // The caller must know that text reaches at + count: nothing here checks the length, and
  // readTime does so before its first call.
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (!isDigit(text[i])) return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// YYYY-MM-DDTHH:MM:SSZ, a real date and time of day (no leap second), as seconds since 1970 UTC.
bool readTime(const std::string& text, int64_t& seconds) {
  static constexpr char kForm[] = "0000-00-00T00:00:00Z";
  if (text.size() != sizeof kForm - 1) return false;
  // A '0' in the form stands for a digit, which digitsAt checks afterwards; this loop compares the
  // separators alone.
  for (size_t i = 0; i < text.size(); ++i)
    if (kForm[i] != '0' && text[i] != kForm[i]) return false;
  int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!digitsAt(text, 0, 4, year) || !digitsAt(text, 5, 2, month) || !digitsAt(text, 8, 2, day) ||
      !digitsAt(text, 11, 2, hour) || !digitsAt(text, 14, 2, minute) || !digitsAt(text, 17, 2, second))
    return false;
  // The month is tested before daysInMonth is called, because that function indexes its table with
  // month - 1: month 0 or 13 would read outside it.
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return false;
  if (hour > 23 || minute > 59 || second > 59) return false;
  seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return true;
}

bool readMeasure(const std::string& size, const std::string& digest, Measure& measure) {
  const auto parsed = signature::parseDigestText(digest);
  if (!parsed || !readNumber(size, kMaxSizeDigits, measure.size)) return false;
  measure.digest = *parsed;
  return true;
}

// An earlier publisher wrote no form, and a later one may write a word this reader does not know.
PackageForm packageForm(const std::string& field) {
  // An unknown word is no reason to refuse the index: it gives kLaidOver.
  if (field == "whole") return PackageForm::kWhole;
  return field == "changes" ? PackageForm::kChanges : PackageForm::kLaidOver;
}

bool isHeaderKeyword(const std::string& keyword) {
  for (const char* header : ondravel::hostkit::kIndexHeaderKeywords)
    if (keyword == header) return true;
  return false;
}

// Reads one index, line by line; the first failure stops it and says why.
class Parser {
 public:
  bool read(const std::string& text);
  ReleaseIndex& index() { return m_index; }
  const std::string& refusal() const { return m_refusal; }

 private:
  using Handler = bool (Parser::*)(const Fields&);
  // One kind of body line. The count of fields is a minimum: longer lines pass, which the form on
  // a version line and the lists of rollout and chain rely on.
  struct Keyword {
    const char* name;
    size_t fields;  // the keyword's own included
    Handler handle;
  };

  bool readLine(const std::string& line, bool last);
  bool header(const Fields& fields);
  bool body(const Fields& fields);
  // The version read last has its package line (true before the first version).
  bool versionComplete();
  bool list(const Fields& fields);
  bool version(const Fields& fields);
  bool answer(const Fields& fields);
  bool package(const Fields& fields);
  bool part(const Fields& fields);
  bool remove(const Fields& fields);
  bool rollout(const Fields& fields);
  bool critical(const Fields& fields);
  bool channel(const Fields& fields);
  bool chain(const Fields& fields);
  bool foreign(const Fields& fields);
  // True once a `version` line was read: the lines that follow are that version's. Else false, and why.
  bool inVersion(const char* keyword);
  bool fail(const std::string& reason);

  static const Keyword kKeywords[];

  ReleaseIndex m_index;
  size_t m_line = 0;            // the number of the line being read, from 1
  bool m_packageSeen = false;   // of the version being read
  bool m_rolloutSeen = false;   // of the version being read
  bool m_criticalSeen = false;  // of the version being read
  bool m_channelSeen = false;   // of the version being read
  bool m_chainSeen = false;
  std::string m_refusal;
};

// body skips a keyword that has no entry here, so a handler left out of this table drops its lines
// without any refusal.
const Parser::Keyword Parser::kKeywords[] = {
    {"list", 3, &Parser::list},         {"version", 4, &Parser::version}, {"answer", 4, &Parser::answer},
    {"package", 3, &Parser::package},   {"part", 4, &Parser::part},       {"rollout", 2, &Parser::rollout},
    {"critical", 1, &Parser::critical}, {"remove", 2, &Parser::remove},   {"channel", 2, &Parser::channel},
    {"chain", 2, &Parser::chain},       {"foreign", 4, &Parser::foreign},
};

// The result is always false, so that a caller can write "return fail(...)" or "condition ||
// fail(...)".
bool Parser::fail(const std::string& reason) {
  m_refusal = "ligne " + std::to_string(m_line) + " : " + reason;
  return false;
}

bool Parser::read(const std::string& text) {
  if (text.size() > kMaxIndex) {
    // Refused before any line is read: the refusal names none.
    m_refusal =
        "index de " + std::to_string(text.size()) + " octets, au-delà de " + std::to_string(kMaxIndex >> 20) + " Mio";
    return false;
  }
  // With a final LF guaranteed, the find in the loop below cannot miss, and end is a real position
  // for each line.
  if (text.empty() || text.back() != '\n') {
    m_line = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    return fail("pas de fin de ligne (LF) à la fin de l'index");
  }
  for (size_t begin = 0; begin < text.size();) {
    const size_t end = text.find('\n', begin);
    ++m_line;
    if (!readLine(text.substr(begin, end - begin), end + 1 == text.size())) return false;
    begin = end + 1;
  }
  if (m_line < 5) return fail("la dernière ligne n'est pas \"end\"");
  m_index.digest = signature::sha256(text);
  // A version is otherwise checked when the next version line arrives; the last one has none after
  // it.
  return versionComplete();
}

bool Parser::readLine(const std::string& line, bool last) {
  if (m_line == 1)
    return line == ondravel::hostkit::kIndexFormatLine ||
           fail("la première ligne n'est pas \"" + std::string(ondravel::hostkit::kIndexFormatLine) + "\"");
  Fields fields;
  if (line.empty()) return fail("ligne vide");
  if (!splitFields(line, fields)) return fail("un champ vide, ou un octet autre qu'un caractère ASCII imprimable");
  if (m_line <= 4) return header(fields);
  // This must come before body, which would skip "end" as an unknown keyword. An "end" in the
  // middle is refused, and so is one with further fields on the last line.
  if (fields[0] == kEndLine)
    return (last && fields.size() == 1) || fail("\"end\" n'est pas seul sur la dernière ligne");
  if (last) return fail("la dernière ligne n'est pas \"end\"");
  return body(fields);
}

bool Parser::header(const Fields& fields) {
  const char* const keyword = ondravel::hostkit::kIndexHeaderKeywords[m_line - 1];
  if (fields[0] != keyword || fields.size() < 2) return fail("\"" + std::string(keyword) + " ...\" attendu");
  const std::string& value = fields[1];
  if (m_line == 2 && !isApplicationName(value)) return fail("nom d'application invalide");
  if (m_line == 3 && !readSerial(value, m_index.serial)) return fail("numéro de série invalide");
  if (m_line == 4 && !readTime(value, m_index.expiresAt)) return fail("date d'expiration invalide");
  if (m_line == 2) m_index.application = value;
  if (m_line == 4) m_index.expires = value;
  return true;
}

bool Parser::body(const Fields& fields) {
  // Without this test a second header line further down would be skipped as an unknown keyword,
  // and the index would hold two values of which one is not seen.
  if (isHeaderKeyword(fields[0])) return fail("\"" + fields[0] + "\" hors des lignes 1 à 4");
  for (const Keyword& keyword : kKeywords) {
    if (fields[0] != keyword.name) continue;
    if (fields.size() < keyword.fields) return fail("\"" + fields[0] + "\" sans tous ses champs");
    return (this->*keyword.handle)(fields);
  }
  return true;  // a keyword of a later addition
}

bool Parser::versionComplete() {
  if (!m_index.versions.empty() && !m_packageSeen)
    return fail("la version " + m_index.versions.back().name + " n'a pas de ligne package");
  return true;
}

bool Parser::inVersion(const char* keyword) {
  return !m_index.versions.empty() || fail("\"" + std::string(keyword) + "\" avant la première ligne version");
}

bool Parser::list(const Fields& fields) {
  if (!m_index.versions.empty() || m_index.list) return fail("\"list\" après une ligne version, ou deux fois");
  Measure measure;
  if (!readMeasure(fields[1], fields[2], measure)) return fail("taille ou empreinte invalide");
  m_index.list = measure;
  return true;
}

bool Parser::version(const Fields& fields) {
  // The version before must be checked first, as the flags it is judged by are reset below.
  if (!versionComplete()) return false;
  const bool flags = (fields[2] == "0" || fields[2] == "1") && (fields[3] == "0" || fields[3] == "1");
  if (!flags) return fail("type ou drapeau bloquant autre que 0 ou 1");
  IndexedVersion version;
  version.name = fields[1];
  version.kind = fields[2] == "1" ? 1 : 0;
  version.blocking = fields[3] == "1" ? 1 : 0;
  if (fields.size() > 4) version.form = packageForm(fields[4]);
  // The place stored is the one that push_back is about to give: 0 for the first version, 1 for
  // the next. positions and versions must grow together, since find uses the place as an index
  // into versions.
  if (!m_index.positions.emplace(fields[1], m_index.versions.size()).second || m_index.foreign.count(fields[1]) != 0)
    return fail("la version " + fields[1] + " est nommée deux fois");
  m_index.versions.push_back(std::move(version));
  m_packageSeen = false;
  m_rolloutSeen = false;
  m_criticalSeen = false;
  m_channelSeen = false;
  return true;
}

bool Parser::answer(const Fields& fields) {
  if (!inVersion("answer")) return false;
  // Within a version the answers come before its package line and the parts after it; remove,
  // rollout, critical and channel lines may stand on either side.
  if (m_packageSeen) return fail("\"answer\" après la ligne package de sa version");
  Measure measure;
  if (!readMeasure(fields[2], fields[3], measure)) return fail("taille ou empreinte invalide");
  if (!m_index.versions.back().answers.emplace(fields[1], measure).second)
    return fail("deux réponses " + fields[1] + " pour une version");
  return true;
}

bool Parser::package(const Fields& fields) {
  if (!inVersion("package")) return false;
  if (m_packageSeen) return fail("deux lignes package pour une version");
  // The measure is read straight into the version: a failed read may leave it half set, but it
  // also ends the parse.
  if (!readMeasure(fields[1], fields[2], m_index.versions.back().package)) return fail("taille ou empreinte invalide");
  m_packageSeen = true;
  return true;
}

bool Parser::part(const Fields& fields) {
  if (!inVersion("part")) return false;
  if (!m_packageSeen) return fail("\"part\" avant la ligne package de sa version");
  Measure measure;
  if (!readMeasure(fields[2], fields[3], measure)) return fail("taille ou empreinte invalide");
  if (!m_index.versions.back().parts.emplace(fields[1], measure).second)
    return fail("la partie " + fields[1] + " est nommée deux fois dans sa version");
  return true;
}

bool Parser::remove(const Fields& fields) {
  if (!inVersion("remove")) return false;
  std::string path;
  if (!ondravel::hostkit::decodePathField(fields[1], path)) return fail("chemin à retirer mal codé");
  // The test is made on the decoded path, the one that is stored, and not on the field as written.
  // A path named twice is stored twice.
  if (!ondravel::hostkit::isTreePath(path)) return fail("chemin à retirer hors de l'arborescence : " + fields[1]);
  m_index.versions.back().removals.push_back(path);
  return true;
}

// `rollout STEP...`: once in a version's lines, anywhere after its `version` line.
bool Parser::rollout(const Fields& fields) {
  if (!inVersion("rollout")) return false;
  if (m_rolloutSeen) return fail("deux lignes rollout pour une version");
  // The keyword itself is left out: "rollout 10 50" passes the two fields 10 and 50.
  const auto steps = readRolloutSteps(Fields(fields.begin() + 1, fields.end()));
  if (!steps) return fail("étape de déploiement invalide (POURCENTAGE ou POURCENTAGE@DATE, dates croissantes)");
  m_index.versions.back().rollout.steps = *steps;
  m_rolloutSeen = true;
  return true;
}

// `critical`: once in a version's lines.
bool Parser::critical(const Fields&) {
  if (!inVersion("critical")) return false;
  if (m_criticalSeen) return fail("deux lignes critical pour une version");
  m_index.versions.back().rollout.critical = true;
  m_criticalSeen = true;
  return true;
}

// `channel NAME`: once in a version's lines.
bool Parser::channel(const Fields& fields) {
  if (!inVersion("channel")) return false;
  if (m_channelSeen) return fail("deux lignes channel pour une version");
  if (!ondravel::hostkit::isChannelName(fields[1])) return fail("nom de canal invalide");
  // A version without a channel line keeps the value that IndexedVersion starts with.
  m_index.versions.back().channel = fields[1];
  m_channelSeen = true;
  return true;
}

// `chain NAME...`: once, before the first version.
bool Parser::chain(const Fields& fields) {
  if (!m_index.versions.empty() || m_chainSeen) return fail("\"chain\" après une ligne version, ou deux fois");
  // The order of the names is kept, because checkChannel compares their places.
  m_index.chain.assign(fields.begin() + 1, fields.end());
  if (!std::all_of(m_index.chain.begin(), m_index.chain.end(), ondravel::hostkit::isChannelName))
    return fail("nom de canal invalide");
  m_chainSeen = true;
  return true;
}

// `foreign NAME SIZE DIGEST`: before the first version, each name once.
bool Parser::foreign(const Fields& fields) {
  // Since foreign lines all come before the first version, version can check its name against the
  // complete set, and no check the other way is needed here.
  if (!m_index.versions.empty()) return fail("\"foreign\" après une ligne version");
  Measure measure;
  if (!readMeasure(fields[2], fields[3], measure)) return fail("taille ou empreinte invalide");
  if (!m_index.foreign.emplace(fields[1], measure).second)
    return fail("la version " + fields[1] + " est nommée deux fois");
  return true;
}
}  // namespace

bool readIndexTime(const std::string& text, int64_t& seconds) { return readTime(text, seconds); }

std::string measureText(const Measure& measure) {
  return std::to_string(measure.size) + " octets, SHA-256 " + signature::digestText(measure.digest);
}

const IndexedVersion* ReleaseIndex::find(const std::string& name) const {
  const auto at = position(name);
  // The pointer goes into versions: it must not outlive the index or a change to that vector.
  return at ? &versions[*at] : nullptr;
}

std::optional<size_t> ReleaseIndex::position(const std::string& name) const {
  const auto found = positions.find(name);
  if (found == positions.end()) return std::nullopt;
  return found->second;
}

// Either the index or the refusal is filled, not both. The index is moved out of the parser, which
// is local and not used again.
IndexReading readIndex(const std::string& text) {
  Parser parser;
  IndexReading reading;
  if (parser.read(text))
    reading.index = std::move(parser.index());
  else
    reading.refusal = parser.refusal();
  return reading;
}

}  // namespace releaseindex
