"""--local DIR: the local update source, a list file and the packages beside it."""

import os
import shutil
import sys

from .files import replace_file
from .index import LocalIndex, local_index
from .versions import version_list


def live_local_index(directory, options):
    """The index the local source in directory holds, or None."""
    return LocalIndex(os.path.abspath(directory), options.list_name).read()


def describe(directory, names, packages, signer, index, options):
    print(f"ondravel-publish: dry run: would write {os.path.join(directory, options.list_name)} and "
          + ", ".join(f"{names[name]} ({os.path.getsize(packages[name][0])} bytes)" for name in names)
          + (", each but the baseline with its .minisig" if options.sign_key else "")
          + (f", and {os.path.basename(index.path)} ({signer.stamp.describe()})" if signer else ""))


def sealed_index(directory, signer, versions, listing, packages):
    """The index text and its signature, made before anything is written, so that a key that cannot
    sign leaves the source as it was; None without a signer, for want of an application name."""
    if signer is None:
        print(f"ondravel-publish: warning: {directory}: no release index without --application (it names "
              "the application): hosts with [Security] PUBLIC_KEY refuse this source", file=sys.stderr)
        return None
    text = local_index(signer.stamp, versions, listing, {name: entry[0] for name, entry in packages.items()})
    return text, signer.sign(text, "local")


def publish_local(directory, versions, packages, signatures, signer, options):
    """Each package and its signature are replaced by a rename, then the list and the index (signed
    by signer, an index.IndexSigner, or None): a host that reads the directory meanwhile finds whole
    files, and a package it already opened stays whole."""
    directory = os.path.abspath(directory)
    names = {version.name: f"inter{version.file_name}.{options.mode}" for version in versions}
    index = LocalIndex(directory, options.list_name)
    if options.dry_run:
        describe(directory, names, packages, signer, index, options)
        return
    # A local list names every version: the component offers those after the host's own.
    listing = version_list(versions)
    sealed = sealed_index(directory, signer, versions, listing, packages)
    os.makedirs(directory, exist_ok=True)
    for version in versions:
        target = os.path.join(directory, names[version.name])
        shutil.copyfile(packages[version.name][0], target + ".new")
        os.replace(target + ".new", target)
        if version.name in signatures:
            replace_file(target + ".minisig", signatures[version.name])
    replace_file(os.path.join(directory, options.list_name), listing)
    if sealed:
        index.write(*sealed)
    kept = set(names.values()) | {names[name] + ".minisig" for name in signatures}
    for entry in os.listdir(directory):
        ours = entry.startswith("inter") and entry.endswith(("." + options.mode, "." + options.mode + ".minisig"))
        if ours and entry not in kept and os.path.isfile(os.path.join(directory, entry)):
            os.remove(os.path.join(directory, entry))
