"""--local DIR: the local update source, a list file and the packages beside it."""

import os
import shutil

from .files import replace_file
from .versions import version_list


def publish_local(directory, versions, packages, signatures, options):
    """Each package and its signature are replaced by a rename, then the list: a host that reads the
    directory meanwhile finds whole files, and a package it already opened stays whole."""
    directory = os.path.abspath(directory)
    names = {version.name: f"inter{version.file_name}.{options.mode}" for version in versions}
    if options.dry_run:
        print(f"ondravel-publish: dry run: would write {os.path.join(directory, options.list_name)} and "
              + ", ".join(f"{names[name]} ({os.path.getsize(packages[name][0])} bytes)" for name in names)
              + (", each with its .minisig" if options.sign_key else ""))
        return
    os.makedirs(directory, exist_ok=True)
    for version in versions:
        target = os.path.join(directory, names[version.name])
        shutil.copyfile(packages[version.name][0], target + ".new")
        os.replace(target + ".new", target)
        if version.name in signatures:
            replace_file(target + ".minisig", signatures[version.name])
    # A local list names every version: the component offers those after the host's own.
    replace_file(os.path.join(directory, options.list_name), version_list(versions))
    kept = set(names.values()) | {names[name] + ".minisig" for name in signatures}
    for entry in os.listdir(directory):
        ours = entry.startswith("inter") and entry.endswith(("." + options.mode, "." + options.mode + ".minisig"))
        if ours and entry not in kept and os.path.isfile(os.path.join(directory, entry)):
            os.remove(os.path.join(directory, entry))
