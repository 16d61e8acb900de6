"""The release index: for one application, the versions a source offers in their order and the
size and SHA-256 digest of every answer, package and part a host reads for each, under a serial
number and an expiry, signed with minisign. The README's section "The release index" is the
reference of the format: readers are written from it, so every rule here is stated there."""

import hashlib
import os
import re
import time

from .channels import DEFAULT_CHANNEL
from .errors import PublishError
from .files import lines_text, read_text, remove_path, replace_file, write_file
from .options import APPLICATION_PATTERN
from .protocol import FILE_LIST_AGENT, INDEX_AGENT, SIGNATURE_AGENT, VERSION_LIST_AGENT
from .signing import sign_file

FORMAT_LINE = "ondravel-index 1"
END_LINE = "end"
# The answers of a version that its index names, in the order of its lines.
INDEXED_AGENTS = (VERSION_LIST_AGENT, FILE_LIST_AGENT, SIGNATURE_AGENT)
TIME_FORMAT = "%Y-%m-%dT%H:%M:%SZ"
TIME_PATTERN = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ"
DURATION_UNITS = {"s": 1, "m": 60, "h": 3600, "d": 86400}
DEFAULT_EXPIRY = "7d"
LONGEST_EXPIRY_DAYS = 3650
# A version's staged rollout and its mark as a security fix, in its lines (rollout.py).
ROLLOUT_KEYWORD = "rollout"
CRITICAL_KEYWORD = "critical"
# A version's channel, and before the first version a channel's chain and the versions outside it.
CHANNEL_KEYWORD = "channel"
CHAIN_KEYWORD = "chain"
FOREIGN_KEYWORD = "foreign"
# The local source's index is named after its list file: liste.txt.index, liste.txt.index.minisig.
LOCAL_SUFFIX = ".index"
SIGNATURE_SUFFIX = ".minisig"


def parse_duration(text):
    """Seconds of a duration such as 30s, 45m, 12h or 7d: a whole number without leading zero and
    its unit, at most LONGEST_EXPIRY_DAYS days."""
    match = re.fullmatch(r"([1-9][0-9]{0,9})([smhd])", text)
    if not match:
        raise PublishError(f"'{text}' is not a duration (a positive whole number and s, m, h or d: 30s, 12h, 7d)")
    seconds = int(match.group(1)) * DURATION_UNITS[match.group(2)]
    if seconds > LONGEST_EXPIRY_DAYS * DURATION_UNITS["d"]:
        raise PublishError(f"'{text}' is longer than {LONGEST_EXPIRY_DAYS} days")
    return seconds


def measured(data):
    """The size and digest fields of some bytes."""
    data = data.encode("utf-8") if isinstance(data, str) else data
    return f"{len(data)} {hashlib.sha256(data).hexdigest()}"


def measured_file(path):
    digest, size = hashlib.sha256(), 0
    with open(path, "rb") as source:
        for piece in iter(lambda: source.read(1 << 20), b""):
            digest.update(piece)
            size += len(piece)
    return f"{size} {digest.hexdigest()}"


class Stamp:
    """What an index's first lines and its trusted comment say: the application, the serial and the
    expiry (UTC)."""

    def __init__(self, application, serial, expires):
        self.application, self.serial, self.expires = application, serial, expires

    def lines(self):
        return [FORMAT_LINE, f"application {self.application}", f"serial {self.serial}", f"expires {self.expires}"]

    def comment(self):
        return f"application={self.application} serial={self.serial} expires={self.expires}"

    def describe(self):
        return f"index serial {self.serial}, expires {self.expires}"


def next_stamp(application, live, seconds):
    """The stamp of the next index: one more than the highest serial of the live indexes (None for
    a source that has none yet), expiring seconds from now."""
    serial = max((index.stamp.serial for index in live if index), default=0) + 1
    return Stamp(application, serial, time.strftime(TIME_FORMAT, time.gmtime(int(time.time()) + seconds)))


def encoded_path(path):
    """A relative path as one field of an index line: every byte outside '!' to '~', and '%' itself,
    as '%' and two uppercase hexadecimal digits ("a b/%.txt" gives "a%20b/%25.txt")."""
    return "".join(chr(byte) if 0x21 <= byte <= 0x7E and byte != 0x25 else f"%{byte:02X}"
                   for byte in os.fsencode(path))


def version_lines(version):
    """A version's line (with its package's form) and the entries it removes, one line each."""
    form = f" {version.form}" if version.form else ""
    return [f"version {version.name} {version.kind} {int(version.blocking)}{form}"] + \
        [f"remove {encoded_path(path)}" for path in version.removed]


def rollout_lines(version):
    """A version's lines after its `version` line: none for a version offered to every host at once."""
    return ([f"{ROLLOUT_KEYWORD} {' '.join(version.rollout)}"] if version.rollout else []) + \
        ([CRITICAL_KEYWORD] if version.critical else [])


def channel_lines(version):
    """A version's `channel` line: none for the default channel's, whose indexes stay as they were
    before channels."""
    return [] if version.channel == DEFAULT_CHANNEL else [f"{CHANNEL_KEYWORD} {version.channel}"]


def chain_head(chain, foreign):
    """The lines of a chain's index before its first version: the `chain` line of a channel other
    than the default (its channels, the most stable first, its own last), then a `foreign` line for
    each version of the depot outside the chain and the version-list answer a host at it gets
    (foreign: version name -> that answer)."""
    head = [] if chain.default else [f"{CHAIN_KEYWORD} {' '.join(chain.channels)}"]
    return head + [f"{FOREIGN_KEYWORD} {name} {measured(answer)}" for name, answer in foreign.items()]


def server_index(stamp, plans, answers, head=(), version_extra=lambda version: []):
    """The index of a server publication. plans: each version's PackagePlan in the depot's order;
    answers: version name -> agent -> the answer the tree holds for that version argument; head: the
    lines before the first version; version_extra: a version's lines after its rollout."""
    lines = stamp.lines() + list(head)
    for plan in plans:
        written = answers[plan.version.name]
        lines += version_lines(plan.version) + rollout_lines(plan.version) + version_extra(plan.version)
        lines += [f"answer {agent} {measured(written[agent])}" for agent in INDEXED_AGENTS if agent in written]
        lines.append(f"package {measured(plan.data)}")
        lines += [f"part {line} {measured(data)}" for line, data in plan.parts()]
    return lines_text(lines + [END_LINE])


def local_index(stamp, versions, list_text, packages):
    """The index of a local source: its list file, then each version and its package (packages:
    version name -> the path of its package, the bytes the source holds)."""
    lines = stamp.lines() + [f"list {measured(list_text)}"]
    for version in versions:
        lines += version_lines(version) + rollout_lines(version) + [f"package {measured_file(packages[version.name])}"]
    return lines_text(lines + [END_LINE])


class Index:
    """An index as a source holds it: its text, its signature text ("" when unsigned) and its stamp."""

    def __init__(self, text, signature, where):
        self.text, self.signature = text, signature
        self.stamp = read_stamp(text)
        if self.stamp is None:
            raise PublishError(f"{where}: not a release index of this tool; once it is removed, the serial starts again at 1")

    def restamped(self, stamp, text=None):
        """The text (the index's own by default) with the stamp's lines in place of the first four,
        every other line as it was."""
        return "\n".join(stamp.lines() + (self.text if text is None else text).split("\n")[4:])


def read_stamp(text):
    """The stamp of an index text, or None when the text is no whole index: its first line, its
    application, serial and expires lines in that order, and its end line."""
    lines = text.split("\n")
    fields = [line.split(" ") for line in lines[1:4]]
    expected = [("application", APPLICATION_PATTERN), ("serial", r"[1-9][0-9]{0,17}"), ("expires", TIME_PATTERN)]
    if lines[0] != FORMAT_LINE or not text.endswith("\n" + END_LINE + "\n") or len(fields) < 3:
        return None
    for field, (keyword, pattern) in zip(fields, expected):
        if len(field) < 2 or field[0] != keyword or not re.fullmatch(pattern, field[1]):
            return None
    return Stamp(fields[0][1], int(fields[1][1]), fields[2][1])


def split_answer(answer):
    """The index and the signature of an IndexVersion answer: the index runs to its first end line."""
    end = "\n" + END_LINE + "\n"
    cut = answer.find(end) + len(end) if end in answer else len(answer)
    return answer[:cut], answer[cut:]


class IndexSigner:
    """Signs the index texts of one run under its stamp, with the publisher's key; without a key it
    signs nothing, and every signature is ""."""

    def __init__(self, stamp, options, scratch):
        self.stamp, self.options, self.scratch = stamp, options, scratch

    def sign(self, text, name):
        if not self.options.sign_key:
            return ""
        path = os.path.join(self.scratch, name + LOCAL_SUFFIX)
        write_file(path, text)
        return sign_file(path, self.stamp.comment(), self.options, path + SIGNATURE_SUFFIX)


def served_channels(tree):
    """The channels other than the default whose index the tree serves."""
    folder = os.path.join(tree, INDEX_AGENT + ".answers")
    names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    return [name[1:] for name in names if name.startswith("_")]


class ServerIndex:
    """A server's index: the answer of IndexVersion, a file at the top of the served tree for the
    default channel, IndexVersion.answers/_<channel> for another."""

    def __init__(self, tree, channel=None):
        self.path = os.path.join(tree, INDEX_AGENT) if channel is None else \
            os.path.join(tree, INDEX_AGENT + ".answers", "_" + channel)

    def read(self):
        """The index the tree holds, or None."""
        if not os.path.isfile(self.path):
            return None
        return Index(*split_answer(read_text(self.path)), self.path)

    def write(self, text, signature):
        replace_file(self.path, text + signature)


class LocalIndex:
    """A local source's index: a file beside the list file, named after it, and its .minisig."""

    def __init__(self, directory, list_name):
        self.path = os.path.join(directory, list_name + LOCAL_SUFFIX)

    def read(self):
        if not os.path.isfile(self.path):
            return None
        signature = self.path + SIGNATURE_SUFFIX
        return Index(read_text(self.path), read_text(signature) if os.path.isfile(signature) else "", self.path)

    def write(self, text, signature):
        """Each file is replaced whole; a host that reads the two between the replacements finds a
        signature that does not hold for the index and refuses that run, and the next finds them whole."""
        if signature:
            replace_file(self.path + SIGNATURE_SUFFIX, signature)
        else:
            remove_path(self.path + SIGNATURE_SUFFIX)
        replace_file(self.path, text)
