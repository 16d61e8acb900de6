"""The packages as archives: version trees packed."""

import os
import shutil
import stat
import subprocess
import zipfile

from .errors import PublishError

PACKAGE_TYPES = ("zip", "7z", "rar")


def zip_tree(tree, package):
    """A ZIP made on Unix: every entry keeps its mode, so that staged programs still run."""
    with zipfile.ZipFile(package, "w", zipfile.ZIP_DEFLATED, strict_timestamps=False) as archive:
        for folder, subfolders, files in os.walk(tree):
            subfolders.sort()
            for name in sorted(subfolders) + sorted(files):
                path = os.path.join(folder, name)
                if os.path.islink(path):
                    raise PublishError(f"{path}: symbolic links cannot be published")
                relative = os.path.relpath(path, tree)
                info = zipfile.ZipInfo.from_file(path, relative)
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
