"""--delta: each package also as a zchunk file, whose chunks a host that holds the version before it
fetches alone (README, "Chunk deltas"). Debian's `zck` tool cuts the package into content-defined
chunks (its default, a rolling hash over the bytes) and compresses each with zstd; its header lists
the chunks' digests, and the index names the header by its size and digest."""

import os
import re
import shutil
import subprocess

from .errors import PublishError

SUFFIX = ".zck"
TOOLS = ("zck", "zck_read_header")


def check_zchunk_tools():
    for tool in TOOLS:
        if shutil.which(tool) is None:
            raise PublishError(f"--delta: the {tool} command is missing (Debian package zchunk)")


def _run(command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        raise PublishError(f"{command[0]} failed on {command[-1]}: {' '.join(result.stdout.split())}")
    return result.stdout


class ZchunkForm:
    """A package's zchunk file: its path, its size, and its header's size and SHA-256 (the header
    digest zchunk itself records and checks)."""

    def __init__(self, path):
        self.path = path
        self.size = os.path.getsize(path)
        said = _run(["zck_read_header", path])
        header_size = re.search(r"^Header size: (\d+)$", said, re.M)
        header_digest = re.search(r"^Header checksum: ([0-9a-f]{64})$", said, re.M)
        if not header_size or not header_digest or "Overall checksum type: SHA-256" not in said:
            raise PublishError(f"{path}: zck_read_header names no SHA-256 header checksum")
        self.header_size, self.header_digest = int(header_size.group(1)), header_digest.group(1)

    def fields(self, name):
        """The fields of its index line, after the keyword: NAME SIZE HEADER_SIZE HEADER_DIGEST."""
        return f"{name} {self.size} {self.header_size} {self.header_digest}"


def zchunk_package(package, scratch):
    """The zchunk form of a package, written into scratch beside the other packages."""
    target = os.path.join(scratch, os.path.basename(package) + SUFFIX)
    _run(["zck", "-o", target, package])
    return ZchunkForm(target)


def zchunk_forms(packages, scratch):
    """Version name -> the ZchunkForm of its package (packages: version name -> the package's path
    first, then what packages.build_chain_packages gives beside it)."""
    folder = os.path.join(scratch, "zchunk")
    os.makedirs(folder, exist_ok=True)
    return {name: zchunk_package(entry[0], folder) for name, entry in packages.items()}
