"""Each version's package: a ready one as it is, or its tree packed whole or reduced to its changes."""

import copy
import os

from .archives import check_ready_package, seven_zip_tree, zip_tree
from .changes import changed_tree, removed_since

# What a version's package holds, as the index's version line says: its whole tree, or its changes
# to the version before it (a ready package too, whose files cannot be compared: it is laid over).
WHOLE, CHANGES = "whole", "changes"


def named(paths, limit=10):
    return ", ".join(paths[:limit]) + (f" and {len(paths) - limit} more" if len(paths) > limit else "")


def tree_to_pack(version, previous, options, scratch):
    """The tree to pack for a version and its form: whole, or with --changed-only what differs from
    the version before it, saying what it leaves out."""
    if not options.changed_only or previous is None:
        return version.tree, WHOLE
    if previous.ready:
        print(f"ondravel-publish: {version.name}: packed whole: {previous.name} is a ready package, "
              "whose files --changed-only cannot compare")
        return version.tree, WHOLE
    tree, unchanged = changed_tree(version, previous, scratch)
    print(f"ondravel-publish: {version.name}: --changed-only leaves out {len(unchanged)} files unchanged "
          f"since {previous.name}" + (f": {named(unchanged)}" if unchanged else ""))
    return tree, CHANGES


def say_removed(version, previous):
    """The entries the version no longer has, which the index lists and hosts remove."""
    if version.removed:
        print(f"ondravel-publish: {version.name}: removed since {previous.name}, the index lists them and hosts "
              f"remove them: {named(version.removed)}")


def build_package(version, previous, options, scratch, whole=False):
    """The package and its extension; sets the version's form and the entries it removes. whole:
    packed whole even with --changed-only."""
    version.removed = removed_since(version, previous)
    if version.ready:
        check_ready_package(version.ready[0])
        version.form = CHANGES
        return version.ready[0], os.path.splitext(version.ready[0])[1][1:]
    os.makedirs(scratch, exist_ok=True)
    package = os.path.join(scratch, f"{version.file_name}.{options.format}")
    tree, version.form = tree_to_pack(version, None if whole else previous, options, scratch)
    say_removed(version, previous)
    (zip_tree if options.format == "zip" else seven_zip_tree)(tree, package)
    return package, options.format


def build_chain_packages(chains, options, scratch, channels):
    """For each chain, version name -> (package path, extension, the version as that package makes
    it: a copy with its form and the entries it removes). Each is made against the version before it
    in its chain; with channels, each chain's newest version is packed whole, since a host of another
    chain (a tester back on stable) is offered it alone. A package two chains share (the same
    version after the same one) is built once."""
    built, result = {}, []
    for chain in chains:
        packages = {}
        for version in chain.versions:
            previous, whole = chain.previous(version), channels and version is chain.newest()
            key = (version.name, previous.name if previous else None, whole)
            if key not in built:
                packed = copy.copy(version)
                folder = os.path.join(scratch, str(len(built)))
                built[key] = build_package(packed, previous, options, folder, whole) + (packed,)
            packages[version.name] = built[key]
        result.append(packages)
    return result
