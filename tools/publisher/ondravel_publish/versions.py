"""The depot's versions: their order, their folders and what the version list says of each."""

import os
import re
import sys

from .archives import PACKAGE_TYPES
from .channels import read_channel
from .errors import PublishError
from .files import lines_text, read_text
from .protocol import ANSWER_LINE_LIMIT, BLOCKING_MARKER, KIND_MARKERS, MARKERS
from .rollout import is_critical, read_depot_rollout

# Version names travel unencoded in query strings and name files: a safe alphabet only.
NAME_PATTERN = re.compile(r"^[A-Za-z0-9][A-Za-z0-9.-]{0,99}$")
# What a host's getVersionInfo hands out of a description.
INFO_LIMIT = 1023


def parse_size(text, what=None):
    match = re.fullmatch(r"\s*(\d+)\s*([kKmMgG]?)\s*", text)
    if not match or int(match.group(1)) == 0:
        raise PublishError((f"{what}: " if what else "") +
                           f"'{text}' is not a size (a positive number of bytes, K, M or G)")
    factor = {"": 1, "k": 1 << 10, "m": 1 << 20, "g": 1 << 30}[match.group(2).lower()]
    return int(match.group(1)) * factor


def version_key(name):
    """Orders 1.2 before 1.10: numeric pieces as numbers, the others as text."""
    return [(0, int(piece), "") if piece.isdigit() else (1, 0, piece) for piece in re.split(r"[.-]", name)]


def description_lines(text, version):
    """The description as answer lines. The component joins the lines without a separator: every
    line but the last ends with a blank, so that the words stay apart. Empty lines are dropped;
    long lines are wrapped at a blank, which stays at the end of the first piece."""
    paragraphs = [line.strip() for line in text.splitlines() if line.strip()]
    lines = []
    limit = ANSWER_LINE_LIMIT - 1  # room for the joining blank
    for number, line in enumerate(paragraphs):
        if number < len(paragraphs) - 1:
            line += " "
        while len(line.encode("utf-8")) > limit:
            fit = len(line.encode("utf-8")[:limit].decode("utf-8", "ignore"))
            cut = line.rfind(" ", 1, fit) + 1 or fit
            lines.append(line[:cut])
            line = line[cut:]
        if line:
            lines.append(line)
    for line in lines:
        if line.startswith(MARKERS):
            raise PublishError(f"{version}: a description line may not start with '~', '#' or '+': {line!r}")
    if sum(len(line.encode("utf-8")) for line in lines) > INFO_LIMIT:
        print(f"ondravel-publish: warning: {version}: description longer than {INFO_LIMIT} bytes; "
              "hosts see it cut", file=sys.stderr)
    return lines


class Version:
    def __init__(self, depot, name):
        if not NAME_PATTERN.match(name):
            raise PublishError(f"'{name}' is not a version name (letters, digits, '.' and '-', "
                               "starting with a letter or a digit, at most 100 characters)")
        self.name = name
        self.folder = os.path.join(depot, name)
        if not os.path.isdir(self.folder):
            raise PublishError(f"{name}: no folder {self.folder}")
        self.file_name = name.replace(".", "_")
        self.blocking = os.path.exists(os.path.join(self.folder, "blocking"))
        self.kind = self._read_kind()
        # Set once its package is built (packages.build_package): "whole" or "changes", and the
        # entries of the version before it that this one no longer has.
        self.form, self.removed = None, []
        # None: the live index's rollout, if any, is kept (rollout.carry_rollouts).
        self.rollout = read_depot_rollout(self.folder, name)
        self.critical = is_critical(self.folder)
        self.channel = read_channel(self.folder, name)
        description = os.path.join(self.folder, "description.txt")
        self.description = description_lines(read_text(description), name) if os.path.exists(description) else []
        split = os.path.join(self.folder, "split")
        self.split = [parse_size(size, f"{name}/split") for size in read_text(split).split()] \
            if os.path.exists(split) else None
        self.tree = os.path.join(self.folder, "files")
        self.ready = [os.path.join(self.folder, "package." + kind) for kind in PACKAGE_TYPES
                      if os.path.isfile(os.path.join(self.folder, "package." + kind))]
        if os.path.isdir(self.tree) == bool(self.ready) or len(self.ready) > 1:
            raise PublishError(f"{name}: needs either a files/ folder or one ready package.zip, package.7z or package.rar")

    def _read_kind(self):
        path = os.path.join(self.folder, "kind")
        if not os.path.exists(path):
            return 0
        text = read_text(path).strip()
        if text not in ("0", "1"):
            raise PublishError(f"{self.name}/kind: '{text}' is neither 0 nor 1")
        return int(text)

    def answer_entry(self):
        return [KIND_MARKERS[self.kind] + self.name] + self.description + ([BLOCKING_MARKER] if self.blocking else [])


def read_versions(depot):
    if not os.path.isdir(depot):
        raise PublishError(f"no depot folder {depot}")
    listing = os.path.join(depot, "versions.txt")
    if os.path.exists(listing):
        names = [line.split("#", 1)[0].strip() for line in read_text(listing).splitlines()]
        names = [name for name in names if name]
    else:
        names = sorted((entry for entry in os.listdir(depot) if os.path.isdir(os.path.join(depot, entry))),
                       key=version_key)
    if not names:
        raise PublishError(f"{depot}: no version")
    duplicates = sorted({name for name in names if names.count(name) > 1})
    if duplicates:
        raise PublishError(f"{depot}: listed more than once: {', '.join(duplicates)}")
    return [Version(depot, name) for name in names]


def version_list(versions):
    """The answer of a version list: "1", then each version's entry."""
    return lines_text(["1"] + [line for version in versions for line in version.answer_entry()])
