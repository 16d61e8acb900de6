"""The packages as archives: version trees packed, ready packages checked before they are published."""

import os
import shutil
import stat
import struct
import subprocess
import zipfile
import zlib

from .errors import PublishError

PACKAGE_TYPES = ("zip", "7z", "rar")
SEVEN_ZIP_SIGNATURE = b"7z\xbc\xaf\x27\x1c"
RAR_SIGNATURES = (b"Rar!\x1a\x07\x00", b"Rar!\x1a\x07\x01\x00")  # RAR 4, RAR 5


# The time of every entry of a ZIP packed for deltas, the earliest a ZIP can hold.
FIXED_TIME = (1980, 1, 1, 0, 0, 0)


def zip_tree(tree, package, fixed_times=False):
    """A ZIP made on Unix: every entry keeps its mode, so that staged programs still run. Entries
    come in a fixed order (names sorted, folder by folder); with fixed_times each carries
    FIXED_TIME, so that an unchanged file gives the same bytes in every version's package."""
    with zipfile.ZipFile(package, "w", zipfile.ZIP_DEFLATED, strict_timestamps=False) as archive:
        for folder, subfolders, files in os.walk(tree):
            subfolders.sort()
            for name in sorted(subfolders) + sorted(files):
                path = os.path.join(folder, name)
                if os.path.islink(path):
                    raise PublishError(f"{path}: symbolic links cannot be published")
                relative = os.path.relpath(path, tree)
                info = zipfile.ZipInfo.from_file(path, relative)
                if fixed_times:
                    info.date_time = FIXED_TIME
                info.create_system = 3
                mode = os.stat(path).st_mode & 0o777
                if os.path.isdir(path):
                    info.external_attr = ((stat.S_IFDIR | mode) << 16) | 0x10
                    archive.writestr(info, b"")
                else:
                    info.external_attr = (stat.S_IFREG | mode) << 16
                    info.compress_type = zipfile.ZIP_DEFLATED
                    with open(path, "rb") as source, archive.open(info, "w") as target:
                        shutil.copyfileobj(source, target)


def seven_zip_tree(tree, package):
    if shutil.which("7z") is None:
        raise PublishError("the 7z command is missing (Debian package p7zip-full)")
    result = subprocess.run(["7z", "a", "-t7z", "-bd", "-y", os.path.abspath(package), "."], cwd=tree,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        raise PublishError(f"7z failed on {tree}: {result.stdout.strip()}")


def _zip_fault(path):
    try:
        with zipfile.ZipFile(path):
            return None
    except zipfile.BadZipFile as error:
        return str(error)


def _seven_zip_fault(path):
    """The start header names where the archive's own header lies: a cut archive ends before it."""
    with open(path, "rb") as source:
        start = source.read(32)
    if not start.startswith(SEVEN_ZIP_SIGNATURE):
        return "no 7z signature"
    if len(start) < 32 or struct.unpack("<I", start[8:12])[0] != zlib.crc32(start[12:32]):
        return "its start header is damaged"
    offset, size = struct.unpack("<QQ", start[12:28])
    if 32 + offset + size > os.path.getsize(path):
        return "it is cut short"
    return None


def _rar_fault(path):
    with open(path, "rb") as source:
        start = source.read(8)
    return None if start.startswith(RAR_SIGNATURES) else "no RAR 4 or RAR 5 signature"


def check_ready_package(path):
    """Refuses a ready package that is not an archive of its kind, before anything signs or serves it:
    every host would fetch it and then fail to unpack it."""
    kind = os.path.splitext(path)[1][1:]
    fault = {"zip": _zip_fault, "7z": _seven_zip_fault, "rar": _rar_fault}[kind](path)
    if fault:
        raise PublishError(f"{path} is not a {kind} archive ({fault})")
